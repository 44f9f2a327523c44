// quillon-lookup --html and --text end to end, over a data folder written here by the
// project's own writers: the dictd fixture imported by quillon-pub, and a publication
// with a stored picture written by TPublicationWriter. The HTML document is opened in a
// headless Chromium and its screenshot looked at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "publishing/PublicationWriter.h"
#include "support/PngImage.h"
#include "support/TestSupport.h"
#include "support/ToolRun.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The colours sit in the low three bytes, one byte per channel, which is how Near below compares
// the screenshot's pixels.
constexpr std::uint32_t Swatch = 0xC03020;  // the stored picture's colour
constexpr std::uint32_t Band = 0x3A6EA5;    // the dictionary headings' background
constexpr std::uint32_t SwatchSide = 48;

// The first of the usual Chromium names on the path; empty when none is installed.
std::string FindChromium() {
  // The outer loop is over names, so the first name found in any folder wins: a chromium in
  // /snap/bin is taken before a google-chrome in /usr/bin.
  for (const char* Name : {"chromium", "chromium-browser", "google-chrome"}) {
    for (const char* Dir : {"/usr/bin", "/usr/local/bin", "/snap/bin"}) {
      const fs::path Path = fs::path(Dir) / Name;
      // access with X_OK asks whether the file can be run by the real user; a name that is absent
      // or cannot be run just moves the search on.
      if (access(Path.c_str(), X_OK) == 0) return Path.string();
    }
  }
  return {};
}

class HtmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FData);
    // The tool runs in FTemp, and its failure stops SetUp before the second publication is
    // written, so no test runs on half the data.
    const test::TRun Built = test::RunShellCommand(
        Env() + test::ShellQuote(std::string(QUILLON_BIN_DIR) + "/quillon-pub") +
            " build --from dictd " +
            test::ShellQuote(std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index") + " --out " +
            test::ShellQuote((FData / "tiny.QLD").string()),
        FTemp.Path());
    ASSERT_EQ(Built.Status, 0) << Built.Err;

    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    // The article's picture address "../FILE/swatch.png" names the stream added below, and
    // "../WORD/home" is a lookup link whose words the page must keep.
    TPublicationWriter Writer((FData / "pictures.QLD").string(), Options);
    Writer.Header().SetDictionaryID("PICTURES");
    Writer.Header().SetDescription("Picture Test");
    Writer.Header().SetLanguage(9);
    // The number AddArticle returns is what ties the headword to its article.
    const std::int32_t Article = Writer.AddArticle(
        u"<div class=\"hw\"><b>house</b></div><div>a swatch: <img src=\"../FILE/swatch.png\" "
        u"width=\"48\" height=\"48\" alt=\"swatch\"> and <a href=\"../WORD/home\">home</a>"
        u"</div>");
    Writer.AddHeadword(u"house", Article);
    // The sides match the article's width and height attributes, so at device scale factor 1 the
    // swatch covers 48 × 48 = 2304 screen pixels.
    Writer.AddStream("swatch.png", test::WriteOneColourPng(SwatchSide, SwatchSide, Swatch));
    Writer.Commit();
  }

  // The environment of a tool run: settings of its own, nothing from the user's.
  std::string Env() const {
    // env -i empties the environment, so only these variables reach the tool; HOME in the
    // temporary folder also puts its cache there. The trailing blank lets the caller append the
    // program.
    return "env -i PATH=/usr/bin:/bin HOME=" + test::ShellQuote(FTemp.Path().string()) +
           " XDG_CONFIG_HOME=" + test::ShellQuote((FTemp / "config").string()) +
           " QUILLON_SYSCONF_DIR=" + test::ShellQuote((FTemp / "etc").string()) + " ";
  }

  test::TRun Lookup(const std::vector<std::string>& Args) {
    // Every argument is quoted on its own, so a word such as "<i>&" reaches the tool as one
    // argument, unchanged by the shell.
    std::string Command = Env() +
                          test::ShellQuote(std::string(QUILLON_BIN_DIR) + "/quillon-lookup") +
                          " --no-analysis --data " + test::ShellQuote(FData.string());
    for (const auto& Arg : Args) Command += " " + test::ShellQuote(Arg);
    return test::RunShellCommand(Command, FTemp.Path());
  }

  test::TTempDir FTemp;
  fs::path FData = FTemp / "Data";
};

