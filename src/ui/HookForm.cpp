#include "ui/HookForm.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "ui/GuardedCall.h"

namespace quillon {

namespace {

// Without a window manager's answer the bar is as high as a Windows caption.
constexpr int DefaultCaptionHeight = 24;

TScreenRect ToScreenRect(const QRect& Rect) {
  return {Rect.left(), Rect.top(), Rect.left() + Rect.width(), Rect.top() + Rect.height()};
}

// Work areas come from root window properties that any program may set: no width is
// formed that could overflow.
bool IsEmpty(const TScreenRect& Rect) {
  return std::int64_t{Rect.Right} - Rect.Left <= 0 || std::int64_t{Rect.Bottom} - Rect.Top <= 0;
}

// The bar's distance from Left, for the placed operation.
int DistanceFrom(int X, int Left) {
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{X} - Left, INT_MIN, INT_MAX));
}

}  // namespace

THookForm::THookForm(QWidget* Parent, TWindowWatcher* Watcher)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint), FWatcher(Watcher) {
  FDockOffsets = DockOffsetsFor({}, width(), 0);
  if (FWatcher == nullptr) return;
  // The watcher calls from the event loop: nothing may escape back into it.
  FWatcher->OnActivated = [this](TWindowId Window) {
    Guarded([this, Window] { WindowActivated(Window); });
  };
  FWatcher->OnMoved = [this](TWindowId Window) {
    Guarded([this, Window] { WindowPlacementChanged(Window); });
  };
  FWatcher->OnStateChanged = [this](TWindowId Window) {
    Guarded([this, Window] { WindowPlacementChanged(Window); });
  };
  FWatcher->OnWorkAreaChanged = [this] { Guarded([this] { WorkAreaChanged(); }); };
}

THookForm::~THookForm() { BeginDestroy(); }

void THookForm::BeginDestroy() {
  if (FDestroying) return;
  // Set first: whatever the unhooking still reports is ignored.
  FDestroying = true;
  if (FWatcher == nullptr) return;
  FWatcher->OnActivated = {};
  FWatcher->OnMoved = {};
  FWatcher->OnStateChanged = {};
  FWatcher->OnWorkAreaChanged = {};
  if (FHooked) {
    FHooked = false;
    FWatcher->SetHook(false);
  }
  FWatcher->Track(0);
}

void THookForm::SetDocked(bool Value) {
  if (FDestroying || Value == FDocked) return;
  // Where nothing can be docked onto, the user's choice stays as it is stored.
  if (Value && !DockingAvailable()) return;
  FDocked = Value;
  SetHook(Value);
  SetStayOnTop(Value);
  if (isVisible() && !FDragging) {
    if (Value) {
      DockToIfSuitable(FWatcher->Foreground());
    } else {
      DockTo(0);
    }
  }
  DockingChanged(0, Value);
}

void THookForm::SetHook(bool On) {
  if (On == FHooked || FWatcher == nullptr) return;
  FHooked = On;
  FWatcher->SetHook(On);
}

bool THookForm::IsSuitable(TWindowId Window) const {
  if (Window == 0 || FWatcher == nullptr) return false;
  const TWindowFacts Facts = FWatcher->Facts(Window);
  if (!Facts.Exists) return false;
  TScreenRect Area = FWatcher->WorkAreaNear(Facts.Frame);
  if (IsEmpty(Area)) Area = FWatcher->DesktopWorkArea();
  return IsSuitableWindow(Facts, Area, FDockOffsets, width());
}

TScreenRect THookForm::ParkArea() const {
  if (FWatcher != nullptr) {
    const TScreenRect Area = FWatcher->DesktopWorkArea();
    if (!IsEmpty(Area)) return Area;
  }
  const QScreen* Screen = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  return Screen != nullptr ? ToScreenRect(Screen->availableGeometry()) : TScreenRect{};
}

bool THookForm::PlaceOn(TWindowId Window) {
  if (FDestroying) return false;
  const TWindowFacts Facts =
      Window != 0 && FWatcher != nullptr ? FWatcher->Facts(Window) : TWindowFacts{};
  // A window gone since it was chosen has no frame to sit on.
  if (Facts.Exists) {
    const TScreenRect Frame = Facts.Frame;
    const TPoint At = DockPoint(Frame, FDockOffsets);
    move(At.X, At.Y);
    Placed(true, DistanceFrom(At.X, Frame.Left));
    return true;
  }
  const TScreenRect Area = ParkArea();
  // Where docking is unavailable the bar floats flush with the work area's right edge;
  // parked between dockings it keeps the docked bar's distance from it.
  const TPoint At =
      DockingAvailable() ? ParkPoint(Area, FDockOffsets) : TPoint{Area.Right - width(), Area.Top};
  move(At.X, At.Y);
  Placed(false, DistanceFrom(At.X, Area.Left));
  return true;
}

