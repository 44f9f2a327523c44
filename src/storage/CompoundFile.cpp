#include "storage/CompoundFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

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
constexpr std::uint8_t TypeRoot = 5;
constexpr std::uint32_t MiniSectorSize = 64;
constexpr std::uint64_t MiniCutoff = 4096;  // smaller streams live in the mini stream
// FAT sectors that lie one after the other are read together, up to this many bytes:
// following a long chain then costs a few reads rather than one per FAT sector.
constexpr std::size_t FatReadAhead = std::size_t{64} * 1024;
// A small read takes the aligned block of this many bytes around it (see ReadAt). A
// whole sector would save a few more reads, but more fresh memory, per file, costs more
// in page faults than the reads it saves.
constexpr std::size_t SmallBlock = 1024;

std::string Quoted(const std::string& Name) { return "element '" + Name + "'"; }

}  // namespace

// A sector chain as far as it has been followed: runs of consecutive sectors in the
// order of the chain, and the same runs by sector number to notice a chain that loops.
struct TCompoundFile::TChain {
  struct TRun {
    std::uint64_t Logical;  // the chain's sector index where the run starts
    std::uint32_t Physical;
    std::uint32_t Length;
  };
  bool Mini = false;
  std::uint32_t Next = EndOfChain;  // the sector after the last one followed
  std::uint64_t Known = 0;          // sectors followed
  std::vector<TRun> Runs;
  // Run start to length, for every run but the last one up to date.
  std::map<std::uint32_t, std::uint32_t> Used;
  // The first run start after the last run's: the last run can grow up to there.
  std::uint64_t Barrier = UINT64_MAX;
  std::string What;  // names the chain in errors; made once, not for every read
};

TCompoundFile::TCompoundFile(int Fd, std::int64_t FileLength, std::string Path)
    : FFd(Fd), FFileLength(FileLength), FPath(std::move(Path)) {
  unsigned char Header[HeaderSize];
  ReadAt(0, Header, HeaderSize, "the header");
  static constexpr unsigned char Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (std::memcmp(Header, Signature, sizeof Signature) != 0)
    RaiseDamaged("no compound file signature");
  if (ReadLE16(Header + 28) != 0xFFFE) RaiseDamaged("byte order not little-endian");
  const std::uint16_t Shift = ReadLE16(Header + 30);
  if (Shift != 9 && Shift != 12) RaiseDamaged("sector size not 512 or 4096");
  if (ReadLE16(Header + 32) != 6) RaiseDamaged("mini sector size not 64");
  if (ReadLE32(Header + 56) != MiniCutoff) RaiseDamaged("mini stream cutoff not 4096");
  FSectorSize = std::size_t{1} << Shift;
  // Sector N starts at (N + 1) * FSectorSize: sector 0 follows the header's sector.
  FSectors = (static_cast<std::uint64_t>(FFileLength) + FSectorSize - 1) / FSectorSize;
  FSectors = FSectors > 0 ? FSectors - 1 : 0;
  // Version 3 files leave the high half of every size undefined.
  FWideSizes = Shift == 12;

  FFatSectorCount = ReadLE32(Header + 44);
  // Each FAT sector maps FSectorSize / 4 sectors; more than the file needs is damage.
  if (FFatSectorCount > FSectors) RaiseDamaged("the FAT is larger than the file");
  for (std::size_t I = 0; I < HeaderDifatEntries && FDifat.size() < FFatSectorCount; ++I)
    FDifat.push_back(ReadLE32(Header + 76 + I * 4));
  FNextDifat = ReadLE32(Header + 68);
  FMiniFatStart = ReadLE32(Header + 60);
  FMiniFatCount = ReadLE32(Header + 64);
  if (FMiniFatCount > FSectors) RaiseDamaged("the mini FAT is larger than the file");

  TChain Directory;
  Directory.Next = ReadLE32(Header + 48);
  do ExtendChain(Directory, Directory.Known + 1, "the directory chain");
  while (Directory.Next != EndOfChain);
  // Not zeroed first: the chain's read fills every byte or raises.
  FDirectorySize = static_cast<std::size_t>(Directory.Known) * FSectorSize;
  FDirectory = std::make_unique_for_overwrite<unsigned char[]>(FDirectorySize);
  ReadChain(Directory, 0, FDirectory.get(), FDirectorySize, "the directory chain");
  if (ReadLE16(Entry(0) + 64) > 64 || Entry(0)[66] != TypeRoot)
    RaiseDamaged("the directory has no root entry");
  if (SizeOf(Entry(0)) > static_cast<std::uint64_t>(FFileLength))
    RaiseDamaged("the mini stream is larger than the file");
}

