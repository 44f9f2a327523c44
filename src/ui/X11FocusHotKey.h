#pragma once
// The viewer's focus hot key on an X11 desktop: Ctrl+Alt+Shift+F11, grabbed on the root
// window (with its Caps Lock and Num Lock variants) over a connection of its own, so it
// works whichever program has the focus. On Wayland no program may grab keys: the user
// binds "quillon /focus" in the desktop's shortcut settings instead.

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillon {

namespace capture {
class TX11Capture;
}

class TX11FocusHotKey {
 public:
  // The shortcut value of the focus key (F11 with Shift, Ctrl and Alt).
  static constexpr std::uint16_t Shortcut = 0xE07A;

  // nullptr unless Qt runs on xcb and the display opens. OnPress runs on the interface
  // thread at each press. A key another program holds is said on standard error once;
  // the rest of the program goes on without it.
  static std::unique_ptr<TX11FocusHotKey> Open(std::function<void()> OnPress);
  ~TX11FocusHotKey();
  TX11FocusHotKey(const TX11FocusHotKey&) = delete;
  TX11FocusHotKey& operator=(const TX11FocusHotKey&) = delete;

  // Whether the key was grabbed.
  bool Grabbed() const { return FGrabbed; }

 private:
  TX11FocusHotKey() = default;
  std::unique_ptr<capture::TX11Capture> FX11;
  std::unique_ptr<QSocketNotifier> FNotifier;
  bool FGrabbed = false;
};

}  // namespace quillon