void THookForm::DockTo(TWindowId Window) {
  if (FDestroying || Window == FDockedWindow) return;
  FDockedWindow = Window;
  if (Window != 0) FAtPointer = false;
  if (FWatcher != nullptr) FWatcher->Track(Window);
  UpdateDockOffsets();
  PlaceOn(Window);
  if (Window != 0 && !isVisible()) ShowWithoutActivating();
  DockedWindowChanged(Window);
  ActiveLookUpdate();
}

bool THookForm::DockToIfSuitable(TWindowId Window) {
  if (IsSuitable(Window)) {
    DockTo(Window);
    return true;
  }
  DockTo(0);
  PlaceOn(0);
  return false;
}

bool THookForm::IsForeground() const {
  if (FWatcher == nullptr) return isActiveWindow();
  // The window manager's word, not Qt's: Qt hears of losing the front on its own
  // connection, possibly after the watcher has reported the window that took it.
  const TWindowId Front = FWatcher->Foreground();
  return Front != 0 && FWatcher->Facts(Front).Own;
}

void THookForm::ShowWithoutActivating() {
  // The window the bar docks onto keeps the focus.
  const bool Was = testAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  FShowingPlaced = true;
  show();
  FShowingPlaced = false;
  setAttribute(Qt::WA_ShowWithoutActivating, Was);
}

void THookForm::WindowActivated(TWindowId Window) {
  if (FDestroying) return;
  if (isVisible()) update();
  if (!FDocked || FDragging) return;
  if (Window != 0 && !FWatcher->Facts(Window).Own && !IsForeground()) {
    // The window named may already have lost the front again: the one in front counts.
    TWindowId Front = FWatcher->Foreground();
    if (!IsSuitable(Front)) Front = 0;
    DockTo(Front);
    ActiveLookUpdate();
  } else if (isVisible()) {
    ActiveLookUpdate();
  }
}

void THookForm::WindowPlacementChanged(TWindowId Window) {
  if (FDestroying || FDragging || !FDocked || Window == 0) return;
  if (Window != FDockedWindow) {
    if (Window == FWatcher->Foreground() && IsSuitable(Window)) DockTo(Window);
    return;
  }
  // Its decorations may have changed with its state.
  UpdateDockOffsets();
  if (IsSuitable(Window)) {
    PlaceOn(Window);
    if (!isVisible()) ShowWithoutActivating();
  } else {
    DockTo(0);
  }
}

void THookForm::WorkAreaChanged() {
  if (FDestroying) return;
  UpdateDockOffsets();
  if (FDragging) return;
  if (FDockedWindow != 0) {
    PlaceOn(FDockedWindow);
  } else if (FAtPointer) {
    FollowPointer();
  } else if (isVisible() && (FDocked || !FUserPlaced)) {
    PlaceOn(0);
  }
}

void THookForm::PlaceAtPointer(TPoint Pointer) {
  if (FDestroying || FDragging || FDockedWindow != 0) return;
  if (!FAtPointer) FBeforePointer = pos();
  FAtPointer = true;
  FPointer = Pointer;
  FollowPointer();
}

void THookForm::LeavePointer() {
  if (!FAtPointer) return;
  FAtPointer = false;
  if (FDestroying || FDragging || FDockedWindow != 0) return;
  if (FUserPlaced) {
    move(FBeforePointer);
  } else {
    PlaceOn(0);
  }
}

void THookForm::FollowPointer() {
  std::vector<TScreenAreas> Screens;
  const QScreen* Under = QGuiApplication::screenAt(QCursor::pos());
  if (Under == nullptr) Under = QGuiApplication::primaryScreen();
  if (Under == nullptr) return;
  Screens.push_back({ToScreenRect(Under->geometry()), ToScreenRect(Under->availableGeometry())});
  for (const QScreen* Each : QGuiApplication::screens())
    if (Each != Under)
      Screens.push_back({ToScreenRect(Each->geometry()), ToScreenRect(Each->availableGeometry())});
  const TPoint At = PointerPlacement(FPointer, width(), height(), Screens);
  move(At.X, At.Y);
}

void THookForm::DockedWindowChanged(TWindowId /*Window*/) {}

void THookForm::Placed(bool /*IsDocked*/, int /*X*/) {}

void THookForm::DockingChanged(int /*Kind*/, bool /*Value*/) {}

void THookForm::ActiveLookUpdate() { update(); }

