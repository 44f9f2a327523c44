/*
 * Keeps an ini file in memory as an ordered list of sections, each holding its lines as they came.
 * Key lookups split a line at its first '=' and compare names with SameName. The constructor,
 * SetStrings and SetText all feed parsed lines through AddLine, which opens a new section at each
 * header. Writes change only memory until UpdateFile joins GetStrings with CR LF and hands the
 * bytes to WriteFileAtomically.
 */
#include "storage/VexMemIniFile.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/IniText.h"
#include "storage/TextLines.h"

namespace quillon {
namespace {

// The index of the first line whose name is Ident, or Lines.size().
std::size_t FindKey(const std::vector<AnsiString>& Lines, const AnsiString& Ident) {
  // This is a linear scan and the first match wins, so a key that appears twice is read, replaced
  // and deleted only at its first line.
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const TNameValue Pair = SplitNameValue(Lines[I]);
    // A line without '=' never matches, whatever its text.
    if (Pair.HasName && SameName(Pair.Name, Ident)) return I;
  }
  return Lines.size();
}

}  // namespace

TVexMemIniFile::TVexMemIniFile(std::string FileName) : TCustomIniFile(std::move(FileName)) {
  // An empty file name gives an empty ini and nothing is read.
  if (this->FileName().empty()) return;
  try {
    // Current starts null, so AddLine drops any lines ahead of the first section header.
    TSection* Current = nullptr;
    ReadIniFile(this->FileName(), TIniLayout::Verbatim,
                [&](const TIniLine& Line) { AddLine(Current, Line); });
  } catch (const EFileError& Error) {
    // A file-too-large error (EFBIG) is reported as bad format, and any other file error as
    // unexpected; the display path becomes the exception's argument.
    Raise<EqlFileException>(
        Error.ErrorNumber() == EFBIG ? ErrorCode::InvalidFormat : ErrorCode::Unexpected,
        "TVexMemIniFile.Create", Error.what(), DisplayPath(this->FileName()));
  }
}

const TVexMemIniFile::TSection* TVexMemIniFile::FindSection(const AnsiString& Name) const {
  // The first matching section wins. Duplicate headers in the file give separate sections, and
  // only the first of them is reachable by name.
  for (const auto& Section : FSections)
    if (SameName(Section->Name, Name)) return Section.get();
  return nullptr;
}

TVexMemIniFile::TSection* TVexMemIniFile::FindSection(const AnsiString& Name) {
  // The const lookup is shared; casting away const only restores what a non-const *this already
  // allows.
  return const_cast<TSection*>(std::as_const(*this).FindSection(Name));
}

AnsiString TVexMemIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                      const AnsiString& Default) const {
  const TSection* Found = FindSection(Section);
  if (Found == nullptr) return Default;
  const std::size_t Key = FindKey(Found->Lines, Ident);
  if (Key == Found->Lines.size()) return Default;
  // After the line's own '=': a name that matched through case folding need not have
  // the byte length of Ident.
  return AnsiString(SplitNameValue(Found->Lines[Key]).Value);
}

void TVexMemIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                                 const AnsiString& Value) {
  TSection* Found = FindSection(Section);
  if (Found == nullptr) {
    // A missing section is appended at the end, under the name exactly as the caller spelled it.
    FSections.push_back(std::make_unique<TSection>(TSection{Section, {}}));
    Found = FSections.back().get();
  }
  // The line is rebuilt whole, so an existing key takes Ident's spelling and case along with the
  // new value.
  AnsiString Line = Ident + "=" + Value;
  const std::size_t Key = FindKey(Found->Lines, Ident);
  if (Key == Found->Lines.size())
    Found->Lines.push_back(std::move(Line));
  else
    Found->Lines[Key] = std::move(Line);
}

void TVexMemIniFile::ReadSection(const AnsiString& Section,
                                 std::vector<AnsiString>& Strings) const {
  Strings.clear();
  const TSection* Found = FindSection(Section);
  if (Found == nullptr) return;
  for (const auto& Line : Found->Lines) {
    const TNameValue Pair = SplitNameValue(Line);
    // Only lines holding '=' name keys; other lines stay in the section but are not listed.
    if (Pair.HasName) Strings.emplace_back(Pair.Name);
  }
}

void TVexMemIniFile::ReadSections(std::vector<AnsiString>& Strings) const {
  Strings.clear();
  for (const auto& Section : FSections) Strings.push_back(Section->Name);
}

