#pragma once
// The capture plug-in's X11 side: a connection of its own to the X server, the hot key
// grabbed on the root window, new owners of the primary selection (XFixes) and presses
// of the first button (XInput 2 raw events, so a double-click is told from a drag), and
// the primary selection read on request. Nothing of the program.
//
// Threads: one thread only (the plug-in calls it from the program's interface thread,
// where it watches Fd()). Callbacks run inside Dispatch.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/DoubleClick.h"
#include "capture/HotkeyMap.h"

namespace quillon::capture {

enum class TGrabResult : std::uint8_t {
  Grabbed,
  // Another program holds the key with these modifiers (the server refused the grab).
  Taken,
  // No key of the keyboard carries the keysym.
  NoKey,
};

struct TPointer {
  std::int32_t X = -1;
  std::int32_t Y = -1;
};

class TX11Capture {
 public:
  struct TCallbacks {
    // A grabbed key was pressed; Id is the one given to GrabKey.
    std::function<void(int Id)> OnKey;
    // A new primary selection was made by a double-click (only while double-clicks are
    // watched).
    std::function<void()> OnDoubleClickSelection;
    // The answer to RequestPrimary: the selection as UTF-8 (empty when there is none or
    // it could not be read) and the window that owns it (0 when none).
    std::function<void(const std::string& Text, std::uint32_t Owner)> OnPrimary;
  };

  // nullptr when the display (DisplayName, or $DISPLAY when null) cannot be opened.
  static std::unique_ptr<TX11Capture> Open(const char* DisplayName, TCallbacks Callbacks);
  ~TX11Capture();
  TX11Capture(const TX11Capture&) = delete;
  TX11Capture& operator=(const TX11Capture&) = delete;

  // The connection's descriptor: call Dispatch whenever it is readable.
  int Fd() const;
  // Reads and handles every event that has arrived. False once the connection broke.
  bool Dispatch();

  // Grabs Grab's key on the root window with its modifiers and their Caps Lock and Num
  // Lock variants; Taken when the server refused any of them (those granted are kept).
  TGrabResult GrabKey(const TKeyGrab& Grab, int Id);
  // Releases every grab of this connection.
  void UngrabKeys();
  // Starts or stops reporting double-click selections. False when the server lacks
  // XFixes 1.0 or XInput 2.0 (nothing is then reported).
  bool WatchDoubleClicks(bool On);
  // Asks the selection's owner for its text; OnPrimary answers later (through
  // Dispatch), or at once when nobody owns the selection. A request still unanswered
  // is forgotten.
  void RequestPrimary();
  // The pointer's position on the screen.
  TPointer QueryPointer();
  // Whether two windows were made by the same X client (their identifiers share the
  // client's resource base); false when either is 0.
  bool SameClient(std::uint32_t Window, std::uint32_t Other) const;

  // The most bytes of a selection that are read.
  static constexpr std::uint32_t MaxSelectionBytes = 256 * 1024;

 private:
  TX11Capture(xcb_connection_t* Connection, xcb_window_t Root, TCallbacks Callbacks);
  xcb_atom_t Atom(const char* Name);
  void Handle(const xcb_generic_event_t* Event);
  void SelectionArrived(const xcb_selection_notify_event_t* Event);
  std::vector<xcb_keycode_t> KeycodesOf(std::uint32_t Keysym);

  struct TGrab {
    xcb_keycode_t Keycode;
    std::uint16_t Modifiers;
    int Id;
  };

  xcb_connection_t* FConnection;
  xcb_window_t FRoot;
  // An unmapped window of our own that receives the selection's text.
  xcb_window_t FWindow = 0;
  TCallbacks FCallbacks;
  std::vector<TGrab> FGrabs;
  xcb_atom_t FPrimary = 1;  // XCB_ATOM_PRIMARY
  xcb_atom_t FUtf8 = 0;
  xcb_atom_t FIncr = 0;
  xcb_atom_t FProperty = 0;
  // The selection's owner when the pending request was made; 0 when none is pending.
  std::uint32_t FPendingOwner = 0;
  bool FTriedString = false;
  bool FRequestPending = false;
  std::uint8_t FXFixesEvent = 0;
  std::uint8_t FXInputOpcode = 0;
  bool FWatchingClicks = false;
  TDoubleClickTracker FClicks;
};

// The primary selection of the X display DisplayName ($DISPLAY when null) as UTF-8,
// read over a connection of its own: empty when nobody owns it or the owner offers no
// text; nullopt when the display cannot be opened or the owner does not answer within
// TimeoutMs.
std::optional<std::string> ReadX11Primary(const char* DisplayName, int TimeoutMs);

}  // namespace quillon::capture
