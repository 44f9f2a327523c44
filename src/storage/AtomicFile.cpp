#include "storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/Exceptions.h"

namespace quillon {
namespace {

[[noreturn]] void RaiseSystem(std::string_view Place, const std::string& What,
                              const std::string& Path, int Error) {
  Raise<EqlFileException>(ecUnexpected, Place, What + " '" + Path + "': " + std::strerror(Error),
                          Path);
}

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }
  // Closes now so that a failing close (delayed write errors) is seen.
  int Close() {
    const int Result = ::close(FFd);
    FFd = -1;
    return Result;
  }

 private:
  int FFd;
};

}  // namespace

void WriteFileAtomically(const std::string& Path, std::string_view Bytes, std::string_view Place) {
  std::string Temp = Path + ".XXXXXX";
  TFileDescriptor File(::mkstemp(Temp.data()));
  if (File.Get() < 0) RaiseSystem(Place, "Cannot create a temporary file for", Path, errno);
  const auto Fail = [&](const std::string& What) {
    const int Error = errno;
    ::unlink(Temp.c_str());
    RaiseSystem(Place, What, Path, Error);
  };
  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat Old {};
  const mode_t Mode = ::stat(Path.c_str(), &Old) == 0 ? (Old.st_mode & 07777) : 0644;
  if (::fchmod(File.Get(), Mode) != 0) Fail("Cannot set the permissions of");
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(File.Get(), Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write");
    }
    Done += static_cast<std::size_t>(N);
  }
  if (::fsync(File.Get()) != 0) Fail("Cannot flush");
  if (File.Close() != 0) Fail("Cannot close");
  if (::rename(Temp.c_str(), Path.c_str()) != 0) Fail("Cannot replace");
  // The rename itself lives in the folder; flush it too so that it survives a crash.
  const std::size_t Slash = Path.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "." : Path.substr(0, Slash + 1);
  TFileDescriptor Dir(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Dir.Get() >= 0) ::fsync(Dir.Get());
}

bool ReadWholeFile(const std::string& Path, std::string& Bytes, std::string_view Place) {
  // Non-blocking so that a named pipe in the file's place cannot hang the reader; it
  // changes nothing for plain files.
  TFileDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (File.Get() < 0) {
    if (errno == ENOENT) return false;
    RaiseSystem(Place, "Cannot open", Path, errno);
  }
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0) RaiseSystem(Place, "Cannot read", Path, errno);
  if (!S_ISREG(Info.st_mode))
    Raise<EqlFileException>(ecUnexpected, Place, "'" + Path + "' is not a plain file", Path);
  Bytes.clear();
  char Chunk[65536];
  for (;;) {
    const ssize_t N = ::read(File.Get(), Chunk, sizeof Chunk);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseSystem(Place, "Cannot read", Path, errno);
    }
    if (N == 0) break;
    Bytes.append(Chunk, static_cast<std::size_t>(N));
  }
  return true;
}

}  // namespace quillon
