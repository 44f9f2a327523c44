#include "ui/GuardedCall.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "platform/Exceptions.h"

namespace quillon {

namespace {

TErrorHandler* GuardErrors = nullptr;
// One report is waiting for the event loop; further failures join its queue.
bool ReportPosted = false;

void ShowDeferred() {
  ReportPosted = false;
  if (GuardErrors != nullptr) GuardErrors->ReportDeferred();
}

}  // namespace

void SetGuardErrorHandler(TErrorHandler* Errors) { GuardErrors = Errors; }

TErrorHandler* GuardErrorHandler() { return GuardErrors; }

void ReportEscaped() noexcept {
  const std::exception_ptr Error = std::current_exception();
  if (Error == nullptr) return;
  if (GuardErrors == nullptr) {
    try {
      std::rethrow_exception(Error);
    } catch (const std::exception& Escaped) {
      std::fprintf(stderr, "quillon: %s: %s\n", ExceptionClassName(Escaped).c_str(),
                   Escaped.what());
    }
    return;
  }
  GuardErrors->Defer(Error);
  QCoreApplication* Application = QCoreApplication::instance();
  if (ReportPosted || Application == nullptr) return;
  try {
    QTimer::singleShot(0, Application, &ShowDeferred);
    ReportPosted = true;
  } catch (const std::exception& Failure) {
    // Without memory for the timer the failure waits for the next deferred report.
    std::fprintf(stderr, "quillon: %s\n", Failure.what());
  }
}

}  // namespace quillon
