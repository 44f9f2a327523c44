#pragma once
// THookForm: the base of the viewer window, a small borderless bar that docks onto the
// caption bar of the window in front. While Docked, the bar sits on the foreground
// window's caption just left of its caption buttons and follows that window as it moves;
// when the window in front is unsuitable (DockGeometry.h says which are), the bar parks at
// the top right of the desktop's work area and waits for the next suitable one. Dragged
// by its grip, the bar snaps onto a suitable window's dock spot when dropped within 50
// pixels of it and becomes docked; dropped elsewhere it floats where it was left,
// undocked, and keeps that place when shown again.
//
// Other windows are seen only through the TWindowWatcher given at construction (not
// owned; it must outlive the form). Without one (Wayland, X11 without a window manager)
// docking is unavailable: Docked stays false, SetDocked(true) does nothing, and the bar
// floats at the top right of its screen. The watcher's hook is on exactly while Docked is
// on, and off once the form is being destroyed. The watcher's pixels are taken as the
// form's (a device pixel ratio of 1).
//
// The results of a word captured in another program show at the pointer while the bar sits
// on no window (PlaceAtPointer); that spot is not kept: LeavePointer puts the bar back
// where it parked or where the user left it.
//
// The bar stays on top of other windows only while docked. Interface thread only.

#include <QPoint>
#include <QWidget>

#include "ui/DockGeometry.h"
#include "ui/WindowWatcher.h"

namespace quillon {

class THookForm : public QWidget {
 public:
  // Watcher: see the top; nullptr leaves docking unavailable.
  explicit THookForm(QWidget* Parent = nullptr, TWindowWatcher* Watcher = nullptr);
  ~THookForm() override;
  THookForm(const THookForm&) = delete;
  THookForm& operator=(const THookForm&) = delete;

  bool DockingAvailable() const { return FWatcher != nullptr; }
  bool Docked() const { return FDocked; }
  // Ignored while the form is being destroyed, when unchanged, and (for true) when docking
  // is unavailable. Turns the hook on or off; a visible form not being dragged docks onto
  // the window in front (when suitable) or leaves the window it sat on. Ends in
  // DockingChanged(0, Value).
  virtual void SetDocked(bool Value);
  // The window the bar sits on; 0 when parked or floating.
  TWindowId DockedWindow() const { return FDockedWindow; }
  bool Hooked() const { return FHooked; }
  bool Dragging() const { return FDragging; }
  // The user dropped the bar where it floats; a later show keeps its place.
  bool UserPlaced() const { return FUserPlaced; }
  TDockOffsets DockOffsets() const { return FDockOffsets; }
  void SetDockOffsets(TDockOffsets Offsets) { FDockOffsets = Offsets; }
  // The height of the bar's top strip that drags and snaps.
  int TopBarHeight() const { return FTopBarHeight; }

  // Turns the watcher's hook on or off when the state differs.
  void SetHook(bool On);
  // Window exists and the bar may sit on it (IsSuitableWindow over its nearest work area).
  bool IsSuitable(TWindowId Window) const;
  // Moves the bar onto Window's dock spot, or (0) parks it; then Placed. False only while
  // the form is being destroyed.
  bool PlaceOn(TWindowId Window);
  // Makes Window (0: none) the window the bar sits on: places the bar there, shows it
  // without taking the focus when Window is not 0, then DockedWindowChanged and
  // ActiveLookUpdate. Nothing while destroying or when Window is already the one.
  void DockTo(TWindowId Window);
  // Docks onto Window when it is suitable (true); else leaves any window and parks.
  bool DockToIfSuitable(TWindowId Window);
  // The form (one of the program's windows, as the watcher sees them) is in front.
  bool IsForeground() const;

  // Unless the bar sits on a window or is being dragged: moves it so that its present
  // size appears at Pointer (-1, -1: unknown) by PointerPlacement over the screens Qt
  // knows, the one under Qt's cursor (else the primary) first; it follows its size from
  // then on, until LeavePointer, a drag, or docking onto a window.
  void PlaceAtPointer(TPoint Pointer);
  // Puts a bar placed at the pointer back where it was before (the user's place), or
  // parks it. Nothing when it is not at the pointer.
  void LeavePointer();
  bool AtPointer() const { return FAtPointer; }

  // The grip's mouse handlers (the grip's implicit mouse grab keeps the moves and the
  // release coming to it): a left press starts a drag, moves follow it and snap onto a
  // dock spot, the release docks or undocks. A move without the left button (the release
  // went elsewhere, the grab was lost) ends the drag as the release would have.
  void GripMouseDown(const QPoint& GlobalPos);
  void GripMouseMove(const QPoint& GlobalPos, bool LeftHeld = true);
  void GripMouseUp();

  // What the watcher reports (its callbacks lead here). Another window came to the front.
  void WindowActivated(TWindowId Window);
  // Window moved, changed size or state.
  void WindowPlacementChanged(TWindowId Window);
  // The work area or the decorations changed: new offsets, and the bar re-placed.
  virtual void WorkAreaChanged();

 protected:
  // Called after the window the bar sits on changed.
  virtual void DockedWindowChanged(TWindowId Window);
  // Called after every placement; X is the bar's distance from the window's left edge.
  virtual void Placed(bool IsDocked, int X);
  // Called at the end of SetDocked with Kind 0.
  virtual void DockingChanged(int Kind, bool Value);
  // Repaints the form to show whether it is docked and active.
  virtual void ActiveLookUpdate();
  // Recomputes DockX and DockY; called before the bar is placed on a new window.
  virtual void UpdateDockOffsets();
  // The decorations of the window the bar sits on, else of the window in front, else
  // what the window manager gives a normal window; all 0 when nobody says.
  TFrameExtents DockFrame() const;
  // One caption high: the bar's height (the window manager's title height when known).
  int CaptionHeight() const;
  // Stay on top of other windows, changed on the native window so that a shown form
  // stays shown.
  void SetStayOnTop(bool On);
  // The form is being destroyed: the watcher's callbacks and hook go, and everything
  // above is ignored. The subclass's destructor calls it first.
  void BeginDestroy();
  bool Destroying() const { return FDestroying; }
  TWindowWatcher* Watcher() const { return FWatcher; }

  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

  // A show through the focus hot key is in progress: activation changes of the form do
  // not run the active-look update meanwhile (set and cleared by the subclass).
  bool FHotKeyShow = false;

 private:
  // The work area the bar parks in.
  TScreenRect ParkArea() const;
  void ShowWithoutActivating();
  // Moves the bar to where its present size shows at FPointer.
  void FollowPointer();

  TWindowWatcher* FWatcher;
  bool FDocked = false;
  TDockOffsets FDockOffsets;
  int FTopBarHeight = 17;
  bool FHooked = false;
  TWindowId FDockedWindow = 0;
  bool FDragging = false;
  QPoint FDragOffset;
  bool FDragDocked = false;
  TWindowId FDragTarget = 0;
  bool FUserPlaced = false;
  bool FDestroying = false;
  // The bar is being shown where it was just placed: the show places nothing.
  bool FShowingPlaced = false;
  bool FAtPointer = false;
  TPoint FPointer;
  // Where the bar was before it went to the pointer.
  QPoint FBeforePointer;
};

}  // namespace quillon
