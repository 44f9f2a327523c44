// Fuzzes the tag translator. Input: a 16-bit little-endian length L, L bytes of
// taglist.txt, then stored 8-bit article text. The target loads the list and expands
// the text, and checks that text escaped for writing expands back to itself. Exceptions
// of the program are correct answers to garbage; a crash, a hang, an output larger than
// the expansion allows (or than an article may hold) or an escaped text that does not
// come back is a bug.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "articles/TagTranslator.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::size_t Split = std::min<std::size_t>(ReadLE16(Data), Size - 2);
  const char* Bytes = reinterpret_cast<const char*>(Data) + 2;
  const AnsiString List(std::string(Bytes, Split));
  const AnsiString Stored(std::string(Bytes + Split, Size - 2 - Split));
  TTagTranslator Translator;
  try {
    Translator.LoadFromString(List);
  } catch (const EQuillonException&) {
    // The lines before the bad one stay loaded and are used below.
  }
  std::size_t Longest = 0;
  for (const auto& Tag : Translator.Tags()) Longest = std::max(Longest, Tag.Name.size());
  // Escaped text never grows, so it expands whatever its size.
  if (Translator.Expand(EscapeHighBytes(Stored)) != Stored) abort();
  try {
    const AnsiString Expanded = Translator.Expand(Stored);
    if (Expanded.size() > Stored.size() * (Longest + 3)) abort();
    if (Expanded.size() > std::max<std::size_t>(Stored.size(), MaxTextSize)) abort();
  } catch (const EqlFileException&) {
    // Tags that would expand beyond what an article may hold.
  }
  return 0;
}
