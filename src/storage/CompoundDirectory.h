#pragma once
// The top-level elements of a compound file as its own directory lists them, read from
// the raw sectors without libgsf: the header, the FAT sectors the DIFAT names, the
// directory's sector chain and its 128-byte entries, and the tree of the root's
// children. TCompoundStorage compares this list with the one libgsf gives, because
// libgsf drops a damaged entry, and every entry of the tree below it, without a word.
// Layout: docs/formats/containers.md.

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct TRawCompoundElement {
  std::string Name;  // UTF-8, as libgsf names elements
  bool IsStream = true;
  std::uint64_t Size = 0;  // as stated; only meaningful for streams
};

// Reads the top-level elements of the compound file open at Fd, FileLength bytes long.
// Raises EqlFileException 22003 naming Path when the header, a chain or the directory
// tree is damaged: a sector outside the file, a chain that loops or ends early, an
// entry index outside the directory, a tree that visits an entry twice, an entry that
// is neither a stream nor a storage, a malformed name, a large stream that starts past
// the end of the file.
std::vector<TRawCompoundElement> ReadRawCompoundDirectory(int Fd, std::int64_t FileLength,
                                                          const std::string& Path);

}  // namespace quillon
