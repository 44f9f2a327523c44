#pragma once
// One data file of the linguistic kit: named tables of sorted key/value byte strings,
// read in place from a memory mapping. Layout: docs/formats/lx-data.md.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MappedFile.h"

namespace quillon {

// Four-character codes of file kinds and table names, read little-endian.
constexpr std::uint32_t LxFourCC(const char (&Name)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(Name[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(Name[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(Name[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(Name[3])) << 24);
}

inline constexpr std::uint32_t LxDataVersion = 1;

class TLxDataFile final {
 public:
  // One table: entries sorted by key (bytewise).
  class TTable {
   public:
    std::uint32_t Count() const { return FCount; }
    // The value of Key, or nothing. Raises EqlFileException 22101 when an entry it
    // reads points outside the table's data.
    std::optional<std::string_view> Find(std::string_view Key) const;
    // Entry I (I < Count()), checked as Find.
    std::pair<std::string_view, std::string_view> Entry(std::uint32_t I) const;

   private:
    friend class TLxDataFile;
    const TLxDataFile* FFile = nullptr;
    std::uint32_t FCount = 0;
    std::string_view FIndex;
    std::string_view FData;
  };

  // Kind 0 accepts a file of any kind.
  static constexpr std::uint32_t AnyKind = 0;

  // Maps Path and checks its header, table directory and every table's index and data
  // ranges against the file. Raises EFileError when the file cannot be mapped,
  // EqlFileException 22003 when it is not a kit file of Kind or of this version,
  // 22101 when a range lies outside it.
  TLxDataFile(const std::string& Path, std::uint32_t Kind);
  // The same checks over bytes already in memory (kept alive by the caller); Name
  // appears in messages.
  TLxDataFile(std::string_view Bytes, std::string Name, std::uint32_t Kind);

  const std::string& Name() const { return FName; }
  std::uint32_t Kind() const { return FKind; }
  std::uint64_t Size() const { return FBytes.size(); }
  // The table called Name, or nullptr when the file has none.
  const TTable* Table(std::uint32_t Name) const;

 private:
  void Parse(std::uint32_t Kind);
  [[noreturn]] void Fail(std::int32_t Code, const std::string& What) const;

  std::unique_ptr<TMappedFile> FMapping;
  std::string FName;
  std::string_view FBytes;
  std::uint32_t FKind = 0;
  std::vector<std::pair<std::uint32_t, TTable>> FTables;
};

}  // namespace quillon
