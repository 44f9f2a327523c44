// The settings-file reader: any bytes either parse or raise ERegistryFormatError, and
// whatever parses writes out as text that parses back to the same contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RegistryData.h"
#include "platform/RegistryIniFile.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  TRegistryData Parsed;
  try {
    Parsed = ParseRegistryText(Bytes, "fuzz.reg");
  } catch (const ERegistryFormatError& Error) {
    if (Error.Line() == 0 || Error.File() != "fuzz.reg") __builtin_trap();
    return 0;
  }
  for (const TRegistryKey* Key : Parsed.Keys()) {
    if (!Parsed.KeyExists(Key->Path)) __builtin_trap();
    for (const TRegistryValue& Value : Key->Values) {
      const TRegistryValue* Found = Parsed.FindValue(AsciiUpper(Key->Path), AsciiLower(Value.Name));
      if (Found != &Value) __builtin_trap();
      if (Value.Kind == TRegistryValueKind::String) (void)ParseInteger(Value.Text);
    }
  }
  const std::string Text = FormatRegistryText(Parsed);
  try {
    if (!(ParseRegistryText(Text, "again.reg") == Parsed)) __builtin_trap();
  } catch (const ERegistryFormatError&) {
    __builtin_trap();  // the writer produced text the reader refuses
  }
  return 0;
}
