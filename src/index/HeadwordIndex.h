#pragma once
// The two forms of headword.idx: the record form (8-byte records, 2.0 and 2.1) and the
// filer form (a list of key and group-offset pairs in the component-stream encoding,
// 2.2). Layout: docs/formats/headword-index-20.md.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace quillon {

// One entry of the filer form: a group's key and its byte offset in headword.dat.
struct THeadwordIndex {
  WideString BaseWord;
  std::int32_t WordOffset = 0;
};

// One entry of the filer form as stored: the type byte of its key, the key's bytes (code
// page, UTF-8 or UTF-16LE as the type says) and the group offset. Points into the bytes
// the reader was given.
struct TFilerEntryView {
  unsigned char KeyType = 0;
  std::string_view KeyBytes;
  std::int32_t WordOffset = 0;
  // Whether the key is stored in single bytes (code page or UTF-8), ASCII as ASCII.
  bool IsSingleByteKey() const;
};

// Reads the filer form from bytes in memory. Every failure is EqlHeadwordIndexException
// (argument "headword.idx", severity 1, place "THeadwordIndex.Read"): 22003 for a wrong
// signature, list start or type byte, 22101 for a length that runs past the bytes.
// Nothing is allocated beyond the bytes given.
class TFilerIndexReader {
 public:
  // Checks the signature and the list start.
  explicit TFilerIndexReader(std::string_view Bytes);
  // The next entry; std::nullopt at the list end.
  std::optional<THeadwordIndex> Next();
  // The same without decoding the key: nothing is allocated.
  std::optional<TFilerEntryView> NextView();
  // The key of Entry as UTF-16.
  static WideString DecodeKey(const TFilerEntryView& Entry);

 private:
  std::string_view ReadKeyBytes(unsigned char& Type);
  std::int32_t ReadInteger();
  const char* Take(std::size_t Count);

  std::string_view FBytes;
  std::size_t FPos = 0;
};

// Raises EqlHeadwordIndexException 22101 (argument "headword.idx", severity 1, place
// Place) for a group offset that lies outside headword.dat.
[[noreturn]] void RaiseBadGroupOffset(std::string_view Place, std::int32_t Offset);

// Writes the filer form.
void AppendFilerStart(std::string& Out);
void AppendFilerEntry(std::string& Out, std::u16string_view BaseWord, std::int32_t WordOffset);
void AppendFilerEnd(std::string& Out);

// The record form.
inline constexpr std::int32_t IndexRecordSize = 8;
inline constexpr std::size_t IndexKeySize = 4;
// The key of a record: its first 4 bytes up to the first zero byte.
AnsiString RecordKey(const char* Record);
// The group offset of a record.
std::int32_t RecordGroupOffset(const char* Record);
// Appends a record; Key is cut to 4 bytes and padded with zero bytes.
void AppendIndexRecord(std::string& Out, const AnsiString& Key, std::int32_t GroupOffset);

}  // namespace quillon
