#pragma once

#include <QHash>

#include "wayland/QtWaylandClientAbi.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct xdg_wm_base;
struct xdg_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace quillon {

// What a popup needs of the surface it opens on: a layer surface or another popup.
struct TPopupParent {
  zwlr_layer_surface_v1* Layer = nullptr;
  xdg_surface* Popup = nullptr;
};

// Qt's shell integration for compositors that offer wlr-layer-shell: every top-level
// window becomes a layer surface (the viewer bar anchored where its window asks, the
// others centred) and menus, completions and tool tips become xdg popups on them.
// Interface thread only, like all of Qt's Wayland client.
class TLayerShellIntegration final : public QtWaylandClient::QWaylandShellIntegration {
 public:
  TLayerShellIntegration() = default;
  ~TLayerShellIntegration() override;

  // False when the compositor offers no layer-shell or no xdg-shell: Qt then tries the
  // next integration it was told of (xdg-shell).
  bool initialize(QtWaylandClient::QWaylandDisplay* Display) override;
  QtWaylandClient::QWaylandShellSurface* createShellSurface(
      QtWaylandClient::QWaylandWindow* Window) override;

  zwlr_layer_shell_v1* LayerShell() const { return FLayerShell; }
  xdg_wm_base* WmBase() const { return FWmBase; }
  // The seat and serial of the last input event, for a popup's grab.
  static wl_seat* Seat();
  static quint32 LastSerial();

  // The surfaces record themselves while they live, so popups find their parents.
  void Remember(QtWaylandClient::QWaylandWindow* Window, const TPopupParent& Parent);
  void Forget(QtWaylandClient::QWaylandWindow* Window);

 private:
  static void Global(void* Data, wl_registry* Registry, quint32 Name, const char* Interface,
                     quint32 Version);
  static void GlobalRemove(void* Data, wl_registry* Registry, quint32 Name);

  zwlr_layer_shell_v1* FLayerShell = nullptr;
  xdg_wm_base* FWmBase = nullptr;
  QHash<QtWaylandClient::QWaylandWindow*, TPopupParent> FParents;
};

}  // namespace quillon
