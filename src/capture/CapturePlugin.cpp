/*
 * Connects an X11 capture object to the plug-in server's event loop. Start checks the desktop and
 * the server's table, opens the display, makes a monotonic timerfd and registers both descriptors
 * through WatchDescriptor, then applies the current settings. A hot-key press asks for the primary
 * selection at once; a double-click selection arms the timer, and its expiry asks for it. The text
 * that arrives passes several checks and CaptureText before Lookup is called. FHotkey and
 * FDoubleClick hold what was last applied, so Apply changes grabs and watches only when a setting
 * differs.
 */
#include "capture/CapturePlugin.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/CaptureText.h"

namespace quillon::capture {
namespace {

// X11 is the desktop when Qt is told to use it, or when Qt is told nothing and there is
// an X display and no Wayland one (under Wayland an X display is Xwayland's, which sees
// only X programs). A program told to run offscreen grabs nothing on a display it does
// not show on.
bool OnX11() {
  const char* Display = std::getenv("DISPLAY");
  if (Display == nullptr || Display[0] == '\0') return false;
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  // Only the first three characters are compared, so any value beginning with xcb counts as X11,
  // and a non-empty value naming anything else rules X11 out even when DISPLAY is set.
  if (Platform != nullptr && Platform[0] != '\0') return std::strncmp(Platform, "xcb", 3) == 0;
  const char* Wayland = std::getenv("WAYLAND_DISPLAY");
  return Wayland == nullptr || Wayland[0] == '\0';
}

// The high bits carry the modifiers and the low byte the key: 0x407A gives "Ctrl+" and, since 0x7A
// - 0x70 + 1 = 11, "Ctrl+F11"; 0x0041 gives "key 0x41".
std::string ShortcutName(std::uint16_t Shortcut) {
  std::string Name;
  if ((Shortcut & 0x4000U) != 0) Name += "Ctrl+";
  if ((Shortcut & 0x8000U) != 0) Name += "Alt+";
  if ((Shortcut & 0x2000U) != 0) Name += "Shift+";
  const unsigned Key = Shortcut & 0xFFU;
  if (Key >= 0x70 && Key <= 0x87) return Name + "F" + std::to_string(Key - 0x70 + 1);
  char Hex[8];
  std::snprintf(Hex, sizeof(Hex), "0x%02X", Key);
  return Name + "key " + Hex;
}

}  // namespace

TCapturePlugin::TCapturePlugin(QlPluginServer* Server) : FServer(Server) {}

// The watches are ended only while the server is still there; after ServerGone they end with the
// server.
TCapturePlugin::~TCapturePlugin() {
  if (FServer != nullptr) {
    if (FXWatch != 0) FServer->Table->UnwatchDescriptor(FServer, FXWatch);
    if (FTimerWatch != 0) FServer->Table->UnwatchDescriptor(FServer, FTimerWatch);
  }
  FX11.reset();
  if (FTimer >= 0) close(FTimer);
}

bool TCapturePlugin::HasOperation(std::size_t Offset) const {
  const QlPluginServerTable* Table = FServer->Table;
  // A server with a shorter table lacks the later slots, so reading one would run past its end;
  // memcpy reads the slot without assuming its type or alignment.
  if (Table == nullptr || Table->TableSize < Offset + sizeof(void*)) return false;
  void* Slot = nullptr;
  std::memcpy(&Slot, reinterpret_cast<const char*>(Table) + Offset, sizeof(Slot));
  return Slot != nullptr;
}

void TCapturePlugin::Debug(const std::string& Text) {
  std::fprintf(stderr, "capture: %s\n", Text.c_str());
  FServer->Table->DebugMsg(FServer, Text.data(), Text.size(), 0);
}

void TCapturePlugin::Start() {
  if (!OnX11()) return;
  if (!HasOperation(offsetof(QlPluginServerTable, WatchDescriptor)) ||
      !HasOperation(offsetof(QlPluginServerTable, UnwatchDescriptor))) {
    Debug("this Quillon cannot watch the plug-in's display connection; no capture");
    return;
  }
  TX11Capture::TCallbacks Callbacks;
  // The key id is ignored: the only grab made is CaptureKeyId.
  Callbacks.OnKey = [this](int) { FX11->RequestPrimary(); };
  Callbacks.OnDoubleClickSelection = [this] {
    QlPluginSettings Settings{};
    Settings.Size = sizeof(Settings);
    // The settings are read at each double-click, so a new LookupDelay takes effect without
    // SettingsChanged.
    FServer->Table->GetSettings(FServer, &Settings);
    ArmDelay(Settings.LookupDelay);
  };
  Callbacks.OnPrimary = [this](const std::string& Text, std::uint32_t Owner) {
    PrimaryArrived(Text, Owner);
  };
  FX11 = TX11Capture::Open(nullptr, std::move(Callbacks));
  if (FX11 == nullptr) {
    Debug("the X display cannot be opened; no capture");
    return;
  }
  // A failed timerfd is tolerated: FTimer stays -1 and ArmDelay then asks for the selection
  // without delay.
  FTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  FXWatch = FServer->Table->WatchDescriptor(FServer, FX11->Fd(), &TCapturePlugin::XReady, this);
  if (FTimer >= 0)
    FTimerWatch =
        FServer->Table->WatchDescriptor(FServer, FTimer, &TCapturePlugin::TimerReady, this);
  // Both watches are undone and the display dropped, so neither the callbacks nor the destructor
  // find a half-started capture.
  if (FXWatch == 0 || (FTimer >= 0 && FTimerWatch == 0)) {
    Debug("the display connection cannot be watched; no capture");
    if (FXWatch != 0) FServer->Table->UnwatchDescriptor(FServer, FXWatch);
    if (FTimerWatch != 0) FServer->Table->UnwatchDescriptor(FServer, FTimerWatch);
    FXWatch = FTimerWatch = 0;
    FX11.reset();
    return;
  }
  QlPluginSettings Settings{};
  Settings.Size = sizeof(Settings);
  FServer->Table->GetSettings(FServer, &Settings);
  // With the start values, a Hotkey of 0 and DoubleClick off change nothing here.
  Apply(Settings);
}

void TCapturePlugin::SettingsChanged(const QlPluginSettings& Settings) {
  if (FX11 != nullptr) Apply(Settings);
}

void TCapturePlugin::Apply(const QlPluginSettings& Settings) {
  if (Settings.Hotkey != FHotkey) {
    // The old grab is released before the new one, also when the new key turns out to have no X
    // key.
    FX11->UngrabKeys();
    FHotkey = Settings.Hotkey;
    const auto Grab = ShortcutToKeyGrab(FHotkey);
    if (!Grab) {
      // A Hotkey of 0 means no hot key and is not reported.
      if (FHotkey != 0) Debug("the hot key " + ShortcutName(FHotkey) + " has no X key");
    } else {
      switch (FX11->GrabKey(*Grab, CaptureKeyId)) {
        case TGrabResult::Grabbed:
          break;
        case TGrabResult::Taken:
          Debug("the hot key " + ShortcutName(FHotkey) +
                " is held by another program; capture by double-click only");
          break;
        case TGrabResult::NoKey:
          Debug("no key of this keyboard gives the hot key " + ShortcutName(FHotkey));
          break;
      }
    }
  }
  const bool DoubleClick = Settings.DoubleClick != 0;
  if (DoubleClick != FDoubleClick) {
    FDoubleClick = DoubleClick;
    if (!FX11->WatchDoubleClicks(DoubleClick))
      Debug("the X server lacks XFixes or XInput 2; no capture by double-click");
  }
}

void TCapturePlugin::ArmDelay(std::uint32_t Milliseconds) {
  if (FTimer < 0) {
    FX11->RequestPrimary();
    return;
  }
  // A zero delay would disarm the timer.
  const std::uint32_t Delay = Milliseconds == 0 ? 1 : Milliseconds;
  itimerspec Spec{};
  // 1500 ms gives 1 s and 500000000 ns. it_interval stays zero, so the timer fires once, and a
  // second double-click before it fires restarts the delay.
  Spec.it_value.tv_sec = static_cast<time_t>(Delay / 1000);
  Spec.it_value.tv_nsec = static_cast<long>(Delay % 1000) * 1000000L;
  timerfd_settime(FTimer, 0, &Spec, nullptr);
}

void TCapturePlugin::PrimaryArrived(const std::string& Text, std::uint32_t Owner) {
  // The cheap checks come first; the pointer query and CanLookupInWin run only for a selection
  // that may be looked up.
  if (Text.empty()) return;
  QlPluginSettings Settings{};
  Settings.Size = sizeof(Settings);
  FServer->Table->GetSettings(FServer, &Settings);
  // Pinned or asleep: the viewer wants nothing.
  if (Settings.WantLookups == 0) return;
  // Text selected in the program itself: its selection belongs to a window of the
  // program's own X client (the toolkit's clipboard window, which is none of its
  // top-level windows).
  if (FX11->SameClient(Owner, Settings.MainHwnd)) return;
  const TPointer Pointer = FX11->QueryPointer();
  if (FServer->Table->CanLookupInWin(FServer, Owner, Pointer.X, Pointer.Y) == 0) return;
  const TCapturedText Captured = CaptureText(Text);
  // A selection of spaces or punctuation alone gives an empty word and no lookup.
  if (Captured.Word.empty()) return;
  FServer->Table->Lookup(FServer, 0, Captured.Word.data(), Captured.Word.size(), Captured.StartPos,
                         Captured.Context.data(), Captured.Context.size(), Pointer.X, Pointer.Y,
                         Owner);
}

void TCapturePlugin::XReady(void* Data, QlPluginServer* /*Server*/, std::int32_t /*Fd*/) {
  auto* Plugin = static_cast<TCapturePlugin*>(Data);
  // Dispatch returning false means the display is gone; the watch and FX11 are dropped so later
  // readiness does nothing.
  if (Plugin->FX11 != nullptr && !Plugin->FX11->Dispatch()) {
    // The display went away: nothing more will come from it.
    Plugin->FServer->Table->UnwatchDescriptor(Plugin->FServer, Plugin->FXWatch);
    Plugin->FXWatch = 0;
    Plugin->FX11.reset();
  }
}

void TCapturePlugin::TimerReady(void* Data, QlPluginServer* /*Server*/, std::int32_t Fd) {
  auto* Plugin = static_cast<TCapturePlugin*>(Data);
  std::uint64_t Expired = 0;
  // The read empties the expiry count so the descriptor stops being readable; a short or failed
  // read asks for nothing.
  if (read(Fd, &Expired, sizeof(Expired)) != static_cast<ssize_t>(sizeof(Expired))) return;
  if (Plugin->FX11 != nullptr) Plugin->FX11->RequestPrimary();
}

}  // namespace quillon::capture
