#include "ui/BarSurface.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace quillon {

namespace {

const char* const LayerProperty = "quillonLayer";
const char* const KeyboardProperty = "quillonKeyboard";
const char* const LayerSurfaceProperty = "quillonLayerSurface";

}  // namespace

TBarSurface::TBarSurface(QString Platform) : FPlatform(std::move(Platform)) {}

void TBarSurface::Prepare(QWidget& Bar) {
  // Qt's Wayland plugin makes the shell surface when the window is shown (anew after a
  // hide), and the shell integration reads these properties then. winId() makes the
  // window (create() is not public); for a top-level window that is all it does.
  static_cast<void>(Bar.winId());
  QWindow* Window = Bar.windowHandle();
  if (Window == nullptr) return;
  Window->setProperty(LayerProperty, QStringLiteral("top-right"));
  Window->setProperty(KeyboardProperty, QStringLiteral("exclusive"));
  // A tiling compositor decides whether to float a window when it first maps it.
  SizeChanged(Bar);
}

TBarSurfaceKind TBarSurface::Kind(const QWidget& Bar) const {
  const QString Platform = FPlatform.isEmpty() ? QGuiApplication::platformName() : FPlatform;
  if (Platform == QLatin1String("xcb")) return TBarSurfaceKind::X11;
  if (!Platform.startsWith(QLatin1String("wayland"))) return TBarSurfaceKind::Other;
  const QWindow* Window = Bar.windowHandle();
  if (Window != nullptr && Window->property(LayerSurfaceProperty).toBool())
    return TBarSurfaceKind::WaylandLayer;
  return TBarSurfaceKind::WaylandFloating;
}

void TBarSurface::SizeChanged(QWidget& Bar) {
  if (Kind(Bar) != TBarSurfaceKind::WaylandFloating) return;
  if (!FFixed) {
    FFreeMinimum = Bar.minimumSize();
    FFreeMaximum = Bar.maximumSize();
    FFixed = true;
  }
  // Minimum equal to maximum: xdg-shell's way of saying the window does not resize, which
  // is what makes a tiling compositor float it. Both go out before the next commit, so the
  // compositor never sees the new size outside the limits.
  Bar.setMinimumSize(Bar.size());
  Bar.setMaximumSize(Bar.size());
}

void TBarSurface::SetGeometry(QWidget& Bar, const QRect& Geometry) {
  if (FFixed) {
    // Qt bounds every resize by the limits, the fixed ones included.
    Bar.setMinimumSize(FFreeMinimum);
    Bar.setMaximumSize(FFreeMaximum);
    FFixed = false;
  }
  Bar.setGeometry(Geometry);
  SizeChanged(Bar);
}

void TBarSurface::Resize(QWidget& Bar, const QSize& Size) {
  SetGeometry(Bar, QRect(Bar.geometry().topLeft(), Size));
}

void TBarSurface::WantKeyboard(QWidget& Bar, bool Exclusive) {
  QWindow* Window = Bar.windowHandle();
  if (Window == nullptr) return;
  Window->setProperty(KeyboardProperty,
                      Exclusive ? QStringLiteral("exclusive") : QStringLiteral("on-demand"));
}

void TBarSurface::CentreAtTop(QWidget& Bar, bool Centred) {
  QWindow* Window = Bar.windowHandle();
  if (Window == nullptr) return;
  const QString Layer = Centred ? QStringLiteral("top") : QStringLiteral("top-right");
  if (Window->property(LayerProperty).toString() != Layer)
    Window->setProperty(LayerProperty, Layer);
}

bool TBarSurface::StartMove(QWidget& Bar) {
  if (Kind(Bar) != TBarSurfaceKind::WaylandFloating || Bar.windowHandle() == nullptr) return false;
  return Bar.windowHandle()->startSystemMove();
}

}  // namespace quillon
