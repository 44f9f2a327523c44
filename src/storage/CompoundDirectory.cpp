/*
 * Reads the directory of a compound file open as Fd and returns its entries as TRawCompoundElement
 * values. Run checks the header's signature and sector size, collects the FAT's sector numbers
 * from the header and the DIFAT chain, follows the directory's sector chain through the FAT, and
 * walks the directory's tree of entries. TRawReader holds what these steps share: sector size,
 * sector count, mini cutoff and the FAT's sector list. Each read uses pread at an absolute offset
 * bounded by FileLength, and each failed check raises through RaiseDamaged.
 */
#include "storage/CompoundDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {
namespace {

constexpr std::size_t HeaderSize = 512;
constexpr std::size_t EntrySize = 128;
constexpr std::size_t HeaderDifatEntries = 109;
constexpr std::uint32_t MaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
constexpr std::uint8_t TypeStorage = 1;
constexpr std::uint8_t TypeStream = 2;

// Every failure in this file ends here, so callers get one exception kind, with place
// TCompoundStorage.Open and the displayed path both in the message and as the argument.
[[noreturn]] void RaiseDamaged(const std::string& Path, const std::string& Detail) {
  Raise<EqlFileException>(
      ErrorCode::InvalidFormat, "TCompoundStorage.Open",
      FormatOne("Invalid compound file '%s'", DisplayPath(Path)) + ": " + Detail,
      DisplayPath(Path));
}

class TRawReader {
 public:
  TRawReader(int Fd, std::int64_t FileLength, const std::string& Path)
      : FFd(Fd), FFileLength(FileLength), FPath(Path) {}

  // Order matters: FSectorSize and FSectors must be set before any SectorOffset call, and FFat
  // must be filled before ReadChain consults NextInChain.
  std::vector<TRawCompoundElement> Run() {
    unsigned char Header[HeaderSize];
    ReadAt(0, Header, HeaderSize, "the header");
    static constexpr unsigned char Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(Header, Signature, sizeof Signature) != 0)
      RaiseDamaged(FPath, "no compound file signature");
    const std::uint16_t Shift = ReadLE16(Header + 30);
    if (Shift != 9 && Shift != 12) RaiseDamaged(FPath, "sector size not 512 or 4096");
    FSectorSize = std::size_t{1} << Shift;
    // Sector N starts at (N + 1) * FSectorSize: sector 0 follows the header's sector.
    FSectors = (static_cast<std::uint64_t>(FFileLength) + FSectorSize - 1) / FSectorSize;
    // Example: a 5120-byte file with 512-byte sectors rounds up to 10 sectors; dropping the
    // header's sector leaves 9, numbered 0 to 8. A file shorter than one sector leaves none, so
    // any sector number then raises.
    FSectors = FSectors > 0 ? FSectors - 1 : 0;
    // Version 3 files leave the high half of every size undefined.
    FWideSizes = Shift == 12;
    FMiniCutoff = ReadLE32(Header + 56);

    ReadFatSectors(Header);
    const std::vector<unsigned char> Directory = ReadChain(ReadLE32(Header + 48), "directory");
    return WalkTree(Directory);
  }

