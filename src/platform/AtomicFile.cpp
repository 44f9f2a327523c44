#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"
#include "platform/FileStream.h"

namespace quillon {
namespace {

[[noreturn]] void RaiseSystem(const std::string& What, const std::filesystem::path& Path,
                              int Error) {
  throw EFileError(Error, Path.string(), What, "WriteFileAtomically");
}

std::filesystem::path FolderOf(const std::filesystem::path& File) {
  return File.has_parent_path() ? File.parent_path() : std::filesystem::path(".");
}

}  // namespace

void SyncFolder(const std::filesystem::path& Folder) {
  TFileDescriptor Fd(
      ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Fd.Get() < 0 || ::fsync(Fd.Get()) != 0) RaiseSystem("Cannot flush the folder", Folder, errno);
}

void WriteFileAtomically(const std::filesystem::path& Path, std::string_view Bytes,
                         mode_t NewFileMode) {
  std::string Template = Path.string() + ".tmp-XXXXXX";
  TFileDescriptor File(::mkostemp(Template.data(), O_CLOEXEC));
  if (File.Get() < 0) RaiseSystem("Cannot create a temporary file for", Path, errno);
  const std::filesystem::path Temp = Template;
  const auto Fail = [&](const std::string& What, const std::filesystem::path& Named) {
    const int Error = errno;
    ::unlink(Temp.c_str());
    RaiseSystem(What, Named, Error);
  };
  struct stat Old {};
  const mode_t Mode = ::stat(Path.c_str(), &Old) == 0 ? (Old.st_mode & 07777) : NewFileMode;
  if (::fchmod(File.Get(), Mode) != 0) Fail("Cannot set the permissions of", Temp);
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(File.Get(), Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", Temp);
    }
    Done += static_cast<std::size_t>(N);
  }
  if (::fsync(File.Get()) != 0) Fail("Cannot flush", Temp);
  if (File.Close() != 0) Fail("Cannot close", Temp);
  if (::rename(Temp.c_str(), Path.c_str()) != 0) Fail("Cannot replace", Path);
  SyncFolder(FolderOf(Path));
}

bool ReadWholeFile(const std::filesystem::path& Path, std::string& Bytes, std::int64_t MaxSize) {
  TFileDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (File.Get() < 0) {
    if (errno == ENOENT) return false;
    RaiseSystem("Cannot open", Path, errno);
  }
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0) RaiseSystem("Cannot read", Path, errno);
  if (!S_ISREG(Info.st_mode)) RaiseSystem("Not a plain file:", Path, EINVAL);
  const auto Limit = "More than " + std::to_string(MaxSize) + " bytes in";
  if (Info.st_size > MaxSize) RaiseSystem(Limit, Path, EFBIG);
  Bytes.clear();
  char Chunk[65536];
  for (;;) {
    const ssize_t N = ::read(File.Get(), Chunk, sizeof Chunk);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseSystem("Cannot read", Path, errno);
    }
    if (N == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::int64_t>(Bytes.size()) + N > MaxSize) RaiseSystem(Limit, Path, EFBIG);
    Bytes.append(Chunk, static_cast<std::size_t>(N));
  }
  return true;
}

}  // namespace quillon
