#include <gtest/gtest.h>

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

std::u16string Long(const std::u16string& Word, int Lines) {
  std::u16string Html = u"<p><b>" + Word + u"</b></p>";
  for (int I = 0; I < Lines; ++I) Html += u"<p>sense " + std::u16string(1, u'a' + I % 26) + u"</p>";
  return Html;
}

class ViewerCollection2Test : public ::testing::Test {
 protected:
  ViewerCollection2Test() { Stack.resize(300, 0); }

  std::string PlainText(TReferenceViewerItem& Item) {
    return Item.View()->toPlainText().toStdString();
  }

  test::TViewerFixture F;
  TViewerCollection2 Stack{nullptr, &F.Errors, F.Settings.get()};
};

TEST_F(ViewerCollection2Test, OnePanelPerDictionaryWithItsHitsInOrder) {
  test::WriteArticles(F.Data / "b.qld", "BBB", "Second", {{{u"house"}, u"<p>house in B</p>"}});
  test::WriteArticles(F.Data / "a.qld", "AAA", "First",
                      {{{u"home"}, u"<p>home in A</p>"},
                       {{u"house"}, u"<p>house one</p>"},
                       {{u"house"}, u"<p>house two</p>"}});
  test::WriteArticles(F.Data / "c.qld", "CCC", "Third", {{{u"cat"}, u"<p>cat</p>"}});
  Stack.ReferenceCollection = &F.Load();
  ASSERT_GT(F.Collection->Lookup(u"house"), 0);
  Stack.Rebuild();
  ASSERT_EQ(Stack.Panels().size(), 2U);
  EXPECT_EQ(AnsiToUtf8(Stack.Panels()[0]->Dictionary().GetDescription()), "First");
  ASSERT_EQ(Stack.Panels()[0]->Items().size(), 2U);
  EXPECT_NE(PlainText(*Stack.Panels()[0]->Items()[0]).find("house one"), std::string::npos);
  EXPECT_NE(PlainText(*Stack.Panels()[0]->Items()[1]).find("house two"), std::string::npos);
  EXPECT_NE(PlainText(*Stack.Panels()[1]->Items()[0]).find("house in B"), std::string::npos);
  // Rows at 40, one pixel apart, panels one pixel apart.
  const auto& Rows = Stack.Panels()[0]->Items();
  EXPECT_EQ(Rows[0]->x(), 40);
  EXPECT_EQ(Rows[1]->y(), Rows[0]->height() + 1);
  EXPECT_EQ(Stack.Panels()[1]->y(), Stack.Panels()[0]->height() + 1);
  EXPECT_EQ(Stack.height(), Stack.ContentHeight());
  EXPECT_FALSE(Stack.ScrollBarShown());
  EXPECT_EQ(Stack.Panels()[0]->width(), 300 - 3);
  EXPECT_EQ(Rows[0]->width(), 300 - 3 - 38);
  // An internal article base for relative links.
  EXPECT_EQ(Rows[0]->View()->Base(), "mk:@Quillon::AAA/ARTID/");
}

TEST_F(ViewerCollection2Test, RowsCollapseByTextSizeAndExpandToTheFullArticle) {
  test::WriteArticles(F.Data / "a.qld", "AAA", "First", {{{u"house"}, Long(u"house", 30)}});
  Stack.ReferenceCollection = &F.Load();
  const std::pair<std::int32_t, int> Sizes[] = {{10, 68}, {12, 78}, {14, 88}, {11, 68}};
  for (const auto& [Size, Height] : Sizes) {
    SCOPED_TRACE(Size);
    F.Settings->Set(Setting::TextSize, Size);
    F.Collection->Lookup(u"house");
    Stack.Rebuild();
    ASSERT_EQ(Stack.Panels().size(), 1U);
    EXPECT_EQ(Stack.Panels()[0]->Items()[0]->RowHeight(), Height);
  }
  TReferenceViewerItem& Row = *Stack.Panels()[0]->Items()[0];
  Row.ExpandButton()->click();
  EXPECT_TRUE(Row.Expanded());
  EXPECT_GT(Row.height(), 200);  // thirty senses
  EXPECT_EQ(Stack.Panels()[0]->height(), Row.height() + 1);
  Row.ExpandButton()->click();
  EXPECT_FALSE(Row.Expanded());
  EXPECT_EQ(Row.height(), 68);
}

