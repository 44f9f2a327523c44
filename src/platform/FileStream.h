#pragma once
// A stream over a file of the file system, with the whole-file lock of FileLock.h held
// for as long as the stream is open.

#include <cstdint>
#include <string>

#include "platform/FileLock.h"
#include "platform/Stream.h"

namespace quillon {

// A failed file operation: the file system's errno and the file it concerned.
class EFileError : public EStreamError {
 public:
  EFileError(int ErrorNumber, std::string Path, const std::string& What);
  int ErrorNumber() const { return FErrorNumber; }
  const std::string& Path() const { return FPath; }

 private:
  int FErrorNumber;
  std::string FPath;
};

// The path names something other than a regular file (a named pipe, a device, a
// folder): reading it could block for ever or never end, so it is refused before any
// byte is read. Kind says what it is ("a named pipe").
class ENotRegularFile : public EFileError {
 public:
  ENotRegularFile(const std::string& Path, std::string Kind);
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Kind() const { return FKind; }

 private:
  std::string FKind;
  std::string FMessage;
};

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
