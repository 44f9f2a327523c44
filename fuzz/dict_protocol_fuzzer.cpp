// The dictionary server's protocol text: any bytes a client sends, however they are cut,
// give the same lines, none longer than the limit; every line parses to a command; and
// what the server writes back (quoted strings, dot-stuffed text) reads back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tools/quillon-dictd/DictProtocol.h"

using namespace quillon::dictd;

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// The lines of a dot-stuffed body as a client reads them back.
std::string Unstuffed(const std::string& Body) {
  std::string Text;
  std::size_t At = 0;
  while (true) {
    const std::size_t End = Body.find("\r\n", At);
    Require(End != std::string::npos);
    const std::string_view Line = std::string_view(Body).substr(At, End - At);
    At = End + 2;
    if (Line == ".") break;
    Text.append(Line.substr(!Line.empty() && Line[0] == '.' ? 1 : 0));
    Text += '\n';
  }
  Require(At == Body.size());
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  constexpr std::size_t Max = 64;  // a small limit, so that the fuzzer reaches it often
  TLineReader Whole(Max);
  std::vector<TLineReader::TLine> Lines;
  Whole.Feed(Bytes, Lines);
  // Cut where the first byte says.
  TLineReader Pieces(Max);
  std::vector<TLineReader::TLine> Again;
  const std::size_t Step = Size == 0 ? 1 : 1 + Data[0] % 7;
  for (std::size_t At = 0; At < Size; At += Step) Pieces.Feed(Bytes.substr(At, Step), Again);
  Require(Lines.size() == Again.size());
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    Require(Lines[I].Text == Again[I].Text && Lines[I].TooLong == Again[I].TooLong);
    Require(Lines[I].Text.size() < Max);
    Require(!Lines[I].TooLong || Lines[I].Text.empty());
    const TWords Words = SplitWords(Lines[I].Text);
    if (Words.Error == TParseError::None) {
      for (const std::string& Word : Words.Words) {
        // Every word written back quoted reads back as itself.
        const TWords Back = SplitWords("X " + Quoted(Word));
        Require(Back.Error == TParseError::None && Back.Words.size() == 2 && Back.Words[1] == Word);
      }
    }
    (void)ParseCommand(Lines[I].Text);
  }
  // Any text goes out dot-stuffed and comes back line by line, line ends made LF.
  std::string Text(Bytes);
  std::string Expected;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r') {
      Expected += '\n';
      if (I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else {
      Expected += Text[I];
    }
  }
  if (!Expected.empty() && Expected.back() != '\n') Expected += '\n';
  Require(Unstuffed(DotStuffed(Text)) == Expected);
  return 0;
}