TCompoundFile::~TCompoundFile() = default;

void TCompoundFile::RaiseDamaged(const std::string& Detail) const {
  Raise<EqlFileException>(
      ErrorCode::InvalidFormat, "TCompoundFile",
      FormatOne("Invalid compound file '%s'", DisplayPath(FPath)) + ": " + Detail,
      DisplayPath(FPath));
}

void TCompoundFile::Pread(std::int64_t Offset, void* Buffer, std::size_t Count,
                          const std::string& What) const {
  auto* Bytes = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::pread(FFd, Bytes + Done, Count - Done,
                              static_cast<off_t>(Offset + static_cast<std::int64_t>(Done)));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) RaiseDamaged("cannot read " + What);
    Done += static_cast<std::size_t>(N);
  }
}

void TCompoundFile::Load(TBlock& Block, std::int64_t Offset, std::size_t Count,
                         const std::string& What) {
  Block.Bytes.resize(Count);
  Block.Offset = -1;  // empty should the read fail
  Pread(Offset, Block.Bytes.data(), Count, What);
  Block.Offset = Offset;
}

void TCompoundFile::ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count,
                           const std::string& What) {
  if (Offset < 0 || Offset > FFileLength ||
      static_cast<std::uint64_t>(FFileLength - Offset) < Count)
    RaiseDamaged(What + " lies outside the file");
  const auto Within = [&](const TBlock& Block) {
    return Block.Offset >= 0 && Offset >= Block.Offset &&
           static_cast<std::uint64_t>(Offset - Block.Offset) + Count <= Block.Bytes.size();
  };
  const auto CopyFrom = [&](const TBlock& Block) {
    if (Count > 0) std::memcpy(Buffer, Block.Bytes.data() + (Offset - Block.Offset), Count);
  };
  for (const TBlock& Block : FRecent)
    if (Within(Block)) return CopyFrom(Block);
  // A small read (a record of an index searched by halves, say) takes the whole block
  // around it, where the next few reads are likely to fall, and costs no more for it.
  const auto Size = static_cast<std::int64_t>(SmallBlock);
  const std::int64_t Start = Offset / Size * Size;
  if (Count <= SmallBlock / 4 && Offset + static_cast<std::int64_t>(Count) <= Start + Size) {
    TBlock& Block = FRecent[FNextRecent];
    FNextRecent = (FNextRecent + 1) % FRecent.size();
    Load(Block, Start, static_cast<std::size_t>(std::min(Size, FFileLength - Start)), What);
    return CopyFrom(Block);
  }
  Pread(Offset, Buffer, Count, What);
}

const unsigned char* TCompoundFile::Entry(std::uint32_t Index) const {
  return FDirectory.get() + static_cast<std::size_t>(Index) * EntrySize;
}

std::uint64_t TCompoundFile::SizeOf(const unsigned char* Raw) const {
  return FWideSizes ? ReadLE64(Raw + 120) : ReadLE32(Raw + 120);
}

// The FAT's own sectors: the first 109 listed in the header, the rest in the DIFAT
// chain, whose sectors each end with the number of the next one. Read as far as needed.
std::uint32_t TCompoundFile::FatSectorOf(std::uint32_t FatIndex, const std::string& What) {
  if (FatIndex >= FFatSectorCount) RaiseDamaged("the FAT does not map " + What);
  const std::size_t PerSector = FSectorSize / 4 - 1;
  std::vector<unsigned char> Sector;
  while (FatIndex >= FDifat.size()) {
    // Each DIFAT sector adds entries, so a chain longer than the file has sectors loops.
    if (++FDifatRead > FSectors || FNextDifat >= FSectors)
      RaiseDamaged("the DIFAT chain is broken");
    Sector.resize(FSectorSize);
    ReadAt(static_cast<std::int64_t>((FNextDifat + std::uint64_t{1}) * FSectorSize), Sector.data(),
           FSectorSize, "the DIFAT");
    for (std::size_t I = 0; I < PerSector && FDifat.size() < FFatSectorCount; ++I)
      FDifat.push_back(ReadLE32(Sector.data() + I * 4));
    FNextDifat = ReadLE32(Sector.data() + PerSector * 4);
  }
  return FDifat[FatIndex];
}

// The entries are read straight into the blocks that keep them and turned to host
// order there.
std::uint32_t* TCompoundFile::TTable::Add(std::size_t Count, std::size_t PerSector) {
  Blocks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(Count * PerSector));
  return Blocks.back().get();
}

