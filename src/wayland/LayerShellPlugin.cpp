/*
 * Builds a new layer-shell integration for Qt's Wayland client when the key is
 * "quillon-layer-shell"; other keys get nullptr.
 */
#include "wayland/LayerShellPlugin.h"

#include "wayland/LayerShellIntegration.h"

namespace quillon {

QtWaylandClient::QWaylandShellIntegration* TLayerShellPlugin::create(
    const QString& Key, const QStringList& /*Arguments*/) {
  if (Key != QLatin1String("quillon-layer-shell")) return nullptr;
  return new TLayerShellIntegration();
}

}  // namespace quillon
