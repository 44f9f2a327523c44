#pragma once
// TWindowWatcher: what the viewer bar needs to know of other programs' windows to dock
// onto their caption bars. X11 answers it through the window manager's hints; where no
// implementation exists (Wayland, X11 without a window manager) the bar cannot dock.

#include <cstdint>
#include <functional>

#include "ui/DockGeometry.h"

namespace quillon {

// A top-level client window as the desktop names it; 0 is none.
using TWindowId = std::uint32_t;

// Interface thread only. The callbacks are called on the interface thread from the
// event loop, never from inside one of the calls below.
class TWindowWatcher {
 public:
  virtual ~TWindowWatcher() = default;

  // Notifications other than work-area changes arrive only while the hook is on.
  virtual void SetHook(bool On) = 0;
  // The window the bar sits on (0: none): its moves and state changes are reported too.
  virtual void Track(TWindowId Docked) = 0;
  // The active window; 0 when none.
  virtual TWindowId Foreground() const = 0;
  // Exists is false for a window that is gone or was never one.
  virtual TWindowFacts Facts(TWindowId Window) const = 0;
  // The work area of the screen nearest to Rect.
  virtual TScreenRect WorkAreaNear(const TScreenRect& Rect) const = 0;
  virtual TScreenRect DesktopWorkArea() const = 0;
  // The topmost top-level window whose frame holds the point; 0 when none.
  virtual TWindowId TopLevelAt(int X, int Y) const = 0;
  // Brings Window to the front.
  virtual void Activate(TWindowId Window) = 0;
  // The decorations the window manager gives a normal titled window; all 0 when it does
  // not say.
  virtual TFrameExtents SystemFrame() const = 0;
  // Keeps Window, one of this program's, off taskbars and pagers (Skip) or lets it on
  // them again; for a window not yet shown, from the moment it is shown.
  virtual void SetSkipTaskbar(TWindowId Window, bool Skip) = 0;

  std::function<void(TWindowId)> OnActivated;     // another window came to the front
  std::function<void(TWindowId)> OnMoved;         // a window moved or changed size
  std::function<void(TWindowId)> OnStateChanged;  // minimised, restored, unmapped, ...
  std::function<void()> OnWorkAreaChanged;        // work area or decorations changed
};

}  // namespace quillon
