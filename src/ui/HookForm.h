#pragma once
// THookForm: the base of the viewer window. It keeps the window a narrow bar at the
// top right of the screen's work area (docking onto other windows' caption bars comes
// later: Docked stays false here) and moves the window while its grip is dragged.

#include <QPoint>
#include <QWidget>

namespace quillon {

class THookForm : public QWidget {
 public:
  explicit THookForm(QWidget* Parent = nullptr);

  bool Docked() const { return FDocked; }
  // Records the docking state and tells DockingChanged; the window still floats.
  void SetDocked(bool Value);
  // Places the window at the top right of the work area of its screen.
  void FloatTopRight();

  // The grip's mouse handlers: a press starts a drag, moves follow it.
  void GripMouseDown(const QPoint& GlobalPos);
  void GripMouseMove(const QPoint& GlobalPos);
  void GripMouseUp();

 protected:
  virtual void DockingChanged(int Kind);
  // One caption high: the bar's height.
  static int CaptionHeight();

 private:
  bool FDocked = false;
  bool FDragging = false;
  QPoint FDragOffset;
};

}  // namespace quillon
