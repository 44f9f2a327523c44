#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <map>
#include <memory>

#include "ui/ReferenceViewer.h"
#include "ui/ReferenceViewerItem.h"
#include "ui/UiFixture.h"
#include "ui/ViewerCollection2.h"
#include "ui/frmViewer.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {
namespace {

class FrmViewerTest : public ::testing::Test {
 protected:
  FrmViewerTest() {
    test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                        {{{u"house"}, u"<p>house text</p>"}});
  }

  std::unique_ptr<TfrmViewer> Make() {
    auto Viewer = std::make_unique<TfrmViewer>(FFixture.Settings.get(), nullptr, &FFixture.Errors);
    FFixture.Load();
    Viewer->AttachLookups(FFixture.Lookups.get());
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

  test::TViewerFixture FFixture;
};

// A settings file that could not be written ended the program: the viewer's own
// writes (Active when it opens, its width, the text size) raised through Qt.
TEST_F(FrmViewerTest, ASettingsFileThatCannotBeWrittenIsReportedOnceAndTheViewerGoesOn) {
  // Below a plain file: no folder can be made there, whatever the user's rights.
  test::WriteFileBytes(FFixture.Temp / "blocker", "x");
  TQuillonSettings Unwritable(
      "Software\\Quillon\\Settings\\",
      std::make_unique<TRegistryStore>(FFixture.Temp / "blocker" / "quillon" / "settings.reg"),
      FFixture.Temp / "quillon", FFixture.Errors);
  std::unique_ptr<TfrmViewer> Viewer;
  ASSERT_NO_THROW(Viewer = std::make_unique<TfrmViewer>(&Unwritable, nullptr, &FFixture.Errors));
  Viewer->show();
  for (const int Width : {500, 520, 540}) ASSERT_NO_THROW(Viewer->resize(Width, Viewer->height()));
  for (QAction* Item : Viewer->findChildren<QAction*>()) {
    if (Item->text() == QStringLiteral("Large")) {
      ASSERT_NO_THROW(Item->trigger());
    }
  }
  ASSERT_EQ(FFixture.Presenter.Texts.size(), 1U) << "one dialog, not one per resize";
  EXPECT_NE(FFixture.Presenter.Details[0].find("blocker"), std::string::npos)
      << FFixture.Presenter.Details[0];
}

TEST_F(FrmViewerTest, TypingAWordAndEnterShowsThePanelsEscapeClosesThem) {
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

TEST_F(FrmViewerTest, ALookupWithoutHitsShowsTheNoHitPanelForFourSeconds) {
  auto Viewer = Make();
  Viewer->show();
  Viewer->LookupText(u"zzz", true);
  EXPECT_TRUE(Viewer->NoHit());
  EXPECT_TRUE(Viewer->NoHitPanel()->isVisible());
  // Spelling suggestions for "zzz" may follow.
  EXPECT_TRUE(Viewer->NoHitLabel()->text().startsWith("Your search did not match any result"));
  // A new word typed ends the no-hit state at once.
  Viewer->LookupText(u"house", true);
  EXPECT_FALSE(Viewer->NoHit());
  EXPECT_FALSE(Viewer->NoHitPanel()->isVisible());
}

TEST_F(FrmViewerTest, CompletionShowsWithFocusWithoutFocusOrBehindTheBlinkingButton) {
  auto Viewer = Make();
  // Another program's lookup without a focus window, AutoPopup off: the results wait.
  FFixture.LookUp(u"house", TLookupCaller::PlugIn);
  EXPECT_TRUE(Viewer->Hot());
  EXPECT_TRUE(Viewer->ViewerCollection()->Panels().empty());
  EXPECT_EQ(Viewer->EditSearch()->text(), "house");
  Viewer->SearchClick();  // the blinking button shows them
  EXPECT_FALSE(Viewer->Hot());
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // AutoPopup on: shown at once.
  FFixture.Settings->Set(Setting::AutoPopup, true);
  FFixture.LookUp(u"house", TLookupCaller::PlugIn);
  EXPECT_FALSE(Viewer->Hot());
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // A word captured in another window while docked and awake: shown without the focus,
  // to be withdrawn after ten seconds.
  FFixture.Settings->Set(Setting::Docking, true);
  FFixture.Settings->Set(Setting::Sleep, false);
  FFixture.LookUp(u"house", TLookupCaller::PlugIn, {10, 10, 0x1234});
  EXPECT_TRUE(Viewer->ShownWithoutFocus());
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // The same with Sleep on: the viewer comes to the front instead.
  FFixture.Settings->Set(Setting::Sleep, true);
  FFixture.LookUp(u"house", TLookupCaller::PlugIn, {10, 10, 0x1234});
  EXPECT_FALSE(Viewer->ShownWithoutFocus());
  EXPECT_TRUE(Viewer->isVisible());
}

TEST_F(FrmViewerTest, ResultsShownWithoutFocusAreWithdrawnAfterTenSeconds) {
  auto Viewer = Make();
  FFixture.Settings->Set(Setting::Docking, true);
  // Another window is in front.
  QWidget Other;
  Other.show();
  Other.activateWindow();
  QApplication::processEvents();
  FFixture.LookUp(u"house", TLookupCaller::PlugIn, {10, 10, 0x1234});
  ASSERT_TRUE(Viewer->ShownWithoutFocus());
  Other.activateWindow();  // the offscreen platform activates what it shows
  QApplication::processEvents();
  QEventLoop Loop;
  QTimer::singleShot(10700, &Loop, &QEventLoop::quit);
  Loop.exec();
  EXPECT_FALSE(Viewer->ShownWithoutFocus());
  EXPECT_TRUE(Viewer->ViewerCollection()->Panels().empty());
}

TEST_F(FrmViewerTest, DroppedTextAndAnArticleSelectionAreLookedUp) {
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"home"}, u"<p>home: see house</p>"}});
  auto Viewer = Make();
  QMimeData Text;
  Text.setText(QStringLiteral(" home\n"));
  QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer->EditSearch(), &Enter);
  ASSERT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer->EditSearch(), &Drop);
  EXPECT_EQ(Viewer->EditSearch()->text(), "home");
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);

  // Select "house" in the article and choose Look-up from its menu.
  TqlHTMLViewer& View = *Viewer->ViewerCollection()->Panels()[0]->Items()[0]->View();
  QTextCursor Cursor = View.document()->find(QStringLiteral("house"));
  ASSERT_FALSE(Cursor.isNull());
  View.setTextCursor(Cursor);
  Viewer->ShowArticlePopup(View, QPoint(1, 1));
  QAction* Lookup = nullptr;
  for (QAction* Item : Viewer->ArticlePopup()->actions())
    if (Item->text() == "&Look-up") Lookup = Item;
  ASSERT_NE(Lookup, nullptr);
  ASSERT_TRUE(Lookup->isEnabled());
  Viewer->ArticlePopup()->hide();
  Lookup->trigger();
  EXPECT_EQ(Viewer->EditSearch()->text(), "house");
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
  EXPECT_EQ(AnsiToUtf8(Viewer->ViewerCollection()->Panels()[0]->Dictionary().Description()),
            "First");
}

