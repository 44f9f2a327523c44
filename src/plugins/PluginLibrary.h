#pragma once
// A plug-in library opened safely: the file is opened first (never following a symbolic
// link, never blocking on a named pipe), the open file is checked (a regular file owned
// by the user or root and writable by nobody else) and that same file is then loaded
// through /proc/self/fd, so nothing can be swapped in between the check and the load.
// The loader knows the library by that descriptor path, and answers a later load of the
// same path with the library it already holds: so the descriptor stays open while the
// library is loaded (its number is not reused meanwhile), and a number whose path still
// names a library (one the loader kept after its release) is never used for a load.
// Releasing the handle unloads the library (dlclose) and closes the descriptor; move-only.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quillon {

// Why a file or folder with the status Status must not be trusted with code: owned by
// another user than the process's or root, or writable by group or others; nullopt
// when it may be.
std::optional<std::string> UntrustedReason(const struct stat& Status);

class TPluginLibrary {
 public:
  TPluginLibrary() = default;
  ~TPluginLibrary() { Release(); }
  TPluginLibrary(TPluginLibrary&& Other) noexcept : FHandle(Other.FHandle), FFd(Other.FFd) {
    Other.FHandle = nullptr;
    Other.FFd = -1;
  }
  TPluginLibrary& operator=(TPluginLibrary&& Other) noexcept;
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;

  // Opens Name in the folder open as FolderFd and loads it. Raises EqlPluginException
  // 22601 (place "TPluginCollection.Initialize", argument Name) naming the file and the
  // reason: a symbolic link, not a regular file, untrusted (UntrustedReason), or not a
  // loadable shared object (the loader's message).
  static TPluginLibrary Open(int FolderFd, const std::string& Name);

  bool Loaded() const { return FHandle != nullptr; }
  // The exported symbol Name, or nullptr.
  void* Symbol(const char* Name) const;
  void Release() noexcept;

 private:
  void* FHandle = nullptr;
  int FFd = -1;
};

}  // namespace quillon
