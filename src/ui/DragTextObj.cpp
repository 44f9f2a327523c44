/*
 * Runs a text drag from the event loop: Start stores the text and posts Run once, and Run builds a
 * copy drag with this object as its source.
 */
#include "ui/DragTextObj.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>

#include "ui/GuardedCall.h"

namespace quillon {

TDragTextObj& TDragTextObj::Instance() {
  // Parented to the application, so it goes with it.
  static TDragTextObj* Object = [] {
    auto* Made = new TDragTextObj;
    Made->setParent(QCoreApplication::instance());
    return Made;
  }();
  return *Object;
}

void TDragTextObj::Start(const QString& Text) {
  FText = Text;
  // Calls to Start made before the posted call runs share one drag, which carries the latest text.
  if (FPosted) return;
  FPosted = true;
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { Run(); }); }, Qt::QueuedConnection);
}

void TDragTextObj::Run() {
  // This is cleared first, so a Start made during the drag's own event loop posts a new drag.
  FPosted = false;
  if (FText.isEmpty()) return;
  auto* Drag = new QDrag(this);
  auto* Data = new QMimeData;
  Data->setText(FText);
  Drag->setMimeData(Data);
  Drag->exec(Qt::CopyAction);
}

}  // namespace quillon
