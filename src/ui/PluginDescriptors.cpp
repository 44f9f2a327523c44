#include "ui/PluginDescriptors.h"

#include <QSocketNotifier>

#include "ui/GuardedCall.h"

namespace quillon {

TQtPluginDescriptors::TQtPluginDescriptors() = default;

TQtPluginDescriptors::~TQtPluginDescriptors() = default;

bool TQtPluginDescriptors::Watch(int Fd, std::function<void()> Ready) {
  auto Notifier = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
  if (!Notifier->isValid()) return false;
  QObject::connect(Notifier.get(), &QSocketNotifier::activated,
                   [Ready = std::move(Ready)] { Guarded(Ready); });
  // Replacing a watch from inside its own callback must not free the notifier that is
  // delivering it.
  if (auto Old = FWatches.find(Fd); Old != FWatches.end()) {
    Old->second->setEnabled(false);
    Old->second.release()->deleteLater();
  }
  FWatches[Fd] = std::move(Notifier);
  return true;
}

void TQtPluginDescriptors::Unwatch(int Fd) {
  const auto Found = FWatches.find(Fd);
  if (Found == FWatches.end()) return;
  // A plug-in may end its watch from inside the watch's own callback.
  Found->second->setEnabled(false);
  Found->second.release()->deleteLater();
  FWatches.erase(Found);
}

}  // namespace quillon
