#pragma once
// One open compound file (Compound File Binary Format) and its stream elements: those
// at its top level, and those of its storages, named with the storages' names before
// them ("pictures/a.gif"). Used by TiStgStreamLoader and TStgStream only.
//
// The file is read in place. Writing never touches it: an element that is written or
// created is kept in memory until Commit, which writes the whole new file beside the
// old one (every element not changed copied byte for byte), flushes it to the disk and
// renames it over the old one, so a crash leaves either the old file or the new.
//
// The file stays locked while the storage is open: exclusively when writable, shared
// otherwise (FileLock.h). Not thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Text.h"
#include "storage/StreamLoader.h"

namespace quillon {

class TCompoundFile;

// One element: its bytes live in the file or, once changed, in memory. Defined in
// the source; shared between the storage and the TStgStreams open on it.
struct TCompoundElement;

class TCompoundStorage {
 public:
  // Opens Path. A missing file raises EqlFileException 22105 unless Writable, in which
  // case an empty compound file is created there. A file that is not a readable
  // compound file, and a path that names no regular file (a named pipe, a device, a
  // folder), raise EqlFileException 22003 naming Path. A lock the file keeps refusing
  // raises EFileError.
  static std::shared_ptr<TCompoundStorage> Open(const std::string& Path, bool Writable);
  ~TCompoundStorage();
  TCompoundStorage(const TCompoundStorage&) = delete;
  TCompoundStorage& operator=(const TCompoundStorage&) = delete;

  bool Writable() const { return FWritable; }

  // The stream element Name (each segment compared without case), or nullptr. Raises
  // EqlFileException 22003 when a storage on the way is damaged.
  std::shared_ptr<TCompoundElement> Find(const AnsiString& Name);
  // A new empty element, or the existing one of that name emptied; storages on the way
  // are made when missing. Raises EqlFileException 22103 when not writable and 22003
  // for a name a compound file cannot hold (a segment longer than 31 UTF-16 units,
  // storages deeper than 32, a segment that names both a stream and a storage).
  std::shared_ptr<TCompoundElement> Create(const AnsiString& Name);
  // Removes the stream element; false when there is none or the storage is not
  // writable.
  bool Remove(const AnsiString& Name);
  // The streams at the top level.
  std::vector<TStreamInfo> List();

  std::int64_t Size(TCompoundElement& Element);
  // Reads up to Count bytes at Offset; returns how many. Raises EqlFileException 22003
  // when the file cannot deliver bytes its directory promises.
  std::int32_t Read(TCompoundElement& Element, std::int64_t Offset, void* Buffer,
                    std::int32_t Count);
  // Raise EqlFileException 22103 when the storage is not writable.
  void Write(TCompoundElement& Element, std::int64_t Offset, const void* Buffer,
             std::int32_t Count);
  void SetSize(TCompoundElement& Element, std::int64_t NewSize);

  // Whether anything changed since the file was opened or last committed.
  bool Dirty() const { return FDirty; }
  // Writes the new file and renames it over the old one (see above); afterwards the
  // storage reads the new file. Raises EFileError or EqlFileException on failure, in
  // which case the old file stands unchanged.
  void Commit();

 private:
  struct TState;
  TCompoundStorage(std::string Path, bool Writable);
  void Load(int Fd);
  void Materialise(TCompoundElement& Element);
  // The storage holding the element Segments name (all but the last segment); nullptr
  // when one is missing.
  TCompoundElement* StorageOf(const std::vector<AnsiString>& Segments);
  // After a commit: the elements Old had read, which raw streams may hold, take the
  // place of Fresh's (the same elements in the new File) and read File from now on.
  static void TakeOver(TCompoundFile& File, TCompoundElement& Old, TCompoundElement& Fresh);

  std::string FPath;
  bool FWritable;
  bool FDirty = false;
  std::unique_ptr<TState> FState;
};

}  // namespace quillon
