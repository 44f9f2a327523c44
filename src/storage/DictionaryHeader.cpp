/*
 * Keeps a publication header as a list of Name=Value text lines, read from and written back to a
 * stream. Lookups match names through SameName and take the first matching line. SetValue rewrites
 * a matching line in place or appends a new one, and marks the header modified; loading clears
 * that mark. ReadDictionaryHeader opens the header stream from a folder or a storage file, sets
 * the stream key, reads the lines and frees the stream through its loader.
 */
#include "storage/DictionaryHeader.h"

#include <charconv>
#include <filesystem>

#include "platform/Exceptions.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/Scrambling.h"
#include "storage/StgStreamLoader.h"
#include "storage/TextLines.h"
#include "storage/qLStream.h"

namespace quillon {

// Accepts leading blanks or tabs, at most one sign, then decimal digits up to the very end: " 12"
// gives 12 and "+7" gives 7, while "+-7", "12 " and "2147483648" (out of range) give false and
// leave Value unchanged.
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

void TqLDictionaryHeader::LoadFromText(std::string_view Text) {
  FLines = SplitLines(Text);
  FModified = false;
}

void TqLDictionaryHeader::LoadFromStream(TStream& Stream) { LoadFromText(Stream.ReadToEnd()); }

AnsiString TqLDictionaryHeader::GetText() const { return JoinLines(FLines); }

void TqLDictionaryHeader::SaveToStream(TStream& Stream) const {
  Stream.WriteString(GetText().View());
}

AnsiString TqLDictionaryHeader::Value(const AnsiString& Name) const {
  for (const auto& Line : FLines) {
    const TNameValue Pair = SplitNameValue(Line.View());
    if (Pair.HasName && SameName(Pair.Name, Name.View())) return AnsiString(Pair.Value);
  }
  return {};
}

std::int32_t TqLDictionaryHeader::IntegerValue(const AnsiString& Name) const {
  std::int32_t Result = 0;
  // A missing name and a malformed or out-of-range value both give 0.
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
  for (auto& Existing : FLines) {
    const TNameValue Pair = SplitNameValue(Existing.View());
    // Only the first line with that name is replaced, and it keeps its place; later duplicates
    // stay as they are.
    if (Pair.HasName && SameName(Pair.Name, Name.View())) {
      Existing = std::move(Line);
      return;
    }
  }
  FLines.push_back(std::move(Line));
}

void TqLDictionaryHeader::SetIntegerValue(const AnsiString& Name, std::int32_t Value) {
  SetValue(Name, AnsiString(std::to_string(Value)));
}

std::unique_ptr<TLocalStreamLoader> OpenPublicationForReading(const std::string& Path) {
  std::error_code Ignored;
  // An error from the check counts as not a folder, so the path is then opened as a storage file.
  if (std::filesystem::is_directory(Path, Ignored))
    return std::make_unique<TDirectoryStreamLoader>(Path, false);
  return std::make_unique<TiStgStreamLoader>(Path, false, true);
}

std::unique_ptr<TqLDictionaryHeader> ReadDictionaryHeader(TStreamLoader& Loader) {
  std::unique_ptr<TqLStream> Stream = Loader.OpenStream(HeaderStreamName);
  // The key must be set before LoadFromStream reads anything from the stream.
  Stream->SetKey(StreamKey);
  auto Header = std::make_unique<TqLDictionaryHeader>();
  Header->LoadFromStream(*Stream);
  Loader.FreeStream(Stream);
  return Header;
}

std::unique_ptr<TqLDictionaryHeader> ReadDictionaryHeader(const std::string& Path) {
  const std::unique_ptr<TLocalStreamLoader> Loader = OpenPublicationForReading(Path);
  return ReadDictionaryHeader(*Loader);
}

}  // namespace quillon
