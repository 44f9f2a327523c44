/*
 * Tests the stack of dictionary panels. Each test writes folder publications with the fixture,
 * loads the collection, sets FStack.Results from a lookup, and calls Rebuild, which builds one
 * panel per dictionary with hits and one row per hit. The checks cover geometry (row offset,
 * one-pixel gaps, widths with and without a scroll bar), collapsed and expanded row heights, the
 * step buttons, reloading one panel, damaged articles, rows made only where the stack shows them,
 * and the line counting hits beyond MaxHits. A final test covers ForceTextSize and
 * ForceBackground.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <string>

#include "ui/ReferenceViewer.h"
#include "ui/ReferenceViewerItem.h"
#include "ui/UiFixture.h"
#include "ui/ViewerCollection2.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {
namespace {

// Lines paragraphs follow the bold headword, their letters cycling a to z; with 30 lines the last
// four read "sense a" to "sense d".
std::u16string Long(const std::u16string& Word, int Lines) {
  std::u16string Html = u"<p><b>" + Word + u"</b></p>";
  for (int I = 0; I < Lines; ++I) Html += u"<p>sense " + std::u16string(1, u'a' + I % 26) + u"</p>";
  return Html;
}

class ViewerCollection2Test : public ::testing::Test {
 protected:
  // Every width expectation below rests on this 300-pixel width; the height starts at 0.
  ViewerCollection2Test() { FStack.resize(300, 0); }

  std::string PlainText(TReferenceViewerItem& Item) {
    return Item.View()->toPlainText().toStdString();
  }

  test::TViewerFixture FFixture;
  // Declared after FFixture so its error handler and settings exist first, and destroyed before
  // them.
  TViewerCollection2 FStack{nullptr, &FFixture.Errors, FFixture.Settings.get()};
};

// B is written before A, yet A's panel comes first; C has no "house" and gets no panel.
TEST_F(ViewerCollection2Test, OnePanelPerDictionaryWithItsHitsInOrder) {
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"house"}, u"<p>house in B</p>"}});
  test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                      {{{u"home"}, u"<p>home in A</p>"},
                       {{u"house"}, u"<p>house one</p>"},
                       {{u"house"}, u"<p>house two</p>"}});
  test::WriteArticles(FFixture.Data / "c.qld", "CCC", "Third", {{{u"cat"}, u"<p>cat</p>"}});
  FFixture.Load();
  FStack.Results = FFixture.LookUp(u"house");
  // A positive id shows the lookup ran.
  ASSERT_GT(FStack.Results->LookupId(), 0);
  FStack.Rebuild();
  ASSERT_EQ(FStack.Panels().size(), 2U);
  EXPECT_EQ(AnsiToUtf8(FStack.Panels()[0]->Dictionary().Description()), "First");
  ASSERT_EQ(FStack.Panels()[0]->Items().size(), 2U);
  EXPECT_NE(PlainText(*FStack.Panels()[0]->Items()[0]).find("house one"), std::string::npos);
  EXPECT_NE(PlainText(*FStack.Panels()[0]->Items()[1]).find("house two"), std::string::npos);
  EXPECT_NE(PlainText(*FStack.Panels()[1]->Items()[0]).find("house in B"), std::string::npos);
  // Rows at 40, one pixel apart, panels one pixel apart.
  const auto& Rows = FStack.Panels()[0]->Items();
  EXPECT_EQ(Rows[0]->x(), 40);
  EXPECT_EQ(Rows[1]->y(), Rows[0]->height() + 1);
  EXPECT_EQ(FStack.Panels()[1]->y(), FStack.Panels()[0]->height() + 1);
  EXPECT_EQ(FStack.height(), FStack.ContentHeight());
  EXPECT_FALSE(FStack.ScrollBarShown());
  // The panel is 297 wide and its rows 259.
  EXPECT_EQ(FStack.Panels()[0]->width(), 300 - 3);
  EXPECT_EQ(Rows[0]->width(), 300 - 3 - 38);
  // An internal article base for relative links.
  EXPECT_EQ(Rows[0]->View()->Base(), "mk:@Quillon::AAA/ARTID/");
}

TEST_F(ViewerCollection2Test, RowsCollapseByTextSizeAndExpandToTheFullArticle) {
  test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First", {{{u"house"}, Long(u"house", 30)}});
  FFixture.Load();
  const std::pair<std::int32_t, int> Sizes[] = {{10, 68}, {12, 78}, {14, 88}, {11, 68}};
  for (const auto& [Size, Height] : Sizes) {
    SCOPED_TRACE(Size);
    FFixture.Settings->Set(Setting::TextSize, Size);
    FStack.Results = FFixture.LookUp(u"house");
    FStack.Rebuild();
    ASSERT_EQ(FStack.Panels().size(), 1U);
    EXPECT_EQ(FStack.Panels()[0]->Items()[0]->RowHeight(), Height);
  }
  TReferenceViewerItem& Row = *FStack.Panels()[0]->Items()[0];
  // Expanded, the row takes the full article's height and the panel grows to it plus the one-pixel
  // gap.
  Row.ExpandButton()->click();
  EXPECT_TRUE(Row.Expanded());
  EXPECT_GT(Row.height(), 200);  // thirty senses
  EXPECT_EQ(FStack.Panels()[0]->height(), Row.height() + 1);
  Row.ExpandButton()->click();
  EXPECT_FALSE(Row.Expanded());
  EXPECT_EQ(Row.height(), 68);
}

TEST_F(ViewerCollection2Test, StepButtonsReplaceTheRowsWithTheNeighbour) {
  test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                      {{{u"apple"}, u"<p>apple text</p>"},
                       {{u"house"}, u"<p>house text</p>"},
                       {{u"zebra"}, u"<p>zebra text</p>"}});
  FFixture.Load();
  FStack.Results = FFixture.LookUp(u"house");
  FStack.Rebuild();
  TReferenceViewer& Panel = *FStack.Panels()[0];
  // Next replaces the "house" row with a single row for the following headword. Two Prev clicks
  // from "zebra" reach "apple".
  Panel.NextButton()->click();
  ASSERT_EQ(Panel.Items().size(), 1U);
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("zebra text"), std::string::npos);
  Panel.NextButton()->click();  // past the last: nothing changes
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("zebra text"), std::string::npos);
  Panel.PrevButton()->click();
  Panel.PrevButton()->click();
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("apple text"), std::string::npos);
}

// Three dictionaries with three hits each make nine rows of 69, 621 in all, above the maximum
// height of 413. A 14-pixel scroll bar appears and the panels narrow to 283.
TEST_F(ViewerCollection2Test, TallResultsScrollWithinTheMaximumHeight) {
  for (const char* Name : {"A", "B", "C"}) {
    std::vector<test::TFixtureArticle> Articles;
    Articles.reserve(3);
    for (int I = 0; I < 3; ++I) Articles.push_back({{u"house"}, Long(u"house", 3)});
    test::WriteArticles(FFixture.Data / (std::string(Name) + ".qld"), Name, Name, Articles);
  }
  FFixture.Load();
  FStack.Results = FFixture.LookUp(u"house");
  FStack.Rebuild();
  ASSERT_EQ(FStack.Panels().size(), 3U);
  EXPECT_EQ(FStack.ContentHeight(), 3 * 3 * 69);
  EXPECT_EQ(FStack.height(), 413);
  ASSERT_TRUE(FStack.ScrollBarShown());
  EXPECT_EQ(FStack.ScrollBar()->width(), 14);
  EXPECT_EQ(FStack.Panels()[0]->width(), 300 - 17);
  // One wheel notch of -120 scrolls by 30, and the panels move up by the same amount.
  FStack.WheelScroll(-120);
  EXPECT_EQ(FStack.ScrollBar()->value(), 30);
  EXPECT_EQ(FStack.Panels()[0]->y(), -30);
  FStack.WheelScroll(120);
  EXPECT_EQ(FStack.ScrollBar()->value(), 0);
  // A lookup with one short hit goes back to the full width without a scroll bar.
  FStack.Results = FFixture.LookUp(u"nothing");
  FStack.Rebuild();
  EXPECT_EQ(FStack.height(), 0);
  EXPECT_FALSE(FStack.ScrollBarShown());
}

TEST_F(ViewerCollection2Test, AWordLinkReloadsThePanelOfItsDictionaryOnly) {
  test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                      {{{u"house"}, u"<p>house text</p>"}, {{u"zebra"}, u"<p>zebra text</p>"}});
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"house"}, u"<p>house in B</p>"}});
  FFixture.Load();
  FStack.Results = FFixture.LookUp(u"house");
  FStack.Rebuild();
  ASSERT_EQ(FStack.Panels().size(), 2U);
  // Only AAA's panel is rebuilt around "zebra"; BBB's row still shows its "house".
  FStack.ReloadReference("AAA", "zebra");
  ASSERT_EQ(FStack.Panels()[0]->Items().size(), 1U);
  EXPECT_NE(PlainText(*FStack.Panels()[0]->Items()[0]).find("zebra text"), std::string::npos);
  EXPECT_NE(PlainText(*FStack.Panels()[1]->Items()[0]).find("house in B"), std::string::npos);
  // A word the dictionary lacks is reported and changes nothing; an unknown dictionary
  // is ignored.
  FStack.ReloadReference("AAA", "unicorn");
  // The unknown dictionary adds no report, so the one presenter text comes from "unicorn".
  FStack.ReloadReference("ZZZ", "house");
  EXPECT_NE(PlainText(*FStack.Panels()[0]->Items()[0]).find("zebra text"), std::string::npos);
  ASSERT_EQ(FFixture.Presenter.Texts.size(), 1U);
  EXPECT_NE(FFixture.Presenter.Details[0].find("unicorn"), std::string::npos);
}

TEST_F(ViewerCollection2Test, ADamagedArticleCostsItsRowsTextAndTheOtherPanelsShowTheirs) {
  test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                      {{{u"house"}, u"<p>house text</p>"}});
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"house"}, u"<p>house in B</p>"}});
  const std::filesystem::path Text = FFixture.Data / "b.qld" / "article.dat";
  std::string Bytes = test::ReadFileBytes(Text);
  // Overwrites everything from a quarter of the way into the article stream to its end with one
  // repeated byte.
  for (std::size_t I = Bytes.size() / 4; I < Bytes.size(); ++I) Bytes[I] = '\x5A';
  test::WriteFileBytes(Text, Bytes);
  FFixture.Load();
  FStack.Results = FFixture.LookUp(u"house");
  // The damage must not escape Rebuild: the other panel shows its text and the damaged row shows a
  // fixed message plus the dictionary's failure text.
  ASSERT_NO_THROW(FStack.Rebuild());
  ASSERT_EQ(FStack.Panels().size(), 2U);
  EXPECT_NE(PlainText(*FStack.Panels()[0]->Items()[0]).find("house text"), std::string::npos);
  TReferenceViewer& Damaged = *FStack.Panels()[1];
  ASSERT_EQ(Damaged.Items().size(), 1U);
  const std::string Row = PlainText(*Damaged.Items()[0]);
  EXPECT_NE(Row.find("This article cannot be shown"), std::string::npos) << Row;
  EXPECT_FALSE(Damaged.Dictionary().FailureText().empty());
  EXPECT_NE(Row.find(Damaged.Dictionary().FailureText()), std::string::npos) << Row;
}

// Count articles all under "house", numbered 1 to Count, each saying its number.
void WriteManyHits(const std::filesystem::path& Path, int Count) {
  std::vector<test::TFixtureArticle> Articles;
  Articles.reserve(static_cast<std::size_t>(Count));
  for (int I = 1; I <= Count; ++I) {
    const std::string Text = "<p>sense " + std::to_string(I) + "</p>";
    // The text is plain ASCII, so widening it char by char gives the same UTF-16 text.
    Articles.push_back({{u"house"}, std::u16string(Text.begin(), Text.end())});
  }
  test::WriteArticles(Path, "MANY", "Many", Articles);
}

// One text widget per hit took 1.3 s and 120 MB for 2,000 hits and never finished a
// million: rows are made where the stack shows them.
TEST_F(ViewerCollection2Test, TwentyThousandHitsMakeTheRowsOfAboutOneScreen) {
  WriteManyHits(FFixture.Data / "many.qld", 20000);
  FFixture.Load();
  // 0 means every hit, so RowCount reaches 20000 and nothing is left out.
  FFixture.Settings->Set(Setting::MaxHits, 0);  // every hit
  FStack.Results = FFixture.LookUp(u"house");
  FStack.Rebuild();
  ASSERT_EQ(FStack.Panels().size(), 1U);
  TReferenceViewer& Panel = *FStack.Panels()[0];
  EXPECT_EQ(Panel.RowCount(), 20000);
  EXPECT_EQ(Panel.LeftOut(), 0);
  // The content height covers all 20000 rows at 69 each, 1,380,000, even though only about a
  // screen of row widgets exists.
  EXPECT_EQ(FStack.ContentHeight(), 20000 * 69);
  EXPECT_EQ(FStack.height(), 413);
  ASSERT_TRUE(FStack.ScrollBarShown());
  EXPECT_LE(Panel.Items().size(), 30U) << "one screen ahead, not 20,000 rows";
  EXPECT_LE(FStack.findChildren<QWidget*>().size(), 300);
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("sense 1"), std::string::npos);

  // Expanded, the first row stays while the stack goes to the last hits and back.
  TReferenceViewerItem* FirstRow = Panel.Items()[0];
  FirstRow->ExpandButton()->click();
  ASSERT_TRUE(FirstRow->Expanded());
  // At the bottom, the panel keeps the expanded first row at the front and adds the last hits'
  // rows, hence at most 31. The last row's bottom plus the gap meets the panel's height.
  FStack.ScrollBar()->setValue(FStack.ScrollBar()->maximum());
  EXPECT_LE(Panel.Items().size(), 31U);
  EXPECT_EQ(Panel.Items().front(), FirstRow);
  EXPECT_NE(PlainText(*Panel.Items().back()).find("sense 20000"), std::string::npos);
  EXPECT_EQ(Panel.Items().back()->y() + Panel.Items().back()->height() + 1, Panel.height());
  FStack.ScrollBar()->setValue(0);
  // Back at the top, the same widget is reused, still expanded, and the next row is hit 2.
  EXPECT_EQ(Panel.Items()[0], FirstRow);
  EXPECT_TRUE(FirstRow->Expanded());
  EXPECT_NE(PlainText(*Panel.Items()[1]).find("sense 2"), std::string::npos);
}

TEST_F(ViewerCollection2Test, HitsBeyondMaxHitsAreCountedInALineUnderThePanel) {
  WriteManyHits(FFixture.Data / "many.qld", 200);
  FFixture.Load();
  struct TCase {
    const char* Name;
    std::int32_t MaxHits;
    int Rows;
    const char* Line;
  };
  // With 200 hits, MaxHits 125 leaves out 75, 199 leaves out one and uses the singular, and 200
  // hides the line. The line sits right under the rows at Rows times 69 and adds its own height to
  // the content.
  const TCase Cases[] = {
      {"the default setting", 125, 125, "75 more hits are not shown."},
      {"one left out", 199, 199, "1 more hit is not shown."},
      {"none left out", 200, 200, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FFixture.Settings->Set(Setting::MaxHits, C.MaxHits);
    FStack.Results = FFixture.LookUp(u"house");
    FStack.Rebuild();
    TReferenceViewer& Panel = *FStack.Panels()[0];
    EXPECT_EQ(Panel.RowCount(), C.Rows);
    EXPECT_EQ(Panel.LeftOutLine()->isHidden(), C.Line == nullptr);
    if (C.Line == nullptr) {
      EXPECT_EQ(Panel.ContentHeight(), C.Rows * 69);
      continue;
    }
    EXPECT_EQ(Panel.LeftOutLine()->text().toStdString(), C.Line);
    EXPECT_EQ(Panel.ContentHeight(), C.Rows * 69 + Panel.LeftOutLine()->height());
    EXPECT_EQ(Panel.LeftOutLine()->y(), C.Rows * 69);
  }
}

// ForceTextSize swaps each point size after a font-size property for the given size;
// ForceBackground writes the colour into bgcolor.
TEST(ForceTest, TextSizeAndBackgroundAreForcedOnTheArticle) {
  EXPECT_EQ(ForceTextSize(u"a{FONT-SIZE: 9pt} b{FONT-SIZE: 12pt}", 14),
            u"a{FONT-SIZE: 14pt} b{FONT-SIZE: 14pt}");
  // Without "pt" after it, replacing stops there.
  EXPECT_EQ(ForceTextSize(u"a{FONT-SIZE: 9pt} b{FONT-SIZE: large}", 12),
            u"a{FONT-SIZE: 12pt} b{FONT-SIZE: large}");
  struct TCase {
    const char* Name;
    std::u16string Html;
    std::u16string Forced;
  };
  // The property name may be in any case and have blanks around the colon, and a fractional size
  // is accepted. A longer name ending in font-size, the words without a colon, a unit other than
  // pt, and a value cut off at the end are all left unchanged.
  const TCase Cases[] = {
      {"our own templates' lower case", u"body { font-size: 10pt; }", u"body { font-size: 14pt; }"},
      {"no blank", u"p{FONT-SIZE:8pt}", u"p{FONT-SIZE:14pt}"},
      {"blanks around the colon, a fraction, the unit in capitals", u"p{Font-Size :  8.5PT}",
       u"p{Font-Size :  14PT}"},
      {"inline style", u"<b style=\"font-size: 8pt;\">x</b>",
       u"<b style=\"font-size: 14pt;\">x</b>"},
      // Another unit is no size in points, and nothing up to a later "pt" is taken for it.
      {"pixels left alone", u"a{font-size: 12px} b{font-size: 9pt}",
       u"a{font-size: 12px} b{font-size: 14pt}"},
      {"a longer property name", u"x{mso-font-size: 9pt}", u"x{mso-font-size: 9pt}"},
      {"text, not a property", u"the font-size of 9pt type", u"the font-size of 9pt type"},
      {"cut off at the end", u"a{font-size: 9", u"a{font-size: 9"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ForceTextSize(C.Html, 14), C.Forced);
  }
  // The low byte becomes the first pair, so 0x00CCBBAA gives #aabbcc.
  EXPECT_EQ(ForceBackground(u"<body bgcolor=\"#ffffff\">", 0x00CCBBAA),
            u"<body bgcolor=\"#aabbcc\">");
  // Without the closing quote the attribute is left as it was.
  EXPECT_EQ(ForceBackground(u"<body bgcolor=\"#ffffff>", 0), u"<body bgcolor=\"#ffffff>");
}

}  // namespace
}  // namespace quillon
