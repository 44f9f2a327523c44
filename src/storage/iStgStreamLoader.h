#pragma once
// The container of a publication stored as one compound file: its streams are the
// top-level stream elements. Without KeepOpen the file is opened (and locked) for each
// operation and closed again, committing what was written, as soon as no raw stream is
// open; that is what lets another process write a user publication between lookups.
//
// Writing: the file is rewritten as a whole on every commit (CompoundStorage.h). A
// container with KeepOpen commits whenever its last raw stream is closed; a writer of
// many streams should SetHoldCommits(true), keep the container open and Flush once.

#include <memory>
#include <vector>

#include "storage/CompoundStorage.h"
#include "storage/StgStream.h"
#include "storage/StreamLoader.h"

namespace quillon {

class TiStgStreamLoader final : public TLocalStreamLoader {
 public:
  // With KeepOpen the file is opened at once (raising as OpenStorage does).
  TiStgStreamLoader(std::string Path, bool Writable, bool KeepOpen);
  // Frees the raw streams, then closes the storage (committing what was written). A
  // failure there is deferred (StreamLoader.h); call Close first to see it raised.
  ~TiStgStreamLoader() override;

  // Raises EqlFileException 22003 for a refused name, 22105 for a missing element.
  TStream* OpenDirectStream(const AnsiString& Name) override;
  // Raises EqlFileException 22103 when not writable, 22003 for a refused name.
  TStream* CreateDirectStream(const AnsiString& Name) override;
  void CloseDirectStream(TStream*& Stream) override;
  void SetKeepOpen(bool Value) override;
  bool StreamExists(const AnsiString& Name) override;
  std::unique_ptr<TqLStream> OpenStream(const AnsiString& Name) override;
  // nullptr when the container is not writable.
  std::unique_ptr<TqLStream> CreateStream(const AnsiString& Name) override;
  bool DeleteStream(const AnsiString& Name) override;
  std::vector<TStreamInfo> GetStreamNames() override;
  // Commits when Modified, the storage is open and the container writable.
  void Flush() override;

  // Opens the storage unless it is open. Raises EqlFileException 22105 when the file is
  // missing and the container not writable (a writable one creates it), 22003 when it
  // is not a compound file, EFileError when it stays locked by another holder.
  void OpenStorage();
  // Flush, then drop the storage.
  void CloseStorage();
  // CloseStorage, then raises a kept failure. When the commit fails the storage is
  // dropped all the same (what it held is lost, and the failure raised says so).
  void Close() override;
  bool StorageOpen() const { return FStorage != nullptr; }

  // While set, closing the last raw stream of a KeepOpen container does not commit;
  // Flush, SetKeepOpen(false) and destruction still do. Off by default.
  void SetHoldCommits(bool Value) { FHoldCommits = Value; }

 private:
  void ReleaseIfIdle();

  std::vector<std::unique_ptr<TStgStream>> FDirectStreamList;
  std::shared_ptr<TCompoundStorage> FStorage;
  bool FHoldCommits = false;
};

}  // namespace quillon
