#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillon {
namespace {

// The messages keep their historical start and add the object and the reason, so a
// refused block can be found and mended.
[[noreturn]] void RaiseCreate(const std::string& Name, int Error, const std::string& Reason = {}) {
  throw ESharedMemoryError("Unable to create FILEMAPPING, Error: " + std::to_string(Error) + " (" +
                               Name + ": " + (Reason.empty() ? std::strerror(Error) : Reason) + ")",
                           Error, "TSharedMemory.Create");
}

[[noreturn]] void RaiseMap(const std::string& Name, int Error) {
  throw ESharedMemoryError("Unable to map view of file, Error: " + std::to_string(Error) + " (" +
                               Name + ": " + std::strerror(Error) + ")",
                           Error, "TSharedMemory.Map");
}

std::string OctalMode(mode_t Mode) {
  char Text[8];
  std::snprintf(Text, sizeof(Text), "%04o", static_cast<unsigned>(Mode & 07777));
  return Text;
}

// Opens the object, creating it when needed. Sets Created when this call made it.
int OpenObject(const std::string& Name, bool& Created) {
  // A name can vanish between the exclusive create failing and the plain open (another
  // process removed it), so try a few times before giving up.
  for (int Attempt = 0; Attempt < 5; ++Attempt) {
    int Fd = shm_open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd >= 0) {
      Created = true;
      // The umask may have taken bits away; the owner needs both.
      if (fchmod(Fd, 0600) != 0) {
        const int Error = errno;
        close(Fd);
        shm_unlink(Name.c_str());
        RaiseCreate(Name, Error);
      }
      return Fd;
    }
    if (errno != EEXIST) RaiseCreate(Name, errno);
    Fd = shm_open(Name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (Fd >= 0) {
      Created = false;
      return Fd;
    }
    if (errno != ENOENT) RaiseCreate(Name, errno);
  }
  RaiseCreate(Name, ENOENT);
}

}  // namespace

TSharedMemory::TSharedMemory(std::string Name, std::size_t Size)
    : FName(std::move(Name)), FSize(Size) {
  FFd = OpenObject(FName, FCreated);
  struct stat Info {};
  if (fstat(FFd, &Info) != 0) {
    const int Error = errno;
    close(FFd);
    RaiseCreate(FName, Error);
  }
  // An object someone else made, or one others may open, could be read or changed
  // behind our back: refuse it rather than publish through it.
  if (Info.st_uid != geteuid()) {
    close(FFd);
    RaiseCreate(FName, EACCES,
                "owned by user " + std::to_string(Info.st_uid) + ", not by user " +
                    std::to_string(geteuid()));
  }
  if ((Info.st_mode & 07777) != 0600) {
    close(FFd);
    RaiseCreate(FName, EACCES, "mode " + OctalMode(Info.st_mode) + ", not 0600");
  }
  if (static_cast<std::size_t>(Info.st_size) < FSize &&
      ftruncate(FFd, static_cast<off_t>(FSize)) != 0) {
    const int Error = errno;
    close(FFd);
    RaiseCreate(FName, Error);
  }
  void* Address = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
  if (Address == MAP_FAILED) {
    const int Error = errno;
    close(FFd);
    RaiseMap(FName, Error);
  }
  FData = static_cast<unsigned char*>(Address);
}

TSharedMemory::~TSharedMemory() {
  if (FData != nullptr) munmap(FData, FSize);
  if (FFd >= 0) close(FFd);
}

void TSharedMemory::Remove(const std::string& Name) { shm_unlink(Name.c_str()); }

}  // namespace quillon
