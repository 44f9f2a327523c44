#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "addons/AddonList.h"
#include "publishing/DictdTemplates.h"
#include "ui/ReferenceViewer.h"
#include "ui/ReferenceViewerItem.h"
#include "ui/UiFixture.h"
#include "ui/ViewerCollection2.h"
#include "ui/frmClaroTTS.h"
#include "ui/frmKolofon.h"
#include "ui/frmViewer.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {
namespace {

// The display's clock, moved by the test.
struct TTestClock final : TDisplayClock {
  std::int64_t NowMs() const override { return Now; }
  std::int64_t Now = 0;
};

class FrmViewerTest : public ::testing::Test {
 protected:
  FrmViewerTest() {
    test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                        {{{u"house"}, u"<p>house text</p>"}});
  }

  std::unique_ptr<TfrmViewer> Make(const TDisplayClock* Clock = nullptr) {
    auto Viewer =
        std::make_unique<TfrmViewer>(FFixture.Settings.get(), nullptr, &FFixture.Errors, Clock);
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
  // A lookup typed into the field, as the user does it.
  void TypeLookup(TfrmViewer& Viewer, const QString& Word) {
    Viewer.EditSearch()->clear();
    Type(*Viewer.EditSearch(), Word);
    Press(*Viewer.EditSearch(), Qt::Key_Return);
  }
  static std::string RowText(TfrmViewer& Viewer, std::size_t Panel, std::size_t Row = 0) {
    return Viewer.ViewerCollection()
        ->Panels()
        .at(Panel)
        ->Items()
        .at(Row)
        ->View()
        ->toPlainText()
        .toStdString();
  }
  // Runs the event loop until Done holds or five seconds pass.
  static bool WaitUntil(const std::function<bool()>& Done) {
    for (int Round = 0; Round < 500 && !Done(); ++Round) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return Done();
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
  // On the window's clock: ten seconds waited for real failed on a loaded machine.
  TTestClock Clock;
  auto Viewer = Make(&Clock);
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
  for (Clock.Now = 0; Clock.Now < TViewerDisplay::HideAfterMs - 1000;
       Clock.Now += TViewerDisplay::HideCheckMs)
    Viewer->Display().Tick();
  EXPECT_TRUE(Viewer->ShownWithoutFocus()) << "withdrawn early";
  for (; Clock.Now <= TViewerDisplay::HideAfterMs + TViewerDisplay::HideCheckMs;
       Clock.Now += TViewerDisplay::HideCheckMs)
    Viewer->Display().Tick();
  EXPECT_FALSE(Viewer->ShownWithoutFocus());
  EXPECT_TRUE(Viewer->ViewerCollection()->Panels().empty());
}

// The window is the face of its display rules: their timers run on the window's clock.
TEST_F(FrmViewerTest, TheNoHitPanelGoesWhenTheDisplaysTimerRunsOnTheWindowsClock) {
  TTestClock Clock;
  auto Viewer = Make(&Clock);
  Viewer->show();
  Viewer->LookupText(u"zzz", true);
  ASSERT_TRUE(Viewer->NoHitPanel()->isVisible());
  const int WithPanel = Viewer->height();
  Clock.Now = TViewerDisplay::NoHitMs;
  Viewer->Display().Tick();
  EXPECT_FALSE(Viewer->NoHit());
  EXPECT_FALSE(Viewer->NoHitPanel()->isVisible());
  EXPECT_LT(Viewer->height(), WithPanel);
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
  ASSERT_TRUE(WaitUntil([&] { return Viewer->ViewerCollection()->Panels().size() == 1U; }));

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
  ASSERT_TRUE(WaitUntil([&] { return Viewer->ViewerCollection()->Panels().size() == 1U; }));
}

// Delivers a drop of Text on Target the moment a drag comes to life (its QDrag object
// is made), while the code that starts the drag still runs: a platform that runs the
// drag inside that call (X11) delivers the drop there. Offscreen, a drag itself does
// nothing.
class TDropWhenDragStarts final : public QObject {
 public:
  TDropWhenDragStarts(QWidget& Target, const QString& Text) : FTarget(Target) {
    FData.setText(Text);
  }
  bool Armed = false;
  bool Dropped = false;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Armed && Event->type() == QEvent::ChildAdded &&
        !static_cast<QChildEvent*>(Event)->child()->isWidgetType()) {
      Armed = false;
      Dropped = true;
      QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &FData, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&FTarget, &Enter);
      QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &FData, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&FTarget, &Drop);
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  QWidget& FTarget;
  QMimeData FData;
};

