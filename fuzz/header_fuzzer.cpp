// Header.txt parsing: any bytes must load, answer every key and write back to lines
// that read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "storage/qLDictionaryHeader.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TqLDictionaryHeader Header;
  Header.LoadFromText(Text);
  (void)Header.GetPublicationType();
  (void)Header.GetGeneration();
  (void)Header.GetFormatVersion();
  (void)Header.GetLanguage();
  (void)Header.GetSortLangID();
  (void)Header.GetAlwaysHit();
  (void)Header.GetDescription();
  (void)Header.IsUser();

  TqLDictionaryHeader Again;
  Again.LoadFromText(Header.GetText().View());
  if (Again.Lines() != Header.Lines()) __builtin_trap();

  // The first line, split at its middle, as a name and value to set.
  if (!Header.Lines().empty()) {
    // Copies: setting a value may move the header's lines.
    const AnsiString First = Header.Lines().front();
    const AnsiString Name = First.substr(0, First.size() / 2);
    const AnsiString Value = First.substr(First.size() / 2);
    try {
      Header.SetValue(Name, Value);
      if (Header.Value(Name) != Value) __builtin_trap();
    } catch (const EQuillonException&) {
      // Names with '=' and empty names are refused: a correct answer.
    }
  }
  return 0;
}
