/*
 * Holds the publication header as verbatim Name=Value lines, with a hash index from each folded
 * name to the first line holding it. LoadFromText replaces the lines and rebuilds the index;
 * SetValue keeps the index in step by giving a new name the position it is about to be appended
 * at. The index is tied to the code page it was folded in, so lookups and writes after a code-page
 * change rebuild it or fall back to a linear scan. ParseHeaderInteger gives IntegerValue its
 * strict decimal rules.
 */
#include "storage/qLDictionaryHeader.h"

#include <charconv>
#include <filesystem>
#include <unordered_set>

#include "platform/Exceptions.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/Scrambling.h"
#include "storage/TextLines.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"

namespace quillon {

// Only leading blanks are skipped, so trailing text fails the End check. For example, " +42" gives
// 42, "-7" gives -7, and "+-4", "12 " and "+" are rejected. Value is left unchanged on failure.
bool ParseHeaderInteger(std::string_view Text, std::int32_t& Value) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  // from_chars takes '-' but not '+'; one sign at most.
  if (!Text.empty() && Text.front() == '+') {
    Text.remove_prefix(1);
    if (!Text.empty() && Text.front() == '-') return false;
  }
  std::int32_t Result = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Result, 10);
  if (Error != std::errc() || End != Text.data() + Text.size()) return false;
  Value = Result;
  return true;
}

// Clears Modified and rebuilds the index, so loading never leaves a stale index behind.
void TqLDictionaryHeader::LoadFromText(std::string_view Text) {
  FLines = SplitLines(Text);
  FModified = false;
  BuildIndex();
}

// Headers are looked up by name for every key; a header with many names would cost
// the square of its length with a scan per lookup.
void TqLDictionaryHeader::BuildIndex() {
  FIndex.clear();
  FIndex.reserve(FLines.size());
  // FoldName depends on the code page, so the code page is recorded with the index it produced.
  FIndexCodePage = AnsiCodePage();
  for (std::size_t I = 0; I < FLines.size(); ++I) {
    const TNameValue Pair = SplitNameValue(FLines[I]);
    // try_emplace keeps the first line for each name, the same line that Value reads.
    if (Pair.HasName) FIndex.try_emplace(FoldName(Pair.Name), I);
  }
}

std::optional<std::size_t> TqLDictionaryHeader::Find(std::string_view Name) const {
  if (FIndexCodePage == AnsiCodePage()) {
    const auto Found = FIndex.find(FoldName(Name));
    if (Found == FIndex.end()) return std::nullopt;
    return Found->second;
  }
  // The index was folded in another code page, so names are compared line by line instead.
  for (std::size_t I = 0; I < FLines.size(); ++I) {
    const TNameValue Pair = SplitNameValue(FLines[I]);
    if (Pair.HasName && SameName(Pair.Name, Name)) return I;
  }
  return std::nullopt;
}

std::vector<TNameValue> TqLDictionaryHeader::NamedValues() const {
  std::vector<TNameValue> Result;
  std::unordered_set<std::string> Seen;
  for (const auto& Line : FLines) {
    const TNameValue Pair = SplitNameValue(Line);
    // Names are de-duplicated by their folded form, so the first spelling in the file is the one
    // kept.
    if (Pair.HasName && Seen.insert(FoldName(Pair.Name)).second) Result.push_back(Pair);
  }
  return Result;
}

void TqLDictionaryHeader::LoadFromStream(TStream& Stream) {
  LoadFromText(
      ReadTextStream(Stream, HeaderStreamName, "TqLDictionaryHeader.LoadFromStream").View());
}

AnsiString TqLDictionaryHeader::GetText() const { return JoinLines(FLines); }

void TqLDictionaryHeader::SaveToStream(TStream& Stream) const {
  Stream.WriteString(GetText().View());
}

AnsiString TqLDictionaryHeader::Value(const AnsiString& Name) const {
  const auto Line = Find(Name.View());
  // A missing name and an empty value both return an empty string.
  if (!Line) return {};
  return AnsiString(SplitNameValue(FLines[*Line]).Value);
}

std::int32_t TqLDictionaryHeader::IntegerValue(const AnsiString& Name) const {
  std::int32_t Result = 0;
  return ParseHeaderInteger(Value(Name).View(), Result) ? Result : 0;
}

void TqLDictionaryHeader::SetValue(const AnsiString& Name, const AnsiString& Value) {
  // A line break would split the line and let a value write further keys.
  if (Name.empty() || Name.find_first_of("=\r\n") != AnsiString::npos ||
      Value.find_first_of("\r\n") != AnsiString::npos)
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TqLDictionaryHeader.SetValue",
                            "Header names cannot be empty or hold '=' or a line break, values "
                            "cannot hold a line break",
                            AnsiToUtf8(Name));
  AnsiString Line = Name + "=" + Value;
  FModified = true;
  // Rebuilds the index first so the key folded below matches keys folded in the current code page.
  if (FIndexCodePage != AnsiCodePage()) BuildIndex();
  // A new name is given FLines.size(), the position of the line appended next. For example, with
  // lines "A=1" and "B=2", SetValue("c", "3") maps "c" to 2 and appends "c=3" there.
  const auto [Found, Added] = FIndex.try_emplace(FoldName(Name.View()), FLines.size());
  if (Added)
    FLines.push_back(std::move(Line));
  else
    FLines[Found->second] = std::move(Line);
}

void TqLDictionaryHeader::SetIntegerValue(const AnsiString& Name, std::int32_t Value) {
  SetValue(Name, AnsiString(std::to_string(Value)));
}

std::unique_ptr<TLocalStreamLoader> OpenPublicationForReading(const std::string& Path) {
  std::error_code Ignored;
  // An error while checking is treated as not a folder, so the compound-file container then raises
  // for the path.
  if (std::filesystem::is_directory(Path, Ignored))
    return std::make_unique<TDirectoryStreamLoader>(Path, false);
  return std::make_unique<TiStgStreamLoader>(Path, false, true);
}

std::unique_ptr<TqLDictionaryHeader> ReadDictionaryHeader(TStreamLoader& Loader) {
  std::unique_ptr<TqLStream> Stream = Loader.OpenStream(HeaderStreamName);
  // The key must be set before reading, because the header is scrambled.
  Stream->SetKey(StreamKey);
  auto Header = std::make_unique<TqLDictionaryHeader>();
  Header->LoadFromStream(*Stream);
  // The stream goes back through the loader that opened it.
  Loader.FreeStream(Stream);
  return Header;
}

std::unique_ptr<TqLDictionaryHeader> ReadDictionaryHeader(const std::string& Path) {
  // The loader is destroyed when this function returns, which closes the publication.
  const std::unique_ptr<TLocalStreamLoader> Loader = OpenPublicationForReading(Path);
  return ReadDictionaryHeader(*Loader);
}

}  // namespace quillon