 private:
  void ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count, const char* What) const {
    // Offset is compared with FFileLength before the subtraction, so the difference is never
    // negative and Count cannot reach past the file's end.
    if (Offset < 0 || Offset > FFileLength ||
        static_cast<std::uint64_t>(FFileLength - Offset) < Count)
      RaiseDamaged(FPath, std::string(What) + " lies outside the file");
    auto* Bytes = static_cast<char*>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
      const ssize_t N = ::pread(FFd, Bytes + Done, Count - Done, Offset + Done);
      if (N < 0 && errno == EINTR) continue;
      // A zero return before Count bytes arrive means the file ended early; it is treated as
      // damage, like a read error.
      if (N <= 0) RaiseDamaged(FPath, std::string("cannot read ") + What);
      Done += static_cast<std::size_t>(N);
    }
  }

  std::int64_t SectorOffset(std::uint32_t Sector, const char* What) const {
    if (Sector >= FSectors) RaiseDamaged(FPath, std::string(What) + " names a sector past the end");
    // Example: sector 3 with 512-byte sectors starts at 4 * 512 = 2048. Widening before the
    // addition keeps sector numbers near 2^32 from wrapping.
    return static_cast<std::int64_t>(Sector + std::uint64_t{1}) *
           static_cast<std::int64_t>(FSectorSize);
  }

  // The FAT's own sectors: the first 109 listed in the header, the rest in the DIFAT
  // chain, whose sectors each end with the number of the next one.
  void ReadFatSectors(const unsigned char* Header) {
    const std::uint32_t Count = ReadLE32(Header + 44);
    // Each FAT sector maps FSectorSize / 4 sectors; more than the file needs is damage.
    if (Count > FSectors) RaiseDamaged(FPath, "the FAT is larger than the file");
    for (std::size_t I = 0; I < HeaderDifatEntries && FFat.size() < Count; ++I)
      FFat.push_back(ReadLE32(Header + 76 + I * 4));
    std::uint32_t Next = ReadLE32(Header + 68);
    // The last four bytes of each DIFAT sector name the next DIFAT sector, so a 512-byte sector
    // lists 127 FAT sectors.
    const std::size_t PerSector = FSectorSize / 4 - 1;
    std::vector<unsigned char> Sector(FSectorSize);
    for (std::uint64_t Steps = 0; FFat.size() < Count; ++Steps) {
      // A chain with more steps than the file has sectors can only be a cycle.
      if (Steps > FSectors) RaiseDamaged(FPath, "the DIFAT chain loops");
      ReadAt(SectorOffset(Next, "the DIFAT"), Sector.data(), FSectorSize, "the DIFAT");
      for (std::size_t I = 0; I < PerSector && FFat.size() < Count; ++I)
        FFat.push_back(ReadLE32(Sector.data() + I * 4));
      Next = ReadLE32(Sector.data() + PerSector * 4);
    }
  }

  std::uint32_t NextInChain(std::uint32_t Sector, const char* What) const {
    const std::size_t PerSector = FSectorSize / 4;
    // Example: sector 300 with 512-byte sectors maps through FAT sector FFat[2], at byte (300 %
    // 128) * 4 = 176.
    const std::size_t FatIndex = Sector / PerSector;
    if (FatIndex >= FFat.size()) RaiseDamaged(FPath, std::string("the FAT does not map ") + What);
    unsigned char Entry[4];
    // Only the one four-byte entry is read per step; the FAT is never loaded whole.
    ReadAt(SectorOffset(FFat[FatIndex], "the FAT") +
               static_cast<std::int64_t>((Sector % PerSector) * 4),
           Entry, 4, "the FAT");
    return ReadLE32(Entry);
  }

  std::vector<unsigned char> ReadChain(std::uint32_t First, const char* What) const {
    std::vector<unsigned char> Bytes;
    std::uint32_t Sector = First;
    for (std::uint64_t Steps = 0; Sector != EndOfChain; ++Steps) {
      // A chain longer than the file's sector count must loop. Any number at or above
      // MaxRegularSector other than EndOfChain is a marker, not a sector.
      if (Steps >= FSectors || Sector >= MaxRegularSector)
        RaiseDamaged(FPath, std::string("the ") + What + " chain is broken");
      const std::size_t At = Bytes.size();
      Bytes.resize(At + FSectorSize);
      ReadAt(SectorOffset(Sector, What), Bytes.data() + At, FSectorSize, What);
      Sector = NextInChain(Sector, What);
    }
    return Bytes;
  }

  std::vector<TRawCompoundElement> WalkTree(const std::vector<unsigned char>& Directory) const {
    const std::size_t Count = Directory.size() / EntrySize;
    if (Count == 0) RaiseDamaged(FPath, "the directory is empty");
    const auto Entry = [&](std::size_t I) { return Directory.data() + I * EntrySize; };
    std::vector<TRawCompoundElement> Elements;
    std::vector<bool> Seen(Count, false);
    // Marking the root as seen makes a sibling link back to entry 0 raise as a loop.
    Seen[0] = true;  // the root
    // The root's children form one binary tree through their left and right siblings.
    std::vector<std::uint32_t> Pending = {ReadLE32(Entry(0) + 76)};
    // This is a depth-first walk over a stack, so the elements come back in stack order rather
    // than in the tree's sorted order.
    while (!Pending.empty()) {
      const std::uint32_t Index = Pending.back();
      Pending.pop_back();
      // NoStream marks a missing sibling.
      if (Index == NoStream) continue;
      if (Index >= Count) RaiseDamaged(FPath, "a directory entry points outside the directory");
      if (Seen[Index]) RaiseDamaged(FPath, "the directory tree loops");
      Seen[Index] = true;
      const unsigned char* Raw = Entry(Index);
      const std::uint8_t Type = Raw[66];
      if (Type != TypeStorage && Type != TypeStream)
        RaiseDamaged(FPath, "directory entry " + std::to_string(Index) + " is of no known type");
      const std::uint16_t NameBytes = ReadLE16(Raw + 64);
      if (NameBytes < 2 || NameBytes > 64 || NameBytes % 2 != 0)
        RaiseDamaged(FPath, "directory entry " + std::to_string(Index) + " has a malformed name");
      std::u16string Name;
      // NameBytes counts the closing null: 12 bytes give 6 units, of which 5 form the name.
      for (std::size_t I = 0; I + 1 < NameBytes / 2U; ++I)
        Name.push_back(static_cast<char16_t>(ReadLE16(Raw + I * 2)));
      TRawCompoundElement Element;
      Element.Name = WideToUtf8(Name);
      Element.IsStream = Type == TypeStream;
      Element.Size = FWideSizes ? ReadLE64(Raw + 120) : ReadLE32(Raw + 120);
      // Smaller streams start in the mini stream, whose sectors TCompoundStorage's
      // reads check.
      if (Element.IsStream && Element.Size >= FMiniCutoff && ReadLE32(Raw + 116) >= FSectors)
        RaiseDamaged(FPath, "element '" + Element.Name + "' starts past the end of the file");
      Elements.push_back(std::move(Element));
      // Only the left (68) and right (72) sibling links are pushed, so the entries below a nested
      // storage are never listed.
      Pending.push_back(ReadLE32(Raw + 68));
      Pending.push_back(ReadLE32(Raw + 72));
    }
    return Elements;
  }

  int FFd;
  std::int64_t FFileLength;
  // This refers to the caller's string, so the reader must not outlive the Path it was built with.
  const std::string& FPath;
  std::size_t FSectorSize = 512;
  std::uint64_t FSectors = 0;
  bool FWideSizes = false;
  std::uint32_t FMiniCutoff = 4096;  // streams below this size live in the mini stream
  std::vector<std::uint32_t> FFat;   // the sector numbers of the FAT's sectors
};

}  // namespace

std::vector<TRawCompoundElement> ReadRawCompoundDirectory(int Fd, std::int64_t FileLength,
                                                          const std::string& Path) {
  // The reader is a temporary that lives only for this call. Fd is never closed here and stays the
  // caller's.
  return TRawReader(Fd, FileLength, Path).Run();
}

}  // namespace quillon