TEST_F(ViewerCollection2Test, StepButtonsReplaceTheRowsWithTheNeighbour) {
  test::WriteArticles(F.Data / "a.qld", "AAA", "First",
                      {{{u"apple"}, u"<p>apple text</p>"},
                       {{u"house"}, u"<p>house text</p>"},
                       {{u"zebra"}, u"<p>zebra text</p>"}});
  Stack.ReferenceCollection = &F.Load();
  F.Collection->Lookup(u"house");
  Stack.Rebuild();
  TReferenceViewer& Panel = *Stack.Panels()[0];
  Panel.NextButton()->click();
  ASSERT_EQ(Panel.Items().size(), 1U);
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("zebra text"), std::string::npos);
  Panel.NextButton()->click();  // past the last: nothing changes
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("zebra text"), std::string::npos);
  Panel.PrevButton()->click();
  Panel.PrevButton()->click();
  EXPECT_NE(PlainText(*Panel.Items()[0]).find("apple text"), std::string::npos);
}

TEST_F(ViewerCollection2Test, TallResultsScrollWithinTheMaximumHeight) {
  for (const char* Name : {"A", "B", "C"}) {
    std::vector<test::TFixtureArticle> Articles;
    for (int I = 0; I < 3; ++I) Articles.push_back({{u"house"}, Long(u"house", 3)});
    test::WriteArticles(F.Data / (std::string(Name) + ".qld"), Name, Name, Articles);
  }
  Stack.ReferenceCollection = &F.Load();
  F.Collection->Lookup(u"house");
  Stack.Rebuild();
  ASSERT_EQ(Stack.Panels().size(), 3U);
  EXPECT_EQ(Stack.ContentHeight(), 3 * 3 * 69);
  EXPECT_EQ(Stack.height(), 413);
  ASSERT_TRUE(Stack.ScrollBarShown());
  EXPECT_EQ(Stack.ScrollBar()->width(), 14);
  EXPECT_EQ(Stack.Panels()[0]->width(), 300 - 17);
  Stack.WheelScroll(-120);
  EXPECT_EQ(Stack.ScrollBar()->value(), 30);
  EXPECT_EQ(Stack.Panels()[0]->y(), -30);
  Stack.WheelScroll(120);
  EXPECT_EQ(Stack.ScrollBar()->value(), 0);
  // A lookup with one short hit goes back to the full width without a scroll bar.
  F.Collection->Lookup(u"nothing");
  Stack.Rebuild();
  EXPECT_EQ(Stack.height(), 0);
  EXPECT_FALSE(Stack.ScrollBarShown());
}

TEST(ForceTest, TextSizeAndBackgroundAreForcedOnTheArticle) {
  EXPECT_EQ(ForceTextSize(u"a{FONT-SIZE: 9pt} b{FONT-SIZE: 12pt}", 14),
            u"a{FONT-SIZE: 14pt} b{FONT-SIZE: 14pt}");
  // Without "pt" after it, replacing stops there.
  EXPECT_EQ(ForceTextSize(u"a{FONT-SIZE: 9pt} b{FONT-SIZE: large}", 12),
            u"a{FONT-SIZE: 12pt} b{FONT-SIZE: large}");
  EXPECT_EQ(ForceBackground(u"<body bgcolor=\"#ffffff\">", 0x00CCBBAA),
            u"<body bgcolor=\"#aabbcc\">");
  EXPECT_EQ(ForceBackground(u"<body bgcolor=\"#ffffff>", 0), u"<body bgcolor=\"#ffffff>");
}

}  // namespace
}  // namespace quillon
