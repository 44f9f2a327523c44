#pragma once
// The documents that come with a product publication: PDF and CHM files in the
// program's "resource" folder whose names hold the publication's product number in
// decimal, as "<number> <title>.pdf". Each is shown under its title: the name without
// its extension and without its first (digits + 1) characters; a name too short to
// have a title is shown whole (without extension).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {

struct TAppendixFile {
  std::string Caption;  // UTF-8
  std::filesystem::path Path;
};

// The appendix files among Files (paths of files), in the order of their names;
// none for a product number of 0 or below. The extension compares without regard to
// ASCII case.
std::vector<TAppendixFile> AppendixFilesAmong(const std::vector<std::filesystem::path>& Files,
                                              std::int32_t ProductNumber);

// The appendix files among the regular files of Folder; none when the folder cannot
// be read. Never raises.
std::vector<TAppendixFile> ListAppendixFiles(const std::filesystem::path& Folder,
                                             std::int32_t ProductNumber);

}  // namespace quillon
