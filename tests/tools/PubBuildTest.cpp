// quillon-pub build end to end: the built tool writes publications from a tab file and
// from a dictd database; other commands of the tool read them back in a new process.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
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

TEST_F(PubBuildTest, EveryFormatAndContainerFromATabFile) {
  test::WriteFileBytes(
      FDir / "in.tab",
      "house\ta building\nhome\ta building\nPolish\tof Poland\npolish\tto shine\n");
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
        EXPECT_EQ(fs::is_directory(Pub), std::string(Container) == "folder");
        const TRun Info = Run({"info", Pub});
        EXPECT_THAT(Info.Out, HasSubstr(std::string("FormatVersion=") + Version + "\n"));
        EXPECT_THAT(Info.Out, HasSubstr(User ? "PublicationType=U\n" : "PublicationType=P\n"));
        EXPECT_THAT(Info.Out, HasSubstr("DictionaryID=T1\n"));
        EXPECT_THAT(Info.Out, HasSubstr("Language=9\n"));
        EXPECT_THAT(Info.Out, HasSubstr("Description=Tab test\n"));
        // Read back in a new process through the indexes.
        const TRun Headwords = Run({"headwords", Pub});
        EXPECT_EQ(std::count(Headwords.Out.begin(), Headwords.Out.end(), '\n'), 4) << Headwords.Out;
        const TRun House = Run({"search", Pub, "house"});
        ASSERT_THAT(House.Out, testing::StartsWith("house\t")) << House.Err;
        const std::string Number = House.Out.substr(6, House.Out.size() - 7);
        EXPECT_EQ(Run({"article", Pub, Number}).Out, "a building");
        const TRun Polish = Run({"search", Pub, "POLISH"});
        EXPECT_THAT(Polish.Out, HasSubstr("Polish\t"));
        EXPECT_THAT(Polish.Out, HasSubstr("polish\t"));
      }
    }
  }
}

TEST_F(PubBuildTest, TheDefaultIsA22CompoundProductPublication) {
  test::WriteFileBytes(FDir / "in.tab", "word\ttext\n");
  ASSERT_EQ(Run({"build", "--from", "tab", Path("in.tab"), "--out", Path("d.qld")}).Status, 0);
  EXPECT_TRUE(fs::is_regular_file(Path("d.qld")));
  const TRun Info = Run({"info", Path("d.qld")});
  EXPECT_THAT(Info.Out, HasSubstr("FormatVersion=131074\n"));
  EXPECT_THAT(Info.Out, HasSubstr("PublicationType=P\n"));
}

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
  test::WriteFileBytes(FDir / "freedict-eng-deu.dict", "house\nHaus\nhome\nHeim\n");
  test::WriteFileBytes(FDir / "freedict-eng-deu.index", "house\tA\tL\nbroken line\nhome\tL\tK\n");
  const TRun Built = Run({"build", "--from", "dictd", Path("freedict-eng-deu.index")});
  ASSERT_EQ(Built.Status, 0) << Built.Err;
  EXPECT_THAT(Built.Err, HasSubstr("line 2"));
  ASSERT_TRUE(fs::exists(Path("freedict-eng-deu.qld")));
  const TRun Info = Run({"info", Path("freedict-eng-deu.qld")});
  EXPECT_THAT(Info.Out, HasSubstr("Language=9\n"));
  EXPECT_THAT(Info.Out, HasSubstr("LocalLanguage=7\n"));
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

  const TRun Missing = Run({"render", Path("tiny.qld"), "99"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_THAT(Missing.Err, HasSubstr("[22301]"));
  const TRun NotANumber = Run({"render", Path("tiny.qld"), "one"});
  EXPECT_EQ(NotANumber.Status, 2);
  EXPECT_THAT(NotANumber.Err, HasSubstr("is not an article number"));
}

}  // namespace
}  // namespace quillon
