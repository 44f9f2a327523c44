/*
 * Implements the helpers declared in FileSystem.h. SystemFailure and RaiseSystem word and raise
 * failed system calls through EFileError. UnsafeFolderReason first climbs from the requested
 * folder to the nearest real, existing folder. It then judges that folder's owner and write bits,
 * and walks every folder above it up to the root. Owner names and group membership come from
 * reentrant passwd and group lookups. A failed lookup only drops the name from a message, or makes
 * a group count as shared.
 */
#include "platform/FileSystem.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Text.h"

namespace quillon {

std::filesystem::path FolderOf(const std::filesystem::path& File) {
  return File.has_parent_path() ? File.parent_path() : std::filesystem::path(".");
}

std::string SystemFailure(std::string_view What, const std::filesystem::path& Path, int Error) {
  return std::string(What) + " '" + DisplayPath(Path.string()) + "': " + std::strerror(Error);
}

void RaiseSystem(std::string_view What, const std::filesystem::path& Path, int Error,
                 std::string_view Place, std::int32_t Code) {
  throw EFileError(Error, Path.string(), What, Place, Code);
}

namespace {

std::string UserName(uid_t User) {
  // When getpwuid_r fails, for instance with ERANGE because the entry outgrows this buffer, the
  // name is empty and OwnerText shows only the number.
  std::vector<char> Buffer(16384);
  passwd Entry{};
  passwd* Found = nullptr;
  if (getpwuid_r(User, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr)
    return Found->pw_name;
  return {};
}

// Whether Group holds this user alone: the user's primary group, named after the user,
// listing no other member (the "user private group" most distributions make).
bool PrivateGroup(gid_t Group) {
  const uid_t User = geteuid();
  std::vector<char> Buffer(16384);
  passwd UserEntry{};
  passwd* FoundUser = nullptr;
  if (getpwuid_r(User, &UserEntry, Buffer.data(), Buffer.size(), &FoundUser) != 0 ||
      FoundUser == nullptr || FoundUser->pw_gid != Group)
    return false;
  const std::string Name = FoundUser->pw_name;
  // A failed group lookup makes PrivateGroup return false, so group write permission then counts
  // as writable by others.
  std::vector<char> GroupBuffer(65536);
  group GroupEntry{};
  group* FoundGroup = nullptr;
  if (getgrgid_r(Group, &GroupEntry, GroupBuffer.data(), GroupBuffer.size(), &FoundGroup) != 0 ||
      FoundGroup == nullptr || Name != FoundGroup->gr_name)
    return false;
  // An empty member list or one naming only the user passes. For user "ann", members {"ann"} give
  // true and {"ann","bob"} give false.
  for (char** Member = FoundGroup->gr_mem; *Member != nullptr; ++Member) {
    if (Name != *Member) return false;
  }
  return true;
}

bool WritableByOthers(const struct stat& Info) {
  // With mode 0775 and the user's private group, the result is false; any mode with the
  // other-write bit, such as 0777, gives true.
  return (Info.st_mode & S_IWOTH) != 0 ||
         ((Info.st_mode & S_IWGRP) != 0 && !PrivateGroup(Info.st_gid));
}

std::string Quoted(const std::string& Path) { return "'" + DisplayPath(Path) + "'"; }

std::string OwnerText(uid_t Owner) {
  const std::string Name = UserName(Owner);
  return "user " + std::to_string(Owner) + (Name.empty() ? "" : " (" + Name + ")");
}

}  // namespace

std::optional<std::string> UnsafeFolderReason(const std::filesystem::path& Folder) {
  std::error_code Error;
  std::filesystem::path Existing = std::filesystem::absolute(Folder, Error);
  if (Error) return Quoted(Folder.string()) + " cannot be inspected: " + Error.message();
  // The nearest folder that exists, links resolved. Something else in the folder's
  // place (a file) makes no folder: whoever may replace it matters, as for a missing one.
  bool Missing = false;
  std::string Resolved;
  struct stat Info {};
  // realpath fails with ENOENT for a missing path and ENOTDIR when a file stands in the way; a
  // path that resolves to a file also climbs. If /home/u/cfg/app is missing but /home/u/cfg
  // exists, the loop stops there with Missing true.
  for (;;) {
    if (char* Real = realpath(Existing.c_str(), nullptr)) {
      Resolved = Real;
      std::free(Real);
      if (stat(Resolved.c_str(), &Info) != 0)
        return Quoted(Resolved) + " cannot be inspected: " + std::strerror(errno);
      if (S_ISDIR(Info.st_mode)) break;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return Quoted(Existing.string()) + " cannot be inspected: " + std::strerror(errno);
    }
    // Reaching the root without finding a folder is reported as a missing path rather than looping
    // forever.
    if (Existing == Existing.root_path())
      return Quoted(Existing.string()) + " cannot be inspected: " + std::strerror(ENOENT);
    Existing = Existing.parent_path();
    Missing = true;
  }
  const uid_t User = geteuid();
  // lexically_normal keeps a trailing separator, so it is removed before comparing with Resolved;
  // the size test keeps "/" itself. A difference means links led elsewhere.
  std::string Named = std::filesystem::absolute(Folder, Error).lexically_normal().string();
  if (Named.size() > 1 && Named.back() == '/') Named.pop_back();
  const std::string Lead = Missing ? " (where " + Quoted(Folder.string()) + " would be made)"
                           : Resolved != Named ? " (where " + Quoted(Folder.string()) + " leads)"
                                               : "";
  // For a missing /tmp/q, /tmp owned by root passes this test but fails the next, since its
  // other-write bit counts here whatever its sticky bit.
  if (Missing ? Info.st_uid != User && Info.st_uid != 0 : Info.st_uid != User)
    return Quoted(Resolved) + Lead + " belongs to " + OwnerText(Info.st_uid);
  if (WritableByOthers(Info)) return Quoted(Resolved) + Lead + " can be written by other users";
  // Whoever may rename a folder above it may put another folder in its place.
  std::filesystem::path Above = std::filesystem::path(Resolved);
  // "/" has no relative path, so the walk stops after checking the root.
  while (Above.has_relative_path()) {
    Above = Above.parent_path();
    if (stat(Above.c_str(), &Info) != 0)
      return Quoted(Above.string()) + " cannot be inspected: " + std::strerror(errno);
    if (Info.st_uid != User && Info.st_uid != 0)
      return Quoted(Above.string()) + ", a folder above " + Quoted(Resolved) + ", belongs to " +
             OwnerText(Info.st_uid);
    // The sticky bit excuses shared write access only for folders above, never for the folder
    // itself.
    if (WritableByOthers(Info) && (Info.st_mode & S_ISVTX) == 0)
      return Quoted(Above.string()) + ", a folder above " + Quoted(Resolved) +
             ", can be written by other users";
  }
  return std::nullopt;
}

}  // namespace quillon
