/*
 * Adds typed readers and writers and existence checks on top of the string, section and key
 * methods that a descendant supplies. ReadInteger and ReadBool parse text with ParseIniInteger,
 * while the writers format a value and pass it to WriteString. The existence checks list names and
 * compare each with SameName.
 */
#include "storage/CustomIniFile.h"

#include <charconv>

#include "storage/TextLines.h"

namespace quillon {

bool ParseIniInteger(std::string_view Text, std::int32_t& Value) {
  std::size_t At = 0;
  while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t')) ++At;
  Text.remove_prefix(At);
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  int Base = 10;
  // Size > 2 keeps a bare "0x" decimal; from_chars then stops at 'x' and the end check fails.
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text.remove_prefix(2);
  } else if (Text.size() > 1 && Text[0] == '$') {
    Base = 16;
    Text.remove_prefix(1);
  }
  // from_chars would accept a second sign after the prefix; the digits must start here.
  if (Text.empty() || Text[0] == '-' || Text[0] == '+') return false;
  // 64 bits hold hex up to FFFFFFFF before the 32-bit range check; longer text makes from_chars
  // report out of range.
  std::int64_t Magnitude = 0;
  const auto [End, Error] =
      std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
  // Any trailing character, blanks included, makes the text malformed.
  if (Error != std::errc() || End != Text.data() + Text.size()) return false;
  // Hexadecimal text names a bit pattern: $FFFFFFFF is -1, as the 32-bit readers expect.
  if (Base == 16 && Magnitude > INT32_MAX && Magnitude <= UINT32_MAX && !Negative)
    Magnitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(Magnitude));
  // "-$FFFFFFFF" skips the bit-pattern step, gives -4294967295 and fails below; "-2147483648"
  // passes.
  const std::int64_t Result = Negative ? -Magnitude : Magnitude;
  if (Result < INT32_MIN || Result > INT32_MAX) return false;
  Value = static_cast<std::int32_t>(Result);
  return true;
}

std::int32_t TCustomIniFile::ReadInteger(const AnsiString& Section, const AnsiString& Ident,
                                         std::int32_t Default) const {
  std::int32_t Value = Default;
  // An empty string fails to parse, so a missing key gives Default.
  return ParseIniInteger(ReadString(Section, Ident, {}).View(), Value) ? Value : Default;
}

void TCustomIniFile::WriteInteger(const AnsiString& Section, const AnsiString& Ident,
                                  std::int32_t Value) {
  WriteString(Section, Ident, AnsiString(std::to_string(Value)));
}

bool TCustomIniFile::ReadBool(const AnsiString& Section, const AnsiString& Ident,
                              bool Default) const {
  // Any nonzero integer is true; text like "yes" gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

bool TCustomIniFile::SectionExists(const AnsiString& Section) const {
  std::vector<AnsiString> Names;
  ReadSections(Names);
  for (const auto& Name : Names)
    if (SameName(Name.View(), Section.View())) return true;
  return false;
}

bool TCustomIniFile::ValueExists(const AnsiString& Section, const AnsiString& Ident) const {
  std::vector<AnsiString> Names;
  ReadSection(Section, Names);
  for (const auto& Name : Names)
    if (SameName(Name.View(), Ident.View())) return true;
  return false;
}

}  // namespace quillon
