// dictd databases: the index and the text (plain, dictzip or gzip) from one input. The
// first two bytes (little-endian) give the index length; the index follows, then the
// text. Every entry must read or raise the program's exceptions; a plain text must read
// back exactly the bytes the index points at.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "publishing/DictdArticleFormatter.h"
#include "publishing/DictdDatabase.h"

using namespace quillon;

namespace {

const std::string& Folder() {
  static const std::string Path = [] {
    char Template[] = "/tmp/quillon-dictd-fuzz-XXXXXX";
    const char* Made = mkdtemp(Template);
    if (Made == nullptr) __builtin_trap();
    return std::string(Made);
  }();
  return Path;
}

void Write(const std::string& Path, const char* Data, std::size_t Size) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Data, static_cast<std::streamsize>(Size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::size_t IndexLength = std::min<std::size_t>(Data[0] | (Data[1] << 8), Size - 2);
  const char* Bytes = reinterpret_cast<const char*>(Data) + 2;
  const bool Gzip = Size - 2 - IndexLength >= 2 &&
                    static_cast<std::uint8_t>(Bytes[IndexLength]) == 0x1F &&
                    static_cast<std::uint8_t>(Bytes[IndexLength + 1]) == 0x8B;
  const std::string Base = Folder() + "/f";
  unlink((Base + ".dict").c_str());
  unlink((Base + ".dict.dz").c_str());
  Write(Base + ".index", Bytes, IndexLength);
  Write(Base + (Gzip ? ".dict.dz" : ".dict"), Bytes + IndexLength, Size - 2 - IndexLength);
  const std::string Text(Bytes + IndexLength, Size - 2 - IndexLength);
  try {
    TDictdDatabase Database(Base + ".index", [](const TDictdWarning&) {});
    (void)Database.Metadata("short");
    const TDictdArticleFormatter Formatter(TDictdStyle::Gcide);
    for (const auto& Entry : Database.Entries()) {
      const std::string Article = Database.ReadArticle(Entry);
      if (!Gzip && Article != Text.substr(Entry.Offset, Entry.Length)) __builtin_trap();
      (void)Formatter.Format(Article);
    }
  } catch (const EQuillonException&) {
    // Damaged text is a correct answer.
  } catch (const EStreamError&) {
  }
  return 0;
}
