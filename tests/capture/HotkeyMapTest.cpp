/*
 * Checks how a 16-bit shortcut word maps to an X key grab and to a portal trigger string. The key
 * code sits in the low byte, with Shift 0x2000, Ctrl 0x4000 and Alt 0x8000 above it. It also
 * checks the lock masks that let a grab match whatever the Caps Lock and Num Lock state.
 */
#include <gtest/gtest.h>

#include "capture/HotkeyMap.h"

namespace quillon::capture {
namespace {

struct TShortcutCase {
  const char* Name;
  std::uint16_t Shortcut;
  // Empty when the shortcut has no key, or the key has no keysym.
  std::optional<TKeyGrab> Expected;
};

TEST(HotkeyMapTest, ShortcutsBecomeKeysymsAndModifiers) {
  // For example, 0x2041 is Shift with key 0x41, grabbed as 'a' with the Shift mask; in 0x507A the
  // 0x1000 bit is dropped, leaving Ctrl with key 0x7A.
  const TShortcutCase Cases[] = {
      {"the default Ctrl+F11", 0x407A, TKeyGrab{0xFFC8, XModifier::Control}},
      {"the focus key Ctrl+Alt+Shift+F11", 0xE07A,
       TKeyGrab{0xFFC8, XModifier::Control | XModifier::Alt | XModifier::Shift}},
      {"F1 alone", 0x0070, TKeyGrab{0xFFBE, 0}},
      {"F24, the last F key", 0x4087, TKeyGrab{0xFFD5, XModifier::Control}},
      {"a letter is grabbed by its lower-case keysym", 0x2041, TKeyGrab{'a', XModifier::Shift}},
      {"a digit", 0x8035, TKeyGrab{'5', XModifier::Alt}},
      {"keypad 7", 0x4067, TKeyGrab{0xFFB7, XModifier::Control}},
      {"space", 0x4020, TKeyGrab{' ', XModifier::Control}},
      {"Delete", 0x402E, TKeyGrab{0xFFFF, XModifier::Control}},
      {"the US semicolon key", 0x40BA, TKeyGrab{';', XModifier::Control}},
      {"bits besides the modifiers are ignored", 0x507A, TKeyGrab{0xFFC8, XModifier::Control}},
      {"no key: no hot key", 0x4000, std::nullopt},
      {"zero: no hot key", 0, std::nullopt},
      {"a virtual key without a keysym (VK_LBUTTON)", 0x4001, std::nullopt},
      {"a virtual key without a keysym (0xFF)", 0x40FF, std::nullopt},
  };
  for (const TShortcutCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ShortcutToKeyGrab(Case.Shortcut), Case.Expected);
  }
}

struct TTriggerCase {
  const char* Name;
  std::int32_t Shortcut;
  // Empty when the shortcut is refused.
  std::optional<std::string> Expected;
};

TEST(HotkeyMapTest, ShortcutsBecomePortalTriggersOrAreRefused) {
  // Triggers list CTRL, ALT and SHIFT in that order before the key name. A letter with no modifier
  // or only Shift, an editing key alone and Return alone are refused, while F keys, Pause and
  // Print may stand alone.
  const TTriggerCase Cases[] = {
      {"the default Ctrl+F11", 0x407A, "CTRL+F11"},
      {"the focus key, modifiers in order", 0xE07A, "CTRL+ALT+SHIFT+F11"},
      {"Alt+Shift", 0xA070, "ALT+SHIFT+F1"},
      {"an F key alone", 0x0087, "F24"},
      {"Shift with an F key", 0x2071, "SHIFT+F2"},
      {"Pause alone", 0x0013, "Pause"},
      {"Print alone", 0x002C, "Print"},
      {"a letter by its lower-case name", 0x6041, "CTRL+SHIFT+a"},
      {"a digit", 0x8030, "ALT+0"},
      {"keypad 9", 0x4069, "CTRL+KP_9"},
      {"keypad plus", 0x406B, "CTRL+KP_Add"},
      {"Page Up by its keysym name", 0x4021, "CTRL+Prior"},
      {"space", 0x4020, "CTRL+space"},
      {"the US backslash key", 0x80DC, "ALT+backslash"},
      {"bits besides the modifiers are ignored", 0x507A, "CTRL+F11"},
      {"zero: no hot key", 0, std::nullopt},
      {"modifiers without a key", 0x4000, std::nullopt},
      {"a key without a name (VK_LBUTTON)", 0x4001, std::nullopt},
      {"a key without a name (0xFF)", 0x40FF, std::nullopt},
      {"a letter alone would be taken from typing", 0x0041, std::nullopt},
      {"Shift does not make a letter a shortcut", 0x2041, std::nullopt},
      {"an editing key alone", 0x002E, std::nullopt},
      {"Return alone", 0x000D, std::nullopt},
      {"beyond 16 bits", 0x1407A, std::nullopt},
      {"negative", -0x407A, std::nullopt},
  };
  for (const TTriggerCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A value that does not fit in 16 bits, or is negative, is refused rather than truncated.
    EXPECT_EQ(ShortcutToTrigger(Case.Shortcut), Case.Expected);
  }
}

TEST(HotkeyMapTest, LockVariantsCoverCapsAndNumLockAndMatchBack) {
  // One grab per lock combination is needed because the X server matches the modifier mask
  // exactly, Lock and NumLock included.
  const auto Variants = LockVariants(XModifier::Control);
  const std::array<std::uint16_t, 4> Expected = {
      XModifier::Control, XModifier::Control | XModifier::Lock,
      XModifier::Control | XModifier::NumLock,
      XModifier::Control | XModifier::Lock | XModifier::NumLock};
  EXPECT_EQ(Variants, Expected);
  // A key event carries the grab's mask, the lock bits and the buttons held.
  for (const std::uint16_t State : Variants) {
    EXPECT_TRUE(SameModifiers(State, XModifier::Control));
    EXPECT_TRUE(SameModifiers(State | 0x100, XModifier::Control));
  }
  // Shift is not a lock bit, so an extra Shift, or a missing Control, makes the match fail.
  EXPECT_FALSE(SameModifiers(XModifier::Control | XModifier::Shift, XModifier::Control));
  EXPECT_FALSE(SameModifiers(0, XModifier::Control));
}

}  // namespace
}  // namespace quillon::capture
