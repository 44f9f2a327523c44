/*
 * Checks the command-line parser and the switch lookup against tables of argument lists. Each
 * table row goes through the parser on its own. The rows cover which startup flags are set, the
 * stored startup command values, the debug level and refused long options. A final test checks
 * that the help text names every switch and its alternative spelling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace quillon {
namespace {

// One parser row: the arguments, the expected flag bits, the expected search value and the
// expected debug level.
struct TParseCase {
  const char* Name;
  std::vector<std::string> Args;
  unsigned Flags;
  std::string Search;  // the kind-5 value
  std::int32_t DebugLevel;
};

TEST(CommandLineTest, ParseCommandLineSetsFlagsValuesAndDebugLevel) {
  // The debug level is 3 when no debug value is given. A non-numeric value gives 1, and so does a
  // value too large for 32 bits. Zero and negative numbers are kept as written.
  const TParseCase Cases[] = {
      {"nothing", {}, 0, "", 3},
      {"search value", {"/search:house"}, StartupFlag::Search, "house", 3},
      {"search alone looks up the empty text", {"/search"}, StartupFlag::Search, "", 3},
      {"value after the first colon, name in any case",
       {"-SEARCH:a:b"},
       StartupFlag::Search,
       "a:b",
       3},
      {"alternative name find", {"\\find:tree"}, StartupFlag::Search, "tree", 3},
      {"empty value sets nothing", {"/search:"}, 0, "", 3},
      {"first matching argument decides", {"/search", "/search:house"}, StartupFlag::Search, "", 3},
      {"debug alone", {"/debug"}, StartupFlag::Debug, "", 3},
      {"capture", {"/capture"}, StartupFlag::Capture, "", 3},
      {"focus in any case", {"-Focus"}, StartupFlag::Focus, "", 3},
      {"automation", {"/automation"}, StartupFlag::Automation, "", 3},
      {"embedding is automation", {"-Embedding"}, StartupFlag::Automation, "", 3},
      {"tray in any case", {"/Tray"}, StartupFlag::Tray, "", 3},
      {"tray and a search",
       {"-tray", "/search:house"},
       StartupFlag::Tray | StartupFlag::Search,
       "house",
       3},
      {"tray needs the whole rest", {"/trayicon", "tray"}, 0, "", 3},
      {"debug zero", {"/debug:0"}, StartupFlag::Debug, "", 0},
      {"debug not a number", {"/debug:x"}, StartupFlag::Debug, "", 1},
      {"debug negative", {"/debug:-2"}, StartupFlag::Debug, "", -2},
      {"debug too large is not a number", {"/debug:99999999999"}, StartupFlag::Debug, "", 1},
      {"backslash and case", {"\\nosplash"}, StartupFlag::NoSplash, "", 3},
      {"quit in capitals", {"/QUIT"}, StartupFlag::Stop, "", 3},
      {"stop", {"-stop"}, StartupFlag::Stop, "", 3},
      {"sleep is standby", {"/Sleep"}, StartupFlag::Standby, "", 3},
      {"configure is config", {"/configure"}, StartupFlag::Config, "", 3},
      {"startie is browse", {"/startie"}, StartupFlag::Browse, "", 3},
      {"browse value", {"/browse:x"}, StartupFlag::Browse, "", 3},
      {"whole rest must match", {"/quitter", "/nosplash2", "quit"}, 0, "", 3},
      {"switches anywhere and combined",
       {"word", "/nosplash", "/find:a", "/config"},
       StartupFlag::NoSplash | StartupFlag::Search | StartupFlag::Config,
       "a",
       3},
  };
  // SCOPED_TRACE puts the row's name on every failure, so a broken row can be found in the table.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TCommandLine Line = ParseCommandLine(C.Args);
    EXPECT_EQ(Line.Flags, C.Flags);
    EXPECT_EQ(Line.StartupCommands.Get(StartupCommandKind::Search), C.Search);
    EXPECT_EQ(Line.DebugLevel, C.DebugLevel);
    // Every row here uses single-dash, slash or backslash switches, so nothing is refused as an
    // unknown option.
    EXPECT_TRUE(Line.UnknownOption.empty());
  }
}

// Each startup command kind holds one value. The first argument for a kind decides its value, and
// a kind that was never given reads as empty text.
TEST(CommandLineTest, StartupCommandsKeepEachKind) {
  const TCommandLine Line =
      ParseCommandLine({"/iestart:page", "/browse:other", "/search:w", "/debug:7"});
  EXPECT_EQ(Line.StartupCommands.Get(StartupCommandKind::Browse),
            "page");  // iestart wins over browse
  EXPECT_EQ(Line.StartupCommands.Get(StartupCommandKind::Search), "w");
  EXPECT_EQ(Line.StartupCommands.Get(StartupCommandKind::Debug), "7");
  EXPECT_EQ(Line.StartupCommands.Get(99), "");
  // Three kinds were filled, Browse, Search and Debug, even though four arguments carried values.
  EXPECT_EQ(Line.StartupCommands.Count(), 3U);
}

// One lookup row: the arguments, the switch name, an alternative name (empty for none) and the
// value the lookup should return.
struct TValueCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* SwitchName;
  const char* AltName;
  std::string Expected;
};

// The lookup takes the text after the first colon of the first argument whose name matches. A
// match with no colon gives empty text, and a doubled prefix such as "//" does not match.
TEST(CommandLineTest, GetSwitchValue) {
  const TValueCase Cases[] = {
      {"plain", {"/search:house"}, "search", "", "house"},
      {"alt name", {"-find:x"}, "search", "find", "x"},
      {"alt ignored when not given", {"-find:x"}, "search", "", ""},
      {"no prefix still counts", {"search:bare"}, "search", "", "bare"},
      {"only one prefix is dropped", {"//search:x"}, "search", "", ""},
      {"later colons belong to the value", {"/search:a:b:"}, "search", "", "a:b:"},
      {"name without colon gives empty", {"/search", "/search:late"}, "search", "", ""},
      {"case-insensitive", {"/SeArCh:v"}, "search", "", "v"},
      {"no match", {"/other:v"}, "search", "find", ""},
      {"utf-8 value kept as bytes", {"/search:h\xC3\xA4us"}, "search", "", "h\xC3\xA4us"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(GetSwitchValue(C.Args, C.SwitchName, C.AltName), C.Expected);
  }
}

// Only the exact lowercase "--help" and "--version" are accepted. The first other double-dash
// argument is reported as unknown, so "--search:x" is reported and "--nosplash" is not.
TEST(CommandLineTest, LongOptionsOtherThanHelpAndVersionAreRefused) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
  EXPECT_TRUE(ParseCommandLine({"/nosplash", "--version"}).Version);
  const TCommandLine Bad = ParseCommandLine({"--search:x", "--nosplash"});
  EXPECT_EQ(Bad.UnknownOption, "--search:x");
  EXPECT_EQ(ParseCommandLine({"--"}).UnknownOption, "--");
  EXPECT_EQ(ParseCommandLine({"--HELP"}).UnknownOption, "--HELP");
}

TEST(CommandLineTest, HelpListsEverySwitch) {
  const std::string Help = CommandLineHelp();
  for (const char* Name :
       {"/nosplash", "/stop", "/quit", "/standby", "/sleep", "/config", "/configure", "/iestart",
        "/startie", "/browse", "/search", "/find", "/debug", "/capture", "/focus", "/tray",
        "/search:WORD", "--help", "--version"}) {
    // Streaming Name into the failure message names the switch that is missing from the help text.
    EXPECT_NE(Help.find(Name), std::string::npos) << Name;
  }
}

}  // namespace
}  // namespace quillon
