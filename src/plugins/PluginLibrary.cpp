#include "plugins/PluginLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"

namespace quillon {

namespace {

constexpr const char* LoadPlace = "TPluginCollection.Initialize";

[[noreturn]] void Refuse(const std::string& Name, const std::string& Reason) {
  Raise<EqlPluginException>(ErrorCode::PluginLoad, LoadPlace,
                            "Unable to load plugin '" + Name + "': " + Reason, Name, 1);
}

std::string KindOf(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISFIFO(Mode)) return "a named pipe";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  return "not a regular file";
}

std::string DescriptorPath(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

// Fd itself, or a duplicate of it (Fd then closed) whose path names no library the loader
// still holds. A path the loader knows belongs to a library that outlived its release;
// loading through it would hand back that library instead of this file.
int UnclaimedDescriptor(int Fd) {
  std::vector<int> Claimed;
  int Candidate = Fd;
  // Bounded: the same file loaded already under another name also answers here, and is
  // then rightly answered with that library.
  for (int Tries = 0; Tries < 64; ++Tries) {
    void* Stale = dlopen(DescriptorPath(Candidate).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (Stale == nullptr) break;
    dlclose(Stale);
    const int Next = fcntl(Candidate, F_DUPFD_CLOEXEC, Candidate + 1);
    if (Next < 0) break;
    Claimed.push_back(Candidate);
    Candidate = Next;
  }
  for (const int Old : Claimed) close(Old);
  return Candidate;
}

}  // namespace

std::optional<std::string> UntrustedReason(const struct stat& Status) {
  if (Status.st_uid != 0 && Status.st_uid != geteuid())
    return "it belongs to another user (uid " + std::to_string(Status.st_uid) + ")";
  if ((Status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write to it";
  return std::nullopt;
}

TPluginLibrary& TPluginLibrary::operator=(TPluginLibrary&& Other) noexcept {
  if (this != &Other) {
    Release();
    FHandle = Other.FHandle;
    FFd = Other.FFd;
    Other.FHandle = nullptr;
    Other.FFd = -1;
  }
  return *this;
}

TPluginLibrary TPluginLibrary::Open(int FolderFd, const std::string& Name) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer.
  const int Fd = openat(FolderFd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    const int Error = errno;
    Refuse(Name, Error == ELOOP ? "it is a symbolic link" : std::string(std::strerror(Error)));
  }
  struct stat Status {};
  if (fstat(Fd, &Status) != 0) {
    const int Error = errno;
    close(Fd);
    Refuse(Name, std::strerror(Error));
  }
  std::optional<std::string> Reason;
  if (!S_ISREG(Status.st_mode))
    Reason = "it is " + KindOf(Status.st_mode);
  else
    Reason = UntrustedReason(Status);
  if (Reason) {
    close(Fd);
    Refuse(Name, *Reason);
  }
  // The loader opens the very file checked above, whatever happens to the name meanwhile.
  const int Loadable = UnclaimedDescriptor(Fd);
  const std::string FdPath = DescriptorPath(Loadable);
  dlerror();
  void* Handle = dlopen(FdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    close(Loadable);
    const char* Message = dlerror();
    std::string Why = Message != nullptr ? Message : "the loader refused it";
    // The loader names the descriptor path; the user knows the file by its name.
    if (const auto At = Why.find(FdPath); At != std::string::npos)
      Why.replace(At, FdPath.size(), Name);
    Refuse(Name, Why);
  }
  TPluginLibrary Library;
  Library.FHandle = Handle;
  Library.FFd = Loadable;
  return Library;
}

void* TPluginLibrary::Symbol(const char* Name) const {
  return FHandle != nullptr ? dlsym(FHandle, Name) : nullptr;
}

void TPluginLibrary::Release() noexcept {
  if (FHandle != nullptr) {
    dlclose(FHandle);
    FHandle = nullptr;
  }
  if (FFd >= 0) {
    close(FFd);
    FFd = -1;
  }
}

}  // namespace quillon
