#pragma once
// Writing a file the program owns so that a crash or a full disk never leaves it half
// written: the bytes go to a temporary file beside the target, are flushed to disk, the
// temporary file is renamed over the target, and the folder is flushed so the rename
// survives a crash too.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/FileDescriptor.h"

namespace quillon {

// One atomic replacement of the file at Path, written as a stream. The constructor
// creates the temporary file "<Path>.tmp-XXXXXX" beside Path with the permissions of
// the file it will replace (NewFileMode when there is none); Write appends to it, or a
// writer of its own writes through Descriptor(); Commit flushes it, renames it over Path
// and flushes the folder. Until Commit, Path stays as it was; a writer destroyed
// without a successful Commit removes its temporary file. Every failure raises
// EFileError (platform/Exceptions.h) naming the file and the system's reason.
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(std::filesystem::path Path, mode_t NewFileMode = 0644);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  const std::filesystem::path& TempPath() const { return FTemp; }
  // The temporary file, open for reading and writing; the writer keeps it and closes it.
  int Descriptor() const { return FFile.Get(); }

  void Write(std::string_view Bytes);
  // Flushes and closes the temporary file (a failing close is a failed write), renames
  // it over Path and flushes the folder.
  void Commit();
  // As Commit, but the descriptor stays open and is handed over: after the rename it is
  // the file at Path (with any lock taken on it).
  TFileDescriptor CommitKeepingOpen();

 private:
  [[noreturn]] void Fail(std::string_view What, const std::filesystem::path& Named);
  void Rename();

  std::filesystem::path FPath;
  std::filesystem::path FTemp;
  TFileDescriptor FFile;
  bool FDone = false;
};

// Replaces the file at Path by Bytes through a TAtomicFileWriter.
void WriteFileAtomically(const std::filesystem::path& Path, std::string_view Bytes,
                         mode_t NewFileMode = 0644);

// Flushes a folder's entries (after a rename or a create in it). Raises EFileError.
void SyncFolder(const std::filesystem::path& Folder);

// The whole of the plain file at Path into Bytes. Returns false when it does not exist
// (nor does a folder on its way). Raises ENotRegularFile when it is not a regular file (a
// named pipe in its place never blocks the reader: it is opened without waiting and
// checked through the descriptor), EFileError with error number EFBIG when it holds
// more than MaxSize bytes (nothing is read then), and EFileError when it cannot be read.
// Info, when given, receives the status of the file read.
bool ReadWholeFile(const std::filesystem::path& Path, std::string& Bytes,
                   std::int64_t MaxSize = INT64_MAX, struct stat* Info = nullptr);

}  // namespace quillon
