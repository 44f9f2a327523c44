#pragma once
// A small named block of memory shared by the processes of one user, over POSIX shared
// memory. The object is private to its owner: it is created with mode 0600, and an
// existing object is used only when it belongs to the current user and nobody else may
// open it, so a process of another user can neither read nor change the block.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace quillon {

class TSharedMemory {
 public:
  // Opens the object Name ("/..." as shm_open wants it), creating it zero-filled when it
  // does not exist, and maps Size bytes read-write. An existing object is used as it is
  // (grown to Size when it is shorter). Raises ESharedMemoryError with "Unable to create
  // FILEMAPPING, Error: <errno> (<name>: <reason>)" when the object cannot be opened or
  // created, or is not owned by this user with mode 0600 (error EACCES; the reason names
  // the owner or the mode found), and "Unable to map view of file, Error: <errno>
  // (<name>: <reason>)" when it cannot be mapped.
  TSharedMemory(std::string Name, std::size_t Size);
  // Unmaps and closes; the object itself stays until Remove.
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // Removes the name, so the next opener creates a fresh object; mappings that exist
  // stay valid. A missing name is not an error.
  static void Remove(const std::string& Name);

  const std::string& Name() const { return FName; }
  std::size_t Size() const { return FSize; }
  unsigned char* Data() const { return FData; }
  // True when this object made the block, false when it opened one that existed.
  bool Created() const { return FCreated; }

 private:
  std::string FName;
  std::size_t FSize;
  int FFd = -1;
  unsigned char* FData = nullptr;
  bool FCreated = false;
};

}  // namespace quillon