void TVexMemIniFile::ReadSectionValues(const AnsiString& Section,
                                       std::vector<AnsiString>& Strings) const {
  Strings.clear();
  // These are the raw lines, so lines without '=' are included as well.
  if (const TSection* Found = FindSection(Section)) Strings = Found->Lines;
}

void TVexMemIniFile::EraseSection(const AnsiString& Section) {
  const auto It = std::find_if(FSections.begin(), FSections.end(),
                               [&](const auto& S) { return SameName(S->Name, Section); });
  // Only the first matching section is erased; a section from a duplicate header remains.
  if (It != FSections.end()) FSections.erase(It);
}

void TVexMemIniFile::DeleteKey(const AnsiString& Section, const AnsiString& Ident) {
  TSection* Found = FindSection(Section);
  if (Found == nullptr) return;
  const std::size_t Key = FindKey(Found->Lines, Ident);
  if (Key < Found->Lines.size())
    Found->Lines.erase(Found->Lines.begin() + static_cast<std::ptrdiff_t>(Key));
}

void TVexMemIniFile::UpdateFile() {
  // An ini built only from text, with no file name, has nowhere to be saved.
  if (FileName().empty())
    Raise<EqlFileException>(ErrorCode::Unexpected, "TVexMemIniFile.UpdateFile",
                            "The ini file has no file name to be written to");
  try {
    WriteFileAtomically(FileName(), JoinLines(GetStrings()).Bytes());
  } catch (const EFileError& Error) {
    Raise<EqlFileException>(ErrorCode::Unexpected, "TVexMemIniFile.UpdateFile", Error.what(),
                            DisplayPath(FileName()));
  }
}

void TVexMemIniFile::AddLine(TSection*& Current, const TIniLine& Line) {
  // Each header starts a new section even when its name was seen before; sections are never
  // merged.
  if (Line.Kind == TIniLine::TKind::Section) {
    FSections.push_back(std::make_unique<TSection>(TSection{AnsiString(Line.Name), {}}));
    Current = FSections.back().get();
  } else if (Current != nullptr) {
    Current->Lines.emplace_back(Line.Text);
  }
}

void TVexMemIniFile::SetStrings(const std::vector<AnsiString>& List) {
  Clear();
  TSection* Current = nullptr;
  for (const auto& Line : List) {
    // Blank lines and lines starting with ';' are skipped before classification, so they never
    // reach a section.
    if (Line.empty() || Line[0] == ';') continue;
    AddLine(Current, ClassifyIniLine(Line.View(), TIniLayout::Verbatim));
  }
}

void TVexMemIniFile::SetText(std::string_view Text) {
  Clear();
  TSection* Current = nullptr;
  ReadIniText(Text, TIniLayout::Verbatim, [&](const TIniLine& Line) { AddLine(Current, Line); });
}

std::vector<AnsiString> TVexMemIniFile::GetStrings() const {
  std::vector<AnsiString> List;
  for (const auto& Section : FSections) {
    // Each section becomes its header, its lines and one blank line. For example, section A
    // holding k=v gives "[A]", "k=v", "".
    List.push_back("[" + Section->Name + "]");
    List.insert(List.end(), Section->Lines.begin(), Section->Lines.end());
    List.emplace_back();
  }
  return List;
}

// The pointer gives direct write access to the section's lines. It stays valid until that section
// is erased or the ini is cleared or reloaded, because sections are held by unique_ptr and do not
// move.
std::vector<AnsiString>* TVexMemIniFile::SectionStrings(const AnsiString& Name) {
  TSection* Found = FindSection(Name);
  return Found == nullptr ? nullptr : &Found->Lines;
}

const std::vector<AnsiString>* TVexMemIniFile::SectionStrings(const AnsiString& Name) const {
  const TSection* Found = FindSection(Name);
  return Found == nullptr ? nullptr : &Found->Lines;
}

AnsiString TVexMemIniFile::SectionText(const AnsiString& Name) const {
  const TSection* Found = FindSection(Name);
  if (Found == nullptr) return {};
  AnsiString Text = JoinLines(Found->Lines);
  // The final CR LF that JoinLines adds is dropped, so lines are separated but the text is not
  // terminated.
  if (!Text.empty()) Text.resize(Text.size() - 2);
  return Text;
}

void TVexMemIniFile::Clear() { FSections.clear(); }

}  // namespace quillon
