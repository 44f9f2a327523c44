#include "index/KeyDirectoryFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/Endian.h"

namespace quillon {
namespace {

constexpr char Magic[8] = {'Q', 'L', 'K', 'E', 'Y', 'D', 'I', 'R'};
constexpr std::uint32_t LayoutVersion = 2;
constexpr std::size_t FixedHeaderSize = 80;
constexpr std::size_t SlotSize = 12;
constexpr std::uint32_t EmptyRecord = 0xFFFFFFFFU;
constexpr std::size_t RecordHeadSize = 4;
constexpr std::size_t RecordCheckSize = 4;
// Slots read at once: a probe sequence of a half-full table rarely runs longer.
constexpr std::uint32_t SlotWindow = 8;
// A first guess at a record's length: a 4-unit key with up to 12 offsets.
constexpr std::size_t RecordGuess = 64;
constexpr std::uint64_t MaxWholeSize = 256ULL << 20;
constexpr std::size_t MaxPathBytes = 4096;

// FNV-1a over the key's code units as little-endian bytes; never 0, which marks an
// empty slot.
std::uint32_t KeyHash(std::u16string_view Key) {
  std::uint32_t Hash = 2166136261U;
  for (const char16_t Unit : Key) {
    Hash = (Hash ^ (Unit & 0xFFU)) * 16777619U;
    Hash = (Hash ^ (static_cast<unsigned>(Unit) >> 8)) * 16777619U;
  }
  return Hash == 0 ? 1 : Hash;
}

// FNV-1a over a record's bytes: its check.
std::uint32_t RecordCheck(std::string_view Bytes) {
  std::uint32_t Hash = 2166136261U;
  for (const char Ch : Bytes) Hash = (Hash ^ static_cast<unsigned char>(Ch)) * 16777619U;
  return Hash;
}

// A slot's check over its hash and record offset: a changed bit in a slot would
// otherwise send the probe past the key it holds and hide the key.
std::uint32_t SlotCheck(std::uint32_t Hash, std::uint32_t Record) {
  char Bytes[8];
  WriteLE32(Bytes, Hash);
  WriteLE32(Bytes + 4, Record);
  return RecordCheck({Bytes, sizeof Bytes}) ^ 0x5A5A5A5AU;
}

std::uint64_t PathHash(std::string_view Path) {
  std::uint64_t Hash = 14695981039346656037ULL;
  for (const char Ch : Path) Hash = (Hash ^ static_cast<unsigned char>(Ch)) * 1099511628211ULL;
  return Hash;
}

std::string HexOf(std::uint64_t Value) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text(16, '0');
  for (int I = 15; I >= 0; --I, Value >>= 4) Text[static_cast<std::size_t>(I)] = Digits[Value & 15];
  return Text;
}

// Every directory process-wide that keeps its descriptor open between lookups counts
// here; beyond the budget (a sixteenth of the descriptor limit, at most 64: the
// publications' own files and several engines in one process come first) a directory
// opens its file per lookup instead.
std::atomic<int> OpenDirectories{0};

int DescriptorBudget() {
  static const int Budget = [] {
    rlimit Limit{};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return 64;
    return static_cast<int>(std::min<rlim_t>(Limit.rlim_cur / 16, 64));
  }();
  return Budget;
}

bool ReadFully(int Fd, std::uint64_t Offset, char* Out, std::size_t Count) {
  while (Count > 0) {
    const ssize_t Read = ::pread(Fd, Out, Count, static_cast<off_t>(Offset));
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) return false;
    Out += Read;
    Offset += static_cast<std::uint64_t>(Read);
    Count -= static_cast<std::size_t>(Read);
  }
  return true;
}

bool WriteFully(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t Written = ::write(Fd, Bytes.data(), Bytes.size());
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(Written));
  }
  return true;
}

