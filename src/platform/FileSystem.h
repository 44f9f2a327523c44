#pragma once
// Helpers shared by the platform's file code: where a file's folder is, how a failed
// system call on a path is worded and raised, and whether a folder is the user's own.

#include <cstdint>
#include <filesystem>
#include <optional>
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

// Why Folder is no place for files only this user may change (settings, caches), or
// nullopt when it is one. Links are followed first: a link to someone else's folder is
// that folder. The folder must belong to this user and be writable by nobody else; every
// folder above it must belong to this user or to root and be writable by nobody else
// unless it has the sticky bit (as /tmp has: others may add names there, but not rename
// or remove ours). Write permission for the folder's group counts as nobody else's only
// when the group is the user's private one (the user's primary group, named after the
// user, with no other members listed). A folder that does not exist yet (or a file in
// its place) is judged by the nearest existing folder above it, which must belong to this user or
// to root and be writable by nobody else, sticky or not: whoever may add names there could make the
// folder first. The reason names the folder found wanting ("'/tmp/x' can be written by
// other users"). Reads the file system only.
std::optional<std::string> UnsafeFolderReason(const std::filesystem::path& Folder);

}  // namespace quillon
