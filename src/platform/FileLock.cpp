#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "platform/FileStream.h"

namespace quillon {

bool TryLockFile(int Fd, TFileLock Kind, const std::string& Path) {
  if (Kind == TFileLock::None) return true;
  struct flock Lock {};
  Lock.l_type = Kind == TFileLock::Exclusive ? F_WRLCK : F_RDLCK;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = 0;
  Lock.l_len = 0;  // to the end, however far the file grows
  for (;;) {
    if (fcntl(Fd, F_OFD_SETLK, &Lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw EFileError(errno, Path, "Cannot lock", "OpenLocked");
  }
}

bool RetryWhileLocked(const std::function<bool()>& Attempt) {
  thread_local std::minstd_rand Random{std::random_device{}()};
  std::uniform_int_distribution<int> Pause(0, LockPauseMaxMs);
  for (int I = 1; I <= LockAttempts; ++I) {
    if (Attempt()) return true;
    if (I < LockAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(Pause(Random)));
  }
  return false;
}

int OpenLocked(const std::string& Path, int Flags, mode_t Mode, TFileLock Kind) {
  int Fd = -1;
  const bool Locked = RetryWhileLocked([&] {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    Fd = open(Path.c_str(), Flags | O_CLOEXEC | O_NONBLOCK, Mode);
    if (Fd < 0) throw EFileError(errno, Path, "Cannot open", "OpenLocked");
    try {
      struct stat Info {};
      if (fstat(Fd, &Info) != 0) throw EFileError(errno, Path, "Cannot query", "OpenLocked");
      // Anything else could block a read for ever or never reach its end (/dev/zero).
      if (!S_ISREG(Info.st_mode))
        throw ENotRegularFile(Path, FileTypeName(Info.st_mode), "OpenLocked");
      // O_NONBLOCK stays: reads and writes of a regular file ignore it, and clearing it
      // cost two more calls for every file opened.
      if (TryLockFile(Fd, Kind, Path)) return true;
    } catch (...) {
      close(Fd);
      throw;
    }
    // Reopen on the next attempt: the holder may be replacing the file by rename.
    close(Fd);
    Fd = -1;
    return false;
  });
  if (!Locked) throw EFileError(EAGAIN, Path, "File is locked by another process", "OpenLocked");
  return Fd;
}

}  // namespace quillon
