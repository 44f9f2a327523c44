/*
 * Presents a TRegistryStore as an ini-style file: each section is a key below the root key, and
 * each ident is a value in that key. Reads turn either stored kind into what the caller asks for
 * and fall back to the default when the value is missing or cannot be read that way. WriteInteger
 * keeps the kind a value already has, while WriteString and WriteBool always store text.
 */
#include "platform/RegistryIniFile.h"

#include <limits>

namespace quillon {

std::optional<std::int32_t> ParseInteger(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  // After trimming blanks comes an optional sign, then '$' or "0x" for hexadecimal; all that is
  // left must be digits of that base.
  bool Negative = false;
  if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
    Negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  int Base = 10;
  if (!Text.empty() && Text.front() == '$') {
    Base = 16;
    Text.remove_prefix(1);
  } else if (Text.size() > 1 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text.remove_prefix(2);
  }
  // Hexadecimal takes at most eight digits, so it always fits 32 bits; "0x" with no digits fails
  // here.
  if (Text.empty() || (Base == 16 && Text.size() > 8)) return std::nullopt;
  std::int64_t Value = 0;
  for (const char Ch : Text) {
    int Digit = -1;
    if (Ch >= '0' && Ch <= '9') Digit = Ch - '0';
    if (Base == 16 && Ch >= 'a' && Ch <= 'f') Digit = Ch - 'a' + 10;
    if (Base == 16 && Ch >= 'A' && Ch <= 'F') Digit = Ch - 'A' + 10;
    if (Digit < 0) return std::nullopt;
    Value = Value * Base + Digit;
    // Stopping just past 2^32 keeps the 64-bit value from overflowing on long input; the decimal
    // range is checked below.
    if (Value > (std::int64_t{1} << 32)) return std::nullopt;
  }
  if (Base == 16) {
    // Hexadecimal gives the bit pattern: $FFFFFFFF is -1.
    const auto Pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(Value));
    // A sign negates the bit pattern modulo 2^32: "-$1" gives -1, the same as "$FFFFFFFF".
    return Negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(Pattern)) : Pattern;
  }
  if (Negative) Value = -Value;
  // "-2147483648" is accepted, while "2147483648" gives nullopt.
  if (Value < std::numeric_limits<std::int32_t>::min() ||
      Value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(Value);
}

TRegistryIniFile::TRegistryIniFile(TRegistryStore& Store, std::string_view RootKey)
    : FStore(Store), FRootKey(NormalizeKeyPath(RootKey)) {}

std::string TRegistryIniFile::KeyOf(std::string_view Section) const {
  std::string Sub = NormalizeKeyPath(Section);
  // An empty or all-backslash section names the root key itself; section "\Window\" under root
  // "Software\Quillon" gives "Software\Quillon\Window".
  if (Sub.empty()) return FRootKey;
  if (FRootKey.empty()) return Sub;
  return FRootKey + "\\" + Sub;
}

bool TRegistryIniFile::SectionExists(std::string_view Section) const {
  return FStore.KeyExists(KeyOf(Section));
}

bool TRegistryIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  return FStore.ReadValue(KeyOf(Section), Ident).has_value();
}

std::string TRegistryIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                         std::string_view Default) const {
  const auto Value = FStore.ReadValue(KeyOf(Section), Ident);
  if (!Value) return std::string(Default);
  if (Value->Kind == TRegistryValueKind::DWord)
    return std::to_string(static_cast<std::int32_t>(Value->DWord));
  return Value->Text;
}

std::int32_t TRegistryIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                                           std::int32_t Default) const {
  const auto Value = FStore.ReadValue(KeyOf(Section), Ident);
  if (!Value) return Default;
  if (Value->Kind == TRegistryValueKind::DWord) return static_cast<std::int32_t>(Value->DWord);
  return ParseInteger(Value->Text).value_or(Default);
}

bool TRegistryIniFile::ReadBool(std::string_view Section, std::string_view Ident,
                                bool Default) const {
  // WriteBool's "1" and "0" and any DWORD read through ReadInteger; other text, such as "true",
  // gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegistryIniFile::WriteString(std::string_view Section, std::string_view Ident,
                                   std::string_view Value) {
  FStore.WriteString(KeyOf(Section), Ident, Value);
}

void TRegistryIniFile::WriteInteger(std::string_view Section, std::string_view Ident,
                                    std::int32_t Value) {
  const std::string Key = KeyOf(Section);
  const auto Existing = FStore.ReadValue(Key, Ident);
  // A value already stored as text stays text; a missing or DWORD value is stored as a DWORD.
  if (Existing && Existing->Kind == TRegistryValueKind::String) {
    FStore.WriteString(Key, Ident, std::to_string(Value));
  } else {
    FStore.WriteDWord(Key, Ident, static_cast<std::uint32_t>(Value));
  }
}

void TRegistryIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  FStore.WriteString(KeyOf(Section), Ident, Value ? "1" : "0");
}

}  // namespace quillon
