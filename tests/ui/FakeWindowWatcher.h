#pragma once
// A window watcher over windows the test scripts: each id has its facts, one is in front,
// the work area is one rectangle, and TopLevelAt finds the frame holding a point in
// stacking order (the front window first, then the others from the last added). What
// the form asks of it is counted; the Fire helpers report as a real watcher does, and
// only while the hook is on (work-area changes always).

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "ui/WindowWatcher.h"

namespace quillon::test {

class TFakeWindowWatcher final : public TWindowWatcher {
 public:
  // A titled window with the buttons a normal one has and the decorations Extents.
  static TWindowFacts Titled(TScreenRect Frame, TFrameExtents Extents = {1, 1, 20, 1}) {
    TWindowFacts Facts;
    Facts.Exists = true;
    Facts.Viewable = true;
    Facts.HasCaption = true;
    Facts.CanMinimize = true;
    Facts.CanMaximize = true;
    Facts.Frame = Frame;
    Facts.Extents = Extents;
    return Facts;
  }

  void SetHook(bool On) override {
    ++(On ? HookOnCount : HookOffCount);
    Hooked = On;
  }
  void Track(TWindowId Docked) override { Tracked = Docked; }
  TWindowId Foreground() const override { return Front; }
  TWindowFacts Facts(TWindowId Window) const override {
    const auto Found = Windows.find(Window);
    return Found != Windows.end() ? Found->second : TWindowFacts{};
  }
  TScreenRect WorkAreaNear(const TScreenRect& /*Rect*/) const override { return WorkArea; }
  TScreenRect DesktopWorkArea() const override { return WorkArea; }
  TWindowId TopLevelAt(int X, int Y) const override {
    std::vector<TWindowId> Order(Stacking.rbegin(), Stacking.rend());
    std::stable_partition(Order.begin(), Order.end(), [this](TWindowId Id) { return Id == Front; });
    for (const TWindowId Id : Order) {
      const TWindowFacts Window = Facts(Id);
      if (Window.Exists && Window.Viewable && X >= Window.Frame.Left && X < Window.Frame.Right &&
          Y >= Window.Frame.Top && Y < Window.Frame.Bottom)
        return Id;
    }
    return 0;
  }
  void Activate(TWindowId Window) override {
    ActivateCalls.push_back(Window);
    Front = Window;
  }
  TFrameExtents SystemFrame() const override { return System; }
  void SetSkipTaskbar(TWindowId Window, bool Skip) override {
    SkipTaskbarCalls.emplace_back(Window, Skip);
  }

  // Scripting.
  void Add(TWindowId Id, const TWindowFacts& Facts) {
    Windows[Id] = Facts;
    Stacking.push_back(Id);
  }
  // Id comes to the front and the watcher says so.
  void Bring(TWindowId Id) {
    Front = Id;
    FireActivated(Id);
  }
  // Id's frame moves by DX, DY and the watcher says so.
  void MoveBy(TWindowId Id, int DX, int DY) {
    TScreenRect& Frame = Windows[Id].Frame;
    Frame = {Frame.Left + DX, Frame.Top + DY, Frame.Right + DX, Frame.Bottom + DY};
    if (Hooked && OnMoved) OnMoved(Id);
  }
  void FireActivated(TWindowId Id) {
    if (Hooked && OnActivated) OnActivated(Id);
  }
  void FireStateChanged(TWindowId Id) {
    if (Hooked && OnStateChanged) OnStateChanged(Id);
  }
  void FireWorkAreaChanged() {
    if (OnWorkAreaChanged) OnWorkAreaChanged();
  }

  std::map<TWindowId, TWindowFacts> Windows;
  std::vector<TWindowId> Stacking;
  TWindowId Front = 0;
  TScreenRect WorkArea{0, 0, 1024, 768};
  TFrameExtents System{1, 1, 20, 1};
  bool Hooked = false;
  int HookOnCount = 0;
  int HookOffCount = 0;
  TWindowId Tracked = 0;
  std::vector<TWindowId> ActivateCalls;
  std::vector<std::pair<TWindowId, bool>> SkipTaskbarCalls;
};

}  // namespace quillon::test
