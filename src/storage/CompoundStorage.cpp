#include "storage/CompoundStorage.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/FileLock.h"
#include "platform/FileStream.h"
#include "storage/CompoundFile.h"

namespace quillon {

namespace {

// A compound file names its elements with at most 31 UTF-16 units.
constexpr std::size_t MaxElementName = 31;
// Sub-storages are copied on commit; a deeper tree than this is taken for corruption.
constexpr int MaxStorageDepth = 32;
constexpr std::size_t CopyChunk = std::size_t{64} * 1024;
// Files are written with 4096-byte sectors (version 4): a reader then needs an eighth of
// the FAT sectors that 512-byte ones take to follow a chain. What the writer puts on the
// disk is stamped in src/storage/WriterOutput.stamp.
constexpr guint SectorSize = 4096;
constexpr guint MiniSectorSize = 64;

void InitGsf() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    gsf_init();
    // libgsf, which writes compound files here, and GLib's object system describe
    // failures on standard error; none of that may reach it, as every failure raises
    // the program's own error. A handler per domain, rather than
    // g_log_set_writer_func, leaves every other library's messages (Qt's GLib event
    // loop among them) alone, and can be installed by a library; the writer function
    // can be set only once per process. G_LOG_LEVEL_ERROR stays fatal, as GLib wants.
    static constexpr const char* Domains[] = {
        nullptr,      "libgsf", "libgsf:msole", "libgsf:open_pkg", "libgsf:tar",
        "libgsf:zip", "GLib",   "GLib-GObject", "GLib-GIO"};
    const auto Levels = static_cast<GLogLevelFlags>(
        G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
        G_LOG_LEVEL_DEBUG | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* Domain : Domains)
      g_log_set_handler(
          Domain, Levels, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

template <class T>
struct TGObject {
  T* Ptr = nullptr;
  TGObject() = default;
  explicit TGObject(T* P) : Ptr(P) {}
  TGObject(const TGObject&) = delete;
  TGObject& operator=(const TGObject&) = delete;
  TGObject(TGObject&& Other) noexcept : Ptr(std::exchange(Other.Ptr, nullptr)) {}
  TGObject& operator=(TGObject&& Other) noexcept {
    std::swap(Ptr, Other.Ptr);
    return *this;
  }
  ~TGObject() {
    if (Ptr != nullptr) g_object_unref(Ptr);
  }
  T* Get() const { return Ptr; }
  explicit operator bool() const { return Ptr != nullptr; }
};

[[noreturn]] void RaiseCorrupt(const std::string& Path, const std::string& Detail) {
  Raise<EqlFileException>(
      ErrorCode::InvalidFormat, "TCompoundStorage.Open",
      FormatOne("Invalid compound file '%s'", DisplayPath(Path)) + ": " + Detail,
      DisplayPath(Path));
}

std::size_t Utf16Length(const AnsiString& Name) { return AnsiToWide(Name).size(); }

bool IsAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char Ch) { return static_cast<unsigned char>(Ch) < 0x80; });
}

}  // namespace

struct TCompoundElement {
  AnsiString Name;      // its own name, one segment of a stream name
  std::string GsfName;  // UTF-8, as the file names it
  bool IsStream = true;
  std::optional<TCompoundEntry> Entry;  // the element in the file; none for new ones
  std::optional<std::string> Buffer;    // the bytes once changed or created
  std::int64_t FileSize = 0;
  bool Ascii = false;  // Name holds ASCII alone
  // A storage's elements once they were asked for (or the storage was made); a storage
  // whose elements nobody asked for is copied on commit as it stands.
  std::optional<std::vector<std::shared_ptr<TCompoundElement>>> Children;
};

namespace {

// Every code page maps the bytes below 0x80 to ASCII, and no ASCII letter folds to
// anything but its ASCII pair: names in ASCII alone (the streams of every publication
// we know) are compared without converting them.
bool SameName(const TCompoundElement& Element, const AnsiString& Name, bool NameAscii) {
  if (Element.Ascii && NameAscii) return SameTextAscii(Element.Name.View(), Name.View());
  return SameText(Element.Name, Name);
}

}  // namespace

