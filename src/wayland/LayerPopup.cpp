/*
 * Turns a Qt menu, completion list or tool tip into an xdg popup on a layer surface or on another
 * popup. The constructor builds the surface, its placement rules and an optional grab, and
 * registers the popup in the shell integration so that popups opened from it can find it. The
 * compositor answers with a popup configure carrying the position, then a surface configure
 * carrying a serial. The first such pair is acknowledged at once and exposes the whole window;
 * later ones go through Qt's applyConfigureWhenPossible. Exposes that Qt asks for before the first
 * configure are held in FExposeRegion.
 */
#include "wayland/LayerPopup.h"

#include <wayland-client.h>

#include <algorithm>

#include "wayland/LayerShellProtocol.h"

namespace quillon {

TLayerPopup::TLayerPopup(TLayerShellIntegration& Shell, QtWaylandClient::QWaylandWindow* Window,
                         QtWaylandClient::QWaylandWindow* ParentWindow, const TPopupParent& Parent,
                         bool Grab)
    : QWaylandShellSurface(Window),
      FShell(Shell),
      FPlatformWindow(Window),
      FWindow(Window->window()),
      FParentWindow(ParentWindow->window()) {
  FSurface = xdg_wm_base_get_xdg_surface(Shell.WmBase(), Window->wlSurface());
  static const xdg_surface_listener SurfaceListener = {SurfaceConfigure};
  xdg_surface_add_listener(FSurface, &SurfaceListener, this);

  // Qt placed the window in its own coordinates, the parent's among them: the offset
  // between the two is where the popup goes on the parent's surface.
  const QRect Geometry = Window->windowContentGeometry();
  // For example, a window at (300,220) over a parent at (100,200) anchors at (200,20); top-left
  // anchor with bottom-right gravity puts the popup's top-left corner on that point.
  const QPoint Relative = FWindow->position() - FParentWindow->position();
  FPendingPosition = Relative;
  xdg_positioner* Positioner = xdg_wm_base_create_positioner(Shell.WmBase());
  // xdg-shell rejects a zero size, so an empty geometry still asks for 1x1.
  xdg_positioner_set_size(Positioner, std::max(Geometry.width(), 1),
                          std::max(Geometry.height(), 1));
  xdg_positioner_set_anchor_rect(Positioner, Relative.x(), Relative.y(), 1, 1);
  xdg_positioner_set_anchor(Positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
  xdg_positioner_set_gravity(Positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
  // The compositor may slide or flip the popup on either axis to keep it on the output;
  // PopupConfigure reports where it ended up.
  xdg_positioner_set_constraint_adjustment(Positioner,
                                           XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
  // With a null Parent.Popup the popup is made without an xdg parent and is attached to the layer
  // surface just below.
  FPopup = xdg_surface_get_popup(FSurface, Parent.Popup, Positioner);
  xdg_positioner_destroy(Positioner);
  // The third event of the listener is left unhandled.
  static const xdg_popup_listener PopupListener = {PopupConfigure, PopupDone, nullptr};
  xdg_popup_add_listener(FPopup, &PopupListener, this);
  if (Parent.Popup == nullptr) zwlr_layer_surface_v1_get_popup(Parent.Layer, FPopup);
  // A grab needs the serial of the input event that opened the popup.
  wl_seat* Seat = TLayerShellIntegration::Seat();
  // Only Qt::Popup windows grab, and only when Qt knows a seat; tool tips never grab.
  if (Grab && Seat != nullptr) xdg_popup_grab(FPopup, Seat, TLayerShellIntegration::LastSerial());
  // Children opened from this popup get FSurface as their xdg parent and no layer.
  FShell.Remember(Window, TPopupParent{nullptr, FSurface});
}

// Leaves the parent map first, so no new popup can pick up a surface that is being destroyed; the
// popup role goes before its xdg_surface, as xdg-shell requires.
TLayerPopup::~TLayerPopup() {
  FShell.Forget(FPlatformWindow);
  xdg_popup_destroy(FPopup);
  xdg_surface_destroy(FSurface);
}

void TLayerPopup::SurfaceConfigure(void* Data, xdg_surface* /*Surface*/, quint32 Serial) {
  auto* Self = static_cast<TLayerPopup*>(Data);
  Self->FPendingSerial = Serial;
  // The first configure has nothing drawn yet, so it is acknowledged now and the full content size
  // is exposed.
  if (!Self->FConfigured) {
    Self->applyConfigure();
    Self->FExposeRegion =
        QRegion(QRect(QPoint(), Self->FPlatformWindow->windowContentGeometry().size()));
  } else {
    Self->applyConfigureWhenPossible();
  }
  // The region is cleared before delivery, so each held expose is sent only once.
  if (!Self->FExposeRegion.isEmpty()) {
    const QRegion Region = Self->FExposeRegion;
    Self->FExposeRegion = QRegion();
    Self->FPlatformWindow->handleExpose(Region);
  }
}

void TLayerPopup::PopupConfigure(void* Data, xdg_popup* /*Popup*/, int X, int Y, int /*Width*/,
                                 int /*Height*/) {
  // The position is relative to the parent surface and takes effect only in the next
  // applyConfigure.
  static_cast<TLayerPopup*>(Data)->FPendingPosition = QPoint(X, Y);
}

void TLayerPopup::PopupDone(void* Data, xdg_popup* /*Popup*/) {
  auto* Self = static_cast<TLayerPopup*>(Data);
  // Queued, so the window is not closed while Wayland events are still being dispatched; the
  // QPointer is null once the window is gone.
  if (Self->FWindow != nullptr)
    QMetaObject::invokeMethod(Self->FWindow, &QWindow::close, Qt::QueuedConnection);
}

// Returning true tells Qt that this surface has taken the expose; it is replayed from
// SurfaceConfigure.
bool TLayerPopup::handleExpose(const QRegion& Region) {
  if (!FConfigured && !Region.isEmpty()) {
    FExposeRegion = Region;
    return true;
  }
  return false;
}

void TLayerPopup::applyConfigure() {
  xdg_surface_ack_configure(FSurface, FPendingSerial);
  FConfigured = true;
  // Where the compositor put the popup (slid or flipped to stay on the output), so that
  // Qt maps the pointer through the right position.
  if (FParentWindow != nullptr) {
    // For example, a parent at (100,200) and a popup flipped to (180,-60) give (280,140); the
    // window moves only when that differs from where it is.
    const QPoint Position = FParentWindow->position() + FPendingPosition;
    if (FWindow != nullptr && FWindow->position() != Position)
      repositionFromApplyConfigure(Position);
  }
}

}  // namespace quillon
