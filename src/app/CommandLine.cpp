/*
 * Turns the program's arguments into a TCommandLine in two passes. The first takes each argument
 * whole: a "--" argument sets Help or Version or is kept as the first unknown option, and a
 * prefixed argument is compared case-insensitively with every name in Switches to set flags. The
 * second reads the name:value forms through GetSwitchValue, adds their values to StartupCommands
 * and sets the same flags. CommandLineHelp prints from the same Switches table, so an entry added
 * there is both parsed and listed.
 */
#include "app/CommandLine.h"

#include <charconv>

#include "platform/Text.h"

namespace quillon {
namespace {

// The prefix set shared by ParseCommandLine and GetSwitchValue; only one such character is removed
// before a name is compared.
bool IsSwitchPrefix(char Ch) { return Ch == '-' || Ch == '/' || Ch == '\\'; }

// The plain switches and their alternative names.
struct TSwitch {
  // Up to three names per switch; the unused slots are null through aggregate initialisation, and
  // every loop over them skips null.
  const char* Names[3];
  unsigned Flag;
  const char* Help;
};

// Matched against the whole rest of an argument, so "/search:house" sets no flag here; the value
// forms are read after the table loop.
const TSwitch Switches[] = {
    {{"nosplash"}, StartupFlag::NoSplash, "start without the splash window"},
    {{"stop", "quit"},
     StartupFlag::Stop,
     "close the running Quillon; start nothing when none runs"},
    {{"standby", "sleep"}, StartupFlag::Standby, "accepted for compatibility; has no effect"},
    {{"config", "configure"},
     StartupFlag::Config,
     "show the configuration window instead of the viewer"},
    {{"iestart", "startie", "browse"},
     StartupFlag::Browse,
     "accepted for compatibility; has no effect"},
    {{"search", "find"},
     StartupFlag::Search,
     "after start-up look up the word given as /search:WORD"},
    {{"capture"},
     StartupFlag::Capture,
     "look up the word selected in another program (its primary selection); bind it to a "
     "key in the desktop's shortcut settings"},
    {{"focus"},
     StartupFlag::Focus,
     "bring the viewer to the front with the focus in its search field (its focus hot key)"},
    {{"automation", "embedding"},
     StartupFlag::Automation,
     "started by the session bus (org.quillon.Quillon): run without showing the viewer "
     "until a lookup needs it"},
    {{"tray"},
     StartupFlag::Tray,
     "start to the tray icon, without the splash or the viewer (the autostart entry "
     "uses it); the viewer shows when there is no notification area"},
    {{"debug"},
     StartupFlag::Debug,
     "debug level 3; /debug:N sets level N (1 when N is not a number)"},
};

// A decimal integer, all of Text; nullopt otherwise.
bool ParseDecimal(std::string_view Text, std::int32_t& Value) {
  const char* First = Text.data();
  const char* Last = Text.data() + Text.size();
  // One leading '+' is skipped because from_chars does not accept it; "" and "+" fail on First ==
  // Last, and "12x" fails because End stops before Last.
  if (First != Last && *First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  return Error == std::errc() && End == Last && First != Last;
}

}  // namespace

std::string TStartupCommands::Get(int Kind) const {
  for (const auto& [Value, ItemKind] : FItems) {
    // The first match wins, so a later value of the same Kind is never returned.
    if (ItemKind == Kind) return Value;
  }
  return {};
}

std::string GetSwitchValue(const std::vector<std::string>& Args, std::string_view Name,
                           std::string_view AltName) {
  // The prefix is optional: "search:house" with no prefix also matches and gives "house".
  for (std::string_view Arg : Args) {
    if (!Arg.empty() && IsSwitchPrefix(Arg.front())) Arg.remove_prefix(1);
    const auto Colon = Arg.find(':');
    const std::string_view ArgName = Arg.substr(0, Colon);
    if (SameTextAscii(ArgName, Name) || (!AltName.empty() && SameTextAscii(ArgName, AltName)))
      return Colon == std::string_view::npos ? std::string() : std::string(Arg.substr(Colon + 1));
  }
  return {};
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  TCommandLine Result;
  for (const std::string& Arg : Args) {
    // A starts-with test; only the first unknown "--" argument is kept.
    if (Arg.rfind("--", 0) == 0) {
      if (Arg == "--help") {
        Result.Help = true;
      } else if (Arg == "--version") {
        Result.Version = true;
      } else if (Result.UnknownOption.empty()) {
        Result.UnknownOption = Arg;
      }
      continue;
    }
    if (Arg.empty() || !IsSwitchPrefix(Arg.front())) continue;
    const std::string_view Rest = std::string_view(Arg).substr(1);
    for (const TSwitch& Switch : Switches) {
      for (const char* SwitchName : Switch.Names) {
        if (SwitchName != nullptr && SameTextAscii(Rest, SwitchName)) {
          Result.Flags |= Switch.Flag;
          // A bare /debug gives level 3; a /debug:N value read below overrides it.
          if (Switch.Flag == StartupFlag::Debug) Result.DebugLevel = 3;
        }
      }
    }
  }

  // The iestart/startie spelling is looked up before browse, so "/browse:x /iestart:y" stores "y".
  std::string Browse = GetSwitchValue(Args, "iestart", "startie");
  if (Browse.empty()) Browse = GetSwitchValue(Args, "browse");
  if (!Browse.empty()) {
    Result.StartupCommands.Add(Browse, StartupCommandKind::Browse);
    Result.Flags |= StartupFlag::Browse;
  }
  std::string Search = GetSwitchValue(Args, "search", "find");
  if (!Search.empty()) {
    Result.StartupCommands.Add(Search, StartupCommandKind::Search);
    Result.Flags |= StartupFlag::Search;
  }
  std::string Debug = GetSwitchValue(Args, "debug");
  if (!Debug.empty()) {
    Result.StartupCommands.Add(Debug, StartupCommandKind::Debug);
    Result.Flags |= StartupFlag::Debug;
    // "/debug:7" gives 7, "/debug:+2" gives 2, "/debug:abc" gives 1.
    if (!ParseDecimal(Debug, Result.DebugLevel)) Result.DebugLevel = 1;
  }
  return Result;
}

std::string CommandLineHelp() {
  std::string Text =
      "Usage: quillon [SWITCH]...\n"
      "Starts the Quillon dictionary engine, or hands the command to the one that runs.\n"
      "Switches may be introduced by '-', '/' or '\\' and are case-insensitive.\n\n";
  // Names are padded to 32 columns, with at least one space: "/search, /find" (14 characters) gets
  // 18 spaces.
  const auto Line = [&Text](const std::string& Names, const char* Help) {
    Text +=
        "  " + Names + std::string(Names.size() < 32 ? 32 - Names.size() : 1, ' ') + Help + "\n";
  };
  for (const TSwitch& Switch : Switches) {
    std::string Names;
    for (const char* Name : Switch.Names) {
      if (Name == nullptr) continue;
      if (!Names.empty()) Names += ", ";
      Names += std::string("/") + Name;
    }
    Line(Names, Switch.Help);
  }
  // The value forms are listed by hand, since the table holds only the plain names.
  Line("/search:WORD, /find:WORD", "look up WORD after start-up");
  Line("/browse:VALUE, /iestart:VALUE", "accepted for compatibility; has no effect");
  Line("--help", "show this help and exit");
  Line("--version", "show the version and exit");
  return Text;
}

}  // namespace quillon
