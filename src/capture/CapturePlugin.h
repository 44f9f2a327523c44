#pragma once
// The capture plug-in (capture.qlp): looks up the word selected in any program of an
// X11 desktop, when the capture hot key (setting Hotkey, Ctrl+F11 by default) is pressed
// or, with DoubleClick on, LookupDelay milliseconds after a word was selected by a
// double-click. The lookup passes the word, its sentence when more was selected, the
// pointer position and the selection owner's window; it asks WantLookups and
// CanLookupInWin first, and never looks up a selection the program itself owns. A hot key another
// program holds is reported through DebugMsg and on standard error; capture then works by
// double-click alone.
//
// On Wayland no client may grab keys or read other clients' selections; there the
// program's "quillon /capture" does the capture, and this plug-in stays idle.
//
// Threads: the program's interface thread only; the X connection and the delay timer are
// watched through the server's WatchDescriptor.

#include <cstdint>
#include <memory>

#include "capture/X11Capture.h"
#include "quillon/plugin.h"

namespace quillon::capture {

class TCapturePlugin {
 public:
  static constexpr int CaptureKeyId = 1;

  explicit TCapturePlugin(QlPluginServer* Server);
  ~TCapturePlugin();
  TCapturePlugin(const TCapturePlugin&) = delete;
  TCapturePlugin& operator=(const TCapturePlugin&) = delete;

  // Starts capturing when the desktop is an X11 one and the server can watch
  // descriptors.
  void Start();
  void SettingsChanged(const QlPluginSettings& Settings);
  // The server quits: it is not called again, not even to end the watches (which end
  // with it).
  void ServerGone() { FServer = nullptr; }

 private:
  bool HasOperation(std::size_t Offset) const;
  void Debug(const std::string& Text);
  void Apply(const QlPluginSettings& Settings);
  void ArmDelay(std::uint32_t Milliseconds);
  void PrimaryArrived(const std::string& Text, std::uint32_t Owner);
  static void XReady(void* Data, QlPluginServer* Server, std::int32_t Fd);
  static void TimerReady(void* Data, QlPluginServer* Server, std::int32_t Fd);

  QlPluginServer* FServer;
  std::unique_ptr<TX11Capture> FX11;
  int FTimer = -1;
  // The server's numbers of the two watches; 0 when not watched.
  std::int32_t FXWatch = 0;
  std::int32_t FTimerWatch = 0;
  std::uint16_t FHotkey = 0;
  bool FDoubleClick = false;
};

}  // namespace quillon::capture