void THookForm::UpdateDockOffsets() { FDockOffsets = DockOffsetsFor(DockFrame(), width(), 0); }

TFrameExtents THookForm::DockFrame() const {
  if (FWatcher == nullptr) return {};
  for (const TWindowId Window : {FDockedWindow, FWatcher->Foreground()}) {
    if (Window == 0) continue;
    const TWindowFacts Facts = FWatcher->Facts(Window);
    if (Facts.Exists && Facts.HasCaption && !Facts.Own && Facts.Extents.Known())
      return Facts.Extents;
  }
  return FWatcher->SystemFrame();
}

int THookForm::CaptionHeight() const {
  if (FWatcher == nullptr) return DefaultCaptionHeight;
  const TFrameExtents Frame = FWatcher->SystemFrame();
  if (!Frame.Known()) return DefaultCaptionHeight;
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Frame.Top} - Frame.Left, 18, 40));
}

void THookForm::SetStayOnTop(bool On) {
  Qt::WindowFlags Flags = windowFlags();
  Flags.setFlag(Qt::WindowStaysOnTopHint, On);
  if (Flags == windowFlags()) return;
  if (QWindow* Handle = windowHandle()) {
    // setWindowFlags would hide a shown window; the native one takes the hint as it is.
    overrideWindowFlags(Flags);
    Handle->setFlags(Flags);
  } else {
    setWindowFlags(Flags);
  }
}

void THookForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FDestroying || FShowingPlaced || Event->spontaneous()) return;
  if (FDocked && (!FAtPointer || IsSuitable(FWatcher->Foreground()))) {
    DockToIfSuitable(FWatcher->Foreground());
  } else if (FAtPointer) {
    FollowPointer();
  } else if (!FUserPlaced) {
    PlaceOn(0);
  }
}

void THookForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Results that grew must still lie wholly on the screen.
  if (FAtPointer && !FDestroying && !FDragging && FDockedWindow == 0) FollowPointer();
}

void THookForm::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::ActivationChange || FHotKeyShow) return;
  if (!isActiveWindow() && (FDestroying || !isVisible())) return;
  ActiveLookUpdate();
}

void THookForm::GripMouseDown(const QPoint& GlobalPos) {
  if (FDestroying) return;
  // Taken from the pointer by the user: where it is dropped is the user's place.
  FAtPointer = false;
  FDragging = true;
  FDragOffset = GlobalPos - pos();
  FDragDocked = FDocked;
  FDragTarget = FDockedWindow;
  ActiveLookUpdate();
}

void THookForm::GripMouseMove(const QPoint& GlobalPos, bool LeftHeld) {
  if (!FDragging || FDestroying) return;
  // Left dragging, the bar would ignore every window's move until the next press.
  if (!LeftHeld) {
    GripMouseUp();
    return;
  }
  const TPoint Cursor{GlobalPos.x(), GlobalPos.y()};
  const TScreenRect Bar =
      DragBar(Cursor, {FDragOffset.x(), FDragOffset.y()}, width(), FTopBarHeight);
  FDragDocked = false;
  if (FWatcher != nullptr) {
    // Right of and below the bar's corner lies the window under it, not the bar itself.
    FDragTarget = FWatcher->TopLevelAt(Bar.Right + 1, Bar.Bottom + 1);
    if (!IsSuitable(FDragTarget)) FDragTarget = FDockedWindow;
    if (FDragTarget != 0 && IsSuitable(FDragTarget)) {
      const TScreenRect Frame = FWatcher->Facts(FDragTarget).Frame;
      if (LiesWithin(Bar, SnapZone(Frame, FDockOffsets, width(), FTopBarHeight))) {
        const TPoint Spot = DockPoint(Frame, FDockOffsets);
        move(Spot.X, Spot.Y);
        FDragDocked = true;
        return;
      }
    }
  }
  move(GlobalPos - FDragOffset);
}

void THookForm::GripMouseUp() {
  if (!FDragging) return;
  // SetDocked leaves the windows alone while the drag runs.
  SetDocked(FDragDocked);
  const TWindowId Previous = FDockedWindow;
  if (FDocked) {
    DockTo(FDragTarget);
  } else if (FDockedWindow != 0) {
    // Dropped off the window it sat on: that window is no longer the bar's, so docking
    // again with it in front places the bar on it once more.
    FDockedWindow = 0;
    if (FWatcher != nullptr) FWatcher->Track(0);
    DockedWindowChanged(0);
  }
  FDragging = false;
  FUserPlaced = !FDocked;
  if (FDocked && FDockedWindow != 0 && FDockedWindow != Previous) FWatcher->Activate(FDockedWindow);
}

}  // namespace quillon
