#pragma once
// TfrmDialog: the program's message dialog, used by the error handler and for the
// program's questions. It shows a message, up to four buttons right-aligned at the
// bottom (from the right: Cancel, Ok, No, Yes), an optional "Do not show this message
// again" box and, on request, the technical details behind a Details button.
//
// Keys: Escape closes with Cancel (2). Enter clicks the focused button; when no button
// has the focus it answers with the affirmative button shown (Ok, else Yes) and does
// nothing when neither is shown, so Enter never gives the result of a button that is
// not there. On opening the focus is on the box when it is shown, else on the first
// button created (Cancel, Ok, Yes, No in that order).
//
// The title picture at the top is also the handle that drags the dialog.
//
// TDialogPresenter puts the dialog behind the error handler. Interface thread for the
// dialog; the presenter may be called from any thread and waits for the answer.

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/ErrorHandler.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillon {

class TfrmDialog final : public QDialog {
 public:
  // Buttons: DialogButton bits. Details is shown behind the Details button when
  // WithDetails.
  TfrmDialog(const QString& Text, std::uint16_t Buttons, bool ShowDontAsk, bool DontAsk,
             const QString& Details, bool WithDetails, QWidget* Parent = nullptr);

  bool DontAsk() const;
  // nullptr when the button was not asked for. Bit: one DialogButton value.
  QPushButton* Button(std::uint16_t Bit) const;
  QPushButton* DetailsButton() const { return FBtnDetails; }
  QCheckBox* DontAskBox() const { return FChDontAskAgain; }
  QLabel* MessageLabel() const { return FLblMsg; }
  QPlainTextEdit* DetailsMemo() const { return FTxtDetails; }
  QLabel* TitleImage() const { return FImgTitle; }
  void ToggleDetails();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QPushButton* AddButton(std::uint16_t Bit, const char* Caption, int Result);

  QLabel* FImgTitle;
  // The cursor's offset from the dialog's corner while the title is dragged.
  std::optional<QPoint> FDragOffset;
  QLabel* FLblMsg;
  QCheckBox* FChDontAskAgain;
  QPlainTextEdit* FTxtDetails;
  QPushButton* FBtnDetails = nullptr;
  // In the order of creation, which is also the order the focus falls on them.
  std::vector<std::pair<std::uint16_t, QPushButton*>> FButtons;
};

class TDialogPresenter final : public TMessagePresenter {
 public:
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                        const std::string& Details, bool WithDetails, bool& DontAsk) override;

  // Called with each dialog once it is shown (before the user acts); tests answer
  // through it.
  std::function<void(TfrmDialog&)> OnShown;

  // The program is ending: from now on every message is answered Cancel at once,
  // without a dialog (a thread waiting for an answer is not held up). The dialogs that
  // are open are the caller's to close. Any thread.
  void Withdraw() { FWithdrawn = true; }
  bool Withdrawn() const { return FWithdrawn; }

 private:
  int Run(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
          const std::string& Details, bool WithDetails, bool& DontAsk);

  std::atomic<bool> FWithdrawn{false};
};

}  // namespace quillon
