#include "platform/FileSystem.h"

#include <cstring>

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

}  // namespace quillon
