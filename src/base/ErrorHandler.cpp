/*
 * Shows errors through a replaceable presenter and keeps the switches that decide whether an error
 * is shown. TErrorHandler holds the presenter, a pointer to the switches and a queue of deferred
 * exceptions behind one mutex; WithSwitches counts the calls in progress so SetSwitches can wait
 * until none of them still uses the old switches. HandleError records an error, checks suppression
 * and shows it, and ReportDeferred later feeds queued exceptions through it. THeadlessPresenter
 * writes each dialog to a stream and answers it itself.
 */
#include "base/ErrorHandler.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>

#include "platform/Text.h"

#ifndef QUILLON_VERSION_STRING
#define QUILLON_VERSION_STRING "0.0.0.0"
#endif

namespace quillon {
namespace {

// Any value other than Yes, No or OK is named "Cancel".
const char* ButtonName(std::uint16_t Button) {
  switch (Button) {
    case DialogButton::Yes:
      return "Yes";
    case DialogButton::No:
      return "No";
    case DialogButton::OK:
      return "OK";
    default:
      return "Cancel";
  }
}

// Reads the PRETTY_NAME entry of /etc/os-release, dropping the 12 bytes of "PRETTY_NAME=" and one
// pair of surrounding quotes; empty when the file or the entry is missing.
std::string OsProductName() {
  std::ifstream In("/etc/os-release");
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string Value = Line.substr(12);
      if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
        Value = Value.substr(1, Value.size() - 2);
      return Value;
    }
  }
  return {};
}

// Keeps four /proc/meminfo lines, each preceded by CRLF so they append to the details text; empty
// when the file cannot be read.
std::string MemoryStatus() {
  std::ifstream In("/proc/meminfo");
  std::string Line;
  std::string Result;
  while (std::getline(In, Line)) {
    if (Line.rfind("MemTotal:", 0) == 0 || Line.rfind("MemAvailable:", 0) == 0 ||
        Line.rfind("SwapTotal:", 0) == 0 || Line.rfind("SwapFree:", 0) == 0)
      Result += "\r\n" + Line;
  }
  return Result;
}

}  // namespace

int THeadlessPresenter::ShowMessageDialog(const std::string& Text, std::uint16_t Buttons,
                                          bool /*ShowDontAsk*/, const std::string& Details,
                                          bool WithDetails, bool& /*DontAsk*/) {
  // The details join their lines with CRLF; dropping the carriage returns leaves plain newlines on
  // the stream.
  std::string Out = "quillon: " + Text + "\n";
  if (WithDetails && !Details.empty()) {
    for (char Ch : Details) {
      if (Ch != '\r') Out += Ch;
    }
    Out += "\n";
  }
  // The affirmative answer lets a start go on; a question offering none is declined.
  std::uint16_t Answer = DialogButton::Cancel;
  // The first offered of OK, Yes and No wins: Yes|No answers Yes, No|Cancel answers No, and Cancel
  // alone stays Cancel.
  for (const std::uint16_t Button : {DialogButton::OK, DialogButton::Yes, DialogButton::No}) {
    if ((Buttons & Button) != 0) {
      Answer = Button;
      break;
    }
  }
  // A plain OK box gets no answer line; any other set lists what was offered, as in "answered Yes
  // (asked: Yes, No)".
  if (Buttons != DialogButton::OK) {
    std::string Asked;
    for (const std::uint16_t Button :
         {DialogButton::Yes, DialogButton::No, DialogButton::OK, DialogButton::Cancel}) {
      if ((Buttons & Button) == 0) continue;
      if (!Asked.empty()) Asked += ", ";
      Asked += ButtonName(Button);
    }
    Out += std::string("quillon: answered ") + ButtonName(Answer) + " (asked: " + Asked + ")\n";
  }
  std::fputs(Out.c_str(), FOut);
  std::fflush(FOut);
  switch (Answer) {
    case DialogButton::OK:
      return ModalResult::Ok;
    case DialogButton::Yes:
      return ModalResult::Yes;
    case DialogButton::No:
      return ModalResult::No;
    default:
      return ModalResult::Cancel;
  }
}

TErrorHandler::TErrorHandler() : FPresenter(std::make_shared<THeadlessPresenter>()) {}

void TErrorHandler::SetPresenter(std::shared_ptr<TMessagePresenter> Presenter) {
  // Null puts a fresh headless presenter back, so Presenter() never returns null.
  if (Presenter == nullptr) Presenter = std::make_shared<THeadlessPresenter>();
  const std::lock_guard Guard(FLock);
  FPresenter = std::move(Presenter);
}

void TErrorHandler::SetSwitches(TErrorSwitches* Switches) {
  std::unique_lock Guard(FLock);
  // Waits until no WithSwitches body is running, so no caller has its switches replaced while
  // using them.
  FSwitchesIdle.wait(Guard, [this] { return FSwitchCalls == 0; });
  FSwitches = Switches;
}

// The lock covers only reading the pointer and counting the call. Body runs unlocked, and TDone
// lowers the count and wakes SetSwitches even when Body throws. Returns false when no switches are
// set.
bool TErrorHandler::WithSwitches(const std::function<bool(TErrorSwitches&)>& Body) {
  TErrorSwitches* Switches = nullptr;
  {
    const std::lock_guard Guard(FLock);
    if (FSwitches == nullptr) return false;
    Switches = FSwitches;
    ++FSwitchCalls;
  }
  struct TDone {
    TErrorHandler& Handler;
    ~TDone() {
      const std::lock_guard Guard(Handler.FLock);
      if (--Handler.FSwitchCalls == 0) Handler.FSwitchesIdle.notify_all();
    }
  } Done{*this};
  return Body(*Switches);
}

