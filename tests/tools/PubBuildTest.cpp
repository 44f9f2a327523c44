// quillon-pub build end to end: the built tool writes publications from a tab file and
// from a dictd database; other commands of the tool read them back in a new process.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/ToolRun.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using test::TRun;

std::string Quote(const std::string& Arg) { return test::ShellQuote(Arg); }

class PubBuildTest : public ::testing::Test {
 protected:
  TRun Run(const std::vector<std::string>& Args) {
    std::string Command = "cd " + Quote(FDir.Path().string()) + " && " +
                          Quote(std::string(QUILLON_BIN_DIR) + "/quillon-pub");
    for (const auto& Arg : Args) Command += " " + Quote(Arg);
    return test::RunShellCommand(std::move(Command), FDir.Path());
  }
  std::string Path(const std::string& Name) const { return (FDir / Name).string(); }

  test::TTempDir FDir;
};

// Twenty builds run here: five formats, two containers, and product or user for each. Every build
// is then read back through info, headwords, search and article, each in a new process.
TEST_F(PubBuildTest, EveryFormatAndContainerFromATabFile) {
  test::WriteFileBytes(
      FDir / "in.tab",
      "house\ta building\nhome\ta building\nPolish\tof Poland\npolish\tto shine\n");
  // Each format is paired with the FormatVersion that info prints. The major number sits in the
  // upper 16 bits and the minor in the lower, so 2.2 gives 2*65536+2 = 131074 and 1.2 gives
  // 65536+2 = 65538.
  const char* Formats[][2] = {
      {"1.0", "65536"}, {"1.2", "65538"}, {"2.0", "131072"}, {"2.1", "131073"}, {"2.2", "131074"}};
  for (const auto& [Format, Version] : Formats) {
    for (const char* Container : {"folder", "compound"}) {
      for (const bool User : {false, true}) {
        SCOPED_TRACE(std::string(Format) + " " + Container + (User ? " user" : ""));
        const std::string Pub =
            Path(std::string("out-") + Format + Container + (User ? "u" : "p") + ".qld");
        std::vector<std::string> Args = {"build",       "--from",  "tab",           Path("in.tab"),
                                         "--out",       Pub,       "--format",      Format,
                                         "--container", Container, "--id",          "T1",
                                         "--language",  "9",       "--description", "Tab test"};
        if (User) Args.push_back("--user");
        const TRun Built = Run(Args);
        ASSERT_EQ(Built.Status, 0) << Built.Err;
        // A folder container gives a directory and a compound container gives a single file, so
        // this one check covers both.
        EXPECT_EQ(fs::is_directory(Pub), std::string(Container) == "folder");
        const TRun Info = Run({"info", Pub});
        EXPECT_THAT(Info.Out, HasSubstr(std::string("FormatVersion=") + Version + "\n"));
        EXPECT_THAT(Info.Out, HasSubstr(User ? "PublicationType=U\n" : "PublicationType=P\n"));
        EXPECT_THAT(Info.Out, HasSubstr("DictionaryID=T1\n"));
        EXPECT_THAT(Info.Out, HasSubstr("Language=9\n"));
        EXPECT_THAT(Info.Out, HasSubstr("Description=Tab test\n"));
        // Read back in a new process through the indexes.
        const TRun Headwords = Run({"headwords", Pub});
        // in.tab has four lines and four headwords, and headwords prints one line for each of
        // them.
        EXPECT_EQ(std::count(Headwords.Out.begin(), Headwords.Out.end(), '\n'), 4) << Headwords.Out;
        const TRun House = Run({"search", Pub, "house"});
        ASSERT_THAT(House.Out, testing::StartsWith("house\t")) << House.Err;
        // The search prints "house\tN\n", and substr(6, size-7) drops the six bytes of "house\t"
        // and the newline. For "house\t1\n" (size 8) that is substr(6, 1), which gives "1".
        const std::string Number = House.Out.substr(6, House.Out.size() - 7);
        EXPECT_EQ(Run({"article", Pub, Number}).Out, "a building");
        // The query is in capitals, yet both "Polish" and "polish" are expected back.
        const TRun Polish = Run({"search", Pub, "POLISH"});
        EXPECT_THAT(Polish.Out, HasSubstr("Polish\t"));
        EXPECT_THAT(Polish.Out, HasSubstr("polish\t"));
      }
    }
  }
}

// No format, container or user option is given, so this build shows what the tool chooses on its
// own.
TEST_F(PubBuildTest, TheDefaultIsA22CompoundProductPublication) {
  test::WriteFileBytes(FDir / "in.tab", "word\ttext\n");
  ASSERT_EQ(Run({"build", "--from", "tab", Path("in.tab"), "--out", Path("d.qld")}).Status, 0);
  EXPECT_TRUE(fs::is_regular_file(Path("d.qld")));
  const TRun Info = Run({"info", Path("d.qld")});
  EXPECT_THAT(Info.Out, HasSubstr("FormatVersion=131074\n"));
  EXPECT_THAT(Info.Out, HasSubstr("PublicationType=P\n"));
}

