/*
 * Collects tables of key/value strings in nested std::maps and writes them in the layout
 * TLxDataFile reads. Build writes the header, reserves the whole directory, then for each table
 * appends its index followed by its data and fills in that table's directory entry. Since std::map
 * orders both table names and keys, every table comes out sorted as the reader's binary search
 * requires.
 */
#include "linguistics/kit/LxDataWriter.h"

#include <limits>

#include "linguistics/kit/LxDataFile.h"
#include "platform/AtomicFile.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {

void TLxDataWriter::Set(std::uint32_t Table, std::string Key, std::string Value) {
  FTables[Table][std::move(Key)] = std::move(Value);
}

void TLxDataWriter::Append(std::uint32_t Table, const std::string& Key, std::string_view Value,
                           char Separator) {
  // operator[] creates the table and the key when they are missing. The separator goes in only
  // when the current value is non-empty, so appending "x" then "y" with '\n' gives "x\ny", and
  // appending to an empty value gives just the new value.
  std::string& Target = FTables[Table][Key];
  if (!Target.empty()) Target += Separator;
  Target.append(Value);
}

std::size_t TLxDataWriter::Count(std::uint32_t Table) const {
  const auto It = FTables.find(Table);
  return It == FTables.end() ? 0 : It->second.size();
}

std::string TLxDataWriter::Build() const {
  std::string Out;
  AppendLE32(Out, LxFourCC("QLXD"));
  AppendLE32(Out, LxDataVersion);
  AppendLE32(Out, FKind);
  AppendLE32(Out, static_cast<std::uint32_t>(FTables.size()));
  const std::size_t DirectoryAt = Out.size();
  // The directory is zero-filled here and each entry is written below once its offsets are known.
  Out.resize(Out.size() + FTables.size() * 20);
  std::size_t TableNumber = 0;
  for (const auto& [Name, Entries] : FTables) {
    std::string Index;
    std::string Data;
    // std::map orders std::string keys bytewise (char_traits compares as unsigned char).
    for (const auto& [Key, Value] : Entries) {
      // Each key is followed directly by its value in Data, and both offsets are relative to the
      // start of this table's data.
      AppendLE32(Index, static_cast<std::uint32_t>(Data.size()));
      AppendLE32(Index, static_cast<std::uint32_t>(Key.size()));
      Data += Key;
      AppendLE32(Index, static_cast<std::uint32_t>(Data.size()));
      AppendLE32(Index, static_cast<std::uint32_t>(Value.size()));
      Data += Value;
    }
    const std::size_t IndexAt = Out.size();
    Out += Index;
    const std::size_t DataAt = Out.size();
    Out += Data;
    // This size check runs after each table is appended and before its offsets are narrowed to 32
    // bits.
    if (Out.size() > std::numeric_limits<std::uint32_t>::max()) {
      Raise<EqlFileException>(ErrorCode::InvalidFormat, "TLxDataWriter.Build",
                              "linguistic data file larger than 4 GiB");
    }
    // D is recomputed after the appends above, because growing Out may have moved its buffer.
    char* D = Out.data() + DirectoryAt + TableNumber * 20;
    WriteLE32(D, Name);
    WriteLE32(D + 4, static_cast<std::uint32_t>(Entries.size()));
    WriteLE32(D + 8, static_cast<std::uint32_t>(IndexAt));
    WriteLE32(D + 12, static_cast<std::uint32_t>(DataAt));
    WriteLE32(D + 16, static_cast<std::uint32_t>(Data.size()));
    ++TableNumber;
  }
  return Out;
}

// Save writes the same bytes that Build returns, through the atomic file writer.
void TLxDataWriter::Save(const std::string& Path) const { WriteFileAtomically(Path, Build()); }

}  // namespace quillon
