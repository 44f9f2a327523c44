/*
 * Opens an X11 connection of its own, grabs the focus shortcut on it and turns readable-socket
 * notifications into event dispatch, so each press of the key runs OnPress. A failed grab is
 * reported on standard error, and the object is still returned with Grabbed false.
 */
#include "ui/X11FocusHotKey.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "capture/X11Capture.h"
#include "ui/GuardedCall.h"

namespace quillon {

std::unique_ptr<TX11FocusHotKey> TX11FocusHotKey::Open(std::function<void()> OnPress) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  std::unique_ptr<TX11FocusHotKey> Key(new TX11FocusHotKey());
  capture::TX11Capture::TCallbacks Callbacks;
  // The key code passed to OnKey is ignored: only one key is grabbed.
  Callbacks.OnKey = [OnPress = std::move(OnPress)](int) { Guarded(OnPress); };
  Key->FX11 = capture::TX11Capture::Open(nullptr, std::move(Callbacks));
  if (Key->FX11 == nullptr) return nullptr;
  switch (Key->FX11->GrabKey(*capture::ShortcutToKeyGrab(Shortcut), 0)) {
    case capture::TGrabResult::Grabbed:
      Key->FGrabbed = true;
      break;
    case capture::TGrabResult::Taken:
      std::fputs(
          "quillon: Ctrl+Alt+Shift+F11 is held by another program; the viewer's focus "
          "hot key is off\n",
          stderr);
      break;
    case capture::TGrabResult::NoKey:
      std::fputs("quillon: the keyboard has no F11; the viewer's focus hot key is off\n", stderr);
      break;
  }
  // Capturing the raw pointer is enough here: the notifier is a member of the object, so the
  // connection dies with it.
  auto* Raw = Key.get();
  Key->FNotifier = std::make_unique<QSocketNotifier>(Key->FX11->Fd(), QSocketNotifier::Read);
  QObject::connect(Key->FNotifier.get(), &QSocketNotifier::activated, [Raw] {
    // A display that went away sends nothing more.
    if (!Raw->FX11->Dispatch()) Raw->FNotifier->setEnabled(false);
  });
  return Key;
}

TX11FocusHotKey::~TX11FocusHotKey() = default;

}  // namespace quillon