// A line without a tab fails the build with status 1, names its line and leaves no output. An
// unknown --format or --container value is a usage error with status 2.
TEST_F(PubBuildTest, ABadLineIsAnErrorWithItsNumberAndNothingIsWritten) {
  test::WriteFileBytes(FDir / "bad.tab", "good\ttext\nno tab\n");
  const TRun Built = Run({"build", "--from", "tab", Path("bad.tab"), "--out", Path("bad.qld")});
  EXPECT_EQ(Built.Status, 1);
  EXPECT_THAT(Built.Err, HasSubstr("line 2"));
  EXPECT_FALSE(fs::exists(Path("bad.qld")));
  EXPECT_EQ(Run({"build", "--from", "tab", Path("bad.tab"), "--out", Path("x"), "--format", "3.0"})
                .Status,
            2);
  EXPECT_EQ(
      Run({"build", "--from", "tab", Path("bad.tab"), "--out", Path("x"), "--container", "zip"})
          .Status,
      2);
}

TEST_F(PubBuildTest, ADictdDatabaseIsImportedPastAMalformedLine) {
  // The index lines give offset and length in dictd's base64 digits. A is 0 and L is 11, which is
  // "house\nHaus\n". L and K are 11 and 10, which is "home\nHeim\n".
  test::WriteFileBytes(FDir / "freedict-eng-deu.dict", "house\nHaus\nhome\nHeim\n");
  test::WriteFileBytes(FDir / "freedict-eng-deu.index", "house\tA\tL\nbroken line\nhome\tL\tK\n");
  // No --out is given, and the publication is expected beside the index under its base name.
  const TRun Built = Run({"build", "--from", "dictd", Path("freedict-eng-deu.index")});
  ASSERT_EQ(Built.Status, 0) << Built.Err;
  EXPECT_THAT(Built.Err, HasSubstr("line 2"));
  ASSERT_TRUE(fs::exists(Path("freedict-eng-deu.qld")));
  const TRun Info = Run({"info", Path("freedict-eng-deu.qld")});
  EXPECT_THAT(Info.Out, HasSubstr("Language=9\n"));
  EXPECT_THAT(Info.Out, HasSubstr("LocalLanguage=7\n"));
  // Explicit --language and --description are given, and info shows these values in place of what
  // the import would set.
  const TRun Named =
      Run({"build", "--from", "dictd", std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index",
           "--out", Path("tiny.qld"), "--language", "12", "--description", "Tiny"});
  ASSERT_EQ(Named.Status, 0) << Named.Err;
  const TRun TinyInfo = Run({"info", Path("tiny.qld")});
  EXPECT_THAT(TinyInfo.Out, HasSubstr("Language=12\n"));
  EXPECT_THAT(TinyInfo.Out, HasSubstr("Description=Tiny\n"));
}

