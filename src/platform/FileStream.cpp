/*
 * Wraps one descriptor, opened and locked by OpenLocked, as a stream, and turns every failing
 * system call into an EFileError that names the path. Read and Write loop until the whole count is
 * moved, retrying on EINTR. The position is the descriptor's own, shared by Read, Write, Seek and
 * SetSize.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon {

// Each text is worded to follow "is" in ENotRegularFile's message. Any mode that matches none of
// the checks gets the last text.
const char* FileTypeName(unsigned Mode) {
  if (S_ISFIFO(Mode)) return "a named pipe";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISLNK(Mode)) return "a symbolic link";
  if (S_ISREG(Mode)) return "a regular file";
  return "of an unknown file type";
}

TFileStream::TFileStream(const std::string& Path, TFileMode Mode, TFileLock Lock) : FPath(Path) {
  int Flags = O_RDWR;
  if (Mode == TFileMode::Read) Flags = O_RDONLY;
  // Create adds O_CREAT but not O_TRUNC; the file is emptied below, once the lock is held.
  if (Mode == TFileMode::Create) Flags |= O_CREAT;
  FFd = OpenLocked(Path, Flags, 0666, Lock);
  // Emptied only now: truncating before the lock is ours would cut a file another
  // holder is still reading.
  if (Mode == TFileMode::Create && ftruncate(FFd, 0) != 0) {
    // errno is saved first because close may overwrite it.
    const int Error = errno;
    close(FFd);
    throw EFileError(Error, Path, "Cannot empty", "TFileStream");
  }
}

TFileStream::~TFileStream() {
  if (FFd >= 0) close(FFd);
}

// Stops short only at end of file, so asking for 100 bytes with 40 left returns 40. A count of
// zero or less returns 0 without calling read.
std::int32_t TFileStream::Read(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  auto* Bytes = static_cast<char*>(Buffer);
  std::int32_t Done = 0;
  while (Done < Count) {
    const ssize_t N = read(FFd, Bytes + Done, static_cast<std::size_t>(Count - Done));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EFileError(errno, FPath, "Cannot read", "TFileStream");
    }
    if (N == 0) break;
    Done += static_cast<std::int32_t>(N);
  }
  return Done;
}

// A short write is followed by another write for the remainder. The full Count is returned unless
// an error is raised.
std::int32_t TFileStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const auto* Bytes = static_cast<const char*>(Buffer);
  std::int32_t Done = 0;
  while (Done < Count) {
    const ssize_t N = write(FFd, Bytes + Done, static_cast<std::size_t>(Count - Done));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EFileError(errno, FPath, "Cannot write", "TFileStream");
    }
    Done += static_cast<std::int32_t>(N);
  }
  return Done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int Whence = SEEK_SET;
  if (Origin == TSeekOrigin::Current) Whence = SEEK_CUR;
  if (Origin == TSeekOrigin::End) Whence = SEEK_END;
  const off_t Result = lseek(FFd, static_cast<off_t>(Offset), Whence);
  if (Result < 0) {
    // lseek reports a resulting offset below zero as EINVAL, and that case is raised as a stream
    // error rather than a file error.
    if (errno == EINVAL)
      Raise<EStreamError>(ErrorCode::StreamIO, "TFileStream.Seek",
                          "Seek before the start of the stream");
    throw EFileError(errno, FPath, "Cannot seek", "TFileStream");
  }
  return Result;
}

// The size comes from fstat, so reading it leaves the position unchanged.
std::int64_t TFileStream::GetSize() {
  struct stat Info {};
  if (fstat(FFd, &Info) != 0) throw EFileError(errno, FPath, "Cannot query", "TFileStream");
  return Info.st_size;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0)
    Raise<EStreamError>(ErrorCode::StreamIO, "TFileStream.SetSize", "Negative stream size");
  if (ftruncate(FFd, static_cast<off_t>(NewSize)) != 0)
    throw EFileError(errno, FPath, "Cannot resize", "TFileStream");
  // Like the other streams, the position never stays past the new end.
  if (Seek(0, TSeekOrigin::Current) > NewSize) Seek(NewSize, TSeekOrigin::Beginning);
}

void TFileStream::Sync() {
  if (fsync(FFd) != 0) throw EFileError(errno, FPath, "Cannot flush", "TFileStream");
}

}  // namespace quillon
