/*
 * Lets Qt's Wayland client show windows through wlr-layer-shell. initialize lists the compositor's
 * globals on a private queue, binds layer-shell and xdg_wm_base at capped versions, and answers
 * pings. createShellSurface then turns each window into either a TLayerPopup or a TLayerSurface. A
 * window becomes a popup only when it is a popup or tool tip and its transient parent is recorded
 * in FParents. Surfaces fill that map through Remember and empty it through Forget. Seat and
 * LastSerial read Qt's native interface, so they also work without an instance.
 */
#include "wayland/LayerShellIntegration.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "wayland/LayerPopup.h"
#include "wayland/LayerShellProtocol.h"
#include "wayland/LayerSurface.h"

namespace quillon {

namespace {

// Version 4 brings on-demand keyboard focus, the mode the bar takes between lookups.
constexpr quint32 LayerShellVersion = 4;
// The highest xdg_wm_base version asked for; Global caps the compositor's offer to it.
constexpr quint32 WmBaseVersion = 2;

// A pong with the same serial tells the compositor the client is still responding.
void Ping(void* /*Data*/, xdg_wm_base* WmBase, quint32 Serial) { xdg_wm_base_pong(WmBase, Serial); }

const xdg_wm_base_listener WmBaseListener = {Ping};

// Returns null when Qt has no native interface or does not know the name.
void* NativeResource(const char* Name) {
  QPlatformNativeInterface* Native = QGuiApplication::platformNativeInterface();
  return Native == nullptr ? nullptr : Native->nativeResourceForIntegration(Name);
}

}  // namespace

TLayerShellIntegration::~TLayerShellIntegration() {
  if (FLayerShell != nullptr) zwlr_layer_shell_v1_destroy(FLayerShell);
  if (FWmBase != nullptr) xdg_wm_base_destroy(FWmBase);
}

// Binds only the first offer of each interface, at the lower of the offered and capped versions;
// an offer of layer-shell version 5 binds 4, and an offer of 3 binds 3.
void TLayerShellIntegration::Global(void* Data, wl_registry* Registry, quint32 Name,
                                    const char* Interface, quint32 Version) {
  auto* Self = static_cast<TLayerShellIntegration*>(Data);
  if (std::strcmp(Interface, zwlr_layer_shell_v1_interface.name) == 0 &&
      Self->FLayerShell == nullptr) {
    Self->FLayerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        Registry, Name, &zwlr_layer_shell_v1_interface, std::min(Version, LayerShellVersion)));
  } else if (std::strcmp(Interface, xdg_wm_base_interface.name) == 0 && Self->FWmBase == nullptr) {
    Self->FWmBase = static_cast<xdg_wm_base*>(
        wl_registry_bind(Registry, Name, &xdg_wm_base_interface, std::min(Version, WmBaseVersion)));
    // The listener is attached right away, so pings are answered from the first dispatch.
    xdg_wm_base_add_listener(Self->FWmBase, &WmBaseListener, Self);
  }
}

// Nothing to do: the registry lives only for the duration of initialize.
void TLayerShellIntegration::GlobalRemove(void* /*Data*/, wl_registry* /*Registry*/,
                                          quint32 /*Name*/) {}

bool TLayerShellIntegration::initialize(QtWaylandClient::QWaylandDisplay* /*Display*/) {
  // Without Qt's display no global can be listed, so the integration declines.
  auto* Display = static_cast<wl_display*>(NativeResource("wl_display"));
  if (Display == nullptr) return false;
  // The globals are listed on a queue of our own, so the round trip dispatches nothing of
  // Qt's; the objects bound move to the default queue, which Qt's event loop dispatches.
  wl_event_queue* Queue = wl_display_create_queue(Display);
  // The wrapper creates the registry on the private queue without moving the display itself; the
  // registry keeps that queue after the wrapper is gone.
  auto* Wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(Display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(Wrapper), Queue);
  wl_registry* Registry = wl_display_get_registry(Wrapper);
  wl_proxy_wrapper_destroy(Wrapper);
  static const wl_registry_listener RegistryListener = {Global, GlobalRemove};
  wl_registry_add_listener(Registry, &RegistryListener, this);
  // A negative round trip result is a connection error.
  const bool Answered = wl_display_roundtrip_queue(Display, Queue) >= 0;
  wl_registry_destroy(Registry);
  // This move has to happen before the queue is destroyed two lines below.
  for (wl_proxy* Bound :
       {reinterpret_cast<wl_proxy*>(FLayerShell), reinterpret_cast<wl_proxy*>(FWmBase)})
    if (Bound != nullptr) wl_proxy_set_queue(Bound, nullptr);
  wl_event_queue_destroy(Queue);
  // If only one of the two globals was bound, it stays bound and is released by the destructor.
  return Answered && FLayerShell != nullptr && FWmBase != nullptr;
}

QtWaylandClient::QWaylandShellSurface* TLayerShellIntegration::createShellSurface(
    QtWaylandClient::QWaylandWindow* Window) {
  const Qt::WindowType Type = Window->window()->type();
  QtWaylandClient::QWaylandWindow* Parent = Window->transientParent();
  // A popup without a parent of ours (none, or one Qt did not show through us) becomes
  // a window of its own.
  if ((Type == Qt::Popup || Type == Qt::ToolTip) && Parent != nullptr && FParents.contains(Parent))
    return new TLayerPopup(*this, Window, Parent, FParents.value(Parent), Type == Qt::Popup);
  // Every other window, including a popup whose parent is not recorded, becomes a layer surface.
  return new TLayerSurface(*this, Window);
}

wl_seat* TLayerShellIntegration::Seat() { return static_cast<wl_seat*>(NativeResource("wl_seat")); }

quint32 TLayerShellIntegration::LastSerial() {
  // Qt hands the serial back as a pointer-sized value; only the low 32 bits are kept.
  return static_cast<quint32>(reinterpret_cast<quintptr>(NativeResource("serial")));
}

void TLayerShellIntegration::Remember(QtWaylandClient::QWaylandWindow* Window,
                                      const TPopupParent& Parent) {
  // A second Remember for the same window replaces the earlier parent.
  FParents.insert(Window, Parent);
}

void TLayerShellIntegration::Forget(QtWaylandClient::QWaylandWindow* Window) {
  FParents.remove(Window);
}

}  // namespace quillon
