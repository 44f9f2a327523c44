#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <map>

#include "ui/ReferenceViewer.h"
#include "ui/UiFixture.h"
#include "ui/ViewerCollection2.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

class frmViewerTest : public ::testing::Test {
 protected:
  frmViewerTest() {
    test::WriteArticles(F.Data / "a.qld", "AAA", "First", {{{u"house"}, u"<p>house text</p>"}});
  }

  std::unique_ptr<TfrmViewer> Make() {
    auto Viewer = std::make_unique<TfrmViewer>(F.Settings.get(), nullptr, &F.Errors);
    Viewer->AttachReferenceCollection(&F.Load());
    return Viewer;
  }

  void Type(QWidget& Target, const QString& Text) {
    for (const QChar C : Text) {
      QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
      QApplication::sendEvent(&Target, &Press);
    }
  }
  void Press(QWidget& Target, int Key) {
    QKeyEvent Event(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(&Target, &Event);
  }

  test::TViewerFixture F;
};

TEST_F(frmViewerTest, TypingAWordAndEnterShowsThePanelsEscapeClosesThem) {
  auto Viewer = Make();
  EXPECT_TRUE(Viewer->PlaceholderShown());
  EXPECT_EQ(Viewer->EditSearch()->text(), "Quillon Search");
  const int BarHeight = Viewer->height();
  // The first key clears the placeholder before it is typed.
  Type(*Viewer->EditSearch(), "house");
  EXPECT_FALSE(Viewer->PlaceholderShown());
  EXPECT_EQ(Viewer->EditSearch()->text(), "house");
  Press(*Viewer->EditSearch(), Qt::Key_Return);
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
  EXPECT_FALSE(Viewer->Hot());
  EXPECT_GT(Viewer->height(), BarHeight + 60);
  EXPECT_EQ(Viewer->EditSearch()->selectedText(), "house");

  Press(*Viewer->EditSearch(), Qt::Key_Escape);
  EXPECT_TRUE(Viewer->ViewerCollection()->Panels().empty());
  EXPECT_EQ(Viewer->EditSearch()->text(), "");
}

TEST_F(frmViewerTest, ALookupWithoutHitsShowsTheNoHitPanelForFourSeconds) {
  auto Viewer = Make();
  Viewer->show();
  Viewer->LookupText(u"zzz", true);
  EXPECT_TRUE(Viewer->NoHit());
  EXPECT_TRUE(Viewer->NoHitPanel()->isVisible());
  EXPECT_EQ(Viewer->NoHitLabel()->text(), "Your search did not match any result");
  // A new word typed ends the no-hit state at once.
  Viewer->LookupText(u"house", true);
  EXPECT_FALSE(Viewer->NoHit());
  EXPECT_FALSE(Viewer->NoHitPanel()->isVisible());
}

TEST_F(frmViewerTest, CompletionShowsWithFocusWithoutFocusOrBehindTheBlinkingButton) {
  auto Viewer = Make();
  // Another program's lookup without a focus window, AutoPopup off: the results wait.
  F.Collection->Lookup(u"house");
  EXPECT_TRUE(Viewer->Hot());
  EXPECT_TRUE(Viewer->ViewerCollection()->Panels().empty());
  EXPECT_EQ(Viewer->EditSearch()->text(), "house");
  Viewer->SearchClick();  // the blinking button shows them
  EXPECT_FALSE(Viewer->Hot());
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // AutoPopup on: shown at once.
  F.Settings->Set(Setting::AutoPopup, true);
  F.Collection->Lookup(u"house");
  EXPECT_FALSE(Viewer->Hot());
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // A word captured in another window while docked and awake: shown without the focus,
  // to be withdrawn after ten seconds.
  F.Settings->Set(Setting::Docking, true);
  F.Settings->Set(Setting::Sleep, false);
  F.Collection->Search(0, u"house", {}, 10, 10, nullptr, 0x1234, 0);
  EXPECT_TRUE(Viewer->ShownWithoutFocus());
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // The same with Sleep on: the viewer comes to the front instead.
  F.Settings->Set(Setting::Sleep, true);
  F.Collection->Search(0, u"house", {}, 10, 10, nullptr, 0x1234, 0);
  EXPECT_FALSE(Viewer->ShownWithoutFocus());
  EXPECT_TRUE(Viewer->isVisible());
}

TEST_F(frmViewerTest, ResultsShownWithoutFocusAreWithdrawnAfterTenSeconds) {
  auto Viewer = Make();
  F.Settings->Set(Setting::Docking, true);
  F.Collection->Search(0, u"house", {}, 10, 10, nullptr, 0x1234, 0);
  ASSERT_TRUE(Viewer->ShownWithoutFocus());
  // Another window is in front.
  QWidget Other;
  Other.show();
  Other.activateWindow();
  QApplication::processEvents();
  QEventLoop Loop;
  QTimer::singleShot(10700, &Loop, &QEventLoop::quit);
  Loop.exec();
  EXPECT_FALSE(Viewer->ShownWithoutFocus());
  EXPECT_TRUE(Viewer->ViewerCollection()->Panels().empty());
}

TEST_F(frmViewerTest, AStartWithoutDictionariesSaysSo) {
  std::filesystem::remove_all(F.Data / "a.qld");
  auto Viewer = Make();
  Viewer->show();
  EXPECT_TRUE(Viewer->NoHitPanel()->isVisible());
  EXPECT_TRUE(Viewer->NoHitLabel()->text().startsWith("No dictionaries installed."));
  EXPECT_TRUE(Viewer->NoHitLabel()->text().contains(QString::fromStdString(F.Data.string())));
}

TEST_F(frmViewerTest, LaterItemsArePresentButDisabled) {
  auto Viewer = Make();
  std::map<QString, bool> Enabled;
  for (QAction* Item : Viewer->Popup()->actions()) Enabled[Item->text()] = Item->isEnabled();
  for (const char* Later : {"Alpha Search...", "&History", "Configure", "Help", "About", "Restart"})
    EXPECT_FALSE(Enabled.at(Later)) << Later;
  for (const char* Now : {"Search", "Edit", "Exit", "Text Size"})
    EXPECT_TRUE(Enabled.at(Now)) << Now;
}

}  // namespace
}  // namespace quillon
