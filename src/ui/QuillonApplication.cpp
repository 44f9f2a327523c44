/*
 * Routes every Qt event through QApplication::notify inside a catch of std::exception, reporting
 * an escaped one and returning false.
 */
#include "ui/QuillonApplication.h"

#include <exception>

#include "ui/GuardedCall.h"

namespace quillon {

TQuillonApplication::TQuillonApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TQuillonApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception&) {
    ReportEscaped();
    return false;
  }
}

}  // namespace quillon
