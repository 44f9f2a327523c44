#pragma once
// The interface shared by the program's ini files: sections of Name=Value lines, read
// and written by section and key. The typed readers and writers all go through
// ReadString and WriteString, so a descendant only decides how lines are kept.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace quillon {

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string FileName) : FFileName(std::move(FileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::string& FileName() const { return FFileName; }

  // Default when the section or the key is missing.
  virtual AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                                const AnsiString& Default) const = 0;
  virtual void WriteString(const AnsiString& Section, const AnsiString& Ident,
                           const AnsiString& Value) = 0;
  // Strings becomes the key names of Section (empty when it is missing).
  virtual void ReadSection(const AnsiString& Section, std::vector<AnsiString>& Strings) const = 0;
  // Strings becomes the names of all sections, in file order.
  virtual void ReadSections(std::vector<AnsiString>& Strings) const = 0;
  // Strings becomes the lines of Section (empty when it is missing).
  virtual void ReadSectionValues(const AnsiString& Section,
                                 std::vector<AnsiString>& Strings) const = 0;
  // Both do nothing when the section or key is missing.
  virtual void EraseSection(const AnsiString& Section) = 0;
  virtual void DeleteKey(const AnsiString& Section, const AnsiString& Ident) = 0;
  // Writes the ini to FileName. Raises EqlFileException when that fails.
  virtual void UpdateFile() = 0;

  // A decimal integer, optionally signed, or hexadecimal after "0x" or "$"; leading
  // blanks are allowed. Default when the key is missing, malformed or outside 32 bits.
  std::int32_t ReadInteger(const AnsiString& Section, const AnsiString& Ident,
                           std::int32_t Default) const;
  void WriteInteger(const AnsiString& Section, const AnsiString& Ident, std::int32_t Value);
  // An integer compared with 0; written as "1" or "0".
  bool ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) const;
  void WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value);

  bool SectionExists(const AnsiString& Section) const;
  bool ValueExists(const AnsiString& Section, const AnsiString& Ident) const;

 private:
  std::string FFileName;
};

// Text as a 32-bit integer the way ReadInteger reads it; false when it is not one.
bool ParseIniInteger(std::string_view Text, std::int32_t& Value);

}  // namespace quillon
