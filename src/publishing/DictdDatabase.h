#pragma once
// A dictd database: NAME.index (one "headword TAB offset TAB length" line per headword,
// numbers in dictd's base64) over NAME.dict or NAME.dict.dz (dictzip: gzip whose extra
// field holds a table of independently inflatable chunks). Layout: docs/formats/dictd.md.
//
// The index is held in memory; the article text is not. Entries are handed out sorted
// by offset so that a pass over them reads the compressed file forward, one chunk at a
// time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// One article of the database and every headword that points at it, in index order.
// Headwords are the index's bytes (UTF-8 in the databases that say so).
struct TDictdEntry {
  std::vector<std::string> Headwords;
  std::uint64_t Offset = 0;
  std::uint64_t Length = 0;
  std::int64_t Line = 0;  // index line of the first headword, from 1
};

// An index line that was skipped, and why.
struct TDictdWarning {
  std::string File;
  std::int64_t Line = 0;
  std::string Message;
};
using TDictdWarningHandler = std::function<void(const TDictdWarning&)>;

class TDictzipReader;

// Failures are EqlFileException naming the file: 22105 when the index or the text file
// is missing or unreadable; 22101 when a dictzip header or chunk table does not fit the
// file; 22102 when a chunk does not inflate to its size. Malformed index lines (missing
// fields, bad base64, an empty headword or one holding a NUL or CR, a range past the end
// of the text) are not failures: each one is handed to the warning handler (or, without
// one, kept in Warnings()) with its line number, and skipped.
class TDictdDatabase final {
 public:
  // IndexPath names NAME.index; the text is NAME.dict.dz when present, else NAME.dict.
  explicit TDictdDatabase(const std::string& IndexPath, TDictdWarningHandler OnWarning = {});
  ~TDictdDatabase();
  TDictdDatabase(const TDictdDatabase&) = delete;
  TDictdDatabase& operator=(const TDictdDatabase&) = delete;

  const std::string& IndexPath() const { return FIndexPath; }
  const std::string& TextPath() const { return FTextPath; }
  // Bytes of article text (uncompressed).
  std::uint64_t TextSize() const { return FTextSize; }

  // The real articles, sorted by offset.
  const std::vector<TDictdEntry>& Entries() const { return FEntries; }
  // The articles of "00-database-..." and "00database..." headwords (with any other
  // headword sharing their article), sorted by offset.
  const std::vector<TDictdEntry>& MetadataEntries() const { return FMetadata; }

  // The text of metadata entry Name ("short", "info", "url", "utf8", ...; found as
  // "00-database-" Name or "00database" Name without dashes), with dictd's leading
  // headword line removed and surrounding white space trimmed. std::nullopt when absent.
  std::optional<std::string> Metadata(std::string_view Name);
  // True when the database declares its text UTF-8 (a "00-database-utf8" entry).
  bool DeclaresUtf8() const { return FDeclaresUtf8; }

  // The bytes of one article. Raises 22101 for a range outside the text and the dictzip
  // errors above.
  std::string ReadArticle(std::uint64_t Offset, std::uint64_t Length);
  std::string ReadArticle(const TDictdEntry& Entry) {
    return ReadArticle(Entry.Offset, Entry.Length);
  }

  // Skipped index lines when no warning handler was given.
  const std::vector<TDictdWarning>& Warnings() const { return FWarnings; }
  std::int64_t IndexLines() const { return FIndexLines; }

 private:
  void ReadIndex();
  void Warn(std::int64_t Line, std::string Message);

  std::string FIndexPath;
  std::string FTextPath;
  std::uint64_t FTextSize = 0;
  std::unique_ptr<TDictzipReader> FReader;
  std::vector<TDictdEntry> FEntries;
  std::vector<TDictdEntry> FMetadata;
  std::vector<TDictdWarning> FWarnings;
  TDictdWarningHandler FOnWarning;
  std::int64_t FIndexLines = 0;
  bool FDeclaresUtf8 = false;
};

// The value of a dictd base64 number (alphabet A-Z a-z 0-9 + /, most significant digit
// first). std::nullopt for an empty text, a character outside the alphabet, or a value
// above 2^48.
std::optional<std::uint64_t> DecodeDictdBase64(std::string_view Text);
// The dictd base64 form of Value ("A" for 0).
std::string EncodeDictdBase64(std::uint64_t Value);

}  // namespace quillon
