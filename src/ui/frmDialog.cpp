/*
 * Builds and runs the program's message dialog. The constructor lays out the title, the message,
 * the optional don't-ask box, a hidden details memo and the buttons that were asked for; each
 * button ends the dialog with its own result through done. Focus on opening, Enter, Escape and
 * dragging by the title are handled by overrides, not by Qt's defaults. TDialogPresenter is what
 * the error handler calls: it moves to the interface thread when needed, runs a TfrmDialog with
 * exec and hands back the result and the box's state.
 */
#include "ui/frmDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace quillon {

namespace {
// The least height of the window, both on opening and after the details are hidden again.
constexpr int CollapsedHeight = 210;
// Fixed width of the message label, so a long text wraps instead of widening the dialog.
constexpr int MessageWidth = 360;
}  // namespace

TfrmDialog::TfrmDialog(const QString& Text, std::uint16_t Buttons, bool ShowDontAsk, bool DontAsk,
                       const QString& Details, bool WithDetails, QWidget* Parent)
    : QDialog(Parent) {
  setObjectName(QStringLiteral("frmDialog"));
  setWindowTitle(QStringLiteral("Warning"));
  auto* Layout = new QVBoxLayout(this);
  FImgTitle = new QLabel(QStringLiteral("Quillon"), this);
  FImgTitle->setObjectName(QStringLiteral("imgTitle"));
  FImgTitle->setFont(QFont(QStringLiteral("Verdana"), 14, QFont::Bold));
  FImgTitle->setCursor(Qt::SizeAllCursor);
  FImgTitle->installEventFilter(this);
  Layout->addWidget(FImgTitle);
  FLblMsg = new QLabel(Text, this);
  FLblMsg->setObjectName(QStringLiteral("lblMsg"));
  FLblMsg->setWordWrap(true);
  FLblMsg->setFixedWidth(MessageWidth);
  FLblMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Layout->addWidget(FLblMsg);
  Layout->addStretch();
  FChDontAskAgain = new QCheckBox(QStringLiteral("Do not show this message again"), this);
  FChDontAskAgain->setObjectName(QStringLiteral("chDontAskAgain"));
  FChDontAskAgain->setChecked(DontAsk);
  FChDontAskAgain->setVisible(ShowDontAsk);
  Layout->addWidget(FChDontAskAgain);
  FTxtDetails = new QPlainTextEdit(this);
  FTxtDetails->setObjectName(QStringLiteral("txtDetails"));
  FTxtDetails->setReadOnly(true);
  FTxtDetails->hide();
  Layout->addWidget(FTxtDetails);

  auto* DetailsRow = new QHBoxLayout;
  DetailsRow->addStretch();
  Layout->addLayout(DetailsRow);
  auto* Row = new QHBoxLayout;
  Row->addStretch();
  Row->setSpacing(5);
  Layout->addLayout(Row);
  // Created in this order (it decides where the focus falls first) and laid out from
  // the right: Cancel, Ok, No, Yes.
  QPushButton* Cancel = AddButton(Buttons & DialogButton::Cancel, "Cancel", ModalResult::Cancel);
  QPushButton* Ok = AddButton(Buttons & DialogButton::OK, "Ok", ModalResult::Ok);
  QPushButton* Yes = AddButton(Buttons & DialogButton::Yes, "Yes", ModalResult::Yes);
  QPushButton* No = AddButton(Buttons & DialogButton::No, "No", ModalResult::No);
  for (QPushButton* Button : {Yes, No, Ok, Cancel})
    if (Button != nullptr) Row->addWidget(Button);
  if (WithDetails) {
    FTxtDetails->setPlainText(Details);
    FBtnDetails = new QPushButton(QStringLiteral("Details"), this);
    FBtnDetails->setObjectName(QStringLiteral("btnDetails"));
    FBtnDetails->setAutoDefault(false);
    DetailsRow->addWidget(FBtnDetails);
    connect(FBtnDetails, &QPushButton::clicked, this, [this] { ToggleDetails(); });
  }
  // Width from the layout's size hint, height at least CollapsedHeight: a two-line message still
  // opens 210 pixels high.
  resize(sizeHint().width(), std::max(CollapsedHeight, sizeHint().height()));
}

// Bit is the caller's mask ANDed with one flag, so 0 means the button was not asked for and
// nothing is created. The returned pointer is null in that case, and the constructor skips it when
// adding buttons to the row.
QPushButton* TfrmDialog::AddButton(std::uint16_t Bit, const char* Caption, int Result) {
  if (Bit == 0) return nullptr;
  auto* Button = new QPushButton(QString::fromLatin1(Caption), this);
  Button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(Caption));
  Button->setMinimumWidth(50);
  // Enter is decided in keyPressEvent, not by Qt's default-button rules.
  Button->setAutoDefault(false);
  Button->setDefault(false);
  // The lambda's Result becomes exec's return value in TDialogPresenter::Run.
  connect(Button, &QPushButton::clicked, this, [this, Result] { done(Result); });
  FButtons.emplace_back(Bit, Button);
  return Button;
}

// Linear search in creation order; with at most four buttons the first match is the only one.
QPushButton* TfrmDialog::Button(std::uint16_t Bit) const {
  for (const auto& [Which, Button] : FButtons)
    if (Which == Bit) return Button;
  return nullptr;
}

