#pragma once
// A compound file (Compound File Binary Format, version 3 with 512-byte sectors and
// version 4 with 4096-byte ones) read in place, without reading more of it than a
// caller asks for. Layout: docs/formats/containers.md.
//
// Opening reads the header and the directory's sectors only. The FAT's sectors are
// read when a chain first needs them and kept; a stream's sector chain is followed only
// as far as a read needs it and kept as runs of consecutive sectors, so that reading a
// stream again anywhere in the part already followed costs one pread per run. The mini
// FAT and the mini stream are read the same way. A small read takes the 1 KB block
// around it, and the last two such blocks are kept: the last probes of a search by
// halves fall in one block.
//
// Every sector number, size and count read from the file is checked against the file
// before use. Not thread-safe.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// An element of the directory.
struct TCompoundEntry {
  std::uint32_t Index = 0;  // in the directory
  std::string Name;         // UTF-8
  bool IsStream = true;     // otherwise a storage
  std::uint64_t Size = 0;   // in bytes; 0 for storages
};

class TCompoundFile {
 public:
  // Reads the header and the directory of the compound file open at Fd, FileLength
  // bytes long; Fd stays the caller's and must stay open while this object lives.
  // Raises EqlFileException 22003 naming Path when the header is not that of a compound
  // file this reader knows (signature, byte order, sector shift 9 or 12, mini sector
  // shift 6, mini stream cutoff 4096), or a sector the header or the directory chain
  // names lies outside the file, or the directory chain loops or ends early.
  TCompoundFile(int Fd, std::int64_t FileLength, std::string Path);
  ~TCompoundFile();
  TCompoundFile(const TCompoundFile&) = delete;
  TCompoundFile& operator=(const TCompoundFile&) = delete;

  // The elements directly below the storage Storage (0 for the root), in the order of
  // the directory's tree. Raises EqlFileException 22003 naming Path, and the element
  // where there is one, when the tree points outside the directory or visits an entry
  // twice, an entry is of no known type or has a malformed name, a stream states more
  // bytes than the file holds or starts outside the file or the mini stream.
  std::vector<TCompoundEntry> Children(std::uint32_t Storage = 0);

  // Reads Count bytes at Offset of the stream Entry (one Children gave) into Buffer.
  // Offset + Count must not pass Entry.Size. Raises EqlFileException 22003 naming Path
  // and the element when its chain loops, ends early or names a sector outside the
  // file (or the mini stream), or the FAT or mini FAT that maps it is damaged so.
  void Read(const TCompoundEntry& Entry, std::uint64_t Offset, void* Buffer, std::size_t Count);

  std::size_t SectorSize() const { return FSectorSize; }

 private:
  struct TChain;
  // The chain of directory entry Index, made on first use; Name is the element's (null
  // for the mini stream's chain, entry 0).
  TChain& ChainOf(std::uint32_t Index, std::uint32_t First, bool Mini, const std::string* Name);
  void ReadChain(TChain& Chain, std::uint64_t Offset, void* Buffer, std::size_t Count,
                 const std::string& What);
  // Bytes of the file kept in memory, at Offset (-1: none).
  struct TBlock {
    std::int64_t Offset = -1;
    std::vector<unsigned char> Bytes;
  };
  // Reads through the blocks below; raises when the range passes the end of the file.
  void ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count, const std::string& What);
  void Pread(std::int64_t Offset, void* Buffer, std::size_t Count, const std::string& What) const;
  void Load(TBlock& Block, std::int64_t Offset, std::size_t Count, const std::string& What);
  // The entries of FAT (mini FAT) sector Index, read if need be, with those up to FAT
  // sector Wanted that follow it in the file.
  const std::uint32_t* FatSector(std::uint32_t Index, std::uint32_t Wanted,
                                 const std::string& What);
  // The entries of mini FAT sector Index, read if need be: only as many as the mini
  // stream has sectors from there on.
  const std::uint32_t* MiniFatSector(std::uint32_t Index, const std::string& What);
  std::uint32_t FatSectorOf(std::uint32_t FatIndex, const std::string& What);
  void ExtendChain(TChain& Chain, std::uint64_t Sectors, const std::string& What);
  const unsigned char* Entry(std::uint32_t Index) const;
  std::uint64_t SizeOf(const unsigned char* Raw) const;
  [[noreturn]] void RaiseDamaged(const std::string& Detail) const;

  int FFd;
  std::int64_t FFileLength;
  std::string FPath;
  std::size_t FSectorSize = 512;
  std::uint64_t FSectors = 0;  // whole or partial sectors after the header's
  bool FWideSizes = false;     // version 4: sizes of 64 bits
  std::uint32_t FFatSectorCount = 0;
  std::vector<std::uint32_t> FDifat;  // the FAT's sector numbers found so far
  std::uint32_t FNextDifat = 0;       // the next DIFAT sector to read for more
  std::uint32_t FDifatRead = 0;       // DIFAT sectors read so far
  std::uint32_t FDifatCount = 0;
  // The FAT or the mini FAT as far as read: its sectors' entries, in the blocks they
  // were read into.
  struct TTable {
    std::map<std::uint32_t, const std::uint32_t*> Sectors;  // by sector index
    std::vector<std::unique_ptr<std::uint32_t[]>> Blocks;
    // Room for Count sectors, to read the file's bytes into.
    std::uint32_t* Add(std::size_t Count, std::size_t PerSector);
    // Entries (from Add) now holds the file's bytes of sectors Index to Index + Count - 1:
    // turns them into entries and files them.
    void Loaded(std::uint32_t* Entries, std::uint32_t Index, std::uint32_t Count,
                std::size_t PerSector);
    const std::uint32_t* Find(std::uint32_t Index) const;
  };
  TTable FFat;
  TTable FMiniFat;
  std::uint32_t FMiniFatStart = 0;
  std::uint32_t FMiniFatCount = 0;
  std::unique_ptr<unsigned char[]> FDirectory;
  std::size_t FDirectorySize = 0;
  std::map<std::uint32_t, std::unique_ptr<TChain>> FChains;  // by directory entry
  std::unique_ptr<TChain> FMiniFatChain;
  std::array<TBlock, 2> FRecent;  // the blocks of the last small reads
  std::size_t FNextRecent = 0;
};

}  // namespace quillon
