/*
 * Maps a whole file read-only once, in the constructor, and serves range-checked slices of it
 * until destruction. Bytes checks every range through Contains, which cannot overflow, and
 * ReadLE32At reads through Bytes, so every read stays within the size taken from fstat.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/FileDescriptor.h"
#include "platform/FileStream.h"
#include "platform/Text.h"

namespace quillon {

namespace {
constexpr std::string_view Place = "TMappedFile";
}

TMappedFile::TMappedFile(const std::string& Path) : FPath(Path) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below.
  TFileDescriptor Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (Fd.Get() < 0) throw EFileError(errno, Path, "Cannot open", Place);
  struct stat Info {};
  if (::fstat(Fd.Get(), &Info) != 0) throw EFileError(errno, Path, "Cannot examine", Place);
  // Pipes, devices and folders are refused with their type named, since only a regular file has a
  // fixed size to map.
  if (!S_ISREG(Info.st_mode)) throw ENotRegularFile(Path, FileTypeName(Info.st_mode), Place);
  FSize = static_cast<std::uint64_t>(Info.st_size);
  // A zero-length mmap fails, so an empty file leaves FData null and View gives an empty view.
  if (FSize == 0) return;
  void* Address = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, Fd.Get(), 0);
  if (Address == MAP_FAILED) throw EFileError(errno, Path, "Cannot map", Place);
  FData = static_cast<const char*>(Address);
}

TMappedFile::~TMappedFile() {
  if (FData != nullptr) ::munmap(const_cast<char*>(FData), FSize);
}

std::string_view TMappedFile::Bytes(std::uint64_t Offset, std::uint64_t Count) const {
  if (!Contains(Offset, Count)) {
    Raise<EqlFileException>(ErrorCode::InvalidOffset, "TMappedFile.Bytes",
                            "'" + DisplayPath(FPath) + "': " + std::to_string(Count) +
                                " bytes at offset " + std::to_string(Offset) +
                                " lie outside the file of " + std::to_string(FSize) + " bytes");
  }
  return {FData + Offset, static_cast<std::size_t>(Count)};
}

std::uint32_t TMappedFile::ReadLE32At(std::uint64_t Offset) const {
  // Bytes raises before anything is read when the four bytes do not fit, e.g. offset 10 in a
  // 12-byte file.
  return ReadLE32(Bytes(Offset, 4).data());
}

}  // namespace quillon
