#pragma once
// TBarSurface: what kind of surface the viewer bar is shown on, and what that asks of it.
//
// - X11: an ordinary frameless window that places itself (docking is THookForm's).
// - WaylandLayer: a layer-shell overlay made by the program's own Qt shell-integration
//   plugin, which sets the QWindow property "quillonLayerSurface" when it made one. The
//   plugin reads two properties set here: "quillonLayer" ("top-right": anchored to the
//   output's top right corner; "top": centred along its top edge, see CentreAtTop) and
//   "quillonKeyboard" ("exclusive" while the bar wants the keys, "on-demand" once its results are
//   closed, so the keys go back to the window the user was in).
// - WaylandFloating: any other Wayland shell (xdg-shell). A client cannot place its own
//   window there, and a tiling compositor tiles whatever it may resize, so the bar keeps a
//   fixed size (its minimum equal to its maximum) through every change of its height or
//   width: sway and the like float such a window, others offer no resize handles. The grip
//   moves the window through the compositor (startSystemMove), and every resize of the bar
//   goes through SetGeometry/Resize, which lift the fixed size for the change and set it
//   again after.
// - Other: offscreen and the like; nothing is asked.
//
// The kind is read from the platform Qt runs on (QGuiApplication::platformName()), unless a
// platform name is given (tests). Interface thread only; the bar is not owned and must be
// the same widget in every call.

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace quillon {

enum class TBarSurfaceKind { X11, WaylandLayer, WaylandFloating, Other };

class TBarSurface {
 public:
  // Platform: the Qt platform name to act for; empty: the one Qt runs on.
  explicit TBarSurface(QString Platform = {});

  // Before the bar is first shown: creates its window (so the properties exist when
  // the shell surface is made at show), sets "quillonLayer" and "quillonKeyboard" and fixes
  // the size where the surface needs it (SizeChanged).
  void Prepare(QWidget& Bar);
  TBarSurfaceKind Kind(const QWidget& Bar) const;
  // The bar took its present size: on a floating Wayland window that size becomes fixed.
  void SizeChanged(QWidget& Bar);
  // Gives the bar Geometry (Size), lifting a fixed size for the change.
  void SetGeometry(QWidget& Bar, const QRect& Geometry);
  void Resize(QWidget& Bar, const QSize& Size);
  // Exclusive: the bar wants the keyboard (shown with the focus); false: only when the user
  // clicks into it (its results were closed).
  void WantKeyboard(QWidget& Bar, bool Exclusive);
  // Centred: the bar shows centred along the top edge of its output (results of a word
  // captured elsewhere, where no pointer position is known); false: back in its corner.
  // Only a layer-shell surface follows it; elsewhere it is kept for the next show.
  void CentreAtTop(QWidget& Bar, bool Centred);
  // A press on the grip: true when the compositor moves the window from here on (floating
  // Wayland), so the bar's own drag must not run.
  bool StartMove(QWidget& Bar);

 private:
  QString FPlatform;
  // The bar's own limits, put back while a fixed size is lifted.
  bool FFixed = false;
  QSize FFreeMinimum;
  QSize FFreeMaximum;
};

}  // namespace quillon
