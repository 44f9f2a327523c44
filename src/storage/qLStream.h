#pragma once
// The stream the containers hand out. It undoes the publication's position-keyed
// scrambling (Scrambling.h) and, unless KeepOpen is set, gives its raw stream back to
// the container after every Read, Write, SetSize and Seek, reopening it on the next
// operation at the position it kept.

#include <cstdint>

#include "platform/Stream.h"
#include "platform/Text.h"
#include "storage/StreamLoader.h"

namespace quillon {

class TqLStream final : public TStream {
 public:
  // Made by the containers only. Loader is not owned and must outlive the stream;
  // DirectStream (may be nullptr) belongs to Loader. Without KeepOpen the raw stream is
  // given back at once.
  TqLStream(TStreamLoader* Loader, bool KeepOpen, bool Reopenable, std::uint32_t Key,
            TStream* DirectStream, AnsiString Name);
  // Gives the raw stream back. A failure there (a commit of the container) is kept by
  // the container for its owner (TStreamLoader::KeepFailure), since a destructor cannot
  // raise.
  ~TqLStream() override;

  // Read XORs the bytes read with the key; Write scrambles a copy and never changes
  // Buffer. Count <= 0 transfers nothing and returns 0. Errors of the raw stream and of
  // reopening it propagate (EStreamError, EQuillonException).
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  // Seeking from the beginning or the current position while the raw stream is
  // released only moves SavedPosition; seeking from the end reopens it.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t NewSize) override;

  std::uint32_t GetKey() const { return FKey; }
  // 0: no scrambling. Applies to every later Read and Write.
  void SetKey(std::uint32_t Value) { FKey = Value; }
  // True opens the raw stream now and keeps it; false gives it back now.
  void SetKeepOpen(bool Value);
  bool KeepOpen() const { return FKeepOpen; }

  const AnsiString& StreamName() const { return FStreamName; }
  // Whether the raw stream is currently open.
  bool IsOpen() const { return FDirectStream != nullptr; }
  std::int64_t SavedPosition() const { return FSavedPosition; }

 private:
  void Acquire();
  void ReleaseUnlessKept();
  void Release();

  TStreamLoader* FLoader;
  AnsiString FStreamName;
  TStream* FDirectStream;
  bool FReopenable;
  std::uint32_t FKey;
  bool FKeepOpen;
  std::int64_t FSavedPosition = 0;
};

}  // namespace quillon
