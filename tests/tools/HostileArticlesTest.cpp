// Hostile articles through quillon-lookup --text and --html, run as a user runs it on a
// publication written by the project's own writer: each is answered within a time and
// memory bound with its text kept, and nothing outside the publication is opened, read
// or linked. The viewer meets the same articles in tests/ui/HostileArticlesTest.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "publishing/PublicationWriter.h"
#include "support/TestSupport.h"
#include "support/ToolRun.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

std::string Repeat(const std::string& Text, std::size_t Count) {
  std::string Out;
  Out.reserve(Text.size() * Count);
  for (std::size_t I = 0; I < Count; ++I) Out += Text;
  return Out;
}

// The cast to unsigned char keeps bytes above 127 out of tolower's undefined range.
std::string Lower(std::string Text) {
  for (char& Ch : Text) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  return Text;
}

// Each line in Text must appear in the --text output, and each piece in Document in the --html
// output.
struct THostileArticle {
  const char* Name;
  const char* Headword;
  std::string Html;
  std::vector<std::string> Text;      // lines of --text
  std::vector<std::string> Document;  // in the --html document
};

class HostileArticlesTest : public ::testing::Test {
 protected:
  // Puts the marker SECRET-4711 in files next to the publication. Articles then reach for those
  // files, the pipe and /dev/zero by absolute path and file URL, and the marker must never show in
  // any output.
  void SetUp() override {
    const std::string Dir = FTemp.Path().string();
    test::WriteFileBytes(FTemp / "secret.css", "p { color: red } /* SECRET-4711 */\n");
    test::WriteFileBytes(FTemp / "secret.txt", "SECRET-4711\n");
    FArticles = {
        {"local @import",
         "importing",
         "<style>@import url(\"" + Dir + "/fifo\"); @import \"" + Dir +
             "/secret.css\"; @import url(/dev/zero);</style><link rel=\"stylesheet\" href=\"" +
             Dir + "/fifo\"><img src=\"" + Dir + "/fifo\"><img src=\"file://" + Dir +
             "/secret.txt\"><p>import word</p>",
         {"import word"},
         {"import word"}},
        {"SVG and MathML javascript:",
         "scripted",
         "<svg><a xlink:href=\"javascript:alert(1)\"><text>svg word</text></a>"
         "<a href=\"#\"><set attributeName=\"href\" to=\"javascript:alert(2)\"/>"
         "<animate attributeName=\"xlink:href\" values=\"javascript:alert(3)\"/>set word</a>"
         "</svg><math xlink:href=\"javascript:alert(4)\"><mi>math word</mi></math>",
         {"svg word", "set word", "math word"},
         {"svg word", "set word", "math word"}},
        {"100,000-deep nesting",
         "deep",
         Repeat("<div><b>", 100000) + "deep word" + Repeat("</b></div>", 100000) +
             Repeat("<table><tr><td>", 1000) + "table word" + Repeat("</td></tr></table>", 1000) +
             "<p>after word</p>",
         {"deep word", "table word", "after word"},
         {"deep word", "table word", "after word"}},
        {"<embed> between words",
         "embedded",
         "<p>A<embed src=\"x.swf\">B<i>C</i></p>",
         {"ABC"},
         {"AB<i>C</i>"}},
        // 20,000 hits for one word: LookupToolTest, over the streamed answers.
    };
    // Writes the articles as a folder publication in Data, each under its own headword mapped to
    // the number AddArticle returned. Commit finishes the publication before any lookup runs.
    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    fs::create_directories(FData);
    TPublicationWriter Writer((FData / "hostile.QLD").string(), Options);
    Writer.Header().SetDictionaryID("HOSTILE");
    Writer.Header().SetDescription("Hostile Test");
    Writer.Header().SetLanguage(9);
    for (const auto& Article : FArticles) {
      const std::int32_t Number = Writer.AddArticle(Utf8ToWide(Article.Html));
      Writer.AddHeadword(Utf8ToWide(Article.Headword), Number);
    }
    Writer.Commit();
  }

  // Runs the tool with its working folder in the temp folder and with HOME, XDG_CONFIG_HOME and
  // QUILLON_SYSCONF_DIR set to paths inside it. It is stopped after 120 seconds instead of
  // RunMeasured's default of 300.
  test::TMeasuredRun Lookup(const std::string& Mode, const std::string& Word) {
    return test::RunMeasured(
        {std::string(QUILLON_BIN_DIR) + "/quillon-lookup", "--no-analysis", "--data",
         FData.string(), Mode, Word},
        FTemp.Path(),
        {"HOME=" + FTemp.Path().string(), "XDG_CONFIG_HOME=" + (FTemp / "config").string(),
         "QUILLON_SYSCONF_DIR=" + (FTemp / "etc").string()},
        std::chrono::seconds(120));
  }

  // FTemp is declared first, so it exists before FData and FFifo take its path, and it is
  // destroyed after the pipe.
  test::TTempDir FTemp;
  fs::path FData = FTemp / "Data";
  // With no patience, every open of the pipe is released at once and counted, so a lookup that
  // opens it does not hang but shows up in Opens.
  const test::TFifo FFifo{FTemp / "fifo", std::chrono::milliseconds(0)};
  std::vector<THostileArticle> FArticles;
};

TEST_F(HostileArticlesTest, EachIsAnsweredWithItsTextKeptAndNothingLocalOpened) {
  for (const auto& Article : FArticles) {
    SCOPED_TRACE(Article.Name);
    const test::TMeasuredRun Text = Lookup("--text", Article.Headword);
    EXPECT_FALSE(Text.TimedOut);
    EXPECT_EQ(Text.Status, 0) << Text.Err;
    for (const auto& Line : Article.Text) EXPECT_THAT(Text.Out, HasSubstr(Line));
    EXPECT_THAT(Text.Out, Not(HasSubstr("SECRET")));
    // PeakKiB is in KiB, so the bound is 1 GiB. A stopped run reports 0, and TimedOut catches that
    // case instead.
    EXPECT_LT(Text.PeakKiB, 1024L * 1024);

    const test::TMeasuredRun Html = Lookup("--html", Article.Headword);
    EXPECT_FALSE(Html.TimedOut);
    EXPECT_EQ(Html.Status, 0) << Html.Err;
    for (const auto& Part : Article.Document) EXPECT_THAT(Html.Out, HasSubstr(Part));
    // Lowering the document, and the path compared with it, catches the markers in any letter
    // case.
    const std::string Document = Lower(Html.Out);
    EXPECT_THAT(Document, Not(HasSubstr("javascript:")));
    EXPECT_THAT(Document, Not(HasSubstr("@import")));
    EXPECT_THAT(Document, Not(HasSubstr(Lower(FTemp.Path().string()))));
    EXPECT_THAT(Document, Not(HasSubstr("secret")));
    EXPECT_LT(Html.PeakKiB, 1024L * 1024);
  }
  // Checked once after every run, since the count covers all lookups of all articles.
  EXPECT_EQ(FFifo.Opens(), 0);
}

}  // namespace
}  // namespace quillon
