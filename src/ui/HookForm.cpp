#include "ui/HookForm.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillon {

THookForm::THookForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {}

void THookForm::SetDocked(bool Value) {
  FDocked = Value;
  DockingChanged(0);
}

void THookForm::DockingChanged(int /*Kind*/) {}

void THookForm::FloatTopRight() {
  QScreen* Screen = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (Screen == nullptr) return;
  const QRect Area = Screen->availableGeometry();
  move(Area.right() - width() + 1, Area.top());
}

int THookForm::CaptionHeight() { return 24; }

void THookForm::GripMouseDown(const QPoint& GlobalPos) {
  FDragging = true;
  FDragOffset = GlobalPos - frameGeometry().topLeft();
}

void THookForm::GripMouseMove(const QPoint& GlobalPos) {
  if (FDragging) move(GlobalPos - FDragOffset);
}

void THookForm::GripMouseUp() { FDragging = false; }

}  // namespace quillon