// Creates Folder and the folders on its way that are missing, each with mode 0700.
bool MakeFolders(const std::filesystem::path& Folder) {
  struct stat Info {};
  if (::stat(Folder.c_str(), &Info) == 0) return S_ISDIR(Info.st_mode);
  const auto Parent = Folder.parent_path();
  if (Parent != Folder && !Parent.empty() && !MakeFolders(Parent)) return false;
  return ::mkdir(Folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::optional<std::string> RealPath(const std::string& Path) {
  char* Resolved = ::realpath(Path.c_str(), nullptr);
  if (Resolved == nullptr) return std::nullopt;
  std::string Text = Resolved;
  std::free(Resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath's buffer
  return Text;
}

// The canonical path of the file at Path, with its status in Info. Publications lie by
// the hundred in a few folders: each folder is resolved once per process (realpath looks
// at every component), and per publication only its own name is looked at, and followed
// while it is a symbolic link.
std::optional<std::string> CanonicalFile(std::string Path, struct stat& Info) {
  static std::mutex Lock;
  static std::unordered_map<std::string, std::string> Folders;
  for (int Links = 0; Links < 40; ++Links) {
    if (::lstat(Path.c_str(), &Info) != 0) return std::nullopt;
    const std::filesystem::path Named(Path);
    if (S_ISLNK(Info.st_mode)) {
      std::string Target(PATH_MAX, '\0');
      const ssize_t Length = ::readlink(Path.c_str(), Target.data(), Target.size());
      if (Length <= 0 || static_cast<std::size_t>(Length) >= Target.size()) return std::nullopt;
      Target.resize(static_cast<std::size_t>(Length));
      Path = Target.front() == '/' ? Target : (Named.parent_path() / Target).string();
      continue;
    }
    const std::string Name = Named.filename().string();
    if (Name.empty() || Name == "." || Name == "..") return RealPath(Path);
    const std::string Folder = Named.has_parent_path() ? Named.parent_path().string() : ".";
    std::string Resolved;
    {
      const std::lock_guard<std::mutex> Hold(Lock);
      auto Known = Folders.find(Folder);
      if (Known == Folders.end()) {
        auto Real = RealPath(Folder);
        if (!Real) return std::nullopt;
        Known = Folders.emplace(Folder, std::move(*Real)).first;
      }
      Resolved = Known->second;
    }
    if (Resolved.back() != '/') Resolved += '/';
    return Resolved + Name;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path DefaultKeyDirectoryFolder() {
  if (const char* Own = std::getenv("QUILLON_CACHE_DIR"); Own != nullptr && Own[0] != '\0')
    return std::filesystem::path(Own) / "keys";
  if (const char* Cache = std::getenv("XDG_CACHE_HOME"); Cache != nullptr && Cache[0] == '/')
    return std::filesystem::path(Cache) / "quillon" / "keys";
  if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] == '/')
    return std::filesystem::path(Home) / ".cache" / "quillon" / "keys";
  return {};
}

TKeyDirectoryFile::TKeyDirectoryFile(std::filesystem::path Folder, std::string PublicationPath,
                                     std::int32_t FormatVersion)
    : FFolder(std::move(Folder)),
      FPublicationPath(std::move(PublicationPath)),
      FFormatVersion(FormatVersion) {}

TKeyDirectoryFile::~TKeyDirectoryFile() { CloseFile(); }

void TKeyDirectoryFile::CloseFile() noexcept {
  if (FFile.Get() >= 0) FFile.Close();
  if (FCounted) OpenDirectories.fetch_sub(1, std::memory_order_relaxed);
  FCounted = false;
}

bool TKeyDirectoryFile::Identify() {
  if (!FFilePath.empty()) return true;
  if (FFolder.empty() || FPublicationPath.empty()) return false;
  struct stat Info {};
  auto Canonical = CanonicalFile(FPublicationPath, Info);
  if (!Canonical || Canonical->size() > MaxPathBytes || !S_ISREG(Info.st_mode)) return false;
  FCanonical = std::move(*Canonical);
  FDevice = Info.st_dev;
  FInode = Info.st_ino;
  FSize = Info.st_size;
  FModified = static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
  FFilePath = FFolder / (HexOf(PathHash(FCanonical)) + ".qkd");
  FIdentifiedNow = true;
  return true;
}

bool TKeyDirectoryFile::StillSameFile() {
  // Identified in this very call: nothing can have changed.
  if (std::exchange(FIdentifiedNow, false)) return true;
  struct stat Info {};
  return ::stat(FCanonical.c_str(), &Info) == 0 && Info.st_dev == FDevice &&
         Info.st_ino == FInode && Info.st_size == FSize &&
         static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec ==
             FModified;
}

namespace {

struct TCounts {
  std::uint32_t SlotCount = 0;
  std::uint32_t KeyCount = 0;
  std::uint32_t RecordsSize = 0;
};

// The header a directory of this publication in its present state has; the counts are
// the only fields that are not known before it is read.
std::string EncodeHeader(const std::string& Canonical, dev_t Device, ino_t Inode, std::int64_t Size,
                         std::int64_t Modified, std::int32_t FormatVersion,
                         const TKeyStreamSizes& Sizes, const TCounts& Counts) {
  std::string Header(FixedHeaderSize, '\0');
  char* P = Header.data();
  std::memcpy(P, Magic, sizeof Magic);
  WriteLE32(P + 8, LayoutVersion);
  WriteLE32(P + 12, static_cast<std::uint32_t>(Canonical.size()));
  WriteLE64(P + 16, static_cast<std::uint64_t>(Device));
  WriteLE64(P + 24, static_cast<std::uint64_t>(Inode));
  WriteLE64(P + 32, static_cast<std::uint64_t>(Size));
  WriteLE64(P + 40, static_cast<std::uint64_t>(Modified));
  WriteLE32(P + 48, static_cast<std::uint32_t>(FormatVersion));
  WriteLE32(P + 52, Counts.SlotCount);
  WriteLE64(P + 56, static_cast<std::uint64_t>(Sizes.IndexSize));
  WriteLE64(P + 64, static_cast<std::uint64_t>(Sizes.DataSize));
  WriteLE32(P + 72, Counts.KeyCount);
  WriteLE32(P + 76, Counts.RecordsSize);
  Header += Canonical;
  return Header;
}

}  // namespace

bool TKeyDirectoryFile::OpenAndCheck(const TKeyStreamSizes& Sizes) {
  // Without waiting: a named pipe in the directory's place must not block the lookup.
  TFileDescriptor File(::open(FFilePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (File.Get() < 0) return false;
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) return false;
  std::string Header(FixedHeaderSize + FCanonical.size(), '\0');
  if (static_cast<std::uint64_t>(Info.st_size) < Header.size() ||
      !ReadFully(File.Get(), 0, Header.data(), Header.size()))
    return false;
  TCounts Counts{ReadLE32(Header.data() + 52), ReadLE32(Header.data() + 72),
                 ReadLE32(Header.data() + 76)};
  if (Header !=
      EncodeHeader(FCanonical, FDevice, FInode, FSize, FModified, FFormatVersion, Sizes, Counts))
    return false;
  const std::uint32_t Slots = Counts.SlotCount;
  if (Slots == 0 || (Slots & (Slots - 1)) != 0 || Counts.KeyCount > Slots) return false;
  const std::uint64_t Expected =
      Header.size() + std::uint64_t{Slots} * SlotSize + Counts.RecordsSize;
  if (static_cast<std::uint64_t>(Info.st_size) != Expected) return false;
  FHeader = std::move(Header);
  FSlotCount = Slots;
  FSlotsAt = FHeader.size();
  FRecordsAt = FSlotsAt + std::uint64_t{Slots} * SlotSize;
  FRecordsSize = Counts.RecordsSize;
  FDataSize = Sizes.DataSize;
  FFile = std::move(File);
  FCounted = OpenDirectories.fetch_add(1, std::memory_order_relaxed) < DescriptorBudget();
  if (!FCounted) OpenDirectories.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

bool TKeyDirectoryFile::Reopen() {
  // The file may have been replaced since it was checked: its header must be the one
  // checked, and its size what that header says.
  TFileDescriptor File(::open(FFilePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (File.Get() < 0) return false;
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode) ||
      static_cast<std::uint64_t>(Info.st_size) != FRecordsAt + FRecordsSize)
    return false;
  std::string Header(FHeader.size(), '\0');
  if (!ReadFully(File.Get(), 0, Header.data(), Header.size()) || Header != FHeader) return false;
  FFile = std::move(File);
  return true;
}

const char* TKeyDirectoryFile::ReadAt(std::uint64_t Offset, std::size_t Count) {
  const std::uint64_t End = FRecordsAt + FRecordsSize;
  if (Offset > End || Count > End - Offset) return nullptr;
  if (FLoaded) return FWhole.data() + Offset;
  if (FScratch.size() < Count) FScratch.resize(Count);
  return ReadFully(FFile.Get(), Offset, FScratch.data(), Count) ? FScratch.data() : nullptr;
}

std::optional<std::vector<std::int32_t>> TKeyDirectoryFile::Lookup(const WideString& Lower) {
  const std::uint32_t Hash = KeyHash(Lower);
  const std::uint32_t Mask = FSlotCount - 1;
  std::uint32_t Slot = Hash & Mask;
  std::uint32_t Probed = 0;
  while (Probed < FSlotCount) {
    const std::uint32_t Window = std::min({SlotWindow, FSlotCount - Slot, FSlotCount - Probed});
    const char* Read = ReadAt(FSlotsAt + std::uint64_t{Slot} * SlotSize, Window * SlotSize);
    if (Read == nullptr) return std::nullopt;
    for (std::size_t I = 0; I < Window; ++I) {
      const std::uint32_t SlotHash = ReadLE32(Read + (I * SlotSize));
      const std::uint32_t Record = ReadLE32(Read + (I * SlotSize) + 4);
      if (ReadLE32(Read + (I * SlotSize) + 8) != SlotCheck(SlotHash, Record)) return std::nullopt;
      if (SlotHash == 0) {
        if (Record == EmptyRecord) return std::vector<std::int32_t>{};
        // A slot of zeros: the file was cut short or overwritten.
        return std::nullopt;
      }
      if (SlotHash != Hash) continue;
      if (std::uint64_t{Record} + RecordHeadSize > FRecordsSize) return std::nullopt;
      const std::size_t Guess =
          static_cast<std::size_t>(std::min<std::uint64_t>(RecordGuess, FRecordsSize - Record));
      const char* Head = ReadAt(FRecordsAt + Record, Guess);
      if (Head == nullptr) return std::nullopt;
      const std::size_t Units = ReadLE16(Head);
      const std::size_t Count = ReadLE16(Head + 2);
      const std::size_t Length = RecordHeadSize + (Units * 2) + (Count * 4) + RecordCheckSize;
      if (Units == 0 || Count == 0 || Record + Length > FRecordsSize) return std::nullopt;
      if (Length > Guess) {
        Head = ReadAt(FRecordsAt + Record, Length);
        if (Head == nullptr) return std::nullopt;
      }
      // A changed byte anywhere in the record (a crash can leave zeros) fails its check.
      if (ReadLE32(Head + Length - RecordCheckSize) !=
          RecordCheck({Head, Length - RecordCheckSize}))
        return std::nullopt;
      bool Same = Units == Lower.size();
      for (std::size_t U = 0; Same && U < Units; ++U)
        Same = ReadLE16(Head + RecordHeadSize + 2 * U) == Lower[U];
      if (!Same) continue;
      std::vector<std::int32_t> Offsets;
      Offsets.reserve(Count);
      const char* At = Head + RecordHeadSize + Units * 2;
      for (std::size_t C = 0; C < Count; ++C, At += 4) {
        const std::int32_t Offset = ReadLE32s(At);
        if (Offset < 0 || Offset >= FDataSize) return std::nullopt;
        Offsets.push_back(Offset);
      }
      return Offsets;
    }
    Slot = (Slot + Window) & Mask;
    Probed += Window;
  }
  // Our writer leaves half the table empty: a full one is not ours.
  return std::nullopt;
}

void TKeyDirectoryFile::LoadWhole() {
  const std::uint64_t Size = FRecordsAt + FRecordsSize;
  if (Size > MaxWholeSize) return;
  std::string Whole(static_cast<std::size_t>(Size), '\0');
  if (!ReadFully(FFile.Get(), 0, Whole.data(), Whole.size()) ||
      std::string_view(Whole).substr(0, FHeader.size()) != FHeader)
    return;
  FWhole = std::move(Whole);
  FLoaded = true;
  CloseFile();
}

std::optional<std::vector<std::int32_t>> TKeyDirectoryFile::Find(const WideString& Lower,
                                                                 const TKeyStreamSizes& Sizes) {
  if (FState == TState::Unusable || Lower.empty()) return std::nullopt;
  if (FState == TState::Unknown) {
    if (!Identify() || !StillSameFile() || !OpenAndCheck(Sizes)) {
      FState = TState::Unusable;
      return std::nullopt;
    }
    FState = TState::Ready;
  } else if (!FLoaded && FFile.Get() < 0 && !Reopen()) {
    Drop(false);
    return std::nullopt;
  }
  auto Offsets = Lookup(Lower);
  if (!Offsets) {
    Drop(false);
    return std::nullopt;
  }
  if (!FLoaded && ++FLookups >= LookupsBeforeLoad) LoadWhole();
  if (!FLoaded && !FCounted) CloseFile();
  return Offsets;
}

void TKeyDirectoryFile::Build(const TKeyList& Keys, const TKeyStreamSizes& Sizes) {
  // This process answers from what it built the directory from.
  Drop(false);
  if (!Identify() || !StillSameFile() || Keys.size() > (1U << 28)) return;
  std::uint32_t SlotCount = 2;
  while (SlotCount < 2 * Keys.size()) SlotCount *= 2;
  std::string Slots(std::size_t{SlotCount} * SlotSize, '\0');
  for (std::uint32_t I = 0; I < SlotCount; ++I) {
    WriteLE32(Slots.data() + I * SlotSize + 4, EmptyRecord);
    WriteLE32(Slots.data() + I * SlotSize + 8, SlotCheck(0, EmptyRecord));
  }
  std::string Records;
  std::uint32_t KeyCount = 0;
  for (const auto& [Key, Offsets] : Keys) {
    if (Key.empty() || Offsets.empty()) continue;
    if (Key.size() > 0xFFFF || Offsets.size() > 0xFFFF) return;
    if (Records.size() >
        0xFFFFFFFFULL - RecordHeadSize - (Key.size() * 2) - (Offsets.size() * 4) - RecordCheckSize)
      return;
    const auto Record = static_cast<std::uint32_t>(Records.size());
    char Head[RecordHeadSize];
    WriteLE16(Head, static_cast<std::uint16_t>(Key.size()));
    WriteLE16(Head + 2, static_cast<std::uint16_t>(Offsets.size()));
    Records.append(Head, RecordHeadSize);
    for (const char16_t Unit : Key) {
      char Bytes[2];
      WriteLE16(Bytes, Unit);
      Records.append(Bytes, 2);
    }
    for (const std::int32_t Offset : Offsets)
      AppendLE32(Records, static_cast<std::uint32_t>(Offset));
    AppendLE32(Records, RecordCheck(std::string_view(Records).substr(Record)));
    const std::uint32_t Hash = KeyHash(Key);
    std::uint32_t Slot = Hash & (SlotCount - 1);
    while (ReadLE32(Slots.data() + std::size_t{Slot} * SlotSize) != 0)
      Slot = (Slot + 1) & (SlotCount - 1);
    WriteLE32(Slots.data() + std::size_t{Slot} * SlotSize, Hash);
    WriteLE32(Slots.data() + std::size_t{Slot} * SlotSize + 4, Record);
    WriteLE32(Slots.data() + std::size_t{Slot} * SlotSize + 8, SlotCheck(Hash, Record));
    ++KeyCount;
  }
  const std::string Header =
      EncodeHeader(FCanonical, FDevice, FInode, FSize, FModified, FFormatVersion, Sizes,
                   {SlotCount, KeyCount, static_cast<std::uint32_t>(Records.size())});
  if (!MakeFolders(FFolder)) return;
  // Written beside its place and renamed over it: a reader sees the old file or the new
  // one whole, and of two processes building at once one rename wins with a whole file.
  // A cache is not flushed to disk: a file cut short by a crash fails the size check,
  // and zeros in its place fail the slot and record checks.
  std::string Temp = FFilePath.string() + ".tmp-XXXXXX";
  TFileDescriptor File(::mkostemp(Temp.data(), O_CLOEXEC));
  if (File.Get() < 0) return;
  const bool Written = WriteFully(File.Get(), Header) && WriteFully(File.Get(), Slots) &&
                       WriteFully(File.Get(), Records) && File.Close() == 0;
  if (!Written || ::rename(Temp.c_str(), FFilePath.c_str()) != 0) ::unlink(Temp.c_str());
}

void TKeyDirectoryFile::Drop(bool RemoveFile) {
  CloseFile();
  FWhole.clear();
  FWhole.shrink_to_fit();
  FLoaded = false;
  FState = TState::Unusable;
  if (RemoveFile && Identify()) ::unlink(FFilePath.c_str());
}

}  // namespace quillon
