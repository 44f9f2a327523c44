#pragma once
// libgsf's own compound file reader and writer, for the tests and the fuzz target that
// compare the program's reader with it. Both silence libgsf's log messages.

#include <map>
#include <string>

namespace quillon::test {

// Stream path ("Name" or "Storage/Name") to bytes.
using TStreams = std::map<std::string, std::string>;

// Writes a compound file at Path through libgsf with SectorSize-byte sectors: Streams
// at the top and SubStreams in the storage "Sub". Returns false on failure.
bool WriteWithGsf(const std::string& Path, unsigned SectorSize, const TStreams& Streams,
                  const TStreams& SubStreams);

// Every stream libgsf delivers whole from the compound file at Path, storages four
// deep at most; nothing when libgsf refuses the file.
TStreams ReadWithGsf(const std::string& Path);

}  // namespace quillon::test
