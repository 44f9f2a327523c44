/*
 * Wraps a raw stream that the loader hands out, so that every Read and Write passes through
 * ScrambleBytes, keyed by FKey and by the absolute position of the first byte. Each operation
 * first calls Acquire, which reopens the stream by name at FSavedPosition when it is closed and
 * reopenable. Afterwards ReleaseUnlessKept gives the stream back, saving its position, unless
 * KeepOpen is set. Write and SetSize also mark the loader modified. On any failure the stream is
 * given back the same way before the exception is rethrown.
 */
#include "storage/qLStream.h"

#include <vector>

#include "storage/Scrambling.h"

namespace quillon {

TqLStream::TqLStream(TStreamLoader* Loader, bool KeepOpen, bool Reopenable, std::uint32_t Key,
                     TStream* DirectStream, AnsiString Name)
    : FLoader(Loader),
      FStreamName(std::move(Name)),
      FDirectStream(DirectStream),
      FReopenable(Reopenable),
      FKey(Key),
      FKeepOpen(KeepOpen) {
  // The position is taken before the stream is given back, so that the first Acquire reopens it
  // where the caller left it.
  if (FDirectStream != nullptr) FSavedPosition = FDirectStream->GetPosition();
  if (!FKeepOpen) Release();
}

TqLStream::~TqLStream() {
  try {
    if (FDirectStream != nullptr) FLoader->CloseDirectStream(FDirectStream);
  } catch (const std::exception&) {
    // Closing may commit the container; losing that silently would lose data. The
    // container keeps it for its owner (StreamLoader.h).
    FLoader->KeepFailure(std::current_exception());
  }
}

void TqLStream::Acquire() {
  // An open stream needs nothing. A stream that cannot be reopened stays closed, and callers then
  // see nullptr and return 0 or do nothing.
  if (FDirectStream != nullptr || !FReopenable) return;
  FDirectStream = FLoader->OpenDirectStream(FStreamName);
  try {
    // A reopened stream starts at its beginning, so the saved position is restored here. If that
    // fails, the stream is given back rather than left open.
    FDirectStream->Seek(FSavedPosition, TSeekOrigin::Beginning);
  } catch (...) {
    Release();
    throw;
  }
}

void TqLStream::Release() {
  if (FDirectStream == nullptr) return;
  // Saved before closing, since Acquire seeks back to it on the next operation.
  FSavedPosition = FDirectStream->GetPosition();
  FLoader->CloseDirectStream(FDirectStream);
}

void TqLStream::ReleaseUnlessKept() {
  if (!FKeepOpen) Release();
}

std::int32_t TqLStream::Read(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  Acquire();
  if (FDirectStream == nullptr) return 0;
  std::int32_t Done;
  try {
    Done = FDirectStream->Read(Buffer, Count);
  } catch (...) {
    ReleaseUnlessKept();
    throw;
  }
  // The key stream depends on the offset of the first byte read. For example, a read of 16 bytes
  // from position 100 leaves the stream at 116, and 116 - 16 gives 100, the offset the Write at
  // 100 used.
  ScrambleBytes(Buffer, static_cast<std::size_t>(Done), FDirectStream->GetPosition() - Done, FKey);
  ReleaseUnlessKept();
  return Done;
}

std::int32_t TqLStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  Acquire();
  if (FDirectStream == nullptr) return 0;
  std::int32_t Done;
  try {
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    // Scrambling works on a copy taken at the position before the write, so the caller's Buffer
    // keeps its plain bytes.
    std::vector<unsigned char> Copy(Bytes, Bytes + Count);
    ScrambleBytes(Copy.data(), Copy.size(), FDirectStream->GetPosition(), FKey);
    Done = FDirectStream->Write(Copy.data(), Count);
    FLoader->SetModified(true);
  } catch (...) {
    ReleaseUnlessKept();
    throw;
  }
  ReleaseUnlessKept();
  return Done;
}

std::int64_t TqLStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // With the stream closed, Beginning and Current need only the saved position. For example, saved
  // 40 and Seek(-10, Current) gives 30, while Seek(-50, Current) raises. End needs the size, so it
  // reopens the stream.
  if (FDirectStream == nullptr && Origin != TSeekOrigin::End) {
    // Moving a released stream needs no file: the position is all it has.
    const std::int64_t Target = (Origin == TSeekOrigin::Current ? FSavedPosition : 0) + Offset;
    if (Target < 0)
      Raise<EStreamError>(ErrorCode::StreamIO, "TqLStream.Seek",
                          "Seek before the start of the stream");
    FSavedPosition = Target;
    return FSavedPosition;
  }
  Acquire();
  // The stream is closed and cannot be reopened, so the position stays as it was.
  if (FDirectStream == nullptr) return FSavedPosition;
  try {
    FSavedPosition = FDirectStream->Seek(Offset, Origin);
  } catch (...) {
    ReleaseUnlessKept();
    throw;
  }
  ReleaseUnlessKept();
  return FSavedPosition;
}

std::int64_t TqLStream::GetSize() {
  Acquire();
  // A stream that cannot be reopened reports size 0.
  if (FDirectStream == nullptr) return 0;
  std::int64_t Size;
  try {
    Size = FDirectStream->GetSize();
  } catch (...) {
    ReleaseUnlessKept();
    throw;
  }
  ReleaseUnlessKept();
  return Size;
}

void TqLStream::SetSize(std::int64_t NewSize) {
  Acquire();
  if (FDirectStream == nullptr) return;
  try {
    FDirectStream->SetSize(NewSize);
    FLoader->SetModified(true);
  } catch (...) {
    ReleaseUnlessKept();
    throw;
  }
  ReleaseUnlessKept();
}

void TqLStream::SetKeepOpen(bool Value) {
  if (Value == FKeepOpen) return;
  FKeepOpen = Value;
  // Turning KeepOpen on opens the stream now, and turning it off gives it back now, instead of
  // waiting for the next operation.
  if (FKeepOpen)
    Acquire();
  else
    Release();
}

}  // namespace quillon