std::shared_ptr<TMessagePresenter> TErrorHandler::Presenter() const {
  const std::lock_guard Guard(FLock);
  // The returned copy keeps the presenter alive for the caller even if SetPresenter replaces it
  // meanwhile.
  return FPresenter;
}

int TErrorHandler::ShowMessageDialog(const std::string& Text, std::uint16_t Buttons,
                                     bool ShowDontAsk, const std::string& Details, bool WithDetails,
                                     bool& DontAsk) {
  // Outside the lock: a presenter that waits for another thread (a window presenter
  // queuing to its interface thread) must not hold up reports from that thread.
  return Presenter()->ShowMessageDialog(Text, Buttons, ShowDontAsk, Details, WithDetails, DontAsk);
}

void TErrorHandler::RecordError(const std::exception& /*E*/) {}

bool TErrorHandler::IsSuppressed(const EQuillonException& E) {
  // An error whose code is marked as not shown is suppressed; with no switches set, none is.
  return WithSwitches([&](TErrorSwitches& Switches) { return !Switches.GetErrorShown(E.Code()); });
}

void TErrorHandler::Suppress(const EQuillonException& E) {
  WithSwitches([&](TErrorSwitches& Switches) {
    Switches.SetErrorShown(E.Code(), false);
    return true;
  });
}

void TErrorHandler::Defer(std::exception_ptr Error) noexcept {
  if (Error == nullptr) return;
  // Storing can raise (allocation or the mutex); the failure is printed to stderr and the error is
  // dropped, which keeps the method noexcept.
  try {
    const std::lock_guard Guard(FLock);
    FDeferred.push_back(std::move(Error));
  } catch (const std::exception& Inner) {
    std::fprintf(stderr, "quillon: a failure could not be kept for reporting: %s\n", Inner.what());
  }
}

std::size_t TErrorHandler::ReportDeferred() noexcept {
  std::vector<std::exception_ptr> Pending;
  {
    const std::lock_guard Guard(FLock);
    // Swapping empties the queue under the lock, so errors deferred while these are being shown
    // wait for the next call.
    Pending.swap(FDeferred);
  }
  for (const std::exception_ptr& Error : Pending) {
    try {
      std::rethrow_exception(Error);
    } catch (const std::exception& E) {
      HandleError(E, true);
    } catch (...) {
      // Only the family and the standard exceptions are ever deferred; anything else
      // is still shown rather than lost.
      HandleError(std::runtime_error("An unknown failure was deferred"), true);
    }
  }
  return Pending.size();
}

std::size_t TErrorHandler::DeferredCount() const {
  const std::lock_guard Guard(FLock);
  return FDeferred.size();
}

std::string TErrorHandler::MainText(const std::exception& E) {
  if (const auto* Q = dynamic_cast<const EQuillonException*>(&E)) {
    std::string Text = FormatErrorText(Q->Code(), Q->Argument());
    return Text.empty() ? Q->Message() : Text;
  }
  return E.what();
}

std::string TErrorHandler::Details(const std::exception& E) {
  std::string Result;
  if (const auto* Q = dynamic_cast<const EQuillonException*>(&E)) {
    Result = "Error # " + std::to_string(Q->Code()) + "\r\n" + Q->Message() + "\r\n" +
             "Error class: " + Q->ClassName() + "\r\n" + "Source: " + Q->PlacesText();
  } else {
    Result = "Class: " + ExceptionClassName(E);
    // Memory figures are added only for allocation failures.
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr) Result += MemoryStatus();
  }
  Result += "\r\nVersion: " QUILLON_VERSION_STRING;
  // Zero-initialised; it is read only when uname succeeds.
  struct utsname Uts {};
  Result += "\r\n" + OsProductName();
  if (uname(&Uts) == 0) Result += std::string("\r\n") + Uts.sysname + " " + Uts.release;
  return Result;
}

void TErrorHandler::ShowError(const std::exception& E) {
  const auto* Q = dynamic_cast<const EQuillonException*>(&E);
  // Errors of severity 2 get no "don't ask again" choice; for others, ticking it suppresses the
  // code from then on.
  const bool ShowDontAsk = Q != nullptr && Q->Severity() != 2;
  bool DontAsk = false;
  ShowMessageDialog(MainText(E), DialogButton::OK, ShowDontAsk, Details(E), true, DontAsk);
  if (ShowDontAsk && DontAsk) Suppress(*Q);
}

void TErrorHandler::HandleError(const std::exception& E, bool Display) noexcept {
  // The handler must not fail: whatever goes wrong while reporting is dropped.
  try {
    // Recorded even when the error is not displayed.
    RecordError(E);
    if (!Display) return;
    if (const auto* Q = dynamic_cast<const EQuillonException*>(&E);
        Q != nullptr && IsSuppressed(*Q))
      return;
    ShowError(E);
  } catch (const std::exception& Inner) {
    std::fprintf(stderr, "quillon: error while reporting an error: %s\n", Inner.what());
  }
}

void TErrorHandler::ReportError(EQuillonException& E, std::uint8_t Severity) noexcept {
  // The severity is set before handling, so ShowError sees it when deciding whether to offer
  // "don't ask again".
  E.SetSeverity(Severity);
  HandleError(E, true);
}

}  // namespace quillon