namespace {

std::shared_ptr<TCompoundElement> MakeElement(TCompoundEntry Entry) {
  auto Element = std::make_shared<TCompoundElement>();
  Element->GsfName = Entry.Name;
  Element->Ascii = IsAscii(Entry.Name);
  Element->Name = Element->Ascii ? AnsiString(Entry.Name) : Utf8ToAnsi(Entry.Name);
  Element->IsStream = Entry.IsStream;
  Element->FileSize = static_cast<std::int64_t>(Entry.Size);
  Element->Entry = std::move(Entry);
  return Element;
}

// The elements of Storage, read from File when first asked for.
std::vector<std::shared_ptr<TCompoundElement>>& ElementsOf(TCompoundFile* File,
                                                           TCompoundElement& Storage) {
  if (!Storage.Children) {
    std::vector<std::shared_ptr<TCompoundElement>> Children;
    if (Storage.Entry && File != nullptr)
      for (auto& Entry : File->Children(Storage.Entry->Index))
        Children.push_back(MakeElement(std::move(Entry)));
    Storage.Children = std::move(Children);
  }
  return *Storage.Children;
}

// The segments of a stream name ("pictures/a.gif": a stream of the storage
// "pictures"); empty when it has more than a storage tree may have.
std::vector<AnsiString> SegmentsOf(const AnsiString& Name) {
  std::vector<AnsiString> Segments;
  for (std::size_t From = 0;;) {
    const std::size_t Slash = Name.find('/', From);
    Segments.push_back(Name.substr(From, Slash == AnsiString::npos ? Slash : Slash - From));
    if (Slash == AnsiString::npos) break;
    From = Slash + 1;
  }
  if (Segments.size() > static_cast<std::size_t>(MaxStorageDepth)) Segments.clear();
  return Segments;
}

// Among Elements, the stream (or storage) Name.
std::vector<std::shared_ptr<TCompoundElement>>::iterator FindIn(
    std::vector<std::shared_ptr<TCompoundElement>>& Elements, const AnsiString& Name,
    bool IsStream) {
  const bool Ascii = IsAscii(Name.View());
  return std::find_if(Elements.begin(), Elements.end(), [&](const auto& Element) {
    return Element->IsStream == IsStream && SameName(*Element, Name, Ascii);
  });
}

}  // namespace

struct TCompoundStorage::TState {
  int Fd = -1;  // holds the lock for as long as the storage is open
  std::unique_ptr<TCompoundFile> File;
  // The root storage: its elements are the top-level ones.
  TCompoundElement Root;

  TState() = default;
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;
  ~TState() {
    File.reset();
    if (Fd >= 0) close(Fd);
  }
};

namespace {

void WriteAll(GsfOutput* Out, const void* Data, std::size_t Count, const std::string& Target) {
  if (Count > 0 && !gsf_output_write(Out, Count, static_cast<const guint8*>(Data)))
    throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
}

void CopyStream(TCompoundFile& In, const TCompoundEntry& Entry, GsfOutput* Out,
                const std::string& Target) {
  std::string Chunk;
  for (std::uint64_t At = 0; At < Entry.Size; At += CopyChunk) {
    Chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(CopyChunk, Entry.Size - At)));
    In.Read(Entry, At, Chunk.data(), Chunk.size());
    WriteAll(Out, Chunk.data(), Chunk.size(), Target);
  }
}

void CopyStorage(TCompoundFile& In, const TCompoundEntry& Storage, GsfOutfile* Out, int Depth,
                 const std::string& Target) {
  if (Depth > MaxStorageDepth)
    throw EFileError(EIO, Target, "Storage tree too deep to copy", "TCompoundStorage");
  for (const auto& Child : In.Children(Storage.Index)) {
    TGObject<GsfOutput> Sub(gsf_outfile_new_child(Out, Child.Name.c_str(), !Child.IsStream));
    if (!Sub) throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
    if (Child.IsStream)
      CopyStream(In, Child, Sub.Get(), Target);
    else
      CopyStorage(In, Child, GSF_OUTFILE(Sub.Get()), Depth + 1, Target);
    if (!gsf_output_close(Sub.Get()))
      throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
  }
}

void PutAt(int Fd, std::int64_t Offset, std::uint32_t Value, const std::string& Target) {
  unsigned char Bytes[4];
  WriteLE32(Bytes, Value);
  if (pwrite(Fd, Bytes, sizeof Bytes, Offset) != static_cast<ssize_t>(sizeof Bytes))
    throw EFileError(errno, Target, "Cannot write", "TCompoundStorage");
}

