/*
 * Manages the desktop's autostart entry for the program. DefaultAutostartEntry picks the entry's
 * path from XDG_CONFIG_HOME or HOME, and AutostartEntryText builds the entry's text with the
 * program escaped into its Exec line. AutostartEnabled reads an existing entry, and SetAutostart
 * writes or unlinks it. Turning autostart on builds the text first, so a program path the entry
 * cannot carry raises before any folder is made or file written. Failures surface as EFileError
 * tagged with Place.
 */
#include "platform/AutostartEntry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {
namespace {

constexpr std::string_view Place = "AutostartEntry";

// An unset variable, or one holding a relative path (not starting with '/'), yields an empty path,
// which callers treat as absent.
std::filesystem::path AbsoluteFolder(const char* Variable) {
  const char* Value = std::getenv(Variable);
  if (Value == nullptr || *Value != '/') return {};
  return Value;
}

// One argument of an Exec line: quoted when it holds a character the line reserves,
// with the characters that stay special inside quotes escaped; then the escapes every
// string value of a desktop entry takes ("\\" for a backslash) and "%%" for a percent.
std::string ExecArgument(std::string_view Argument) {
  // Example: the argument a$b holds '$', so the first pass gives "a\$b" in quotes, and the second
  // pass doubles the backslash, giving "a\\$b" in quotes.
  constexpr std::string_view Reserved = " \t\"'\\><~|&;$*?#()`";
  std::string Arg;
  if (Argument.find_first_of(Reserved) == std::string_view::npos) {
    Arg = Argument;
  } else {
    Arg = "\"";
    for (const char Ch : Argument) {
      if (Ch == '"' || Ch == '`' || Ch == '$' || Ch == '\\') Arg += '\\';
      Arg += Ch;
    }
    Arg += '"';
  }
  std::string Value;
  for (const char Ch : Arg) {
    if (Ch == '\\') Value += '\\';
    if (Ch == '%') Value += '%';
    Value += Ch;
  }
  return Value;
}

// Returns empty when Text is all blanks; '\r' counts as a blank, so lines ending in CRLF still
// match.
std::string_view Trimmed(std::string_view Text) {
  constexpr std::string_view Blanks = " \t\r";
  const std::size_t First = Text.find_first_not_of(Blanks);
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

}  // namespace

std::filesystem::path DefaultAutostartEntry() {
  std::filesystem::path Config = AbsoluteFolder("XDG_CONFIG_HOME");
  // HOME/.config is used only when XDG_CONFIG_HOME is unset or relative.
  if (Config.empty()) {
    const std::filesystem::path Home = AbsoluteFolder("HOME");
    if (Home.empty())
      throw EFileError(ENOENT, "autostart",
                       "Neither XDG_CONFIG_HOME nor HOME names an absolute folder for", Place);
    Config = Home / ".config";
  }
  return Config / "autostart" / AutostartEntryName;
}

std::string AutostartEntryText(const std::filesystem::path& Program) {
  const std::string Path = Program.string();
  bool Control = false;
  // Any byte below 0x20, or DEL, sets Control; a newline, for one, would split the Exec line.
  for (const char Ch : Path)
    Control = Control || static_cast<unsigned char>(Ch) < 0x20 || Ch == 0x7F;
  if (Control || !IsValidUtf8(Path))
    throw EFileError(EINVAL, Path, "An autostart entry cannot start the program", Place);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillon\n"
         "Comment=Start the Quillon dictionary when you log in\n"
         "Exec=" +
         ExecArgument(Path) +
         " /tray\n"
         "Icon=org.quillon.Quillon\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEnabled(const std::filesystem::path& Entry) {
  std::string Text;
  // When ReadWholeFile returns false, autostart counts as off.
  if (!ReadWholeFile(Entry, Text, 1 << 20)) return false;
  std::string_view Rest = Text;
  while (!Rest.empty()) {
    const std::size_t End = Rest.find('\n');
    std::string_view Line = Rest.substr(0, End);
    // A last line with no trailing newline is still examined; npos then empties Rest and ends the
    // loop.
    Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
    // Blanks around "=" are allowed in a desktop entry.
    const std::size_t Equals = Line.find('=');
    // Lines without '=', such as the group header or blank lines, are skipped.
    if (Equals == std::string_view::npos) continue;
    // Any Hidden=true line turns autostart off; any other value, or no Hidden key, leaves it on.
    if (Trimmed(Line.substr(0, Equals)) == "Hidden" && Trimmed(Line.substr(Equals + 1)) == "true")
      return false;
  }
  return true;
}

void SetAutostart(const std::filesystem::path& Entry, bool On,
                  const std::filesystem::path& Program) {
  if (On) {
    const std::string Text = AutostartEntryText(Program);
    std::error_code Error;
    // create_directories also succeeds when the folder already exists; only a real failure sets
    // Error.
    std::filesystem::create_directories(Entry.parent_path(), Error);
    if (Error)
      throw EFileError(Error.value(), Entry.parent_path().string(), "Cannot create the folder",
                       Place);
    WriteFileAtomically(Entry, Text);
    return;
  }
  // unlink, not remove: a folder in the entry's place is refused, never deleted.
  if (::unlink(Entry.c_str()) != 0 && errno != ENOENT)
    throw EFileError(errno, Entry.string(), "Cannot remove the autostart entry", Place);
}

}  // namespace quillon