TEST_F(HtmlDocumentTest, TheDocumentHoldsEveryDictionaryWithItsPictureSetIn) {
  // "<i>&" finds nothing but still gets a heading, which checks that mark-up characters in a word
  // are escaped.
  const test::TRun Result = Lookup({"--html", "house", "<i>&"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  const std::string& Html = Result.Out;
  EXPECT_THAT(Html, testing::StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(Html, HasSubstr("<h2 class=\"dictionary\">Tiny Test Dictionary</h2>"));
  EXPECT_THAT(Html, HasSubstr("<h2 class=\"dictionary\">Picture Test</h2>"));
  EXPECT_THAT(Html, HasSubstr("src=\"data:image/png;base64,"));
  EXPECT_THAT(Html, HasSubstr("<a>home</a>")) << "a lookup link keeps its words only";
  EXPECT_THAT(Html, HasSubstr("<h1 class=\"word\">&lt;i&gt;&amp;</h1>"));
  // Beside the escaped heading, the raw word must appear nowhere, not even in the title.
  EXPECT_THAT(Html, Not(HasSubstr("<i>&")));
  EXPECT_THAT(Html, Not(HasSubstr("mk:@Quillon")));
  EXPECT_THAT(Html, Not(HasSubstr("<script")));

  // Words from standard input: one document at the end, holding them all.
  test::WriteFileBytes(FTemp / "words.txt", "house\nhome\n");
  // Words come through a redirected standard input rather than as arguments.
  const test::TRun Piped = test::RunShellCommand(
      Env() + test::ShellQuote(std::string(QUILLON_BIN_DIR) + "/quillon-lookup") +
          " --no-analysis --html --data " + test::ShellQuote(FData.string()) + " <" +
          test::ShellQuote((FTemp / "words.txt").string()),
      FTemp.Path());
  ASSERT_EQ(Piped.Status, 0) << Piped.Err;
  EXPECT_THAT(Piped.Out, HasSubstr("<h1 class=\"word\">house</h1>"));
  EXPECT_THAT(Piped.Out, HasSubstr("<h1 class=\"word\">home</h1>"));
  // With the two headings present, find equal to rfind means exactly one DOCTYPE: one document for
  // all the words, not one per line.
  EXPECT_EQ(Piped.Out.find("<!DOCTYPE"), Piped.Out.rfind("<!DOCTYPE"));
}

TEST_F(HtmlDocumentTest, AStreamThePublicationLacksIsReportedAndTheDocumentStillWritten) {
  TPublicationOptions Options;
  Options.Container = TPublicationContainer::Folder;
  TPublicationWriter Writer((FData / "broken.QLD").string(), Options);
  Writer.Header().SetDictionaryID("BROKEN");
  Writer.Header().SetDescription("Broken Pictures");
  Writer.Header().SetLanguage(9);
  // Two images name the same missing stream, and the third names a stream whose decoded name
  // climbs out of the publication.
  Writer.AddHeadword(u"broken", Writer.AddArticle(u"<div>a <img src=\"../FILE/missing.png\" "
                                                  u"alt=\"gone\"> <img src=\"../FILE/missing.png\">"
                                                  u"<img src=\"../FILE/..%2Fbroken.QLD\"></div>"));
  Writer.Commit();
  const test::TRun Result = Lookup({"--html", "broken"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  // Each failing picture loses its src but keeps its other attributes, and the document is still
  // closed.
  EXPECT_THAT(Result.Out, HasSubstr("<div>a <img alt=\"gone\"> <img><img></div>"));
  EXPECT_THAT(Result.Out, testing::EndsWith("</body></html>\n"));
  // One line per address and page: the missing stream once, the refused name once.
  EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 2) << Result.Err;
  EXPECT_THAT(Result.Err, HasSubstr("File not found"));
}

TEST_F(HtmlDocumentTest, ABrowserShowsTheDocumentAsADictionaryPage) {
  const std::string Chromium = FindChromium();
  if (Chromium.empty()) GTEST_SKIP() << "no Chromium installed (scripts/setup installs it)";
  const test::TRun Result = Lookup({"--html", "house"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  const fs::path Artifacts = QUILLON_ARTIFACT_DIR;
  fs::create_directories(Artifacts);
  const fs::path Page = Artifacts / "lookup-house.html";
  const fs::path Shot = Artifacts / "lookup-house.png";
  test::WriteFileBytes(Page, Result.Out);
  // The old screenshot is removed so that the check after the run proves this run made one.
  fs::remove(Shot);

  // A profile of its own, no first-run work, no GPU; a time limit in case it hangs.
  // The sandbox cannot start as root or where user namespaces are shut off: then once
  // more without it.
  const auto Screenshot = [&](bool Sandbox) {
    // timeout sends a TERM after 120 s and a KILL 10 s later, if Chromium is still running then.
    std::string Command =
        Env() + "timeout -k 10 120 " + test::ShellQuote(Chromium) +
        " --headless --disable-gpu --no-first-run --no-default-browser-check "
        "--hide-scrollbars --disable-extensions --force-device-scale-factor=1 "
        "--disable-dev-shm-usage "
        "--user-data-dir=" +
        test::ShellQuote((FTemp / "profile").string()) +
        " --window-size=900,1000 --screenshot=" + test::ShellQuote(Shot.string()) + " ";
    if (!Sandbox) Command += "--no-sandbox ";
    Command += test::ShellQuote("file://" + Page.string());
    return test::RunShellCommand(Command, FTemp.Path());
  };
  // As root the first run is already without the sandbox; otherwise a run with the sandbox that
  // leaves no screenshot is retried once without it.
  test::TRun Run = Screenshot(geteuid() != 0);
  if (!fs::exists(Shot) && geteuid() != 0) Run = Screenshot(false);
  ASSERT_TRUE(fs::exists(Shot)) << "Chromium left no screenshot (status " << Run.Status << "):\n"
                                << Run.Err;

  std::string Error;
  const auto Image = test::ReadPng(test::ReadFileBytes(Shot), Error);
  ASSERT_TRUE(Image) << Error;
  EXPECT_EQ(Image->Width, 900U);
  EXPECT_EQ(Image->Height, 1000U);
  std::size_t Ink = 0;
  std::size_t SwatchPixels = 0;
  std::size_t BandPixels = 0;
  std::set<std::uint32_t> Colours;
  // Every channel must lie within ±6: 0xC63020 is near Swatch (red off by 6), 0xC73020 is not (off
  // by 7).
  const auto Near = [](std::uint32_t A, std::uint32_t B) {
    for (int Shift : {0, 8, 16}) {
      const int D = static_cast<int>((A >> Shift) & 0xFF) - static_cast<int>((B >> Shift) & 0xFF);
      if (D < -6 || D > 6) return false;
    }
    return true;
  };
  for (const std::uint32_t Pixel : Image->Pixels) {
    // Ink counts every pixel that is not pure white, including anti-aliased text edges.
    if (Pixel != 0xFFFFFF) ++Ink;
    if (Near(Pixel, Swatch)) ++SwatchPixels;
    if (Near(Pixel, Band)) ++BandPixels;
    // The set stops growing at 1000, which keeps it small; the check below needs only more than
    // 10.
    if (Colours.size() < 1000) Colours.insert(Pixel);
  }
  const std::size_t Total = Image->Pixels.size();
  // The page has 900 × 1000 = 900,000 pixels, so the ink must lie between 9,000 and 450,000.
  EXPECT_GT(Ink, Total / 100) << "the page is (almost) blank; see " << Shot;
  EXPECT_LT(Ink, Total / 2) << "the page is not a white page with text; see " << Shot;
  EXPECT_GT(Colours.size(), 10U) << "hardly any colours: no text, no styles; see " << Shot;
  // 2304 × 9 / 10 = 2073 pixels, which leaves room for edges blended with the background.
  EXPECT_GE(SwatchPixels, SwatchSide * SwatchSide * 9 / 10)
      << "the stored picture is not shown; see " << Shot;
  // At least 500 band pixels for each of the two dictionary headings.
  EXPECT_GE(BandPixels, 2U * 500U) << "the two dictionary headings are not shown; see " << Shot;
}

TEST_F(HtmlDocumentTest, TextShowsReadableArticles) {
  const test::TRun Result = Lookup({"--text", "house"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  const std::string& Text = Result.Out;
  // Text form: the dictionary's description, the headword indented by two, and article lines by
  // four; the escapes are the UTF-8 bytes of the IPA letter and of ä.
  EXPECT_THAT(Text, HasSubstr("Tiny Test Dictionary\n  House\n    house /ha\xCA\x8As/ <n, sg>\n"));
  EXPECT_THAT(Text, HasSubstr("\n    1. Haus <n, neut>\n    2. Geb\xC3\xA4ude <n, neut>\n"
                              "    see: home, housing\n"));
  // The picture is replaced by its alt text and the lookup link by its words.
  EXPECT_THAT(Text, HasSubstr("Picture Test\n  house\n    house\n    a swatch: swatch and home\n"));
  EXPECT_THAT(Text, Not(HasSubstr("<div"))) << "no mark-up";
  EXPECT_THAT(Text, Not(HasSubstr("<b>")));
  EXPECT_THAT(Text, Not(HasSubstr("class=")));
  EXPECT_THAT(Text, Not(HasSubstr("&lt;")));
}

}  // namespace
}  // namespace quillon
