#pragma once
// Writing a file the program owns so that a crash or a full disk never leaves it half
// written: the bytes go to a temporary file beside the target, are flushed to disk, the
// temporary file is renamed over the target, and the folder is flushed so the rename
// survives a crash too.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillon {

// Replaces the file at Path by Bytes. The new file keeps the permissions of the file it
// replaces; a new file gets NewFileMode. On failure the target is left as it was, the
// temporary file is removed, and EFileError (platform/FileStream.h) names the file and
// the system's reason.
void WriteFileAtomically(const std::filesystem::path& Path, std::string_view Bytes,
                         mode_t NewFileMode = 0644);

// Flushes a folder's entries (after a rename or a create in it). Raises EFileError.
void SyncFolder(const std::filesystem::path& Folder);

// The whole of the plain file at Path into Bytes. Returns false when it does not exist;
// raises EFileError when it exists but cannot be read or is not a plain file (a named
// pipe in its place never blocks the reader), and EFileError with error number EFBIG
// when it holds more than MaxSize bytes (nothing is read then).
bool ReadWholeFile(const std::filesystem::path& Path, std::string& Bytes,
                   std::int64_t MaxSize = INT64_MAX);

}  // namespace quillon