// libgsf sizes the FAT as if the header took 512 bytes whatever the sector size, so
// a file with 4096-byte sectors mostly lists one FAT sector more than it writes: the
// sector after the end of the file, marked as a FAT sector in the FAT. Strict readers
// refuse such a file; this takes that sector out of the header and the FAT again.
void DropFatSectorPastTheEnd(int Fd, const std::string& Target) {
  constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
  constexpr std::uint32_t PerFatSector = SectorSize / 4;
  struct stat Info {};
  unsigned char Header[512];
  if (fstat(Fd, &Info) != 0 || pread(Fd, Header, sizeof Header, 0) != sizeof Header)
    throw EFileError(errno, Target, "Cannot read back", "TCompoundStorage");
  const std::uint64_t Sectors = static_cast<std::uint64_t>(Info.st_size) / SectorSize - 1;
  const std::uint32_t Count = ReadLE32(Header + 44);
  // Files large enough for DIFAT sectors are written with 512-byte ones (WriteCompound).
  if (ReadLE16(Header + 30) != 12 || Count < 2 || Count > 109 || ReadLE32(Header + 72) != 0) return;
  const std::uint32_t Last = ReadLE32(Header + 76 + std::size_t{Count - 1} * 4);
  if (Last < Sectors) return;
  PutAt(Fd, 44, Count - 1, Target);
  PutAt(Fd, 76 + std::int64_t{Count - 1} * 4, FreeSector, Target);
  const std::uint32_t Holder = Last / PerFatSector;  // the FAT sector holding its entry
  if (Holder < Count - 1)
    PutAt(Fd,
          (ReadLE32(Header + 76 + std::size_t{Holder} * 4) + std::int64_t{1}) * SectorSize +
              std::int64_t{Last % PerFatSector} * 4,
          FreeSector, Target);
}

// The bytes Elements hold, as far as they are known (an unread storage counts none).
std::uint64_t ContentOf(const std::vector<std::shared_ptr<TCompoundElement>>& Elements) {
  std::uint64_t Content = 0;
  for (const auto& Element : Elements) {
    if (Element->Children)
      Content += ContentOf(*Element->Children);
    else
      Content +=
          Element->Buffer ? Element->Buffer->size() : static_cast<std::uint64_t>(Element->FileSize);
  }
  return Content;
}

void WriteElements(GsfOutfile* Out, TCompoundFile* In,
                   const std::vector<std::shared_ptr<TCompoundElement>>& Elements, int Depth,
                   const std::string& Target) {
  for (const auto& Element : Elements) {
    TGObject<GsfOutput> Child(
        gsf_outfile_new_child(Out, Element->GsfName.c_str(), !Element->IsStream));
    if (!Child) throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
    if (Element->Buffer) {
      for (std::size_t At = 0; At < Element->Buffer->size(); At += CopyChunk)
        WriteAll(Child.Get(), Element->Buffer->data() + At,
                 std::min(CopyChunk, Element->Buffer->size() - At), Target);
    } else if (Element->Children) {
      WriteElements(GSF_OUTFILE(Child.Get()), In, *Element->Children, Depth + 1, Target);
    } else if (Element->Entry && In != nullptr) {
      if (Element->IsStream)
        CopyStream(*In, *Element->Entry, Child.Get(), Target);
      else
        CopyStorage(*In, *Element->Entry, GSF_OUTFILE(Child.Get()), Depth + 1, Target);
    }
    if (!gsf_output_close(Child.Get()))
      throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
  }
}

