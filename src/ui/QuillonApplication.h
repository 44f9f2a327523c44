#pragma once
// TQuillonApplication: the program's QApplication. Its notify is the last net under
// every event Qt delivers: what a handler lets escape of the std::exception family is
// reported (ReportEscaped, GuardedCall.h) and the event counts as not handled. The
// boundaries of the program catch for themselves (Guarded); this net catches what one
// of them misses, after Qt's own frames of that event have been left half done.

#include <QApplication>

namespace quillon {

class TQuillonApplication final : public QApplication {
 public:
  // As QApplication: Argc and Argv must outlive the object.
  TQuillonApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

}  // namespace quillon
