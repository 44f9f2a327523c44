/*
 * Puts a plugin event loop's work on Qt's event loop. Post queues a function on the application
 * object, so it runs later on that object's thread. Watch wraps a descriptor in a read notifier
 * that calls Ready while the returned watch lives.
 */
#include "app/PluginEventLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

namespace quillon {

namespace {

class TNotifierWatch final : public TPluginEventLoop::TWatch {
 public:
  TNotifierWatch(int Fd, std::function<void()> Ready)
      : FNotifier(new QSocketNotifier(Fd, QSocketNotifier::Read)) {
    // The notifier is the connection's context, so the handler goes with it.
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier,
                     [Ready = std::move(Ready)] { Ready(); });
  }
  ~TNotifierWatch() override {
    // The watch may end from inside its own notification: the notifier goes later.
    FNotifier->setEnabled(false);
    FNotifier->deleteLater();
  }
  TNotifierWatch(const TNotifierWatch&) = delete;
  TNotifierWatch& operator=(const TNotifierWatch&) = delete;

 private:
  QSocketNotifier* FNotifier;
};

}  // namespace

void TQtPluginEventLoop::Post(std::function<void()> Work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Work), Qt::QueuedConnection);
}

std::unique_ptr<TPluginEventLoop::TWatch> TQtPluginEventLoop::Watch(int Fd,
                                                                    std::function<void()> Ready) {
  return std::make_unique<TNotifierWatch>(Fd, std::move(Ready));
}

}  // namespace quillon
