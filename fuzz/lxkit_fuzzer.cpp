// The linguistic kit on arbitrary bytes: as text for the tokenizer and the lexical
// lookup (compound splitting included), and as a data file. Garbage may raise the
// program's exceptions; it must never read outside a file, crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linguistics/kit/LxAnalyzer.h"
#include "linguistics/kit/LxDataWriter.h"
#include "linguistics/kit/LxTokenizer.h"
#include "platform/Exceptions.h"

using namespace quillon;

namespace {

const std::string& LexiconBytes() {
  static const std::string Bytes = [] {
    TLxDataWriter Writer(LxAnalyzerKind);
    for (const char* Noun : {"Haus", "Tür", "Zimmer", "Arbeit", "Tor", "Bogen"}) {
      Writer.Set(LxFormTable, Noun, std::string(Noun) + "[Noun]");
    }
    Writer.Set(LxFormTable, "kommt", "kommen[Verb]");
    Writer.Set(LxFormTable, "kommt an", "ankommen[Verb]");
    Writer.Set(LxPropertyTable, "compound", "1");
    Writer.Set(LxPropertyTable, "links", "s es n");
    return Writer.Build();
  }();
  return Bytes;
}

void CheckTokens(std::string_view Text) {
  std::vector<TLxToken> Tokens(Text.size() / 5 + 1);
  std::size_t Consumed = 0;
  const TLxTokenizer Tokenizer(nullptr);
  const int Count = Tokenizer.Tokenize(Text, Tokens, Consumed);
  std::size_t Previous = 0;
  for (int I = 0; I < Count; ++I) {
    const auto& T = Tokens[static_cast<std::size_t>(I)];
    if (T.Offset < Previous || T.Length == 0 || T.Offset + T.Length > Consumed ||
        Consumed > Text.size()) {
      __builtin_trap();
    }
    Previous = T.Offset + T.Length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  CheckTokens(Bytes);
  static const auto Lexicon =
      std::make_shared<const TLxDataFile>(LexiconBytes(), "lexicon", LxAnalyzerKind);
  static const TLxAnalyzer Analyzer(Lexicon);
  if (Size <= 256) (void)Analyzer.Analyze(Bytes);
  try {
    auto File = std::make_shared<const TLxDataFile>(Bytes, "fuzzed", TLxDataFile::AnyKind);
    for (const std::uint32_t Name : {LxFormTable, LxPropertyTable, LxFourCC("WORD")}) {
      const auto* Table = File->Table(Name);
      if (Table == nullptr) continue;
      for (std::uint32_t I = 0; I < Table->Count() && I < 64; ++I) (void)Table->Entry(I);
      (void)Table->Find("Haus");
    }
    if (File->Kind() == LxAnalyzerKind) {
      const TLxAnalyzer Fuzzed(File);
      (void)Fuzzed.Analyze("Haustür");
      (void)Fuzzed.Analyze("kommt morgen an");
    }
  } catch (const EQuillonException&) {
    // A damaged file is refused: a correct answer.
  }
  return 0;
}
