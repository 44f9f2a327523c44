/*
 * Talks to an X server through xcb. TX11Capture owns one connection and a 1x1 input-only window
 * that receives selection conversions. Hot keys are grabbed on the root window for each keycode of
 * a keysym and each lock variant, and a matching press reports the grab's Id. While watching is
 * on, XInput raw presses of button 1 and XFixes owner changes of the primary selection feed
 * FClicks, which decides whether to report a double-click selection. RequestPrimary asks the owner
 * for text, which reaches OnPrimary only through Dispatch, run when Fd is readable; ReadX11Primary
 * does this once.
 */
#include "capture/X11Capture.h"

#include <poll.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace quillon::capture {
namespace {

// xcb hands out replies and errors in malloc'd memory.
struct TFree {
  // Replies and errors are released with free through TReply, so each is freed on every return
  // path.
  void operator()(void* Pointer) const { std::free(Pointer); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// The core protocol's error code for a grab that another client already holds.
constexpr std::uint8_t BadAccess = 10;

// Latin-1 (the STRING type) to UTF-8.
std::string Latin1ToUtf8(const char* Text, std::size_t Length) {
  std::string Result;
  Result.reserve(Length);
  for (std::size_t At = 0; At < Length; ++At) {
    const auto Byte = static_cast<unsigned char>(Text[At]);
    // ASCII passes unchanged; each higher byte becomes two: 0xE9 gives 0xC0|3 = 0xC3, then
    // 0x80|0x29 = 0xA9.
    if (Byte < 0x80) {
      Result += static_cast<char>(Byte);
    } else {
      Result += static_cast<char>(0xC0 | (Byte >> 6U));
      Result += static_cast<char>(0x80 | (Byte & 0x3FU));
    }
  }
  return Result;
}

}  // namespace

std::unique_ptr<TX11Capture> TX11Capture::Open(const char* DisplayName, TCallbacks Callbacks) {
  int Screen = 0;
  xcb_connection_t* Connection = xcb_connect(DisplayName, &Screen);
  if (xcb_connection_has_error(Connection) != 0) {
    xcb_disconnect(Connection);
    return nullptr;
  }
  xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
  // Steps to the screen the display name chose; a number past the last screen leaves rem at 0.
  for (int Index = 0; Index < Screen && Screens.rem > 0; ++Index) xcb_screen_next(&Screens);
  if (Screens.rem == 0) {
    xcb_disconnect(Connection);
    return nullptr;
  }
  return std::unique_ptr<TX11Capture>(
      new TX11Capture(Connection, Screens.data->root, std::move(Callbacks)));
}

TX11Capture::TX11Capture(xcb_connection_t* Connection, xcb_window_t Root, TCallbacks Callbacks)
    : FConnection(Connection), FRoot(Root), FCallbacks(std::move(Callbacks)) {
  FWindow = xcb_generate_id(FConnection);
  const std::uint32_t Mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The input-only window is never drawn; it is the requestor and property holder of selection
  // conversions, with PROPERTY_CHANGE selected on it.
  xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, FRoot, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &Mask);
  // Each Atom call waits for the server's reply; a failed one yields XCB_ATOM_NONE.
  FUtf8 = Atom("UTF8_STRING");
  FIncr = Atom("INCR");
  FProperty = Atom("QUILLON_CAPTURE");
  xcb_flush(FConnection);
}

TX11Capture::~TX11Capture() {
  // Grabs are released before the window and the connection go.
  UngrabKeys();
  xcb_destroy_window(FConnection, FWindow);
  xcb_disconnect(FConnection);
}

int TX11Capture::Fd() const { return xcb_get_file_descriptor(FConnection); }

xcb_atom_t TX11Capture::Atom(const char* Name) {
  const TReply<xcb_intern_atom_reply_t> Reply(xcb_intern_atom_reply(
      FConnection,
      xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name),
      nullptr));
  return Reply != nullptr ? Reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_keycode_t> TX11Capture::KeycodesOf(std::uint32_t Keysym) {
  const xcb_setup_t* Setup = xcb_get_setup(FConnection);
  // The mapping is fetched for all keycodes at once: with keycodes 8 to 255, Count is 248.
  const int Count = Setup->max_keycode - Setup->min_keycode + 1;
  std::vector<xcb_keycode_t> Result;
  const TReply<xcb_get_keyboard_mapping_reply_t> Map(xcb_get_keyboard_mapping_reply(
      FConnection,
      xcb_get_keyboard_mapping(FConnection, Setup->min_keycode, static_cast<std::uint8_t>(Count)),
      nullptr));
  if (Map == nullptr || Map->keysyms_per_keycode == 0) return Result;
  const xcb_keysym_t* Syms = xcb_get_keyboard_mapping_keysyms(Map.get());
  const int Length = xcb_get_keyboard_mapping_keysyms_length(Map.get());
  const int PerKey = Map->keysyms_per_keycode;
  // The first two levels: a key's own symbol and its shifted one (a letter's keysym
  // stands in the first, its capital in the second).
  for (int Key = 0; Key < Count && (Key + 1) * PerKey <= Length; ++Key) {
    for (int Level = 0; Level < 2 && Level < PerKey; ++Level) {
      if (Syms[(Key * PerKey) + Level] == Keysym) {
        Result.push_back(static_cast<xcb_keycode_t>(Setup->min_keycode + Key));
        break;
      }
    }
  }
  return Result;
}

TGrabResult TX11Capture::GrabKey(const TKeyGrab& Grab, int Id) {
  const std::vector<xcb_keycode_t> Keycodes = KeycodesOf(Grab.Keysym);
  if (Keycodes.empty()) return TGrabResult::NoKey;
  bool Refused = false;
  for (const xcb_keycode_t Keycode : Keycodes) {
    // Every keycode is grabbed with all four lock variants, each checked in turn so that a refusal
    // is seen at once; 2 keycodes give 8 requests.
    for (const std::uint16_t Modifiers : LockVariants(Grab.Modifiers)) {
      const xcb_void_cookie_t Cookie = xcb_grab_key_checked(
          FConnection, 1, FRoot, Modifiers, Keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
      const TReply<xcb_generic_error_t> Error(xcb_request_check(FConnection, Cookie));
      if (Error != nullptr) {
        // Only BadAccess marks the result Taken; variants that succeeded stay in FGrabs, so
        // UngrabKeys still releases them.
        Refused = Refused || Error->error_code == BadAccess;
        continue;
      }
      FGrabs.push_back({Keycode, Modifiers, Id});
    }
  }
  return Refused ? TGrabResult::Taken : TGrabResult::Grabbed;
}

void TX11Capture::UngrabKeys() {
  for (const TGrab& Grab : FGrabs) xcb_ungrab_key(FConnection, Grab.Keycode, FRoot, Grab.Modifiers);
  FGrabs.clear();
  xcb_flush(FConnection);
}

bool TX11Capture::WatchDoubleClicks(bool On) {
  // Asking for the current state succeeds without a request.
  if (On == FWatchingClicks) return true;
  // Extension setup happens only when switching on; FXFixesEvent stays 0 until it succeeds.
  if (FXFixesEvent == 0 && On) {
    const xcb_query_extension_reply_t* XFixes = xcb_get_extension_data(FConnection, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* XInput = xcb_get_extension_data(FConnection, &xcb_input_id);
    if (XFixes == nullptr || XFixes->present == 0 || XInput == nullptr || XInput->present == 0)
      return false;
    // Both extensions answer only clients that said which version they speak.
    const TReply<xcb_xfixes_query_version_reply_t> FixesVersion(xcb_xfixes_query_version_reply(
        FConnection, xcb_xfixes_query_version(FConnection, 1, 0), nullptr));
    const TReply<xcb_input_xi_query_version_reply_t> InputVersion(xcb_input_xi_query_version_reply(
        FConnection, xcb_input_xi_query_version(FConnection, 2, 2), nullptr));
    if (FixesVersion == nullptr || InputVersion == nullptr || InputVersion->major_version < 2)
      return false;
    FXFixesEvent = XFixes->first_event;
    FXInputOpcode = XInput->major_opcode;
  }
  // Without that setup, switching off succeeds and switching on fails.
  if (FXFixesEvent == 0) return !On;
  xcb_xfixes_select_selection_input(FConnection, FWindow, FPrimary,
                                    On ? XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER : 0);
  // An XInput event mask is a header (device, length in 32-bit words) followed by that many words,
  // so the one word of bits must follow the header directly.
  struct {
    xcb_input_event_mask_t Head;
    std::uint32_t Bits;
  } Mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         On ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0U};
  // Selecting on the root for all master devices reports presses in every window; a mask of 0 ends
  // it.
  xcb_input_xi_select_events(FConnection, FRoot, 1, &Mask.Head);
  xcb_flush(FConnection);
  FWatchingClicks = On;
  return true;
}

void TX11Capture::RequestPrimary() {
  const TReply<xcb_get_selection_owner_reply_t> Owner(xcb_get_selection_owner_reply(
      FConnection, xcb_get_selection_owner(FConnection, FPrimary), nullptr));
  // With no owner, the answer is given at once with owner 0, and nothing is left pending.
  if (Owner == nullptr || Owner->owner == XCB_NONE) {
    FRequestPending = false;
    if (FCallbacks.OnPrimary) FCallbacks.OnPrimary({}, 0);
    return;
  }
  FPendingOwner = Owner->owner;
  FRequestPending = true;
  FTriedString = false;
  // UTF8_STRING is asked for first; the answer arrives later as a SelectionNotify that
  // SelectionArrived handles.
  xcb_convert_selection(FConnection, FWindow, FPrimary, FUtf8, FProperty, XCB_CURRENT_TIME);
  xcb_flush(FConnection);
}

TPointer TX11Capture::QueryPointer() {
  const TReply<xcb_query_pointer_reply_t> Reply(
      xcb_query_pointer_reply(FConnection, xcb_query_pointer(FConnection, FRoot), nullptr));
  if (Reply == nullptr) return {};
  // A failed query returns a value-initialized TPointer.
  return {Reply->root_x, Reply->root_y};
}

bool TX11Capture::SameClient(std::uint32_t Window, std::uint32_t Other) const {
  if (Window == 0 || Other == 0) return false;
  const std::uint32_t Mask = xcb_get_setup(FConnection)->resource_id_mask;
  // Resource ids of one client share the bits outside resource_id_mask: with mask 0x1FFFFF,
  // 0x3400007 and 0x3400012 both keep 0x3400000.
  return (Window & ~Mask) == (Other & ~Mask);
}

bool TX11Capture::Dispatch() {
  // Drains only events that can be had without blocking; each is freed after Handle.
  while (xcb_generic_event_t* Raw = xcb_poll_for_event(FConnection)) {
    const TReply<xcb_generic_event_t> Event(Raw);
    Handle(Event.get());
  }
  // False once the connection has an error, after which xcb never recovers it.
  return xcb_connection_has_error(FConnection) == 0;
}

void TX11Capture::Handle(const xcb_generic_event_t* Event) {
  // Masking with 0x7F drops the bit that marks an event sent by another client.
  const std::uint8_t Type = Event->response_type & 0x7FU;
  if (Type == XCB_KEY_PRESS) {
    const auto* Key = reinterpret_cast<const xcb_key_press_event_t*>(Event);
    for (const TGrab& Grab : FGrabs) {
      // The first grab with this keycode and the same modifiers, locks aside, reports its Id.
      if (Grab.Keycode == Key->detail && SameModifiers(Key->state, Grab.Modifiers)) {
        if (FCallbacks.OnKey) FCallbacks.OnKey(Grab.Id);
        return;
      }
    }
  } else if (Type == XCB_SELECTION_NOTIFY) {
    SelectionArrived(reinterpret_cast<const xcb_selection_notify_event_t*>(Event));
  } else if (Type == XCB_GE_GENERIC && FXInputOpcode != 0) {
    const auto* Generic = reinterpret_cast<const xcb_ge_generic_event_t*>(Event);
    if (Generic->extension != FXInputOpcode || Generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
      return;
    const auto* Press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(Event);
    // Only button 1 counts toward a double-click; the server time is in milliseconds.
    if (Press->detail == 1) FClicks.Press(Press->time);
  } else if (FXFixesEvent != 0 && Type == FXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
    const auto* Notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(Event);
    // Our own reads never change the owner; a selection given up (owner none) is no
    // new text.
    if (Notify->selection != FPrimary || Notify->owner == XCB_NONE) return;
    if (FClicks.TakeDoubleClickSelection(Notify->selection_timestamp) &&
        FCallbacks.OnDoubleClickSelection)
      FCallbacks.OnDoubleClickSelection();
  }
}

void TX11Capture::SelectionArrived(const xcb_selection_notify_event_t* Event) {
  // Answers that are not pending, that go to another window or that are for another selection are
  // dropped.
  if (!FRequestPending || Event->requestor != FWindow || Event->selection != FPrimary) return;
  // A property of None is the owner's refusal of the requested type.
  if (Event->property == XCB_NONE) {
    // An owner that offers no UTF-8 is asked for Latin-1 text once.
    if (!FTriedString) {
      FTriedString = true;
      xcb_convert_selection(FConnection, FWindow, FPrimary, XCB_ATOM_STRING, FProperty,
                            XCB_CURRENT_TIME);
      xcb_flush(FConnection);
      return;
    }
    FRequestPending = false;
    if (FCallbacks.OnPrimary) FCallbacks.OnPrimary({}, FPendingOwner);
    return;
  }
  FRequestPending = false;
  // The property is deleted as it is read, and the length is counted in 32-bit units, hence
  // MaxSelectionBytes / 4.
  const TReply<xcb_get_property_reply_t> Reply(
      xcb_get_property_reply(FConnection,
                             xcb_get_property(FConnection, 1, FWindow, FProperty,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, MaxSelectionBytes / 4),
                             nullptr));
  std::string Text;
  // A selection sent in parts (INCR) is larger than anything worth looking up; it and
  // text in any other format than 8-bit are ignored.
  if (Reply != nullptr && Reply->format == 8 && Reply->type != FIncr) {
    const auto* Bytes = static_cast<const char*>(xcb_get_property_value(Reply.get()));
    const auto Length = static_cast<std::size_t>(xcb_get_property_value_length(Reply.get()));
    Text =
        Reply->type == XCB_ATOM_STRING ? Latin1ToUtf8(Bytes, Length) : std::string(Bytes, Length);
  }
  // OnPrimary gets empty text for an INCR transfer, another format or a failed read.
  if (FCallbacks.OnPrimary) FCallbacks.OnPrimary(Text, FPendingOwner);
}

std::optional<std::string> ReadX11Primary(const char* DisplayName, int TimeoutMs) {
  // Result stays nullopt until OnPrimary fires, even with empty text, so a timeout is told apart
  // from an empty selection.
  std::optional<std::string> Result;
  TX11Capture::TCallbacks Callbacks;
  Callbacks.OnPrimary = [&Result](const std::string& Text, std::uint32_t /*Owner*/) {
    Result = Text;
  };
  const auto Capture = TX11Capture::Open(DisplayName, std::move(Callbacks));
  if (Capture == nullptr) return std::nullopt;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  // RequestPrimary may answer at once, when there is no owner, before the loop starts.
  Capture->RequestPrimary();
  while (!Result) {
    if (!Capture->Dispatch()) break;
    if (Result) break;
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    pollfd Entry{Capture->Fd(), POLLIN, 0};
    // The time left is recomputed on each pass, so the waits together stay within TimeoutMs.
    if (Left.count() <= 0 || poll(&Entry, 1, static_cast<int>(Left.count())) <= 0) break;
  }
  return Result;
}

}  // namespace quillon::capture
