/*
 * Tests TfrmDialog, the message dialog, both directly and through TDialogPresenter, whose OnShown
 * hook lets a test act on the open dialog before the modal call returns. The tests check how Enter
 * and Escape pick the result, how the buttons are laid out, the details panel, and dragging by the
 * title picture. The last test shows that ticking the "don't ask again" box is stored through
 * TQuillonSettings in a file, so that after a restart the same error code stays silent.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "base/QuillonSettings.h"
#include "platform/RegistryStore.h"
#include "ui/UiFixture.h"
#include "ui/frmDialog.h"

namespace quillon {
namespace {

// Opens the dialog, lets Act do what a user would, and returns the result and the box.
std::pair<int, bool> RunDialog(std::uint16_t Buttons, bool ShowDontAsk,
                               const std::function<void(TfrmDialog&)>& Act) {
  // The application object must exist before any widget is made.
  test::Application();
  TDialogPresenter Presenter;
  Presenter.OnShown = Act;
  bool DontAsk = false;
  // The dialog is modal; the call returns only after the OnShown hook has closed it, with the
  // result and the box's state.
  const int Result =
      Presenter.ShowMessageDialog("Message", Buttons, ShowDontAsk, "Error # 1", true, DontAsk);
  return {Result, DontAsk};
}

void PressEnter(TfrmDialog& Dialog) {
  QKeyEvent Event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Without a focused child the key goes to the dialog itself, so the dialog's own key handling is
  // tested too.
  QWidget* Target = Dialog.focusWidget() != nullptr ? Dialog.focusWidget() : &Dialog;
  QApplication::sendEvent(Target, &Event);
}

TEST(FrmDialogTest, EnterAnswersWithTheFocusedOrTheAffirmativeButtonShown) {
  using namespace DialogButton;
  struct TCase {
    const char* Name;
    std::uint16_t Buttons;
    bool Box;
    int Result;
  };
  const TCase Cases[] = {
      // The box has the focus: Ok, not a Yes that is not there.
      {"ok/cancel with the box", OK | Cancel, true, ModalResult::Ok},
      {"yes/no with the box", Yes | No, true, ModalResult::Yes},
      // The first button created (Cancel) has the focus and Enter clicks it.
      {"ok/cancel without the box", OK | Cancel, false, ModalResult::Cancel},
      {"ok alone", OK, false, ModalResult::Ok},
      // Neither Ok nor Yes: Enter on the box does nothing; Escape ends it.
      {"no/cancel with the box", No | Cancel, true, ModalResult::Cancel},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto [Result, DontAsk] = RunDialog(C.Buttons, C.Box, [](TfrmDialog& Dialog) {
      PressEnter(Dialog);
      // When Enter did not close the dialog, Escape ends it with Cancel, so that no case waits
      // forever.
      if (Dialog.isVisible()) {
        QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&Dialog, &Escape);
      }
    });
    EXPECT_EQ(Result, C.Result);
    EXPECT_FALSE(DontAsk);
  }
}

TEST(FrmDialogTest, ButtonsAreOrderedFromTheRightAndDetailsShowOnRequest) {
  test::Application();
  TfrmDialog Dialog("Text",
                    DialogButton::Yes | DialogButton::No | DialogButton::OK | DialogButton::Cancel,
                    false, false, "Error # 22105", true);
  Dialog.show();
  EXPECT_EQ(Dialog.windowTitle(), "Warning");
  EXPECT_EQ(Dialog.MessageLabel()->text(), "Text");
  EXPECT_FALSE(Dialog.DontAskBox()->isVisible());
  const QPushButton* FromLeft[] = {Dialog.Button(DialogButton::Yes),
                                   Dialog.Button(DialogButton::No), Dialog.Button(DialogButton::OK),
                                   Dialog.Button(DialogButton::Cancel)};
  // Buttons are placed left to right as Yes, No, OK and Cancel.
  for (int I = 1; I < 4; ++I) EXPECT_LT(FromLeft[I - 1]->x(), FromLeft[I]->x());
  EXPECT_EQ(FromLeft[2]->text(), "Ok");
  // With no box, the focus goes to Cancel, the first button created.
  EXPECT_TRUE(Dialog.focusWidget() == Dialog.Button(DialogButton::Cancel));

  EXPECT_FALSE(Dialog.DetailsMemo()->isVisible());
  Dialog.DetailsButton()->click();
  EXPECT_TRUE(Dialog.DetailsMemo()->isVisible());
  EXPECT_EQ(Dialog.DetailsMemo()->toPlainText(), "Error # 22105");
  Dialog.DetailsButton()->click();
  EXPECT_FALSE(Dialog.DetailsMemo()->isVisible());
  // The buttons sit directly on the dialog, not inside a separate button panel.
  EXPECT_EQ(Dialog.Button(DialogButton::Yes)->parent(), &Dialog);

  // Dragging the title picture moves the dialog by as much as the cursor moved.
  const QPoint Start = Dialog.pos();
  const QPointF Grab = Dialog.TitleImage()->mapToGlobal(QPointF(5, 5));
  // A press, a move by (30,20) and a release are sent in turn; the dialog moves by the cursor's
  // global offset.
  QMouseEvent Press(QEvent::MouseButtonPress, QPointF(5, 5), Grab, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Dialog.TitleImage(), &Press);
  QMouseEvent Move(QEvent::MouseMove, QPointF(35, 25), Grab + QPointF(30, 20), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Dialog.TitleImage(), &Move);
  QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(35, 25), Grab + QPointF(30, 20),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Dialog.TitleImage(), &Release);
  EXPECT_EQ(Dialog.pos(), Start + QPoint(30, 20));

  // With no details text there is no Details button, and buttons not asked for are null.
  TfrmDialog OkOnly("Text", DialogButton::OK, false, false, {}, false);
  EXPECT_EQ(OkOnly.Button(DialogButton::Yes), nullptr);
  EXPECT_EQ(OkOnly.DetailsButton(), nullptr);
}

TEST(FrmDialogTest, TheDoNotShowAgainSwitchSurvivesARestart) {
  test::Application();
  test::TTempDir Temp;
  int Shown = 0;
  // Each run builds a new error handler and new settings from the same file, just as a program
  // start does.
  const auto Run = [&](bool Tick) {
    TErrorHandler Errors;
    auto Presenter = std::make_shared<TDialogPresenter>();
    Presenter->OnShown = [&](TfrmDialog& Dialog) {
      ++Shown;
      EXPECT_EQ(Dialog.MessageLabel()->text(), "File not found (LangConf.ini).");
      EXPECT_TRUE(Dialog.DontAskBox()->isVisible());
      Dialog.DontAskBox()->setChecked(Tick);
      Dialog.Button(DialogButton::OK)->click();
    };
    Errors.SetPresenter(Presenter);
    // A program start: the settings come from their file each time.
    TQuillonSettings Settings("Software\\Quillon\\Settings\\",
                              std::make_unique<TRegistryStore>(Temp / "settings.reg"),
                              Temp / "quillon", Errors);
    Errors.SetSwitches(&Settings);
    Errors.HandleError(EqlFileException(22105, "LangConf.ini", 0, "Load", "missing"), true);
    // Cleared so the handler holds no pointer to the settings destroyed at the end of the lambda.
    Errors.SetSwitches(nullptr);
  };
  // Runs: unticked, so the dialog shows; ticked, so it shows and the choice is stored; then
  // silent, because the file was reread.
  Run(false);
  EXPECT_EQ(Shown, 1);
  Run(true);
  EXPECT_EQ(Shown, 2);
  Run(false);
  EXPECT_EQ(Shown, 2) << "the code stays silent after a restart";
}

}  // namespace
}  // namespace quillon
