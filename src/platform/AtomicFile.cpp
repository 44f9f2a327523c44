/*
 * Replaces files through a temporary file beside the target and reads whole files under a size
 * limit. FDone records whether the temporary name still has to be removed, so Fail and the
 * destructor unlink it only before the rename. Commit must run in the order fsync, close, rename,
 * then folder flush.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace quillon {
namespace {

constexpr std::string_view Place = "TAtomicFileWriter";

}  // namespace

TAtomicFileWriter::TAtomicFileWriter(std::filesystem::path Path, mode_t NewFileMode)
    : FPath(std::move(Path)) {
  std::string Template = FPath.string() + ".tmp-XXXXXX";
  // mkostemp fills in the XXXXXX inside Template itself, which is why it gets Template.data().
  FFile = TFileDescriptor(::mkostemp(Template.data(), O_CLOEXEC));
  if (FFile.Get() < 0) {
    FDone = true;  // nothing to remove
    RaiseSystem("Cannot create a temporary file for", FPath, errno, Place);
  }
  FTemp = Template;
  struct stat Old {};
  // mkostemp creates the file with mode 0600; without this the replaced file would lose its mode
  // bits (07777 keeps the special bits too).
  const mode_t Mode = ::stat(FPath.c_str(), &Old) == 0 ? (Old.st_mode & 07777) : NewFileMode;
  if (::fchmod(FFile.Get(), Mode) != 0) Fail("Cannot set the permissions of", FTemp);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (!FDone) ::unlink(FTemp.c_str());
}

void TAtomicFileWriter::Fail(std::string_view What, const std::filesystem::path& Named) {
  // errno is saved first because unlink may overwrite it.
  const int Error = errno;
  if (!FDone) ::unlink(FTemp.c_str());
  FDone = true;
  RaiseSystem(What, Named, Error, Place);
}

void TAtomicFileWriter::Write(std::string_view Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    // A write may take only part of the bytes, so the loop resumes where it stopped and retries on
    // EINTR.
    const ssize_t N = ::write(FFile.Get(), Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", FTemp);
    }
    Done += static_cast<std::size_t>(N);
  }
}

void TAtomicFileWriter::Rename() {
  // On failure FDone is still false, so Fail removes the temporary file.
  if (::rename(FTemp.c_str(), FPath.c_str()) != 0) Fail("Cannot replace", FPath);
  // The temporary name is gone: from here on a failure leaves the new file standing.
  FDone = true;
  SyncFolder(FolderOf(FPath));
}

void TAtomicFileWriter::Commit() {
  // Flushed before the rename, so after a crash the target name never points at unflushed data.
  if (::fsync(FFile.Get()) != 0) Fail("Cannot flush", FTemp);
  if (FFile.Close() != 0) Fail("Cannot close", FTemp);
  Rename();
}

TFileDescriptor TAtomicFileWriter::CommitKeepingOpen() {
  if (::fsync(FFile.Get()) != 0) Fail("Cannot flush", FTemp);
  Rename();
  return std::move(FFile);
}

void WriteFileAtomically(const std::filesystem::path& Path, std::string_view Bytes,
                         mode_t NewFileMode) {
  TAtomicFileWriter Writer(Path, NewFileMode);
  Writer.Write(Bytes);
  Writer.Commit();
}

void SyncFolder(const std::filesystem::path& Folder) {
  TFileDescriptor Fd(
      ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Fd.Get() < 0 || ::fsync(Fd.Get()) != 0)
    RaiseSystem("Cannot flush the folder", Folder, errno, "SyncFolder");
}

bool ReadWholeFile(const std::filesystem::path& Path, std::string& Bytes, std::int64_t MaxSize,
                   struct stat* Info) {
  constexpr std::string_view Reader = "ReadWholeFile";
  // O_NONBLOCK lets a named pipe open without waiting; fstat then rejects it.
  TFileDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (File.Get() < 0) {
    // Missing file or missing folder on the way: false, not an error.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseSystem("Cannot open", Path, errno, Reader);
  }
  struct stat Status {};
  if (::fstat(File.Get(), &Status) != 0) RaiseSystem("Cannot read", Path, errno, Reader);
  if (!S_ISREG(Status.st_mode))
    throw ENotRegularFile(Path.string(), FileTypeName(Status.st_mode), Reader);
  const auto Limit = "More than " + std::to_string(MaxSize) + " bytes in";
  // Checked before reading, so an oversized file reads nothing.
  if (Status.st_size > MaxSize) RaiseSystem(Limit, Path, EFBIG, Reader);
  Bytes.clear();
  char Chunk[65536];
  for (;;) {
    const ssize_t N = ::read(File.Get(), Chunk, sizeof Chunk);
    if (N < 0) {
      if (errno == EINTR) continue;
      RaiseSystem("Cannot read", Path, errno, Reader);
    }
    if (N == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::int64_t>(Bytes.size()) + N > MaxSize)
      RaiseSystem(Limit, Path, EFBIG, Reader);
    Bytes.append(Chunk, static_cast<std::size_t>(N));
  }
  // The status is the one taken before reading, so its size may differ from Bytes.size().
  if (Info != nullptr) *Info = Status;
  return true;
}

}  // namespace quillon
