#pragma once
// The desktop's autostart entry of the program: a desktop entry in the user's
// "autostart" folder ($XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart) that the
// session starts at log-in. The program writes it when the user turns starting at log-in
// on and removes it when the user turns it off; an entry marked "Hidden=true" (the
// desktop's own way to turn one off) counts as off.

#include <filesystem>
#include <string>

namespace quillon {

inline constexpr const char* AutostartEntryName = "org.quillon.Quillon.desktop";

// The entry's path. Raises EFileError (error number ENOENT) when neither XDG_CONFIG_HOME
// nor HOME gives an absolute folder.
std::filesystem::path DefaultAutostartEntry();

// The entry's text: it starts Program (an absolute path) to the tray ("/tray"), without
// the splash window or the viewer.
// Raises EFileError (EINVAL) when Program holds a character an Exec line cannot carry
// (a control character) or is not valid UTF-8.
std::string AutostartEntryText(const std::filesystem::path& Program);

// Whether the entry at Entry turns starting at log-in on: a regular file without
// "Hidden=true". Raises what ReadWholeFile raises (a folder in its place:
// ENotRegularFile).
bool AutostartEnabled(const std::filesystem::path& Entry);

// On: writes the entry for Program atomically (the folder is created when missing).
// Off: removes the entry; nothing when there is none. Raises EFileError naming the file
// when it cannot; what was there stays then.
void SetAutostart(const std::filesystem::path& Entry, bool On,
                  const std::filesystem::path& Program);

}  // namespace quillon
