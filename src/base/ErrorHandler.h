#pragma once
// Turns any exception into a message for the user. The code of a program exception
// selects the message template; the technical details (code, message, class, places,
// program and system versions) go behind a Details button; the user may silence one
// code for good (never for severity 2).
//
// The dialog itself belongs to the user interface: the handler talks to it through
// TMessagePresenter. Until the user interface installs one, a headless presenter
// writes the message and the details to standard error.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/Exceptions.h"

namespace quillon {

// Dialog buttons (may be combined) and the results a dialog returns.
enum TDialogButton : std::uint16_t { dbYes = 1, dbNo = 2, dbOK = 4, dbCancel = 8 };
enum TModalResult : int { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TMessagePresenter {
 public:
  virtual ~TMessagePresenter() = default;
  // Shows Text with the requested buttons. DontAsk gives the initial state of the
  // do-not-show-again box (shown only with ShowDontAsk) and returns its final state.
  virtual int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                                const std::string& Details, bool WithDetails, bool& DontAsk) = 0;
};

// Writes the message and the details to standard error; answers OK.
class THeadlessPresenter final : public TMessagePresenter {
 public:
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                        const std::string& Details, bool WithDetails, bool& DontAsk) override;
};

// Where the per-code "do not show again" switches live (the settings store).
class TErrorSwitches {
 public:
  virtual ~TErrorSwitches() = default;
  virtual bool GetErrorShown(std::int32_t Code) = 0;
  virtual void SetErrorShown(std::int32_t Code, bool Value) = 0;
};

// The program's dialog: whatever presenter is installed (headless by default).
int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                      const std::string& Details, bool WithDetails, bool& DontAsk);

class TErrorHandler {
 public:
  // Neither is owned; nullptr restores the headless presenter / no switches (every
  // code shown).
  static void SetPresenter(TMessagePresenter* Presenter);
  static void SetSwitches(TErrorSwitches* Switches);

  // The entry used throughout the program. Never throws.
  static void HandleError(const std::exception& E, bool Display);
  // Sets E's severity and shows it.
  static void ReportError(EQuillonException& E, std::uint8_t Severity);

  static void RecordError(const std::exception& E);
  static bool IsSuppressed(const EQuillonException& E);
  static void Suppress(const EQuillonException& E);
  static void ShowError(const std::exception& E);

  // The main text and the details ShowError presents.
  static std::string MainText(const std::exception& E);
  static std::string Details(const std::exception& E);
};

}  // namespace quillon
