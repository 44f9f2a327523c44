/*
 * Reads a binary file of named key/value tables in place, either from a mapping it owns or from
 * bytes the caller keeps alive. Parse checks a 16-byte header, then a directory of 20-byte
 * entries, and keeps views of each table's index and data regions after checking them against the
 * file size. Table picks a table by name. Find binary-searches that table's index of 16-byte
 * entries. Entry rechecks each entry's key and value ranges on every read and raises through the
 * owning file's Fail. Each stored TTable keeps a pointer back to this object, so the object must
 * stay where it was built.
 */
#include "linguistics/kit/LxDataFile.h"

#include <cstring>

#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {

namespace {
// The header is four little-endian 32-bit words: magic, version, kind and table count.
constexpr std::uint64_t HeaderSize = 16;
// A directory entry is five 32-bit words: table name, entry count, index offset, data offset and
// data length, with both offsets counted from the start of the file.
constexpr std::uint64_t DirectoryEntrySize = 20;
// An index entry gives the key offset, key length, value offset and value length, all relative to
// the table's data region rather than to the file.
constexpr std::uint64_t IndexEntrySize = 16;
constexpr std::uint32_t Magic = LxFourCC("QLXD");

// True when [Offset, Offset + Count) lies within Size, tested without an addition that could
// overflow. For example, Offset 10 and Count 6 against Size 16 pass (6 <= 6), and Count 7 fails.
bool Inside(std::uint64_t Offset, std::uint64_t Count, std::uint64_t Size) {
  return Offset <= Size && Count <= Size - Offset;
}
}  // namespace

// FBytes is a view into the mapping, which works because FMapping is declared before FBytes and is
// therefore built first.
TLxDataFile::TLxDataFile(const std::string& Path, std::uint32_t Kind)
    : FMapping(std::make_unique<TMappedFile>(Path)), FName(Path), FBytes(FMapping->View()) {
  Parse(Kind);
}

// FMapping stays null here, so FBytes is only valid while the caller's buffer lives.
TLxDataFile::TLxDataFile(std::string_view Bytes, std::string Name, std::uint32_t Kind)
    : FName(std::move(Name)), FBytes(Bytes) {
  Parse(Kind);
}

void TLxDataFile::Fail(std::int32_t Code, const std::string& What) const {
  Raise<EqlFileException>(Code, "TLxDataFile", "'" + DisplayPath(FName) + "': " + What);
}

void TLxDataFile::Parse(std::uint32_t Kind) {
  const std::uint64_t Size = FBytes.size();
  // The size test comes first, so that the four header reads below stay within the bytes.
  if (Size < HeaderSize || ReadLE32(FBytes.data()) != Magic) {
    Fail(ErrorCode::InvalidFormat, "not a linguistic data file");
  }
  if (ReadLE32(FBytes.data() + 4) != LxDataVersion) {
    Fail(ErrorCode::InvalidFormat,
         "data version " + std::to_string(ReadLE32(FBytes.data() + 4)) + " is not supported");
  }
  FKind = ReadLE32(FBytes.data() + 8);
  if (Kind != AnyKind && FKind != Kind) Fail(ErrorCode::InvalidFormat, "wrong kind of data file");
  // The count is held as 64 bits, so TableCount * 20 cannot wrap even at the 32-bit maximum.
  const std::uint64_t TableCount = ReadLE32(FBytes.data() + 12);
  if (!Inside(HeaderSize, TableCount * DirectoryEntrySize, Size)) {
    Fail(ErrorCode::InvalidOffset, "the table directory runs past the end of the file");
  }
  FTables.reserve(TableCount);
  for (std::uint64_t I = 0; I < TableCount; ++I) {
    const char* D = FBytes.data() + HeaderSize + I * DirectoryEntrySize;
    TTable T;
    T.FFile = this;
    // FCount times the 64-bit IndexEntrySize is computed in 64 bits, so the range check below
    // cannot wrap either.
    T.FCount = ReadLE32(D + 4);
    const std::uint64_t IndexOffset = ReadLE32(D + 8);
    const std::uint64_t DataOffset = ReadLE32(D + 12);
    const std::uint64_t DataLength = ReadLE32(D + 16);
    if (!Inside(IndexOffset, T.FCount * IndexEntrySize, Size) ||
        !Inside(DataOffset, DataLength, Size)) {
      Fail(ErrorCode::InvalidOffset, "table " + std::to_string(I) + " lies outside the file");
    }
    T.FIndex = FBytes.substr(IndexOffset, T.FCount * IndexEntrySize);
    T.FData = FBytes.substr(DataOffset, DataLength);
    // If two tables share a name, both are kept, but Table only ever returns the first.
    FTables.emplace_back(ReadLE32(D), T);
  }
}

// This is a linear scan over the directory in file order.
const TLxDataFile::TTable* TLxDataFile::Table(std::uint32_t Name) const {
  for (const auto& [TableName, Table] : FTables) {
    if (TableName == Name) return &Table;
  }
  return nullptr;
}

std::pair<std::string_view, std::string_view> TLxDataFile::TTable::Entry(std::uint32_t I) const {
  const char* E = FIndex.data() + static_cast<std::uint64_t>(I) * IndexEntrySize;
  const std::uint64_t KeyOffset = ReadLE32(E);
  const std::uint64_t KeyLength = ReadLE32(E + 4);
  const std::uint64_t ValueOffset = ReadLE32(E + 8);
  const std::uint64_t ValueLength = ReadLE32(E + 12);
  // The ranges are checked against this table's data view, so an entry cannot reach another
  // table's bytes or the file header.
  if (I >= FCount || !Inside(KeyOffset, KeyLength, FData.size()) ||
      !Inside(ValueOffset, ValueLength, FData.size())) {
    FFile->Fail(ErrorCode::InvalidOffset,
                "entry " + std::to_string(I) + " points outside its table");
  }
  return {FData.substr(KeyOffset, KeyLength), FData.substr(ValueOffset, ValueLength)};
}

// This relies on the keys being sorted bytewise, which is how the writer emits them;
// string_view::compare orders char by char as unsigned bytes. An empty table (FCount 0) skips the
// loop and returns nothing.
std::optional<std::string_view> TLxDataFile::TTable::Find(std::string_view Key) const {
  std::uint32_t Low = 0;
  std::uint32_t High = FCount;
  while (Low < High) {
    // This form avoids the overflow that Low + High could hit near the 32-bit limit. With FCount
    // 5, the first probe is entry 2.
    const std::uint32_t Mid = Low + (High - Low) / 2;
    const auto [EntryKey, Value] = Entry(Mid);
    const int Order = EntryKey.compare(Key);
    if (Order == 0) return Value;
    if (Order < 0) {
      Low = Mid + 1;
    } else {
      High = Mid;
    }
  }
  return std::nullopt;
}

}  // namespace quillon
