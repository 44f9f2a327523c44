#pragma once
// The program's command line.
//
// Plain switches ("nosplash", "stop", "debug", ...) may stand anywhere, introduced by
// "-", "/" or "\", and are compared case-insensitively with the whole rest of the
// argument. The value forms name:value ("/search:house") are read through
// GetSwitchValue; the value is everything after the first colon. Arguments that match
// nothing are ignored, except that an argument starting with "--" must be --help or
// --version. Arguments are taken as the bytes the system passes (UTF-8 on Linux).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

// One bit per switch group.
namespace StartupFlag {
inline constexpr unsigned NoSplash = 1U << 0;
inline constexpr unsigned Stop = 1U << 1;
inline constexpr unsigned Standby = 1U << 2;  // accepted; nothing reads it
inline constexpr unsigned Config = 1U << 3;
inline constexpr unsigned Browse = 1U << 4;  // accepted; nothing reads it
inline constexpr unsigned Search = 1U << 5;
inline constexpr unsigned Debug = 1U << 6;
inline constexpr unsigned Capture = 1U << 7;
inline constexpr unsigned Focus = 1U << 8;
// Started by the session bus for a client: the engine runs, the bar shows once a lookup
// needs it.
inline constexpr unsigned Automation = 1U << 9;
// Started at log-in (the autostart entry): the engine runs with its tray icon, without
// the splash, and the viewer shows once asked; a running engine is left as it is.
inline constexpr unsigned Tray = 1U << 10;
}  // namespace StartupFlag

// The kinds of the values kept in TStartupCommands.
namespace StartupCommandKind {
inline constexpr int Browse = 4;
inline constexpr int Search = 5;
inline constexpr int Debug = 6;
}  // namespace StartupCommandKind

// The values of the name:value switches, in the order they were added.
class TStartupCommands {
 public:
  void Add(std::string Value, int Kind) { FItems.emplace_back(std::move(Value), Kind); }
  // The first value of Kind; empty when there is none.
  std::string Get(int Kind) const;
  std::size_t Count() const { return FItems.size(); }

 private:
  std::vector<std::pair<std::string, int>> FItems;
};

struct TCommandLine {
  unsigned Flags = 0;
  TStartupCommands StartupCommands;
  // Read by the HTML view: at 0 a picture that cannot be loaded becomes a 1x1 picture in
  // the background colour.
  std::int32_t DebugLevel = 3;
  bool Help = false;
  bool Version = false;
  // The first argument that starts with "--" and is neither --help nor --version; the
  // program refuses to start when it is not empty.
  std::string UnknownOption;

  bool Has(unsigned Flag) const { return (Flags & Flag) != 0; }
};

// The value of the first argument whose name equals Name or, when AltName is not empty,
// AltName, compared case-insensitively. An argument's name is its text after one leading
// "-", "/" or "\" up to the first colon, its value the text after that colon. The first
// matching argument decides: "/search /search:house" gives the empty value. Empty when
// no argument matches.
std::string GetSwitchValue(const std::vector<std::string>& Args, std::string_view Name,
                           std::string_view AltName = {});

// Args: the arguments without the program name.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The text --help prints: every switch with a line of help.
std::string CommandLineHelp();

}  // namespace quillon
