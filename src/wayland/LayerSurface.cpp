#include "wayland/LayerSurface.h"

#include <wayland-client.h>

#include <QDynamicPropertyChangeEvent>
#include <QScreen>
#include <algorithm>
#include <cstdint>

#include "wayland/LayerShellIntegration.h"
#include "wayland/LayerShellProtocol.h"

namespace quillon {

namespace {

const char* const LayerProperty = "quillonLayer";
const char* const KeyboardProperty = "quillonKeyboard";
const char* const LayerSurfaceProperty = "quillonLayerSurface";

// A layer surface of size 0 must be anchored to opposite edges; a window Qt has not sized
// yet asks for one pixel and grows with its first resize.
QSize AtLeastOne(QSize Size) { return Size.expandedTo(QSize(1, 1)); }

}  // namespace

TLayerSurface::TLayerSurface(TLayerShellIntegration& Shell, QtWaylandClient::QWaylandWindow* Window)
    : QWaylandShellSurface(Window),
      FShell(Shell),
      FPlatformWindow(Window),
      FWindow(Window->window()) {
  const QString Layer = FWindow->property(LayerProperty).toString();
  FBar = Layer == QLatin1String("top-right") || Layer == QLatin1String("top");
  FCentred = Layer == QLatin1String("top");
  // A modal window goes above the bar: of two surfaces that want the keyboard alone,
  // wlroots gives it to the one in the higher layer, and the bar takes no keys while a
  // modal window is open.
  const bool Modal = !FBar && FWindow->modality() != Qt::NonModal;
  FLayer = zwlr_layer_shell_v1_get_layer_surface(
      Shell.LayerShell(), Window->wlSurface(), nullptr,
      Modal ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP, "quillon");
  static const zwlr_layer_surface_v1_listener Listener = {Configure, Closed};
  zwlr_layer_surface_v1_add_listener(FLayer, &Listener, this);
  FRequested = AtLeastOne(Window->windowContentGeometry().size());
  FAsked = {FRequested};
  zwlr_layer_surface_v1_set_size(FLayer, FRequested.width(), FRequested.height());
  Anchor();
  FKeyboard = KeyboardWanted();
  zwlr_layer_surface_v1_set_keyboard_interactivity(FLayer, FKeyboard);
  // Qt commits the surface without a buffer once the shell surface exists: that commit
  // asks the compositor for the first configure.
  FShell.Remember(Window, TPopupParent{FLayer, nullptr});
  FWindow->setProperty(LayerSurfaceProperty, true);
  FWindow->installEventFilter(this);
}

TLayerSurface::~TLayerSurface() {
  if (FWindow != nullptr) FWindow->removeEventFilter(this);
  FShell.Forget(FPlatformWindow);
  zwlr_layer_surface_v1_destroy(FLayer);
}

quint32 TLayerSurface::KeyboardWanted() const {
  const bool OnDemand = zwlr_layer_surface_v1_get_version(FLayer) >=
                        ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION;
  if (FBar) {
    if (FWindow->property(KeyboardProperty).toString() != QLatin1String("on-demand"))
      return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    // wlroots gives the keyboard to an on-demand surface whenever it commits, so the bar
    // asks for none until the user clicks it, and again once it loses the focus.
    return OnDemand && FClicked ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
  }
  if (FWindow->modality() != Qt::NonModal || !OnDemand)
    return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
  return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
}

void TLayerSurface::SetKeyboard(quint32 Mode) {
  if (Mode == FKeyboard) return;
  FKeyboard = Mode;
  zwlr_layer_surface_v1_set_keyboard_interactivity(FLayer, Mode);
  FPlatformWindow->commit();
}

void TLayerSurface::Anchor() {
  // Anchored to one edge alone, the compositor centres the surface along it.
  std::uint32_t Edges = 0;
  if (FBar)
    Edges = FCentred ? ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP
                     : ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
  zwlr_layer_surface_v1_set_anchor(FLayer, Edges);
}

bool TLayerSurface::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FWindow && FBar && Event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(Event)->propertyName() == LayerProperty) {
    const bool Centred = FWindow->property(LayerProperty).toString() == QLatin1String("top");
    if (Centred != FCentred) {
      FCentred = Centred;
      Anchor();
      PlaceBar();
      FPlatformWindow->commit();
    }
  }
  if (Watched == FWindow && FBar) {
    const QEvent::Type Type = Event->type();
    const bool NewWish =
        Type == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(Event)->propertyName() == KeyboardProperty;
    // A press counts until the bar loses the focus or is given a new wish.
    bool Clicked = FClicked;
    if (Type == QEvent::MouseButtonPress)
      Clicked = true;
    else if (NewWish || Type == QEvent::FocusOut)
      Clicked = false;
    if (Clicked != FClicked || NewWish) {
      FClicked = Clicked;
      SetKeyboard(KeyboardWanted());
    }
  }
  return QWaylandShellSurface::eventFilter(Watched, Event);
}