void TCompoundFile::TTable::Loaded(std::uint32_t* Entries, std::uint32_t Index, std::uint32_t Count,
                                   std::size_t PerSector) {
  for (std::size_t I = 0; I < Count * PerSector; ++I) Entries[I] = ReadLE32(Entries + I);
  for (std::uint32_t K = 0; K < Count; ++K) Sectors.emplace(Index + K, Entries + K * PerSector);
}

const std::uint32_t* TCompoundFile::TTable::Find(std::uint32_t Index) const {
  const auto Found = Sectors.find(Index);
  return Found == Sectors.end() ? nullptr : Found->second;
}

const std::uint32_t* TCompoundFile::FatSector(std::uint32_t Index, std::uint32_t Wanted,
                                              const std::string& What) {
  const std::size_t PerSector = FSectorSize / 4;
  if (const std::uint32_t* Entries = FFat.Find(Index)) return Entries;
  const std::uint32_t First = FatSectorOf(Index, What);
  if (First >= FSectors) RaiseDamaged("the FAT names a sector past the end of the file");
  // Read ahead over the FAT sectors the caller expects to need that are known to
  // follow this one in the file.
  std::uint32_t Count = 1;
  while (Count < FatReadAhead / FSectorSize && Index + Count <= Wanted &&
         Index + Count < FDifat.size() && FDifat[Index + Count] == First + Count &&
         First + Count < FSectors && FFat.Find(Index + Count) == nullptr)
    ++Count;
  // Entries of sectors past the end of the file are never looked at (a chain stops
  // there): a single FAT sector is read only as far as the file's sectors go. The one
  // that maps the end of the file, where the directory lies, is the one every opening
  // reads.
  std::size_t Used = PerSector;
  if (Count == 1)
    Used = static_cast<std::size_t>(
        std::min<std::uint64_t>(PerSector, FSectors - std::uint64_t{Index} * PerSector));
  std::uint32_t* Entries = FFat.Add(Count, Used);
  ReadAt(static_cast<std::int64_t>((First + std::uint64_t{1}) * FSectorSize), Entries,
         Count * Used * 4, "the FAT");
  FFat.Loaded(Entries, Index, Count, Used);
  return Entries;
}

const std::uint32_t* TCompoundFile::MiniFatSector(std::uint32_t Index, const std::string& What) {
  const std::size_t PerSector = FSectorSize / 4;
  if (const std::uint32_t* Entries = FMiniFat.Find(Index)) return Entries;
  if (Index >= FMiniFatCount) RaiseDamaged("the mini FAT does not map " + What);
  if (!FMiniFatChain) {
    FMiniFatChain = std::make_unique<TChain>();
    FMiniFatChain->Next = FMiniFatStart;
  }
  // Only the entries of mini sectors the mini stream holds are ever looked at (a chain
  // stops at its end), so a small mini stream takes only the start of the sector: less
  // to read and less fresh memory for every publication opened.
  const std::uint64_t MiniSectors = (SizeOf(Entry(0)) + MiniSectorSize - 1) / MiniSectorSize;
  const std::uint64_t Before = std::uint64_t{Index} * PerSector;
  if (Before >= MiniSectors) RaiseDamaged("the mini FAT does not map " + What);
  const auto Used =
      static_cast<std::size_t>(std::min<std::uint64_t>(PerSector, MiniSectors - Before));
  std::uint32_t* Entries = FMiniFat.Add(1, Used);
  ReadChain(*FMiniFatChain, std::uint64_t{Index} * FSectorSize, Entries, Used * 4,
            "the mini FAT chain");
  FMiniFat.Loaded(Entries, Index, 1, Used);
  return Entries;
}

