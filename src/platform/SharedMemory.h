#pragma once
// A small block of memory shared by the processes of one user: a file in a folder that
// only this user may enter (the instance folder, InstanceChannel.h), mapped read-write.
// Nothing is named in a place every user shares: an object in /dev/shm has a name that
// others can work out and take first, which would stop every start, while a file in a
// private folder cannot even be reached by another user.
//
// The folder's privacy is the caller's to make sure of (SecureInstanceFolder); the file
// is opened without following a link and used only when it is a regular file of this
// user with mode 0600.

#include <cstddef>
#include <string>

#include "platform/Exceptions.h"

namespace quillon {

class TSharedMemory {
 public:
  enum class TMode {
    // A new zero-filled block of mode 0600: whatever Path held before (a block an ended
    // engine left, or anything else) is removed first, never used.
    Create,
    // The block that exists at Path, for a process that reads or writes the status of
    // a running engine. One that is shorter than Size is grown.
    Open,
  };

  // Raises ESharedMemoryError with "Unable to create FILEMAPPING, Error: <errno> (<path>:
  // <reason>)" when the block cannot be made or opened, or (Open) is not a regular file
  // owned by this user with mode 0600 (error EACCES; the reason names the type, the
  // owner or the mode found), and "Unable to map view of file, Error: <errno> (<path>:
  // <reason>)" when it cannot be mapped.
  TSharedMemory(std::string Path, std::size_t Size, TMode Mode);
  // Unmaps and closes; the file itself stays until Remove.
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // Removes the file, so that no later reader takes it for a live block, when the path
  // still names this block (a later engine may have made its own there since); the
  // mapping stays valid.
  void Remove() const;

  const std::string& Path() const { return FPath; }
  std::size_t Size() const { return FSize; }
  unsigned char* Data() const { return FData; }

 private:
  std::string FPath;
  std::size_t FSize;
  int FFd = -1;
  unsigned char* FData = nullptr;
};

}  // namespace quillon
