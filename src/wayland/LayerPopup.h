#pragma once

#include <QPointer>
#include <QWindow>

#include "wayland/LayerShellIntegration.h"
#include "wayland/QtWaylandClientAbi.h"

struct xdg_popup;
struct xdg_surface;

namespace quillon {

// A menu, completion list or tool tip shown over one of the program's layer surfaces (or
// over another popup): an xdg popup placed where Qt put the window relative to its
// parent, slid or flipped by the compositor to stay on the output. A grabbing popup
// (menus, completions) takes the pointer and keyboard until it closes; when the
// compositor dismisses it (a click elsewhere) the window closes.
class TLayerPopup final : public QtWaylandClient::QWaylandShellSurface {
 public:
  TLayerPopup(TLayerShellIntegration& Shell, QtWaylandClient::QWaylandWindow* Window,
              QtWaylandClient::QWaylandWindow* ParentWindow, const TPopupParent& Parent, bool Grab);
  ~TLayerPopup() override;
  TLayerPopup(const TLayerPopup&) = delete;
  TLayerPopup& operator=(const TLayerPopup&) = delete;

  bool isExposed() const override { return FConfigured; }
  bool handleExpose(const QRegion& Region) override;
  void applyConfigure() override;

 private:
  static void SurfaceConfigure(void* Data, xdg_surface* Surface, quint32 Serial);
  static void PopupConfigure(void* Data, xdg_popup* Popup, int X, int Y, int Width, int Height);
  static void PopupDone(void* Data, xdg_popup* Popup);

  TLayerShellIntegration& FShell;
  QtWaylandClient::QWaylandWindow* FPlatformWindow;
  QPointer<QWindow> FWindow;
  QPointer<QWindow> FParentWindow;
  xdg_surface* FSurface = nullptr;
  xdg_popup* FPopup = nullptr;
  bool FConfigured = false;
  quint32 FPendingSerial = 0;
  QPoint FPendingPosition;
  QRegion FExposeRegion;
};

}  // namespace quillon