void SendMouse(QWidget& Target, QEvent::Type Type, QPoint At, Qt::MouseButton Button,
               Qt::MouseButtons Buttons) {
  QMouseEvent Event(Type, QPointF(At), QPointF(Target.mapToGlobal(At)), Button, Buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(&Target, &Event);
}

// Article text dragged onto the search field ended the viewer (SIGSEGV in
// QTextEdit::mouseMoveEvent): the drop looked the word up at once, and the new panels
// deleted the view whose mouse handler was still running the drag.
TEST_F(FrmViewerTest, ArticleTextDraggedOntoTheFieldIsLookedUpOnceTheDragIsDone) {
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"home"}, u"<p>home: see house</p>"}});
  auto Viewer = Make();
  Viewer->show();
  TypeLookup(*Viewer, "home");
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
  TqlHTMLViewer* View = Viewer->ViewerCollection()->Panels()[0]->Items()[0]->View();
  const QTextCursor Word = View->document()->find(QStringLiteral("house"));
  ASSERT_FALSE(Word.isNull());
  View->setTextCursor(Word);
  QTextCursor Inside(View->document());
  Inside.setPosition(Word.selectionStart() + 2);
  const QPoint At = View->cursorRect(Inside).center();

  TDropWhenDragStarts Platform(*Viewer->EditSearch(), QStringLiteral("house"));
  qApp->installEventFilter(&Platform);
  const QPointer<QWidget> Surface = View->viewport();
  SendMouse(*Surface, QEvent::MouseButtonPress, At, Qt::LeftButton, Qt::LeftButton);
  Platform.Armed = true;
  for (int Step = 1; Step <= 4 && Surface != nullptr && !Platform.Dropped; ++Step)
    SendMouse(*Surface, QEvent::MouseMove, At + QPoint(10 * Step, 0), Qt::NoButton, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Platform.Dropped; })) << "no drag started";
  qApp->removeEventFilter(&Platform);
  EXPECT_EQ(Viewer->EditSearch()->text(), "house");
  ASSERT_TRUE(WaitUntil([&] {
    return Viewer->ViewerCollection()->Panels().size() == 1U &&
           RowText(*Viewer, 0).find("house text") != std::string::npos;
  }));
}

// A dropped text longer than the field holds was looked up whole (megabytes), while the
// field showed its first 32767 characters.
TEST_F(FrmViewerTest, ADroppedTextIsLookedUpAsTheFieldHoldsIt) {
  auto Viewer = Make();
  QMimeData Text;
  Text.setText(QString(100000, QLatin1Char('a')));
  QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer->EditSearch(), &Enter);
  QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer->EditSearch(), &Drop);
  const TqlHistory& History = FFixture.Collection->History();
  ASSERT_TRUE(WaitUntil([&] { return History.Count() > 0; }));
  EXPECT_EQ(History.Items(History.Count() - 1).Text().size(),
            static_cast<std::size_t>(Viewer->EditSearch()->maxLength()));
}

