#pragma once
// A stream over a file of the file system, with the whole-file lock of FileLock.h held
// for as long as the stream is open.

#include <cstdint>
#include <string>

#include "platform/FileLock.h"
#include "platform/Stream.h"

namespace quillon {

// What a file of mode Mode is, for messages: "a named pipe", "a character device", ...
const char* FileTypeName(unsigned Mode);

enum class TFileMode {
  Read,       // an existing file, read only
  ReadWrite,  // an existing file, read and write
  Create,     // created when missing, emptied when present; read and write
};

class TFileStream final : public TStream {
 public:
  // Opens Path in Mode and takes Lock (retried as OpenLocked does). Create empties the
  // file only once the lock is held. Raises EFileError when opening or locking fails,
  // ENotRegularFile when Path is not a regular file.
  TFileStream(const std::string& Path, TFileMode Mode, TFileLock Lock);
  ~TFileStream() override;

  // Read and Write raise EFileError when the system call fails.
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  // Raises EStreamError for a position before the start.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t NewSize) override;

  // Flushes the file's data to the disk.
  void Sync();
  const std::string& FileName() const { return FPath; }
  int Handle() const { return FFd; }

 private:
  std::string FPath;
  int FFd = -1;
};

}  // namespace quillon