// Writes a compound file holding Elements into Fd (positioned at 0, empty); In is the
// file the elements not changed are copied from (null when there is none).
void WriteCompound(int Fd, const std::string& Target, TCompoundFile* In,
                   const std::vector<std::shared_ptr<TCompoundElement>>& Elements) {
  // Only writing goes through libgsf: a process that only reads never starts it.
  InitGsf();
  const int Copy = dup(Fd);
  if (Copy < 0) throw EFileError(errno, Target, "Cannot write", "TCompoundStorage");
  FILE* File = fdopen(Copy, "wb");
  if (File == nullptr) {
    const int Error = errno;
    close(Copy);
    throw EFileError(Error, Target, "Cannot write", "TCompoundStorage");
  }
  TGObject<GsfOutput> Sink(gsf_output_stdio_new_FILE(Target.c_str(), File, FALSE));
  if (!Sink) {
    fclose(File);
    throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
  }
  // The header lists 109 FAT sectors, which map 436 MiB with 4096-byte sectors; a file
  // that could need more is written with 512-byte ones (DropFatSectorPastTheEnd).
  const bool Wide = ContentOf(Elements) < std::uint64_t{256} * 1024 * 1024;
  TGObject<GsfOutfile> Out(
      gsf_outfile_msole_new_full(Sink.Get(), Wide ? SectorSize : 512, MiniSectorSize));
  if (!Out) throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
  WriteElements(Out.Get(), In, Elements, 1, Target);
  const bool OutClosed = gsf_output_close(GSF_OUTPUT(Out.Get()));
  Out = TGObject<GsfOutfile>();
  // Closing the compound file closes its sink (and File) too.
  const bool SinkClosed = gsf_output_is_closed(Sink.Get()) || gsf_output_close(Sink.Get());
  if (!OutClosed || !SinkClosed || gsf_output_error(Sink.Get()) != nullptr)
    throw EFileError(EIO, Target, "Cannot write", "TCompoundStorage");
  if (Wide) DropFatSectorPastTheEnd(Fd, Target);
  if (fsync(Fd) != 0) throw EFileError(errno, Target, "Cannot flush", "TCompoundStorage");
}

}  // namespace

TCompoundStorage::TCompoundStorage(std::string Path, bool Writable)
    : FPath(std::move(Path)), FWritable(Writable) {}

TCompoundStorage::~TCompoundStorage() = default;

std::shared_ptr<TCompoundStorage> TCompoundStorage::Open(const std::string& Path, bool Writable) {
  std::shared_ptr<TCompoundStorage> Storage(new TCompoundStorage(Path, Writable));
  if (Writable) {
    // Created without replacing: a file someone else made meanwhile is opened instead.
    const int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      try {
        if (!TryLockFile(Fd, TFileLock::Exclusive, Path))
          throw EFileError(EAGAIN, Path, "File is locked by another process", "TCompoundStorage");
        WriteCompound(Fd, Path, nullptr, {});
      } catch (...) {
        close(Fd);
        unlink(Path.c_str());
        throw;
      }
      Storage->Load(Fd);
      return Storage;
    }
    if (errno != EEXIST) throw EFileError(errno, Path, "Cannot create", "TCompoundStorage");
  }
  int Fd = -1;
  try {
    Fd = OpenLocked(Path, Writable ? O_RDWR : O_RDONLY, 0,
                    Writable ? TFileLock::Exclusive : TFileLock::Shared);
  } catch (const ENotRegularFile& Error) {
    // libgsf would copy an unseekable source into memory without end, or wait on a pipe.
    RaiseCorrupt(Path, Error.Kind() + ", not a regular file");
  } catch (const EFileError& Error) {
    if (Writable || Error.ErrorNumber() != ENOENT) throw;
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TiStgStreamLoader.OpenStorage",
                            FormatOne("File not found '%s'", DisplayPath(Path)), DisplayPath(Path));
  }
  Storage->Load(Fd);
  return Storage;
}

// Takes over Fd (locked) and reads the element table of the file behind it.
void TCompoundStorage::Load(int Fd) {
  auto State = std::make_unique<TState>();
  State->Fd = Fd;
  struct stat Info {};
  if (fstat(Fd, &Info) != 0) throw EFileError(errno, FPath, "Cannot query", "TCompoundStorage");
  State->File = std::make_unique<TCompoundFile>(Fd, Info.st_size, FPath);
  State->Root.IsStream = false;
  State->Root.Entry = TCompoundEntry{0, {}, false, 0};
  ElementsOf(State->File.get(), State->Root);
  FState = std::move(State);
}

TCompoundElement* TCompoundStorage::StorageOf(const std::vector<AnsiString>& Segments) {
  TCompoundElement* Storage = &FState->Root;
  for (std::size_t I = 0; I + 1 < Segments.size(); ++I) {
    auto& Elements = ElementsOf(FState->File.get(), *Storage);
    const auto Found = FindIn(Elements, Segments[I], false);
    if (Found == Elements.end()) return nullptr;
    Storage = Found->get();
  }
  return Storage;
}

