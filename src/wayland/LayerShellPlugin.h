#pragma once

#include "wayland/QtWaylandClientAbi.h"

namespace quillon {

// The entry Qt's Wayland client loads from qt-plugins/wayland-shell-integration/ when
// QT_WAYLAND_SHELL_INTEGRATION names "quillon-layer-shell".
class TLayerShellPlugin final : public QtWaylandClient::QWaylandShellIntegrationPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QWaylandShellIntegrationFactoryInterface_iid FILE
                    "quillon-layer-shell.json")

 public:
  // Owned by the caller; nullptr for another key.
  QtWaylandClient::QWaylandShellIntegration* create(const QString& Key,
                                                    const QStringList& Arguments) override;
};

}  // namespace quillon