bool TfrmDialog::DontAsk() const { return FChDontAskAgain->isChecked(); }

void TfrmDialog::ToggleDetails() {
  // The state is read before it changes: hidden means this click shows the memo.
  const bool Show = FTxtDetails->isHidden();
  FTxtDetails->setVisible(Show);
  if (Show) {
    // Grows to fit the memo but never shrinks, so a height the user set stays when it is already
    // tall enough.
    resize(width(), std::max(height(), sizeHint().height()));
  } else {
    // Shrinks back, but not below CollapsedHeight or what the remaining controls need.
    resize(width(), std::max(CollapsedHeight, minimumSizeHint().height()));
  }
}

void TfrmDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Runs after the base class so the box's visibility, set in the constructor from ShowDontAsk, is
  // settled. FButtons.front() is the first button created, so with Cancel requested it gets the
  // focus.
  if (FChDontAskAgain->isVisible()) {
    FChDontAskAgain->setFocus(Qt::OtherFocusReason);
  } else if (!FButtons.empty()) {
    FButtons.front().second->setFocus(Qt::OtherFocusReason);
  }
}

// Drags the window by the title label. Example: dialog at (100,100), left press at global
// (130,110) stores offset (30,10); moving to (230,160) places the dialog at (200,150). Each press,
// move and release on the title is swallowed, including presses with other buttons, which store no
// offset.
bool TfrmDialog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FImgTitle) {
    // Only the mouse events below are QMouseEvents; the cast waits for the type.
    switch (Event->type()) {
      case QEvent::MouseButtonPress: {
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (Mouse->button() == Qt::LeftButton)
          FDragOffset = Mouse->globalPosition().toPoint() - pos();
        return true;
      }
      case QEvent::MouseMove: {
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        // Moves only while a left press is in progress; a move with no stored offset (the press
        // was not left) does nothing.
        if (FDragOffset.has_value() && (Mouse->buttons() & Qt::LeftButton) != 0)
          move(Mouse->globalPosition().toPoint() - *FDragOffset);
        return true;
      }
      case QEvent::MouseButtonRelease:
        FDragOffset.reset();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TfrmDialog::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Escape:
      done(ModalResult::Cancel);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (auto* Focused = qobject_cast<QPushButton*>(focusWidget());
          Focused != nullptr && Focused->parent() == this) {
        Focused->click();
        return;
      }
      // Ok wins over Yes when both are shown; with neither (for example Yes/No without Yes? no:
      // Cancel alone) Enter does nothing.
      if (QPushButton* Affirmative = Button(DialogButton::OK) != nullptr
                                         ? Button(DialogButton::OK)
                                         : Button(DialogButton::Yes))
        Affirmative->click();
      return;
    }
    default:
      // Every other key keeps QDialog's handling.
      QDialog::keyPressEvent(Event);
  }
}

int TDialogPresenter::ShowMessageDialog(const std::string& Text, std::uint16_t Buttons,
                                        bool ShowDontAsk, const std::string& Details,
                                        bool WithDetails, bool& DontAsk) {
  // After Withdraw no dialog is built, so a waiting thread gets Cancel at once.
  if (FWithdrawn) return ModalResult::Cancel;
  QCoreApplication* App = QCoreApplication::instance();
  // Without an application, or already on its thread, Run is called directly; a blocking queued
  // call from the interface thread to itself would never return.
  if (App == nullptr || QThread::currentThread() == App->thread())
    return Run(Text, Buttons, ShowDontAsk, Details, WithDetails, DontAsk);
  // Widgets live on the interface thread: the reporting thread waits for the answer.
  int Result = ModalResult::Cancel;
  // The caller blocks until Run has finished on the interface thread, which is why the lambda may
  // capture the locals and DontAsk by reference.
  QMetaObject::invokeMethod(
      App, [&] { Result = Run(Text, Buttons, ShowDontAsk, Details, WithDetails, DontAsk); },
      Qt::BlockingQueuedConnection);
  return Result;
}

int TDialogPresenter::Run(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                          const std::string& Details, bool WithDetails, bool& DontAsk) {
  // Withdrawn while this call waited to reach the interface thread.
  if (FWithdrawn) return ModalResult::Cancel;
  // A plain QCoreApplication cannot create widgets, so the headless presenter answers instead.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No widgets possible (a tool's core application): answer as a process without
    // windows would.
    return THeadlessPresenter().ShowMessageDialog(Text, Buttons, ShowDontAsk, Details, WithDetails,
                                                  DontAsk);
  }
  TfrmDialog Dialog(QString::fromStdString(Text), Buttons, ShowDontAsk, DontAsk,
                    QString::fromStdString(Details), WithDetails);
  Dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  // A zero-length timer fires only once exec's event loop runs, so OnShown sees a dialog that is
  // already shown.
  if (OnShown) QTimer::singleShot(0, &Dialog, [this, &Dialog] { OnShown(Dialog); });
  const int Result = Dialog.exec();
  // Read after exec returns, whichever way the dialog was closed.
  DontAsk = Dialog.DontAsk();
  // A dialog closed by the window manager answers Cancel.
  return Result == QDialog::Rejected ? ModalResult::Cancel : Result;
}

}  // namespace quillon
