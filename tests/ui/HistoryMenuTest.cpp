/*
 * Drives the viewer's history submenu over a publication of four one-word articles. Lookups fill
 * the collection's history, and Back, Forward, the numbered items and GoTo move through it. Each
 * move is checked by the search field's text and by the history's count and current index. Each
 * test gets a fresh viewer from the fixture's constructor, and the last test uses the menu with no
 * collection at all.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "ui/HistoryMenu.h"
#include "ui/UiFixture.h"
#include "ui/ViewerCollection2.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

class HistoryMenuTest : public ::testing::Test {
 protected:
  HistoryMenuTest() {
    // Each word the tests look up has an article of its own in this publication.
    test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                        {{{u"alpha"}, u"<p>alpha text</p>"},
                         {{u"beta"}, u"<p>beta text</p>"},
                         {{u"gamma"}, u"<p>gamma text</p>"},
                         {{u"delta"}, u"<p>delta text</p>"}});
    FViewer = std::make_unique<TfrmViewer>(FFixture.Settings.get(), nullptr, &FFixture.Errors);
    FFixture.Load();
    FViewer->AttachLookups(FFixture.Lookups.get());
  }

  TqlHistory& History() { return FFixture.Collection->History(); }
  THistoryMenu& Menu() { return *FViewer->HistoryMenu(); }
  std::u16string Word(std::int32_t Index) { return History().Items(Index).Text(); }
  QString Field() { return FViewer->EditSearch()->text(); }

  test::TViewerFixture FFixture;
  std::unique_ptr<TfrmViewer> FViewer;
};

TEST_F(HistoryMenuTest, BackShowsTheEarlierLookupAndALookupThenDropsTheEntriesAhead) {
  // Three lookups leave gamma, the last, as the current entry, so the first Back shows beta.
  for (const char16_t* W : {u"alpha", u"beta", u"gamma"}) FViewer->LookupText(W, true);
  ASSERT_EQ(History().Count(), 3);

  ASSERT_TRUE(Menu().GoBack());
  EXPECT_EQ(Field(), "beta");
  // Going back reuses the one results panel; no second panel opens.
  EXPECT_EQ(FViewer->ViewerCollection()->Panels().size(), 1U);
  EXPECT_EQ(History().Count(), 3) << "going back adds no entry";
  ASSERT_TRUE(Menu().GoBack());
  EXPECT_EQ(Field(), "alpha");
  EXPECT_FALSE(Menu().GoBack()) << "nothing before the first entry";
  EXPECT_EQ(Field(), "alpha");

  ASSERT_TRUE(Menu().GoForward());
  EXPECT_EQ(Field(), "beta");
  ASSERT_TRUE(Menu().GoBack());

  // Alpha (index 0) is current here, so the lookup drops beta and gamma ahead of it and appends
  // delta. That leaves two entries, with delta current at index 1.
  FViewer->LookupText(u"delta", true);
  ASSERT_EQ(History().Count(), 2);
  EXPECT_EQ(Word(0), u"alpha");
  EXPECT_EQ(Word(1), u"delta");
  EXPECT_EQ(History().CurrentIndex(), 1);
  EXPECT_FALSE(Menu().GoForward()) << "the dropped entries are gone";
}

TEST_F(HistoryMenuTest, NumberedItemsCountBackFromTheCurrentEntryAndRevisitAddsNothing) {
  for (const char16_t* W : {u"alpha", u"beta", u"gamma", u"delta"}) FViewer->LookupText(W, true);
  Menu().Refresh();
  EXPECT_TRUE(Menu().BackAction()->isEnabled());
  EXPECT_FALSE(Menu().ForwardAction()->isEnabled());
  // With delta current at index 3, the numbered items count back from it: item 1 is gamma and item
  // 3 is alpha, while items 4 and 5 have no entry and stay hidden.
  const QString Expected[] = {"&1: gamma", "&2: beta", "&3: alpha"};
  for (int K = 1; K <= 3; ++K) {
    SCOPED_TRACE(K);
    EXPECT_TRUE(Menu().NumberedAction(K)->isVisible());
    EXPECT_EQ(Menu().NumberedAction(K)->text(), Expected[K - 1]);
  }
  EXPECT_FALSE(Menu().NumberedAction(4)->isVisible());
  EXPECT_FALSE(Menu().NumberedAction(5)->isVisible());

  // Jumping by item 3 sets the current index to 0 without adding an entry, so the count stays 4.
  Menu().NumberedAction(3)->trigger();
  EXPECT_EQ(Field(), "alpha");
  EXPECT_EQ(History().Count(), 4);
  EXPECT_EQ(History().CurrentIndex(), 0);
  Menu().Refresh();
  EXPECT_FALSE(Menu().BackAction()->isEnabled());
  EXPECT_TRUE(Menu().ForwardAction()->isEnabled());
  EXPECT_FALSE(Menu().NumberedAction(1)->isVisible());
  EXPECT_FALSE(Menu().GoTo(7)) << "an entry that is not there";
  EXPECT_EQ(History().CurrentIndex(), 0);

  // After the results were cleared, item 1 and Back show the current entry again.
  History().GoTo(3);
  // Closing the results with delta current marks the history cleared, which is what lets item 1
  // and Back point at delta itself.
  FViewer->CloseResults();
  ASSERT_TRUE(History().Cleared());
  Menu().Refresh();
  EXPECT_EQ(Menu().NumberedAction(1)->text(), "&1: delta");
  ASSERT_TRUE(Menu().GoBack());
  EXPECT_EQ(Field(), "delta");
  EXPECT_EQ(History().Count(), 4);
}

TEST_F(HistoryMenuTest, TheBoundDropsTheOldestEntry) {
  // Fifty-one lookups, with alpha on even turns: the 51st overflows the bound of 50 and pushes out
  // the first alpha. Index 0 becomes the first beta, and index 49 holds the last lookup, alpha.
  for (int I = 0; I < 51; ++I) {
    FViewer->LookupText(I % 2 == 0 ? u"alpha" : u"beta", true);
  }
  ASSERT_EQ(History().Count(), 50);
  EXPECT_EQ(History().CurrentIndex(), 49);
  EXPECT_EQ(Word(49), u"alpha");
  EXPECT_EQ(Word(0), u"beta") << "the first alpha went";
}

TEST_F(HistoryMenuTest, AltLeftAndAltRightWorkWithTheMenuClosed) {
  FViewer->show();
  for (const char16_t* W : {u"alpha", u"beta"}) FViewer->LookupText(W, true);
  FViewer->activateWindow();
  // Key clicks act as shortcuts only once the shown viewer is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(FViewer.get()));
  QTest::keyClick(FViewer->EditSearch(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(Field(), "alpha");
  QTest::keyClick(FViewer->EditSearch(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(Field(), "beta");
}

TEST(HistoryMenuDetachedTest, WithoutACollectionTheSubmenuIsDisabledAndNothingMoves) {
  test::Application();
  QWidget Window;
  QMenu Menu;
  // Built on a bare menu and window, with no collection behind it.
  THistoryMenu History(Menu, Window);
  EXPECT_FALSE(Menu.menuAction()->isEnabled());
  EXPECT_FALSE(History.GoBack());
  EXPECT_FALSE(History.GoForward());
  EXPECT_FALSE(History.GoTo(0));
}

}  // namespace
}  // namespace quillon