void TCompoundFile::ExtendChain(TChain& Chain, std::uint64_t Sectors, const std::string& What) {
  const std::uint64_t Limit =
      Chain.Mini ? (SizeOf(Entry(0)) + MiniSectorSize - 1) / MiniSectorSize : FSectors;
  const std::uint32_t PerSector = static_cast<std::uint32_t>(FSectorSize / 4);
  std::uint32_t TableIndex = NoStream;  // the FAT (or mini FAT) sector at hand
  const std::uint32_t* Table = nullptr;
  auto& Runs = Chain.Runs;
  while (Chain.Known < Sectors) {
    const std::uint32_t Sector = Chain.Next;
    if (Sector == EndOfChain) RaiseDamaged(What + " ends early");
    if (Sector >= MaxRegularSector) RaiseDamaged(What + " is broken");
    if (Sector >= Limit)
      RaiseDamaged(What + " names a sector past the end of the " +
                   (Chain.Mini ? "mini stream" : "file"));
    if (!Runs.empty() && Runs.back().Physical + std::uint64_t{Runs.back().Length} == Sector) {
      // Runs do not overlap, so the sector after the last run can belong to another
      // run only when that run starts there, at Barrier or later.
      if (Sector >= Chain.Barrier) RaiseDamaged(What + " loops");
      ++Runs.back().Length;
    } else {
      if (!Runs.empty()) Chain.Used[Runs.back().Physical] = Runs.back().Length;
      const auto After = Chain.Used.upper_bound(Sector);
      if (After != Chain.Used.begin()) {
        const auto& [Start, Length] = *std::prev(After);
        if (Sector - Start < Length) RaiseDamaged(What + " loops");
      }
      Chain.Barrier = After == Chain.Used.end() ? UINT64_MAX : After->first;
      Runs.push_back({Chain.Known, Sector, 1});
      Chain.Used.emplace(Sector, 1);
    }
    ++Chain.Known;
    if (Sector / PerSector != TableIndex) {
      TableIndex = Sector / PerSector;
      // A chain mostly runs on through consecutive sectors: the FAT sectors up to the
      // one mapping the last sector wanted, were it so, are read together.
      const std::uint64_t Ahead = std::min<std::uint64_t>(
          (Sector + (Sectors - Chain.Known)) / PerSector, std::uint64_t{TableIndex} + 64);
      Table = Chain.Mini ? MiniFatSector(TableIndex, What)
                         : FatSector(TableIndex, static_cast<std::uint32_t>(Ahead), What);
    }
    const std::uint32_t Slot = Sector % PerSector;
    Chain.Next = Table[Slot];
    // The same, fast, for the sectors that follow on in the FAT sector at hand: entry
    // Slot + J naming the sector after it adds that sector to the run. Long streams are
    // mostly one run, so this is where following a chain spends its time; the entries
    // are compared eight at a time.
    const std::uint64_t Stop = std::min(Limit, Chain.Barrier);
    if (Chain.Next != Sector + std::uint64_t{1} || Chain.Next >= Stop) continue;
    const std::uint32_t First = Sector - Slot;  // the sector Table[0] maps
    const auto Max = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({PerSector - 1 - Slot, Stop - Sector - 1, Sectors - Chain.Known}));
    std::uint32_t J = 0;
    for (; J + 8 <= Max; J += 8) {
      bool Consecutive = true;
      for (std::uint32_t K = Slot + J; K < Slot + J + 8; ++K)
        Consecutive &= Table[K] == First + K + 1;
      if (!Consecutive) break;
    }
    while (J < Max && Table[Slot + J] == First + Slot + J + 1) ++J;
    Chain.Next = Table[Slot + J];
    Chain.Known += J;
    Runs.back().Length += J;
  }
}

void TCompoundFile::ReadChain(TChain& Chain, std::uint64_t Offset, void* Buffer, std::size_t Count,
                              const std::string& What) {
  const std::uint64_t Size = Chain.Mini ? MiniSectorSize : FSectorSize;
  auto* Bytes = static_cast<unsigned char*>(Buffer);
  // Followed to the last sector wanted first, so that its runs are whole and a run
  // takes one read.
  if (Count > 0) ExtendChain(Chain, (Offset + Count + Size - 1) / Size, What);
  while (Count > 0) {
    const std::uint64_t Logical = Offset / Size;
    const std::uint64_t Within = Offset % Size;
    const auto Run = std::prev(
        std::upper_bound(Chain.Runs.begin(), Chain.Runs.end(), Logical,
                         [](std::uint64_t L, const TChain::TRun& R) { return L < R.Logical; }));
    const std::uint64_t Into = Logical - Run->Logical;
    const std::uint64_t Physical = Run->Physical + Into;
    const auto N = static_cast<std::size_t>(
        std::min<std::uint64_t>(Count, (Run->Length - Into) * Size - Within));
    if (Chain.Mini) {
      const std::uint64_t At = Physical * MiniSectorSize + Within;
      if (At + N > SizeOf(Entry(0)))
        RaiseDamaged(What + " names a sector past the end of the mini stream");
      TChain& MiniStream = ChainOf(0, ReadLE32(Entry(0) + 116), false, nullptr);
      ReadChain(MiniStream, At, Bytes, N, MiniStream.What);
    } else {
      ReadAt(static_cast<std::int64_t>((Physical + 1) * Size + Within), Bytes, N, What);
    }
    Bytes += N;
    Offset += N;
    Count -= N;
  }
}

