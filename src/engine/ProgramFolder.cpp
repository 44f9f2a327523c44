#include "engine/ProgramFolder.h"

#include <system_error>

#include "platform/Text.h"

namespace quillon {

namespace fs = std::filesystem;

fs::path ProgramFile() { return fs::read_symlink("/proc/self/exe"); }

fs::path ProgramFolder() { return ProgramFile().parent_path(); }

std::string WithTrailingSlash(const fs::path& Folder) {
  std::string Text = Folder.string();
  if (Text.empty() || Text.back() != '/') Text += '/';
  return Text;
}

bool RemoveObsoletePlugin(const fs::path& ProgramFolder) {
  // The name comes from a case-insensitive file system; the folder we ship is "Plugins".
  bool Removed = false;
  std::error_code Error;
  for (fs::directory_iterator It(ProgramFolder, Error), End; !Error && It != End;
       It.increment(Error)) {
    const fs::directory_entry& Entry = *It;
    if (!SameTextAscii(Entry.path().filename().string(), "plugins")) continue;
    std::error_code Ignored;
    if (!Entry.is_directory(Ignored)) continue;
    const fs::path Plugin = Entry.path() / "ie.qlp";
    // Only the file itself: a link is removed, never followed.
    const auto Status = fs::symlink_status(Plugin, Ignored);
    if (fs::is_regular_file(Status) || fs::is_symlink(Status))
      Removed = fs::remove(Plugin, Ignored) || Removed;
  }
  return Removed;
}

}  // namespace quillon
