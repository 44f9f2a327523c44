#pragma once
// An ini-style view of one key of a registry store: a section is a subkey (the empty
// section is the key itself), an ident is a value name, the empty ident the key's
// default value.
//
// Storage forms: a string is a string value. An integer is written as a DWORD, or as
// its decimal text when a string value of that name already exists, and is read from
// either form (text that is not a number reads as the default). A Boolean is written
// as the text "0" or "1" and read as an integer compared with 0.
//
// Every call goes to the store at once and raises what the store raises
// (ERegistryError, ERegistryFormatError).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace quillon {

// Text as an integer: optional blanks, an optional sign and decimal digits, or "$" or
// "0x" and up to 8 hexadecimal digits (taken as the 32-bit pattern). nullopt when it
// is not such a number or does not fit in 32 bits.
std::optional<std::int32_t> ParseInteger(std::string_view Text);

class TRegistryIniFile {
 public:
  // The store is not owned and must outlive the view. RootKey is a key path such as
  // "Software\Quillon\Settings\" (leading and trailing backslashes do not matter).
  TRegistryIniFile(TRegistryStore& Store, std::string_view RootKey);

  TRegistryStore& Store() const { return FStore; }
  const std::string& RootKey() const { return FRootKey; }
  // The full key path of Section.
  std::string KeyOf(std::string_view Section) const;

  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;

  // A DWORD reads as its signed decimal text.
  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const;
  std::int32_t ReadInteger(std::string_view Section, std::string_view Ident,
                           std::int32_t Default) const;
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;

  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value);
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);

 private:
  TRegistryStore& FStore;
  std::string FRootKey;
};

}  // namespace quillon
