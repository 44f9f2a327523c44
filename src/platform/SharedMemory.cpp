#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"

namespace quillon {
namespace {

// The messages keep their historical start and add the file and the reason, so a
// refused block can be found and mended.
[[noreturn]] void RaiseCreate(const std::string& Path, int Error, const std::string& Reason = {}) {
  throw ESharedMemoryError("Unable to create FILEMAPPING, Error: " + std::to_string(Error) + " (" +
                               DisplayPath(Path) + ": " +
                               (Reason.empty() ? std::strerror(Error) : Reason) + ")",
                           Error, "TSharedMemory.Create");
}

[[noreturn]] void RaiseMap(const std::string& Path, int Error) {
  throw ESharedMemoryError("Unable to map view of file, Error: " + std::to_string(Error) + " (" +
                               DisplayPath(Path) + ": " + std::strerror(Error) + ")",
                           Error, "TSharedMemory.Map");
}

std::string OctalMode(mode_t Mode) {
  char Text[8];
  std::snprintf(Text, sizeof(Text), "%04o", static_cast<unsigned>(Mode & 07777));
  return Text;
}

int CreateFile(const std::string& Path) {
  // Only the holder of the instance claim creates, so nobody else makes the file
  // between the removal and the exclusive create; should anything appear there all
  // the same, it is removed again rather than used.
  for (int Attempt = 0; Attempt < 5; ++Attempt) {
    if (unlink(Path.c_str()) != 0 && errno != ENOENT) RaiseCreate(Path, errno);
    const int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd >= 0) {
      // The umask may have taken bits away; the owner needs both.
      if (fchmod(Fd, 0600) != 0) {
        const int Error = errno;
        close(Fd);
        unlink(Path.c_str());
        RaiseCreate(Path, Error);
      }
      return Fd;
    }
    if (errno != EEXIST) RaiseCreate(Path, errno);
  }
  RaiseCreate(Path, EEXIST);
}

int OpenFile(const std::string& Path) {
  // Not blocking: a named pipe in the block's place must not hold the opener.
  const int Fd = open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) RaiseCreate(Path, errno);
  return Fd;
}

}  // namespace

TSharedMemory::TSharedMemory(std::string Path, std::size_t Size, TMode Mode)
    : FPath(std::move(Path)), FSize(Size) {
  FFd = Mode == TMode::Create ? CreateFile(FPath) : OpenFile(FPath);
  struct stat Info {};
  if (fstat(FFd, &Info) != 0) {
    const int Error = errno;
    close(FFd);
    RaiseCreate(FPath, Error);
  }
  // A block someone else made, or one others may open, could be read or changed
  // behind our back: refuse it rather than read or publish through it.
  std::string Refusal;
  if (!S_ISREG(Info.st_mode)) {
    Refusal = "not a regular file";
  } else if (Info.st_uid != geteuid()) {
    Refusal = "owned by user " + std::to_string(Info.st_uid) + ", not by user " +
              std::to_string(geteuid());
  } else if ((Info.st_mode & 07777) != 0600) {
    Refusal = "mode " + OctalMode(Info.st_mode) + ", not 0600";
  }
  if (!Refusal.empty()) {
    close(FFd);
    RaiseCreate(FPath, EACCES, Refusal);
  }
  if (static_cast<std::size_t>(Info.st_size) < FSize &&
      ftruncate(FFd, static_cast<off_t>(FSize)) != 0) {
    const int Error = errno;
    close(FFd);
    if (Mode == TMode::Create) unlink(FPath.c_str());
    RaiseCreate(FPath, Error);
  }
  void* Address = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
  if (Address == MAP_FAILED) {
    const int Error = errno;
    close(FFd);
    if (Mode == TMode::Create) unlink(FPath.c_str());
    RaiseMap(FPath, Error);
  }
  FData = static_cast<unsigned char*>(Address);
}

TSharedMemory::~TSharedMemory() {
  if (FData != nullptr) munmap(FData, FSize);
  if (FFd >= 0) close(FFd);
}

void TSharedMemory::Remove() const {
  struct stat Own {};
  struct stat There {};
  if (fstat(FFd, &Own) == 0 && lstat(FPath.c_str(), &There) == 0 && Own.st_dev == There.st_dev &&
      Own.st_ino == There.st_ino)
    unlink(FPath.c_str());
}

}  // namespace quillon
