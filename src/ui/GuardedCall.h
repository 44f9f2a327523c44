#pragma once
// Where Qt calls into the program (slots, timers, event handlers, socket notifiers, the
// lambdas connected to signals), nothing may escape back into Qt: an exception that
// unwinds through Qt's event delivery ends the program. Each such boundary runs its body
// through Guarded, which catches the std::exception family (the program's
// EQuillonException family, std::bad_alloc and the rest), reports it and lets the
// program carry on; TQuillonApplication::notify is the last net under every event.
//
// A failure is reported through the error handler set here, with display on, but not at
// once: it is kept (TErrorHandler::Defer) and shown from the event loop once the current
// event is done, since a dialog opened inside an event handler runs an event loop of its
// own there, under a widget that may go meanwhile.
//
// Interface thread only.

#include <exception>
#include <utility>

#include "base/ErrorHandler.h"

namespace quillon {

// Not owned; nullptr (the default) writes what escapes to standard error. The program
// sets it once its engine exists; tests set their own.
void SetGuardErrorHandler(TErrorHandler* Errors);
TErrorHandler* GuardErrorHandler();

// Reports the exception being handled; call it only inside a catch block.
void ReportEscaped() noexcept;

// Runs Body; false when a std::exception escaped it (reported by ReportEscaped).
template <typename TBody>
bool Guarded(TBody&& Body) noexcept {
  try {
    std::forward<TBody>(Body)();
    return true;
  } catch (const std::exception&) {
    ReportEscaped();
    return false;
  }
}

}  // namespace quillon