// A view whose selection is taken as a drag out of it takes it.
class TDragSourceView : public TqlHTMLViewer {
 public:
  std::unique_ptr<QMimeData> DragData() const {
    return std::unique_ptr<QMimeData>(createMimeDataFromSelection());
  }
};

TEST_F(FrmViewerTest, ASelectionDraggedFromAnArticleIntoTheFieldIsLookedUp) {
  auto Viewer = Make();
  TDragSourceView Source;
  Source.LoadHtml(u"<p>the <b>house</b> on the hill</p>");
  Source.setTextCursor(Source.document()->find(QStringLiteral("house")));
  const std::unique_ptr<QMimeData> Data = Source.DragData();
  ASSERT_TRUE(Data->hasText());
  QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer->EditSearch(), &Enter);
  ASSERT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer->EditSearch(), &Drop);
  EXPECT_EQ(Viewer->EditSearch()->text(), "house");
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
}

TEST_F(FrmViewerTest, PrintWritesTheArticleToThePrinterChosen) {
  auto Viewer = Make();
  Type(*Viewer->EditSearch(), "house");
  Press(*Viewer->EditSearch(), Qt::Key_Return);
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
  TqlHTMLViewer& View = *Viewer->ViewerCollection()->Panels()[0]->Items()[0]->View();
  QTemporaryDir Folder;
  const QString Pdf = Folder.filePath(QStringLiteral("article.pdf"));
  int Asked = 0;
  Viewer->AskPrinter = [&](QPrinter& Printer) {
    ++Asked;
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Pdf);
    return Asked == 1;  // the second time the user cancels
  };
  for (int Time = 0; Time < 2; ++Time) {
    Viewer->ShowArticlePopup(View, QPoint(1, 1));
    Viewer->ArticlePopup()->hide();
    for (QAction* Item : Viewer->ArticlePopup()->actions())
      if (Item->text() == "&Print") Item->trigger();
    if (Time == 0) {
      ASSERT_TRUE(QFileInfo(Pdf).size() > 0);
      QFile::remove(Pdf);
    }
  }
  EXPECT_EQ(Asked, 2);
  EXPECT_FALSE(QFileInfo::exists(Pdf));
}

TEST_F(FrmViewerTest, TheWidthIsReadAtCreationAndKeptWhenTheUserChangesIt) {
  FFixture.Settings->Set(Setting::ViewerWidth, 400);
  auto Viewer = Make();
  EXPECT_EQ(Viewer->width(), 400);
  Viewer->show();
  EXPECT_EQ(FFixture.Settings->Get(Setting::ViewerWidth), 400);
  Viewer->resize(320, Viewer->height());
  EXPECT_EQ(FFixture.Settings->Get(Setting::ViewerWidth), 320);
  Viewer->resize(100, Viewer->height());  // never narrower than the bar needs
  EXPECT_EQ(Viewer->width(), 253);
}

TEST_F(FrmViewerTest, AStartWithoutDictionariesSaysSo) {
  std::filesystem::remove_all(FFixture.Data / "a.qld");
  auto Viewer = Make();
  Viewer->show();
  EXPECT_TRUE(Viewer->NoHitPanel()->isVisible());
  EXPECT_TRUE(Viewer->NoHitLabel()->text().startsWith("No dictionaries installed."));
  EXPECT_TRUE(
      Viewer->NoHitLabel()->text().contains(QString::fromStdString(FFixture.Data.string())));
}

TEST_F(FrmViewerTest, LaterItemsArePresentButDisabled) {
  auto Viewer = Make();
  std::map<QString, bool> Enabled;
  for (QAction* Item : Viewer->Popup()->actions()) Enabled[Item->text()] = Item->isEnabled();
  for (const char* Later : {"Alpha Search...", "Configure", "Help", "Restart"})
    EXPECT_FALSE(Enabled.at(Later)) << Later;
  for (const char* Now : {"Search", "Edit", "&History", "About", "Exit", "Text Size"})
    EXPECT_TRUE(Enabled.at(Now)) << Now;
}

}  // namespace
}  // namespace quillon
