#pragma once
// TX11WindowWatcher: the window watcher of an X11 desktop, answered from the hints an
// EWMH window manager keeps (_NET_ACTIVE_WINDOW, _NET_FRAME_EXTENTS, _NET_WORKAREA,
// _NET_CLIENT_LIST_STACKING, ...). It talks to the X server over a connection of its own:
// event masks are kept per client, and selecting on the root window through Qt's
// connection would replace the mask Qt relies on. This unit is the only one that sees xcb.

#include <memory>
#include <string>

#include "ui/WindowWatcher.h"

namespace quillon {

// Interface thread only. Every query re-reads the server: a window may vanish between two
// calls, and then answers as gone (Facts().Exists false, TopLevelAt skipping it); no call
// raises. Once the connection breaks (the display closed) every query answers "none" and
// no more notifications come. Notifications are collected while the event loop runs and
// handed out once per round, a window named once per kind however many events it sent.
class TX11WindowWatcher final : public TWindowWatcher {
 public:
  // The watcher of the display $DISPLAY names (Qt's, unless Qt was given another one);
  // nullptr unless Qt runs on xcb, the display opens and an EWMH window manager runs there
  // (docking needs its hints).
  static std::unique_ptr<TX11WindowWatcher> Open();
  // The same for a named display ("" is $DISPLAY); Qt must still run on xcb.
  static std::unique_ptr<TX11WindowWatcher> OpenDisplay(const std::string& Name);

  ~TX11WindowWatcher() override;
  TX11WindowWatcher(const TX11WindowWatcher&) = delete;
  TX11WindowWatcher& operator=(const TX11WindowWatcher&) = delete;

  void SetHook(bool On) override;
  void Track(TWindowId Docked) override;
  TWindowId Foreground() const override;
  TWindowFacts Facts(TWindowId Window) const override;
  TScreenRect WorkAreaNear(const TScreenRect& Rect) const override;
  TScreenRect DesktopWorkArea() const override;
  TWindowId TopLevelAt(int X, int Y) const override;
  void Activate(TWindowId Window) override;
  // Asked of the window manager with _NET_REQUEST_FRAME_EXTENTS for a window of our own
  // that is never shown; asked anew when another window manager takes over or a watched
  // window's decorations change. The first call may wait up to 200 ms for the answer.
  TFrameExtents SystemFrame() const override;
  // _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER: written into the property of
  // a window the window manager does not manage yet (it reads them when the window is
  // mapped), asked of the window manager for one it manages. Returns once the server has
  // the change, so a toolkit that merges its own states into the property on mapping
  // keeps them.
  void SetSkipTaskbar(TWindowId Window, bool Skip) override;

  // False once the connection to the display broke.
  bool Connected() const;

 private:
  class TState;
  explicit TX11WindowWatcher(std::unique_ptr<TState> State);
  std::unique_ptr<TState> FState;
};

}  // namespace quillon