// The article keys acted on whichever article view last had the focus, the colophon
// window's included: Ctrl+P in the viewer printed the colophon.
TEST_F(FrmViewerTest, TheArticleKeysNeverActOnAViewOutsideTheViewer) {
  auto Viewer = Make();
  Viewer->show();
  int Printed = 0;
  Viewer->AskPrinter = [&](QPrinter& /*Printer*/) {
    ++Printed;
    return false;
  };
  TfrmKolofon Colophon;
  Colophon.View()->LoadHtml(u"<p>the colophon</p>");
  Colophon.show();
  Colophon.activateWindow();
  Colophon.View()->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Colophon.View()->hasFocus(); }));
  Colophon.hide();
  Viewer->activateWindow();
  Viewer->EditSearch()->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Viewer->EditSearch()->hasFocus(); }));
  QTest::keyClick(Viewer->EditSearch(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(Printed, 0);
}

// Rendering ran inside the completion with nothing catching: a word whose compressed
// block was damaged ended the viewer with terminate.
TEST_F(FrmViewerTest, ADamagedArticleShowsWhyInItsPanelAndTheOtherDictionariesTheirArticles) {
  // "First" holds the only article of a.qld; its block's mode byte becomes invalid
  // (scrambling is an XOR by position, so the change survives it).
  {
    std::fstream Text(FFixture.Data / "a.qld" / "article.dat",
                      std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(Text.is_open());
    char First = 0;
    Text.read(&First, 1);
    Text.seekp(0);
    First = static_cast<char>(First ^ 0x05);
    Text.write(&First, 1);
  }
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"house"}, u"<p>house in B</p>"}});
  auto Viewer = Make();
  Viewer->show();
  ASSERT_NO_THROW(TypeLookup(*Viewer, "house"));
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 2U);
  EXPECT_NE(RowText(*Viewer, 0).find("This article cannot be shown"), std::string::npos)
      << RowText(*Viewer, 0);
  EXPECT_NE(RowText(*Viewer, 1).find("house in B"), std::string::npos);
  // Expanding the damaged row, and the next lookup, go on the same way.
  TReferenceViewerItem& Damaged = *Viewer->ViewerCollection()->Panels()[0]->Items()[0];
  ASSERT_NO_THROW(Damaged.ExpandButton()->click());
  EXPECT_NE(Damaged.View()->toPlainText().indexOf("This article cannot be shown"), -1);
  ASSERT_NO_THROW(TypeLookup(*Viewer, "house"));
  EXPECT_EQ(Viewer->ViewerCollection()->Panels().size(), 2U);
}

// The article menu's Ctrl+C and Ctrl+P did nothing: the menu's actions belonged to no
// window while it was closed.
TEST_F(FrmViewerTest, CtrlCAndCtrlPActOnTheArticleWithTheFocusAndTheFieldKeepsItsOwn) {
  auto Viewer = Make();
  Viewer->show();
  Viewer->activateWindow();
  TypeLookup(*Viewer, "house");
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
  TqlHTMLViewer& View = *Viewer->ViewerCollection()->Panels()[0]->Items()[0]->View();
  View.setFocus();
  ASSERT_TRUE(WaitUntil([&] { return View.hasFocus(); }));
  View.setTextCursor(View.document()->find(QStringLiteral("text")));
  QApplication::clipboard()->clear();
  int Printed = 0;
  Viewer->AskPrinter = [&](QPrinter& /*Printer*/) {
    ++Printed;
    return false;
  };
  QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "text");
  QTest::keyClick(&View, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(Printed, 1);

  // In the search field Ctrl+C copies the field's selection.
  Viewer->EditSearch()->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Viewer->EditSearch()->hasFocus(); }));
  Viewer->EditSearch()->selectAll();
  QTest::keyClick(Viewer->EditSearch(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "house");
}

// The text size setting had no effect on our own templates: the size was forced only
// where a page wrote "FONT-SIZE: ", and ours write "font-size: 10pt".
TEST_F(FrmViewerTest, TheTextSizeSettingReachesPagesOfOurOwnTemplates) {
  std::filesystem::remove_all(FFixture.Data / "a.qld");
  test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First", {{{u"house"}, u"<p>house text</p>"}},
                      {{AnsiString("ShortArt.tpl"), DictdTemplate("ShortArt.tpl").Bytes()}});
  FFixture.Settings->Set(Setting::TextSize, 14);
  auto Viewer = Make();
  TypeLookup(*Viewer, "house");
  ASSERT_EQ(Viewer->ViewerCollection()->Panels().size(), 1U);
  TqlHTMLViewer& View = *Viewer->ViewerCollection()->Panels()[0]->Items()[0]->View();
  const QTextCursor Word = View.document()->find(QStringLiteral("text"));
  ASSERT_FALSE(Word.isNull());
  EXPECT_EQ(Word.charFormat().font().pointSize(), 14);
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

