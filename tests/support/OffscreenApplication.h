#pragma once
// The one QApplication of a test program whose windows are never shown on a screen: made
// on first use on Qt's offscreen platform, kept for the program's life, and not ended
// when its last window closes. A running application made elsewhere is used as it is.

#include <QApplication>
#include <cstdlib>

namespace quillon::test {

inline QApplication& OffscreenApplication() {
  if (auto* Running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *Running;
  static int Argc = 1;
  static char Name[] = "app_tests";
  static char* Argv[] = {Name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* App = new QApplication(Argc, Argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *App;
}

}  // namespace quillon::test
