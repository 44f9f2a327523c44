#pragma once
// An ini file held in memory as it was written: sections of verbatim lines. It keeps
// what other ini readers normalise away (blanks around '=', repeated sections, the
// exact text of every line), which is what templates need. Layout and line rules:
// docs/formats/header.md.

#include <memory>
#include <string>
#include <vector>

#include "platform/IniText.h"
#include "storage/CustomIniFile.h"

namespace quillon {

class TVexMemIniFile : public TCustomIniFile {
 public:
  // Loads FileName when it is non-empty and exists; otherwise starts empty. Raises
  // EqlFileException (Argument FileName) when the file exists but cannot be read:
  // 22003 when it holds more than MaxTextSize bytes, 22000 otherwise.
  explicit TVexMemIniFile(std::string FileName = {});

  // Keys are found by the first line of the first section of that name whose text
  // before '=' equals Ident, both compared without regard to case; nothing is trimmed,
  // so "k = v" is the key "k " and not the key "k". The value is the rest of the line
  // after that '=', untrimmed.
  AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                        const AnsiString& Default) const override;
  // Replaces the key's line by Ident=Value, or appends that line; a missing section is
  // added at the end.
  void WriteString(const AnsiString& Section, const AnsiString& Ident,
                   const AnsiString& Value) override;
  // The names of the section's lines that hold '='; lines without one have no name.
  void ReadSection(const AnsiString& Section, std::vector<AnsiString>& Strings) const override;
  // Every section name, repeated ones included.
  void ReadSections(std::vector<AnsiString>& Strings) const override;
  void ReadSectionValues(const AnsiString& Section,
                         std::vector<AnsiString>& Strings) const override;
  void EraseSection(const AnsiString& Section) override;
  void DeleteKey(const AnsiString& Section, const AnsiString& Ident) override;
  // Writes GetStrings to FileName, each line ended by CR LF, replacing the file
  // atomically. Raises EqlFileException when FileName is empty or the write fails.
  // Nothing is ever written except by this call.
  void UpdateFile() override;

  // Replaces the content by List: empty lines and lines starting with ';' are skipped;
  // a line "[name]" opens a section (the name is not trimmed; a repeated name opens a
  // second section that lookups never reach); other lines are kept verbatim in the
  // current section; lines before the first section are dropped.
  void SetStrings(const std::vector<AnsiString>& List);
  // Replaces the content by the lines of Text (CR LF, CR or LF end a line).
  void SetText(std::string_view Text);
  // For each section "[name]", its lines, then one empty line.
  std::vector<AnsiString> GetStrings() const;
  // The section's own line list, which the caller may change, or nullptr. It stays
  // valid until that section is erased or the content is replaced (SetStrings, Clear).
  std::vector<AnsiString>* SectionStrings(const AnsiString& Name);
  const std::vector<AnsiString>* SectionStrings(const AnsiString& Name) const;
  // The section's lines joined with CR LF (no break after the last), or empty.
  AnsiString SectionText(const AnsiString& Name) const;
  void Clear();

 private:
  struct TSection {
    AnsiString Name;
    std::vector<AnsiString> Lines;
  };

  const TSection* FindSection(const AnsiString& Name) const;
  // Adds one line read from ini text: a section header opens a section; any other line
  // joins Current, or is dropped before the first section.
  void AddLine(TSection*& Current, const TIniLine& Line);
  TSection* FindSection(const AnsiString& Name);

  // Held by pointer so that SectionStrings stays valid while other sections come and go.
  std::vector<std::unique_ptr<TSection>> FSections;
};

}  // namespace quillon