void TLayerSurface::Configure(void* Data, zwlr_layer_surface_v1* /*Layer*/, quint32 Serial,
                              quint32 Width, quint32 Height) {
  auto* Self = static_cast<TLayerSurface*>(Data);
  Self->FPendingSerial = Serial;
  Self->FPendingSize = QSize(static_cast<int>(Width), static_cast<int>(Height));
  if (!Self->FConfigured) {
    // The first configure is the expose: it is applied at once, as Qt paints right after.
    Self->applyConfigure();
    Self->FExposeRegion = QRegion(QRect(QPoint(), Self->FRequested));
  } else {
    // Later ones may come while Qt paints; Qt applies them when it can.
    Self->applyConfigureWhenPossible();
  }
  if (!Self->FExposeRegion.isEmpty()) {
    const QRegion Region = Self->FExposeRegion;
    Self->FExposeRegion = QRegion();
    Self->FPlatformWindow->handleExpose(Region);
  }
}

void TLayerSurface::Closed(void* Data, zwlr_layer_surface_v1* /*Layer*/) {
  auto* Self = static_cast<TLayerSurface*>(Data);
  // The output went away or the compositor removed the surface: the window closes, as
  // a closed top-level would; queued, since Qt may delete this surface on the way.
  if (Self->FWindow != nullptr)
    QMetaObject::invokeMethod(Self->FWindow, &QWindow::close, Qt::QueuedConnection);
}

bool TLayerSurface::handleExpose(const QRegion& Region) {
  // Qt's expose before the first configure waits for it.
  if (!FConfigured && !Region.isEmpty()) {
    FExposeRegion = Region;
    return true;
  }
  return false;
}

void TLayerSurface::applyConfigure() {
  zwlr_layer_surface_v1_ack_configure(FLayer, FPendingSerial);
  FConfigured = true;
  // The compositor answers each size asked for, in order, until it has seen the last; a
  // size never asked for (0 leaves the size to us) is the compositor's own, and the window
  // takes it.
  const qsizetype Asked = FAsked.indexOf(FPendingSize);
  if (Asked >= 0) {
    FAsked.remove(0, Asked);
  } else if (FPendingSize.width() > 0 && FPendingSize.height() > 0) {
    FAsked = {FPendingSize};
    FRequested = FPendingSize;
    resizeFromApplyConfigure(FPendingSize);
  }
  // A resize before the first configure was not sent (the window was not exposed yet).
  setWindowGeometry(QRect(QPoint(), FPlatformWindow->windowContentGeometry().size()));
  PlaceBar();
}

void TLayerSurface::PlaceBar() {
  if (!FBar || FWindow == nullptr) return;
  // Qt maps menus and tool tips through the window's position: it is where the compositor
  // shows the bar, the top right corner of the screen or the middle of its top edge.
  const QScreen* Screen = FWindow->screen();
  if (Screen == nullptr) return;
  const QSize Size = FPlatformWindow->windowContentGeometry().size();
  const QRect Output = Screen->geometry();
  const QPoint TopLeft(FCentred ? Output.left() + (Output.width() - Size.width()) / 2
                                : Output.right() + 1 - Size.width(),
                       Output.top());
  if (FWindow->position() != TopLeft) repositionFromApplyConfigure(TopLeft);
}

void TLayerSurface::setWindowGeometry(const QRect& Rect) {
  const QSize Size = AtLeastOne(Rect.size());
  if (Size == FRequested) return;
  // Taken with the buffer of the new size that Qt commits next.
  FRequested = Size;
  FAsked.append(Size);
  zwlr_layer_surface_v1_set_size(FLayer, Size.width(), Size.height());
  PlaceBar();
}

}  // namespace quillon
