#pragma once
// Writing a file the program owns so that a crash or a full disk never leaves it half
// written: the bytes go to a temporary file beside the target, are flushed to disk, and
// the temporary file is renamed over the target.

#include <string>
#include <string_view>

namespace quillon {

// Replaces the file at Path by Bytes. On failure the target is left as it was, the
// temporary file is removed, and EqlFileException (code 22000, Argument Path, the
// system's reason in the message) is raised with Place as its place.
void WriteFileAtomically(const std::string& Path, std::string_view Bytes, std::string_view Place);

// The whole of the file at Path. Returns false when it does not exist; raises
// EqlFileException (code 22000, Argument Path) when it exists but cannot be read.
bool ReadWholeFile(const std::string& Path, std::string& Bytes, std::string_view Place);

}  // namespace quillon