TEST_F(FrmViewerTest, TheProgramsCommandsEnableConfigureHelpAndRestart) {
  auto Viewer = Make();
  std::string Ran;
  Viewer->SetProgramActions([&] { Ran += "configure;"; }, [&] { Ran += "help;"; }, {});
  std::map<QString, QAction*> Items;
  for (QAction* Item : Viewer->Popup()->actions()) Items[Item->text()] = Item;
  EXPECT_TRUE(Items.at("Configure")->isEnabled());
  EXPECT_TRUE(Items.at("Help")->isEnabled());
  EXPECT_EQ(Items.at("Help")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_FALSE(Items.at("Restart")->isEnabled()) << "no restart command was given";
  Items.at("Configure")->trigger();
  Items.at("Help")->trigger();
  EXPECT_EQ(Ran, "configure;help;");
}

TEST_F(FrmViewerTest, TheAppendixListsThePublicationsDocumentsAndOpensThoseStillThere) {
  test::WriteArticles(FFixture.Data / "b.qld", "BBB", "Second",
                      {{{u"house"}, u"<p>house in the second</p>"}}, {}, 4711);
  const std::filesystem::path Resource = FFixture.Temp / "resource";
  std::filesystem::create_directories(Resource);
  for (const char* Name :
       {"4711 Grammar.pdf", "4711 Guide.CHM", "4712 Other.pdf", "4711 Notes.txt"})
    std::ofstream(Resource / Name) << "x";
  auto Viewer = Make();
  std::vector<std::string> Opened;
  Viewer->OpenDocument = [&](const QUrl& File) {
    Opened.push_back(File.toLocalFile().toStdString());
    return true;
  };
  TypeLookup(*Viewer, QStringLiteral("house"));
  ASSERT_TRUE(WaitUntil([&] { return Viewer->ViewerCollection()->Panels().size() == 2U; }));
  const auto& Panels = Viewer->ViewerCollection()->Panels();
  const auto Appendix = [&](std::size_t Panel) {
    Viewer->ShowArticlePopup(*Panels.at(Panel)->Items().at(0)->View(), QPoint(1, 1));
    Viewer->ArticlePopup()->hide();
    std::vector<std::string> Captions;
    if (Viewer->AppendixMenu()->menuAction()->isVisible()) {
      for (QAction* Item : Viewer->AppendixMenu()->actions())
        Captions.push_back(Item->text().toStdString());
    }
    return Captions;
  };
  const std::size_t Second = Panels[0]->Dictionary().Id() == AnsiString("BBB") ? 0 : 1;
  EXPECT_EQ(Appendix(1 - Second), std::vector<std::string>()) << "a publication without number";
  ASSERT_EQ(Appendix(Second), (std::vector<std::string>{"Grammar", "Guide"}));

  const auto Items = Viewer->AppendixMenu()->actions();
  std::filesystem::remove(Resource / "4711 Guide.CHM");
  Items[1]->trigger();
  EXPECT_TRUE(Opened.empty()) << "a document removed since the menu opened";
  Items[0]->trigger();
  EXPECT_EQ(Opened, std::vector<std::string>{(Resource / "4711 Grammar.pdf").string()});
  EXPECT_EQ(Appendix(Second), std::vector<std::string>{"Grammar"});
  std::filesystem::remove(Resource / "4711 Grammar.pdf");
  EXPECT_EQ(Appendix(Second), std::vector<std::string>()) << "no document left: hidden";
}

TEST_F(FrmViewerTest, TheWebSiteButtonRunsTheProgramsCommandOnceGiven) {
  auto Viewer = Make();
  QAction* WebSite = Viewer->WebSiteItem();
  EXPECT_EQ(WebSite->toolTip(), "Go to Quillon web site");
  EXPECT_FALSE(WebSite->isEnabled());
  int Runs = 0;
  Viewer->SetWebSiteAction([&] { ++Runs; });
  ASSERT_TRUE(WebSite->isEnabled());
  WebSite->trigger();
  EXPECT_EQ(Runs, 1);
}

// F2 reaches the browser from the window itself, the menu being closed.
TEST_F(FrmViewerTest, AlphaSearchAndF2OpenTheBrowserOnceGiven) {
  auto Viewer = Make();
  Viewer->show();
  Viewer->activateWindow();
  Viewer->EditSearch()->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Viewer->EditSearch()->hasFocus(); }));
  QAction* Alpha = Viewer->AlphaItem();
  EXPECT_EQ(Alpha->text(), "Alpha Search...");
  EXPECT_FALSE(Alpha->isEnabled());
  int Runs = 0;
  QTest::keyClick(Viewer->EditSearch(), Qt::Key_F2);
  EXPECT_EQ(Runs, 0);
  Viewer->SetAlphaSearch([&] { ++Runs; });
  ASSERT_TRUE(Alpha->isEnabled());
  QTest::keyClick(Viewer->EditSearch(), Qt::Key_F2);
  EXPECT_EQ(Runs, 1);
  Alpha->trigger();
  EXPECT_EQ(Runs, 2);
}

