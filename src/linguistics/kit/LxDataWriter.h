#pragma once
// Writes the linguistic kit's data files (layout: docs/formats/lx-data.md): tables of
// key/value byte strings, sorted by key when the file is built.

#include <cstdint>
#include <map>
#include <string>

namespace quillon {

class TLxDataWriter final {
 public:
  explicit TLxDataWriter(std::uint32_t Kind) : FKind(Kind) {}

  // Sets Key of table Table to Value (a later call replaces the value).
  void Set(std::uint32_t Table, std::string Key, std::string Value);
  // Appends Value to Key's value, with Separator between values.
  void Append(std::uint32_t Table, const std::string& Key, std::string_view Value, char Separator);
  // Makes sure that Table exists, even empty.
  void AddTable(std::uint32_t Table) { FTables[Table]; }
  std::size_t Count(std::uint32_t Table) const;

  // The whole file. Raises EqlFileException 22003 when it would pass 4 GiB.
  std::string Build() const;
  // Build written atomically to Path.
  void Save(const std::string& Path) const;

 private:
  std::uint32_t FKind;
  std::map<std::uint32_t, std::map<std::string, std::string>> FTables;
};

}  // namespace quillon