std::shared_ptr<TCompoundElement> TCompoundStorage::Find(const AnsiString& Name) {
  const std::vector<AnsiString> Segments = SegmentsOf(Name);
  if (Segments.empty()) return nullptr;
  TCompoundElement* Storage = StorageOf(Segments);
  if (Storage == nullptr) return nullptr;
  auto& Elements = ElementsOf(FState->File.get(), *Storage);
  const auto Found = FindIn(Elements, Segments.back(), true);
  return Found != Elements.end() ? *Found : nullptr;
}

std::shared_ptr<TCompoundElement> TCompoundStorage::Create(const AnsiString& Name) {
  constexpr std::string_view Place = "TiStgStreamLoader.CreateDirectStream";
  if (!FWritable)
    Raise<EqlFileException>(ErrorCode::ReadOnly, Place, "Compound file is not writable",
                            DisplayPath(FPath));
  const std::vector<AnsiString> Segments = SegmentsOf(Name);
  if (Segments.empty())
    Raise<EqlFileException>(
        ErrorCode::InvalidFormat, Place,
        FormatOne("Stream name '%s' nested too deep for a compound file", AnsiToUtf8(Name)),
        AnsiToUtf8(Name));
  for (const auto& Segment : Segments)
    if (Utf16Length(Segment) > MaxElementName)
      Raise<EqlFileException>(
          ErrorCode::InvalidFormat, Place,
          FormatOne("Stream name '%s' too long for a compound file", AnsiToUtf8(Name)),
          AnsiToUtf8(Name));
  TCompoundElement* Storage = &FState->Root;
  for (std::size_t I = 0;; ++I) {
    auto& Elements = ElementsOf(FState->File.get(), *Storage);
    const bool Last = I + 1 == Segments.size();
    // A name is an element's own among its siblings, whatever their kind. Nothing is
    // made before this is known: storages made here are empty.
    if (FindIn(Elements, Segments[I], !Last) != Elements.end())
      Raise<EqlFileException>(
          ErrorCode::InvalidFormat, Place,
          FormatOne("Stream name '%s' names a storage and a stream at once", AnsiToUtf8(Name)),
          AnsiToUtf8(Name));
    const auto Found = FindIn(Elements, Segments[I], Last);
    if (Last && Found != Elements.end()) {
      (*Found)->Buffer = std::string();
      FDirty = true;
      return *Found;
    }
    if (!Last && Found != Elements.end()) {
      Storage = Found->get();
      continue;
    }
    auto Element = std::make_shared<TCompoundElement>();
    Element->Name = Segments[I];
    Element->Ascii = IsAscii(Segments[I].View());
    Element->GsfName = AnsiToUtf8(Segments[I]);
    Element->IsStream = Last;
    if (Last)
      Element->Buffer = std::string();
    else
      Element->Children.emplace();
    Elements.push_back(Element);
    FDirty = true;
    if (Last) return Element;
    Storage = Element.get();
  }
}

bool TCompoundStorage::Remove(const AnsiString& Name) {
  if (!FWritable) return false;
  const std::vector<AnsiString> Segments = SegmentsOf(Name);
  if (Segments.empty()) return false;
  TCompoundElement* Storage = StorageOf(Segments);
  if (Storage == nullptr) return false;
  auto& Elements = ElementsOf(FState->File.get(), *Storage);
  const auto It = FindIn(Elements, Segments.back(), true);
  // An element a raw stream still reads cannot go.
  if (It == Elements.end() || It->use_count() > 1) return false;
  Elements.erase(It);
  FDirty = true;
  return true;
}

std::vector<TStreamInfo> TCompoundStorage::List() {
  std::vector<TStreamInfo> Result;
  for (const auto& Element : ElementsOf(FState->File.get(), FState->Root))
    if (Element->IsStream) Result.push_back({Element->Name, Size(*Element)});
  return Result;
}

std::int64_t TCompoundStorage::Size(TCompoundElement& Element) {
  return Element.Buffer ? static_cast<std::int64_t>(Element.Buffer->size()) : Element.FileSize;
}