// The shipped add-ons put their buttons on the add-on toolbar; a web add-on's button
// hands the address, with the field's word encoded whole, to the desktop's opener.
TEST_F(FrmViewerTest, AddonButtonsOpenTheirAddressesWithTheFieldsWord) {
  auto Viewer = Make();
  TAddonList Addons({std::filesystem::path(QUILLON_BIN_DIR) / "addons"}, FFixture.Data / "user");
  Addons.Load();
  Addons.ReadAll();
  std::vector<std::string> Opened;
  Viewer->SetAddons(Addons, [&](const std::string& Url) { Opened.push_back(Url); });
  std::map<int, QAction*> Buttons;
  for (QAction* Action : Viewer->AddonBar()->actions()) {
    if (Action->data().isValid()) Buttons[Action->data().toInt()] = Action;
  }
  ASSERT_EQ(Buttons.size(), 3U);
  EXPECT_EQ(Buttons.at(1)->toolTip(), "Translate the word on the web");
  Buttons.at(1)->trigger();  // the field's grey placeholder is no word
  Viewer->EditSearch()->clear();
  Buttons.at(1)->trigger();  // nor is an empty field
  EXPECT_TRUE(Opened.empty());
  Type(*Viewer->EditSearch(), QStringLiteral("salt & pepper#1?"));
  Buttons.at(1)->trigger();
  Buttons.at(2)->trigger();
  EXPECT_EQ(Opened, (std::vector<std::string>{
                        "https://translate.google.com/#en%7Cno|salt%20%26%20pepper%231%3F",
                        "https://en.wikipedia.org/wiki/salt%20%26%20pepper%231%3F"}));
}

// The speech add-on's button opens the speech window with the field's word; "Read"
// speaks the memo's lines joined by blanks, and the window fades out before it goes.
TEST_F(FrmViewerTest, TheSpeechButtonOpensTheSpeechWindowWhichReadsItsText) {
  auto Viewer = Make();
  TAddonList Addons({std::filesystem::path(QUILLON_BIN_DIR) / "addons"}, FFixture.Data / "user");
  Addons.Load();
  Addons.ReadAll();
  std::vector<std::string> Spoken;
  Viewer->SetAddons(Addons, [](const std::string&) {});
  QAction* Speech = nullptr;
  for (QAction* Action : Viewer->AddonBar()->actions()) {
    if (Action->data().isValid() && Action->data().toInt() == 3) Speech = Action;
  }
  ASSERT_NE(Speech, nullptr);
  Speech->trigger();  // no speech yet: nothing opens
  EXPECT_EQ(Viewer->SpeechWindow(), nullptr);
  Viewer->SetSpeech([&](const std::string& Text) { Spoken.push_back(Text); });
  Type(*Viewer->EditSearch(), QStringLiteral("Häuser"));
  Speech->trigger();
  QPointer<TfrmClaroTTS> Window = Viewer->SpeechWindow();
  ASSERT_NE(Window, nullptr);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->isModal());
  EXPECT_EQ(Window->AddonHeader()->text(), "Quillon - Read aloud");
  EXPECT_EQ(Window->Memo()->toPlainText(), "Häuser");
  Window->SpeakButton()->click();
  Window->Memo()->setPlainText(QStringLiteral("  two\nlines  \n\n"));
  Window->SpeakButton()->click();
  Window->Memo()->setPlainText(QStringLiteral(" \n "));
  Window->SpeakButton()->click();  // nothing to read
  EXPECT_EQ(Spoken, (std::vector<std::string>{"Häuser", "two lines"}));
  Speech->trigger();  // one window at a time
  EXPECT_EQ(Viewer->SpeechWindow(), Window.data());
  // Fades in to full opacity, then out; it goes only when the fade-out ends.
  for (int Round = 0; Round < 100 && Window->Alpha() < 255; ++Round) QTest::qWait(20);
  EXPECT_EQ(Window->Alpha(), 255);
  QTest::keyClick(Window.data(), Qt::Key_Escape);
  EXPECT_TRUE(Window->Closing());
  ASSERT_FALSE(Window.isNull());
  for (int Round = 0; Round < 100 && !Window.isNull(); ++Round) QTest::qWait(20);
  EXPECT_TRUE(Window.isNull());
  EXPECT_EQ(Viewer->SpeechWindow(), nullptr);
}

