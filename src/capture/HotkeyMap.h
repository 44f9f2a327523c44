#pragma once
// The capture plug-in's hot key: a shortcut value of the settings (the key's Windows
// virtual-key code in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0x407A is
// Ctrl+F11) as the X keysym and core modifier mask a key grab names, and as the trigger
// text of a desktop portal's global shortcut. Plain C++.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon::capture {

// X's core modifier bits, as a grab and a key event carry them.
namespace XModifier {
inline constexpr std::uint16_t Shift = 1U << 0;
inline constexpr std::uint16_t Lock = 1U << 1;  // Caps Lock
inline constexpr std::uint16_t Control = 1U << 2;
inline constexpr std::uint16_t Alt = 1U << 3;      // Mod1
inline constexpr std::uint16_t NumLock = 1U << 4;  // Mod2 on every common layout
}  // namespace XModifier

struct TKeyGrab {
  std::uint32_t Keysym = 0;
  std::uint16_t Modifiers = 0;
  bool operator==(const TKeyGrab&) const = default;
};

// The grab for Shortcut; nullopt when its virtual key has no X keysym here (0 among
// them: no hot key). Bits other than the three modifiers are ignored.
std::optional<TKeyGrab> ShortcutToKeyGrab(std::uint16_t Shortcut);

// The trigger of Shortcut as the desktop portal's global shortcuts write it: CTRL, ALT
// and SHIFT in that order, then the key's xkbcommon keysym name, joined by "+"
// ("CTRL+ALT+SHIFT+F11", "CTRL+a"). nullopt for a value outside 16 bits, a key without a
// name here (0 among them), and a key that types or edits text without Ctrl or Alt
// (only F keys, Pause and Print stand alone), which would be taken from every program.
// Bits other than the three modifiers are ignored, as by the grab.
std::optional<std::string> ShortcutToTrigger(std::int32_t Shortcut);

// The modifier masks to grab so that the key also works with Caps Lock and Num Lock on:
// Modifiers alone, with Lock, with NumLock and with both.
std::array<std::uint16_t, 4> LockVariants(std::uint16_t Modifiers);

// Whether a key event's state matches Modifiers once Caps Lock and Num Lock are
// disregarded (and the mouse buttons, bits 8 and above).
bool SameModifiers(std::uint16_t EventState, std::uint16_t Modifiers);

}  // namespace quillon::capture
