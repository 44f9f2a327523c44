#include "capture/HotkeyMap.h"

namespace quillon::capture {
namespace {

namespace Shortcut {
constexpr std::uint16_t Shift = 0x2000;
constexpr std::uint16_t Ctrl = 0x4000;
constexpr std::uint16_t Alt = 0x8000;
}  // namespace Shortcut

// Single virtual keys that are not in a run (letters, digits, F keys and the number
// pad are computed below), with their keysym and its name (xkbcommon's, which the
// shortcuts of the desktop portal use).
struct TVirtualKey {
  std::uint8_t Key;
  std::uint32_t Keysym;
  const char* Name;
};
constexpr TVirtualKey Keys[] = {
    {0x08, 0xFF08, "BackSpace"},
    {0x09, 0xFF09, "Tab"},
    {0x0D, 0xFF0D, "Return"},
    {0x13, 0xFF13, "Pause"},
    {0x1B, 0xFF1B, "Escape"},
    {0x20, 0x0020, "space"},
    {0x21, 0xFF55, "Prior"},
    {0x22, 0xFF56, "Next"},
    {0x23, 0xFF57, "End"},
    {0x24, 0xFF50, "Home"},
    {0x25, 0xFF51, "Left"},
    {0x26, 0xFF52, "Up"},
    {0x27, 0xFF53, "Right"},
    {0x28, 0xFF54, "Down"},
    {0x2C, 0xFF61, "Print"},
    {0x2D, 0xFF63, "Insert"},
    {0x2E, 0xFFFF, "Delete"},
    {0x6A, 0xFFAA, "KP_Multiply"},
    {0x6B, 0xFFAB, "KP_Add"},
    {0x6D, 0xFFAD, "KP_Subtract"},
    {0x6E, 0xFFAE, "KP_Decimal"},
    {0x6F, 0xFFAF, "KP_Divide"},
    // The punctuation keys of a US layout.
    {0xBA, 0x003B, "semicolon"},
    {0xBB, 0x003D, "equal"},
    {0xBC, 0x002C, "comma"},
    {0xBD, 0x002D, "minus"},
    {0xBE, 0x002E, "period"},
    {0xBF, 0x002F, "slash"},
    {0xC0, 0x0060, "grave"},
    {0xDB, 0x005B, "bracketleft"},
    {0xDC, 0x005C, "backslash"},
    {0xDD, 0x005D, "bracketright"},
    {0xDE, 0x0027, "apostrophe"},
};

std::optional<std::uint32_t> KeysymOf(std::uint8_t Key) {
  if (Key >= '0' && Key <= '9') return Key;
  // Keysyms of letters are the lower-case ones: the grab is on the key, Shift is a
  // modifier of its own.
  if (Key >= 'A' && Key <= 'Z') return Key - 'A' + 'a';
  if (Key >= 0x60 && Key <= 0x69) return 0xFFB0 + (Key - 0x60);  // keypad 0-9
  if (Key >= 0x70 && Key <= 0x87) return 0xFFBE + (Key - 0x70);  // F1-F24
  for (const TVirtualKey& Entry : Keys) {
    if (Entry.Key == Key) return Entry.Keysym;
  }
  return std::nullopt;
}

// The keysym name of Key; empty when it has none here.
std::string KeyNameOf(std::uint8_t Key) {
  if (Key >= '0' && Key <= '9') return std::string(1, static_cast<char>(Key));
  if (Key >= 'A' && Key <= 'Z') return std::string(1, static_cast<char>(Key - 'A' + 'a'));
  if (Key >= 0x60 && Key <= 0x69) return "KP_" + std::to_string(Key - 0x60);
  if (Key >= 0x70 && Key <= 0x87) return "F" + std::to_string(Key - 0x70 + 1);
  for (const TVirtualKey& Entry : Keys) {
    if (Entry.Key == Key) return Entry.Name;
  }
  return {};
}

// Keys that may stand alone as a global shortcut: none that types or edits text.
bool StandsAlone(std::uint8_t Key) {
  return (Key >= 0x70 && Key <= 0x87) || Key == 0x13 || Key == 0x2C;
}

}  // namespace

std::optional<std::string> ShortcutToTrigger(std::int32_t Value) {
  if (Value <= 0 || Value > 0xFFFF) return std::nullopt;
  const auto Key = static_cast<std::uint8_t>(Value & 0xFF);
  std::string Name = KeyNameOf(Key);
  if (Name.empty()) return std::nullopt;
  const bool Ctrl = (Value & Shortcut::Ctrl) != 0;
  const bool Alt = (Value & Shortcut::Alt) != 0;
  if (!Ctrl && !Alt && !StandsAlone(Key)) return std::nullopt;
  std::string Trigger;
  if (Ctrl) Trigger += "CTRL+";
  if (Alt) Trigger += "ALT+";
  if ((Value & Shortcut::Shift) != 0) Trigger += "SHIFT+";
  return Trigger + Name;
}

std::optional<TKeyGrab> ShortcutToKeyGrab(std::uint16_t Value) {
  const auto Keysym = KeysymOf(static_cast<std::uint8_t>(Value & 0xFF));
  if (!Keysym) return std::nullopt;
  TKeyGrab Grab;
  Grab.Keysym = *Keysym;
  if ((Value & Shortcut::Shift) != 0) Grab.Modifiers |= XModifier::Shift;
  if ((Value & Shortcut::Ctrl) != 0) Grab.Modifiers |= XModifier::Control;
  if ((Value & Shortcut::Alt) != 0) Grab.Modifiers |= XModifier::Alt;
  return Grab;
}

std::array<std::uint16_t, 4> LockVariants(std::uint16_t Modifiers) {
  return {Modifiers, static_cast<std::uint16_t>(Modifiers | XModifier::Lock),
          static_cast<std::uint16_t>(Modifiers | XModifier::NumLock),
          static_cast<std::uint16_t>(Modifiers | XModifier::Lock | XModifier::NumLock)};
}

bool SameModifiers(std::uint16_t EventState, std::uint16_t Modifiers) {
  constexpr std::uint16_t Relevant = 0xFF & ~(XModifier::Lock | XModifier::NumLock);
  return (EventState & Relevant) == (Modifiers & Relevant);
}

}  // namespace quillon::capture