// The row's sound button shows for a headword with a recording and plays it; with
// speech, an expanded row without a recording shows it too and speaks the headword in
// the dictionary's language.
TEST_F(FrmViewerTest, TheSoundButtonPlaysRecordingsAndSpeaksTheRest) {
  std::vector<std::string> Played;
  std::vector<std::string> Spoken;
  const auto Rows = [](TfrmViewer& Viewer) {
    std::vector<TReferenceViewerItem*> Shown;
    // The row class has no meta-object of its own: findChildren cannot tell rows apart.
    for (auto* Widget : Viewer.ViewerCollection()->findChildren<QWidget*>()) {
      auto* Row = dynamic_cast<TReferenceViewerItem*>(Widget);
      if (Row != nullptr && Row->Article()) Shown.push_back(Row);
    }
    return Shown;
  };
  struct TCase {
    const char* Name;
    const char* Recorded;
    bool Speech;
    const char* Pressed;  // what pressing the house rows' button does, "" when hidden
  };
  const TCase Cases[] = {{"recorded", "house", false, "play"},
                         {"other words recorded", "mouse", false, ""},
                         {"recorded, with speech", "house", true, "play"},
                         {"not recorded, with speech", "mouse", true, "speak"}};
  for (const auto& Case : Cases) {
    const std::string Recorded = Case.Recorded;
    TRowSounds Sounds{[Recorded](const std::string& Word) { return Word == Recorded; },
                      [&](const std::string& Word) { Played.push_back(Word); }, nullptr};
    if (Case.Speech) {
      Sounds.Speak = [&](std::int32_t LanguageId, const std::string& Word) {
        Spoken.push_back(std::to_string(LanguageId) + ":" + Word);
      };
    }
    TReferenceViewerItem::SetSounds(Sounds);
    auto Viewer = Make();
    Viewer->show();
    TypeLookup(*Viewer, "house");
    int Houses = 0;
    for (TReferenceViewerItem* Row : Rows(*Viewer)) {
      if (AnsiToUtf8(Row->Article().Headword()) != "house") continue;
      ++Houses;
      const std::string Pressed = Case.Pressed;
      if (Pressed == "speak" && !Row->Expanded()) {
        // Speech alone shows the button on expanded rows only.
        EXPECT_FALSE(Row->SoundButton()->isVisibleTo(Row)) << Case.Name;
        Row->ExpandButton()->click();
        ASSERT_TRUE(Row->Expanded());
      }
      const bool Shown = !Pressed.empty();
      EXPECT_EQ(Row->SoundButton()->isVisibleTo(Row), Shown) << Case.Name;
      if (!Shown) continue;
      Played.clear();
      Spoken.clear();
      Row->SoundButton()->click();
      EXPECT_EQ(Played,
                Pressed == "play" ? std::vector<std::string>{"house"} : std::vector<std::string>{})
          << Case.Name;
      EXPECT_EQ(Spoken, Pressed == "speak"
                            ? std::vector<std::string>{std::to_string(Row->FLanguage) + ":house"}
                            : std::vector<std::string>{})
          << Case.Name;
    }
    EXPECT_GT(Houses, 0) << Case.Name;
  }
  TReferenceViewerItem::SetSounds({});
}

}  // namespace
}  // namespace quillon