std::int32_t TCompoundStorage::Read(TCompoundElement& Element, std::int64_t Offset, void* Buffer,
                                    std::int32_t Count) {
  const std::int64_t Available = Size(Element) - Offset;
  if (Count <= 0 || Offset < 0 || Available <= 0) return 0;
  const auto N = static_cast<std::int32_t>(std::min<std::int64_t>(Count, Available));
  if (Element.Buffer) {
    std::memcpy(Buffer, Element.Buffer->data() + Offset, static_cast<std::size_t>(N));
    return N;
  }
  if (!Element.Entry)
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TStgStream.Read",
                            FormatOne("Cannot read element '%s'", AnsiToUtf8(Element.Name)),
                            DisplayPath(FPath));
  FState->File->Read(*Element.Entry, static_cast<std::uint64_t>(Offset), Buffer,
                     static_cast<std::size_t>(N));
  return N;
}

void TCompoundStorage::Materialise(TCompoundElement& Element) {
  if (!FWritable)
    Raise<EqlFileException>(ErrorCode::ReadOnly, "TStgStream.Write",
                            FormatOne("Compound file '%s' is not writable", DisplayPath(FPath)),
                            DisplayPath(FPath));
  if (Element.Buffer) return;
  std::string Bytes(static_cast<std::size_t>(Element.FileSize), '\0');
  if (Read(Element, 0, Bytes.data(), static_cast<std::int32_t>(Bytes.size())) !=
      static_cast<std::int32_t>(Bytes.size()))
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TStgStream.Write",
                            FormatOne("Cannot read element '%s'", AnsiToUtf8(Element.Name)),
                            DisplayPath(FPath));
  Element.Buffer = std::move(Bytes);
}

void TCompoundStorage::Write(TCompoundElement& Element, std::int64_t Offset, const void* Buffer,
                             std::int32_t Count) {
  if (Count <= 0) return;
  Materialise(Element);
  const auto End = static_cast<std::size_t>(Offset + Count);
  if (End > Element.Buffer->size()) Element.Buffer->resize(End);
  std::memcpy(Element.Buffer->data() + Offset, Buffer, static_cast<std::size_t>(Count));
  FDirty = true;
}

void TCompoundStorage::SetSize(TCompoundElement& Element, std::int64_t NewSize) {
  Materialise(Element);
  Element.Buffer->resize(static_cast<std::size_t>(NewSize));
  FDirty = true;
}

void TCompoundStorage::Commit() {
  if (!FWritable) return;
  TAtomicFileWriter Writer(FPath);
  const std::string Temp = Writer.TempPath().string();
  // Locked before it gets the name, so readers queue on the new file as on the old.
  if (!TryLockFile(Writer.Descriptor(), TFileLock::Exclusive, Temp))
    throw EFileError(EAGAIN, Temp, "File is locked by another process", "TCompoundStorage");
  WriteCompound(Writer.Descriptor(), Temp, FState->File.get(),
                ElementsOf(FState->File.get(), FState->Root));
  TFileDescriptor Fd = Writer.CommitKeepingOpen();

  // Read the new file from now on. Raw streams hold their elements, so each old
  // element takes over the new one of its name.
  auto Old = std::move(FState);
  try {
    Load(Fd.Release());
  } catch (...) {
    // The new file stands; the old one stays readable through our descriptor.
    FState = std::move(Old);
    throw;
  }
  TakeOver(*FState->File, Old->Root, FState->Root);
  FDirty = false;
}

void TCompoundStorage::TakeOver(TCompoundFile& File, TCompoundElement& Old,
                                TCompoundElement& Fresh) {
  for (auto& Child : ElementsOf(&File, Fresh)) {
    const auto Match = std::find_if(Old.Children->begin(), Old.Children->end(), [&](auto& E) {
      return E->IsStream == Child->IsStream && E->GsfName == Child->GsfName;
    });
    if (Match == Old.Children->end()) continue;
    const std::shared_ptr<TCompoundElement> Kept = *Match;
    if (Kept->Children) {
      TakeOver(File, *Kept, *Child);
      Kept->Children = std::move(Child->Children);
    }
    Kept->Entry = std::move(Child->Entry);
    Kept->FileSize = Child->FileSize;
    Kept->Buffer.reset();
    Child = Kept;
  }
}

}  // namespace quillon
