#pragma once
// Turns any exception into a message for the user. The code of a program exception
// selects the message template; the technical details (code, message, class, places,
// program and system versions) go behind a Details button; the user may silence one
// code for good (never for severity 2).
//
// One handler object per engine, owned by the engine and passed to whoever reports.
// Threads: any thread may report. The handler's own state (presenter, switches, the
// deferred queue) sits behind a mutex; the presenter is called outside it, on the
// reporting thread, and decides itself where the message appears (the headless one
// writes at once; a window presenter queues to its interface thread). The switches are
// called outside the mutex too (the settings store may itself report a damaged file),
// and SetSwitches waits until no call to the old ones is under way.
//
// Destructors never show anything: a failure met where it cannot be raised goes to
// Defer, and the engine shows the deferred failures with ReportDeferred at a point
// where a dialog is safe (after each command it serves, and at shut-down).

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace quillon {

// Dialog buttons (may be combined) and the results a dialog returns.
namespace DialogButton {
inline constexpr std::uint16_t Yes = 1;
inline constexpr std::uint16_t No = 2;
inline constexpr std::uint16_t OK = 4;
inline constexpr std::uint16_t Cancel = 8;
}  // namespace DialogButton
namespace ModalResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace ModalResult

class TMessagePresenter {
 public:
  virtual ~TMessagePresenter() = default;
  // Shows Text with the requested buttons and returns the result of the one chosen.
  // DontAsk gives the initial state of the do-not-show-again box (shown only with
  // ShowDontAsk) and returns its final state. May be called from any thread.
  virtual int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                                const std::string& Details, bool WithDetails, bool& DontAsk) = 0;
};

// For a process without windows. Writes the message and the details to Out (standard
// error by default) and answers with the affirmative button among those asked: OK, else
// Yes; a question with neither is answered No, else Cancel. A question (anything but
// OK alone) is followed by a line naming the answer taken, so a start that goes on
// after a question says which way it went. Never ticks the do-not-show-again box.
class THeadlessPresenter final : public TMessagePresenter {
 public:
  explicit THeadlessPresenter(std::FILE* Out = stderr) : FOut(Out) {}
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                        const std::string& Details, bool WithDetails, bool& DontAsk) override;

 private:
  std::FILE* FOut;
};

// Where the per-code "do not show again" switches live (the settings store).
class TErrorSwitches {
 public:
  virtual ~TErrorSwitches() = default;
  virtual bool GetErrorShown(std::int32_t Code) = 0;
  virtual void SetErrorShown(std::int32_t Code, bool Value) = 0;
};

class TErrorHandler {
 public:
  // Starts with the headless presenter on standard error and no switches (every code
  // shown).
  TErrorHandler();
  TErrorHandler(const TErrorHandler&) = delete;
  TErrorHandler& operator=(const TErrorHandler&) = delete;

  // nullptr restores the headless presenter. A presenter in use by another thread is
  // kept alive until that call returns.
  void SetPresenter(std::shared_ptr<TMessagePresenter> Presenter);
  // Not owned; must stay valid until it is replaced (nullptr: no switches). Waits for
  // calls to the old switches on other threads to return; must not be called from
  // inside a switches call.
  void SetSwitches(TErrorSwitches* Switches);

  // The entry used throughout the program. Never throws.
  void HandleError(const std::exception& E, bool Display) noexcept;
  // Sets E's severity and shows it.
  void ReportError(EQuillonException& E, std::uint8_t Severity) noexcept;
  // The program's dialog through the installed presenter.
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                        const std::string& Details, bool WithDetails, bool& DontAsk);

  // Keeps Error to be shown later; shows nothing and never throws. For destructors
  // and other places where a dialog must not open.
  void Defer(std::exception_ptr Error) noexcept;
  // Shows every deferred failure in the order they came (HandleError with display
  // on) and returns how many there were.
  std::size_t ReportDeferred() noexcept;
  std::size_t DeferredCount() const;

  void RecordError(const std::exception& E);
  bool IsSuppressed(const EQuillonException& E);
  void Suppress(const EQuillonException& E);
  void ShowError(const std::exception& E);

  // The main text and the details ShowError presents.
  static std::string MainText(const std::exception& E);
  static std::string Details(const std::exception& E);

 private:
  std::shared_ptr<TMessagePresenter> Presenter() const;
  // Runs Body on the switches, outside the lock, keeping SetSwitches waiting meanwhile;
  // false without switches.
  bool WithSwitches(const std::function<bool(TErrorSwitches&)>& Body);

  mutable std::mutex FLock;
  std::condition_variable FSwitchesIdle;
  std::shared_ptr<TMessagePresenter> FPresenter;
  TErrorSwitches* FSwitches = nullptr;
  int FSwitchCalls = 0;
  std::vector<std::exception_ptr> FDeferred;
};

}  // namespace quillon
