#pragma once
// Helpers shared by the platform's file code: where a file's folder is, and how a
// failed system call on a path is worded and raised.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace quillon {

// The folder File lies in: its parent, or "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& File);

// "<What> '<path>': <the system's reason for Error>" (Error an errno value), the path
// shown as valid UTF-8 whatever bytes it holds: the wording of EFileError.
std::string SystemFailure(std::string_view What, const std::filesystem::path& Path, int Error);

// Raises EFileError (Code, errno Error, Path) at Place, worded as SystemFailure.
[[noreturn]] void RaiseSystem(std::string_view What, const std::filesystem::path& Path, int Error,
                              std::string_view Place, std::int32_t Code = ErrorCode::FileIO);

}  // namespace quillon
