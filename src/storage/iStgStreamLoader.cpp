/*
 * A stream container backed by one compound file, shared through FStorage with every raw stream it
 * hands out. Each operation first calls OpenStorage. Without KeepOpen, the operation then ends
 * with ReleaseIfIdle, which commits and drops the storage once no raw stream is open. Writes set
 * Modified, and Flush commits only when that flag, an open storage and writability all hold.
 * Commit failures are raised by Close or, in the destructor, deferred for later.
 */
#include "storage/iStgStreamLoader.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "storage/qLStream.h"

namespace quillon {

TiStgStreamLoader::TiStgStreamLoader(std::string Path, bool Writable, bool KeepOpen)
    : TLocalStreamLoader(std::move(Path), Writable, KeepOpen) {
  if (FKeepOpen) OpenStorage();
}

TiStgStreamLoader::~TiStgStreamLoader() {
  FDirectStreamList.clear();
  try {
    CloseStorage();
  } catch (const std::exception&) {
    // What was written could not be saved: the user must hear of it, but not from a
    // destructor, which may run anywhere (unwinding, another thread, inside a dialog).
    DeferFailure(std::current_exception());
  }
}

void TiStgStreamLoader::Close() {
  try {
    CloseStorage();
  } catch (const std::exception&) {
    // The owner hears of the failure from this call; the storage goes all the same, so
    // the destructor does not report the same loss a second time.
    FStorage.reset();
    SetModified(false);
    throw;
  }
  // Raises a failure that an earlier destructor or close deferred, once this close itself has
  // succeeded.
  if (std::exception_ptr Kept = TakeFailure()) std::rethrow_exception(Kept);
}

void TiStgStreamLoader::OpenStorage() {
  // Calling it repeatedly is harmless: an open storage is kept as it is.
  if (FStorage) return;
  FStorage = TCompoundStorage::Open(FPath, FWritable);
}

void TiStgStreamLoader::CloseStorage() {
  if (!FStorage) return;
  Flush();
  FStorage.reset();
}

// Open raw streams share the storage, so it is closed only when none are left.
void TiStgStreamLoader::ReleaseIfIdle() {
  if (!FKeepOpen && FDirectStreamList.empty()) CloseStorage();
}

TStream* TiStgStreamLoader::OpenDirectStream(const AnsiString& Name) {
  CheckStreamName(Name, "TiStgStreamLoader.OpenDirectStream");
  OpenStorage();
  auto Element = FStorage->Find(Name);
  if (!Element) {
    // Releases the file before raising, so a failed lookup does not leave it open and locked.
    ReleaseIfIdle();
    Raise<EqlFileException>(
        ErrorCode::FileNotFound, "TiStgStreamLoader.OpenDirectStream",
        FormatOne("Stream '%s' not found in ", AnsiToUtf8(Name)) + DisplayPath(FPath),
        AnsiToUtf8(Name));
  }
  // Each raw stream holds its own reference to the storage, which keeps the storage alive while
  // the stream lives.
  FDirectStreamList.push_back(std::make_unique<TStgStream>(FStorage, std::move(Element)));
  return FDirectStreamList.back().get();
}

TStream* TiStgStreamLoader::CreateDirectStream(const AnsiString& Name) {
  CheckStreamName(Name, "TiStgStreamLoader.CreateDirectStream");
  OpenStorage();
  std::shared_ptr<TCompoundElement> Element;
  try {
    Element = FStorage->Create(Name);
  } catch (...) {
    ReleaseIfIdle();
    throw;
  }
  FDirectStreamList.push_back(std::make_unique<TStgStream>(FStorage, std::move(Element)));
  // Marks the container changed so the next Flush commits the new element.
  SetModified(true);
  return FDirectStreamList.back().get();
}

// Looks the stream up by identity; a pointer this container did not hand out raises Unexpected. On
// success the caller's pointer is set to null.
void TiStgStreamLoader::CloseDirectStream(TStream*& Stream) {
  const auto It = std::find_if(FDirectStreamList.begin(), FDirectStreamList.end(),
                               [&](const auto& Held) { return Held.get() == Stream; });
  if (It == FDirectStreamList.end())
    Raise<EqlFileException>(ErrorCode::Unexpected, "TiStgStreamLoader.CloseDirectStream",
                            "var Stream not found in FDirectStreamList");
  FDirectStreamList.erase(It);
  Stream = nullptr;
  if (!FKeepOpen)
    ReleaseIfIdle();
  else if (FDirectStreamList.empty() && !FHoldCommits)
    Flush();
}

void TiStgStreamLoader::SetKeepOpen(bool Value) {
  if (Value == FKeepOpen) return;
  FKeepOpen = Value;
  if (FKeepOpen)
    OpenStorage();
  else
    ReleaseIfIdle();
}

bool TiStgStreamLoader::StreamExists(const AnsiString& Name) {
  // A refused name is reported as absent without opening the file.
  if (!IsSafeStreamName(Name)) return false;
  OpenStorage();
  const bool Found = FStorage->Find(Name) != nullptr;
  ReleaseIfIdle();
  return Found;
}

std::unique_ptr<TqLStream> TiStgStreamLoader::OpenStream(const AnsiString& Name) {
  return std::make_unique<TqLStream>(this, FKeepOpen, true, 0, OpenDirectStream(Name), Name);
}

std::unique_ptr<TqLStream> TiStgStreamLoader::CreateStream(const AnsiString& Name) {
  if (!FWritable) return nullptr;
  return std::make_unique<TqLStream>(this, false, true, 0, CreateDirectStream(Name), Name);
}

bool TiStgStreamLoader::DeleteStream(const AnsiString& Name) {
  if (!FWritable || !IsSafeStreamName(Name)) return false;
  try {
    OpenStorage();
    const bool Removed = FStorage->Remove(Name);
    if (Removed) SetModified(true);
    ReleaseIfIdle();
    return Removed;
  } catch (const EQuillonException&) {
    return false;
  }
}

std::vector<TStreamInfo> TiStgStreamLoader::GetStreamNames() {
  OpenStorage();
  auto List = FStorage->List();
  ReleaseIfIdle();
  return List;
}

void TiStgStreamLoader::Flush() {
  if (Modified() && FStorage && FWritable) FStorage->Commit();
  TLocalStreamLoader::Flush();
}

}  // namespace quillon
