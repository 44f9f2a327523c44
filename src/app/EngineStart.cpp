#include "app/EngineStart.h"

#include <QApplication>
#include <QEventLoop>
#include <exception>
#include <memory>
#include <thread>

namespace quillon {

bool StartEngine(TEngine& Engine, bool WithSplash, int DelayMs) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return Engine.Start();
  std::unique_ptr<TfrmSplash> Splash;
  if (WithSplash) Splash = std::make_unique<TfrmSplash>(DelayMs);
  // A thread, not a progress callback between the steps: the slow step is the loading
  // of the data folder, one step that would hold the splash unpainted (and unshown,
  // when it starts before the moment passes) for as long as it takes.
  QEventLoop Loop;
  bool Started = false;
  std::exception_ptr Escaped;
  std::thread Steps([&] {
    try {
      Started = Engine.Start();
    } catch (...) {
      // Raised again on the interface thread, which owns the caller's handling.
      Escaped = std::current_exception();
    }
    // Queued: posted before the loop runs, it still ends the loop once it does.
    QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Input is left for the dialogs a step may show (they run loops of their own); the
  // splash itself takes none.
  Loop.exec();
  Steps.join();
  Splash.reset();
  if (Escaped) std::rethrow_exception(Escaped);
  return Started;
}

}  // namespace quillon
