#pragma once
// Where the program lives. The program folder is the folder of the executable, found
// through /proc/self/exe, so a symbolic link to the executable (the installed
// bin/quillon) leads to the real program folder with its data, resource, plug-in and
// linguistic folders.

#include <filesystem>
#include <string>

namespace quillon {

// The executable's own path, links resolved. Raises std::filesystem::filesystem_error
// when /proc/self/exe cannot be read.
std::filesystem::path ProgramFile();
std::filesystem::path ProgramFolder();

// Folder as text with one trailing '/', the form the program's folder values keep.
std::string WithTrailingSlash(const std::filesystem::path& Folder);

// Removes "plugins/ie.qlp" below ProgramFolder (the folder name in any letter case): a
// plug-in older versions installed that must not be loaded. Returns true when a file
// was removed; a missing file is not an error.
bool RemoveObsoletePlugin(const std::filesystem::path& ProgramFolder);

}  // namespace quillon