TCompoundFile::TChain& TCompoundFile::ChainOf(std::uint32_t Index, std::uint32_t First, bool Mini,
                                              const std::string* Name) {
  auto& Chain = FChains[Index];
  if (!Chain) {
    Chain = std::make_unique<TChain>();
    Chain->Mini = Mini;
    Chain->Next = First;
    Chain->What = Name != nullptr ? "the chain of " + Quoted(*Name) : "the mini stream";
  }
  return *Chain;
}

std::vector<TCompoundEntry> TCompoundFile::Children(std::uint32_t Storage) {
  const std::size_t Count = FDirectorySize / EntrySize;
  if (Storage >= Count || (Entry(Storage)[66] != TypeStorage && Entry(Storage)[66] != TypeRoot))
    RaiseDamaged("entry " + std::to_string(Storage) + " is no storage");
  const std::uint64_t MiniSectors = (SizeOf(Entry(0)) + MiniSectorSize - 1) / MiniSectorSize;
  std::vector<TCompoundEntry> Elements;
  std::vector<bool> Seen(Count, false);
  Seen[Storage] = true;
  // The children form one binary tree through their left and right siblings, walked
  // in order: left subtree, the entry, right subtree.
  std::vector<std::uint32_t> Pending;
  std::uint32_t Index = ReadLE32(Entry(Storage) + 76);
  while (Index != NoStream || !Pending.empty()) {
    for (; Index != NoStream; Index = ReadLE32(Entry(Index) + 68)) {
      if (Index >= Count) RaiseDamaged("a directory entry points outside the directory");
      if (Seen[Index]) RaiseDamaged("the directory tree loops");
      Seen[Index] = true;
      Pending.push_back(Index);
    }
    Index = Pending.back();
    Pending.pop_back();
    const unsigned char* Raw = Entry(Index);
    const std::uint8_t Type = Raw[66];
    if (Type != TypeStorage && Type != TypeStream)
      RaiseDamaged("directory entry " + std::to_string(Index) + " is of no known type");
    const std::uint16_t NameBytes = ReadLE16(Raw + 64);
    if (NameBytes < 2 || NameBytes > 64 || NameBytes % 2 != 0)
      RaiseDamaged("directory entry " + std::to_string(Index) + " has a malformed name");
    const std::size_t Units = NameBytes / 2U - 1;  // the name ends with a NUL
    TCompoundEntry Element;
    Element.Index = Index;
    // Names are nearly always ASCII, which is its own UTF-8.
    bool Ascii = true;
    for (std::size_t I = 0; I < Units && Ascii; ++I) Ascii = ReadLE16(Raw + I * 2) < 0x80;
    if (Ascii) {
      Element.Name.resize(Units);
      for (std::size_t I = 0; I < Units; ++I) Element.Name[I] = static_cast<char>(Raw[I * 2]);
    } else {
      std::u16string Name;
      for (std::size_t I = 0; I < Units; ++I)
        Name.push_back(static_cast<char16_t>(ReadLE16(Raw + I * 2)));
      Element.Name = WideToUtf8(Name);
    }
    Element.IsStream = Type == TypeStream;
    if (Element.IsStream) {
      Element.Size = SizeOf(Raw);
      if (Element.Size > static_cast<std::uint64_t>(FFileLength))
        RaiseDamaged(Quoted(Element.Name) + " states " + std::to_string(Element.Size) +
                     " bytes, more than the file holds");
      const std::uint32_t Start = ReadLE32(Raw + 116);
      if (Element.Size >= MiniCutoff && Start >= FSectors)
        RaiseDamaged(Quoted(Element.Name) + " starts past the end of the file");
      if (Element.Size > 0 && Element.Size < MiniCutoff && Start >= MiniSectors)
        RaiseDamaged(Quoted(Element.Name) + " starts past the end of the mini stream");
    }
    Elements.push_back(std::move(Element));
    Index = ReadLE32(Raw + 72);
  }
  return Elements;
}

void TCompoundFile::Read(const TCompoundEntry& Element, std::uint64_t Offset, void* Buffer,
                         std::size_t Count) {
  if (Count == 0) return;
  if (!Element.IsStream || Offset > Element.Size || Element.Size - Offset < Count)
    RaiseDamaged(Quoted(Element.Name) + " read past its end");
  const bool Mini = Element.Size < MiniCutoff;
  TChain& Chain = ChainOf(Element.Index, ReadLE32(Entry(Element.Index) + 116), Mini, &Element.Name);
  ReadChain(Chain, Offset, Buffer, Count, Chain.What);
}

}  // namespace quillon