TEST_F(PubBuildTest, RenderPrintsAnImportedArticleInOurDesign) {
  const TRun Built =
      Run({"build", "--from", "dictd", std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index",
           "--out", Path("tiny.qld")});
  ASSERT_EQ(Built.Status, 0) << Built.Err;
  // A dictd import carries templates, so render wraps the article in a full HTML page. --short
  // gives a different page that holds a ".more" style.
  const TRun Full = Run({"render", Path("tiny.qld"), "1"});
  ASSERT_EQ(Full.Status, 0) << Full.Err;
  EXPECT_EQ(Full.Err, "");
  EXPECT_THAT(Full.Out, HasSubstr("<body bgcolor=\"#FFFFFF\">"));
  EXPECT_THAT(Full.Out, HasSubstr("<div class=\"article\"><div class=\"p\">house /ha\xCA\x8As/"));
  const TRun Short = Run({"render", "--short", Path("tiny.qld"), "1"});
  ASSERT_EQ(Short.Status, 0) << Short.Err;
  EXPECT_THAT(Short.Out, HasSubstr(".more {"));
  EXPECT_NE(Short.Out, Full.Out);
  // A publication without templates shows the article text as its page.
  test::WriteFileBytes(FDir / "in.tab", "house\ta <b>building</b>\n");
  ASSERT_EQ(Run({"build", "--from", "tab", Path("in.tab"), "--out", Path("plain.qld")}).Status, 0);
  EXPECT_EQ(Run({"render", Path("plain.qld"), "1"}).Out, "a <b>building</b>");

  // An article number the publication lacks exits 1 with code [22301]. An argument that is not a
  // number is a usage error, exit 2.
  const TRun Missing = Run({"render", Path("tiny.qld"), "99"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_THAT(Missing.Err, HasSubstr("[22301]"));
  const TRun NotANumber = Run({"render", Path("tiny.qld"), "one"});
  EXPECT_EQ(NotANumber.Status, 2);
  EXPECT_THAT(NotANumber.Err, HasSubstr("is not an article number"));
}

// Every file below Path (or Path itself) with its bytes.
std::map<std::string, std::string> Contents(const fs::path& Path) {
  std::map<std::string, std::string> Files;
  // A compound publication is one file, kept under its own name. A Contents map then compares
  // either container kind before and after a build.
  if (!fs::is_directory(Path)) {
    Files[Path.filename().string()] = test::ReadFileBytes(Path);
    return Files;
  }
  // Keys are paths relative to Path, so equal maps mean the same files with the same bytes at
  // every depth.
  for (const auto& Entry : fs::recursive_directory_iterator(Path))
    if (Entry.is_regular_file())
      Files[fs::relative(Entry.path(), Path).string()] = test::ReadFileBytes(Entry.path());
  return Files;
}

// Only the top level is listed, sorted so that ElementsAre can check a fixed order.
std::vector<std::string> Names(const fs::path& Folder) {
  std::vector<std::string> Found;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Found.push_back(Entry.path().filename().string());
  std::sort(Found.begin(), Found.end());
  return Found;
}

// A build ended by SIGINT or SIGTERM left its hidden temporary folder beside the target,
// the size of what it had built so far. It now stops at the next article, removes the
// folder, leaves the old target as it was, and ends by the signal it got.
TEST_F(PubBuildTest, AnInterruptedBuildLeavesNoTemporaryAndTheOldTargetAsItWas) {
  std::string Many;
  // 300000 entries make the build last long enough to catch it while its temporary folder exists.
  for (int I = 0; I < 300000; ++I)
    Many += "word" + std::to_string(I) + "\tthe meaning of word " + std::to_string(I) + "\n";
  test::WriteFileBytes(FDir / "many.tab", Many);
  test::WriteFileBytes(FDir / "few.tab", "house\tHaus\n");
  const struct {
    const char* Name;
    int Signal;
    const char* Container;
  } Cases[] = {{"SIGTERM over a compound file", SIGTERM, "compound"},
               {"SIGINT over a folder", SIGINT, "folder"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Folder = FDir / C.Container;
    fs::create_directory(Folder);
    const std::string Target = (Folder / "out.qld").string();
    // A small build first makes the old target whose files must survive the interrupted one.
    ASSERT_EQ(Run({"build", "--from", "tab", Path("few.tab"), "--out", Target, "--container",
                   C.Container})
                  .Status,
              0);
    const auto Old = Contents(Target);
    // The word list is named after the DictionaryID, which the import takes from its source.
    const std::string OldWords = test::ReadFileBytes(Folder / "few.swx");
    ASSERT_FALSE(OldWords.empty());

    // posix_spawn starts the tool itself rather than a shell. Pid is therefore the tool's process,
    // and the signal below reaches the tool directly.
    const std::string Program = std::string(QUILLON_BIN_DIR) + "/quillon-pub";
    const std::string Err = Path("stderr");
    std::vector<std::string> Args = {Program, "build", "--from",      "tab",      Path("many.tab"),
                                     "--out", Target,  "--container", C.Container};
    std::vector<char*> Argv;
    Argv.reserve(Args.size() + 1);
    for (auto& Arg : Args) Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // stdout goes to /dev/null. stderr goes to a file so its message can be checked after the
    // process is reaped.
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid = 0;
    ASSERT_EQ(posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    // The temporary folder appears beside the publication and its word list once the
    // writer has started.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The folder is polled every 2 ms for up to 60 s until it holds three entries: few.swx,
    // out.qld and the temporary folder.
    while (Names(Folder).size() < 3 && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(Names(Folder).size(), 3U) << "the build did not start, or ended at once";
    ASSERT_EQ(kill(Pid, C.Signal), 0);
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    // The tool must end by the same signal, not by an exit status, so a parent sees an interrupt.
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == C.Signal)
        << "status " << Status << ": " << test::ReadFileBytes(Err);
    EXPECT_THAT(Names(Folder), testing::ElementsAre("few.swx", "out.qld"));
    EXPECT_EQ(Contents(Target), Old);
    EXPECT_EQ(test::ReadFileBytes(Folder / "few.swx"), OldWords);
    // [22116] is the code the interrupted build writes to stderr.
    EXPECT_THAT(test::ReadFileBytes(Err), HasSubstr("[22116]"));
  }
}

}  // namespace
}  // namespace quillon
