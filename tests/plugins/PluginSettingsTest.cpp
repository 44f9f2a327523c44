/*
 * Checks how plug-in settings records are written. FillPluginSettings fills a record of a size the
 * caller chooses from a TPluginSettingsValues. Each case compares the written bytes, as hex, with
 * the expected layout and checks that nothing past the given size changed. PluginSettingsValues
 * builds those values when the host has no settings object.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

#include "plugins/PluginSettings.h"

namespace quillon {
namespace {

// Writes two lowercase hex digits per byte, high nibble first, so the byte 0x0A reads "0a".
std::string Hex(const std::uint8_t* Bytes, std::size_t Count) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (std::size_t I = 0; I < Count; ++I) {
    Text += Digits[Bytes[I] >> 4];
    Text += Digits[Bytes[I] & 15];
  }
  return Text;
}

// Removes all whitespace, so the expected strings can keep spaces between fields.
std::string Squeezed(std::string Text) {
  std::erase_if(Text, [](unsigned char C) { return std::isspace(C) != 0; });
  return Text;
}

struct TFillCase {
  std::size_t Size;
  const char* Bytes;  // the first Size bytes afterwards, fields apart
  // The value FillPluginSettings is expected to return.
  std::uint16_t Answer;
};

// Size, LookupDelay, DoubleClick, WantLookups, MainHwnd, Hotkey, CopyDataWin: every field
// is written whole once the record reaches its end, never in part, never past Size.
TEST(PluginSettingsTest, RecordIsFilledForEverySize) {
  // Across the cases, the Size field and the return value both hold min(Size, 18). A field only
  // partly inside the record is zeroed: at size 1 even the Size field reads 00, and at size 13 the
  // lone Hotkey byte reads 00. Past 18, the extra bytes up to Size are zeroed too. Fields are
  // little-endian, so LookupDelay 0x01020304 appears as 04030201.
  const TFillCase Cases[] = {
      {0, "", 0},
      {1, "00", 0},
      {2, "0200", 2},
      {3, "0300 00", 3},
      {4, "0400 0000", 4},
      {5, "0500 000000", 5},
      {6, "0600 04030201", 6},
      {7, "0700 04030201 01", 7},
      {8, "0800 04030201 01 01", 8},
      {9, "0900 04030201 01 01 00", 9},
      {10, "0a00 04030201 01 01 0000", 10},
      {11, "0b00 04030201 01 01 000000", 11},
      {12, "0c00 04030201 01 01 0d0c0b0a", 12},
      {13, "0d00 04030201 01 01 0d0c0b0a 00", 13},
      {14, "0e00 04030201 01 01 0d0c0b0a 7a40", 14},
      {15, "0f00 04030201 01 01 0d0c0b0a 7a40 00", 15},
      {16, "1000 04030201 01 01 0d0c0b0a 7a40 0000", 16},
      {17, "1100 04030201 01 01 0d0c0b0a 7a40 000000", 17},
      {18, "1200 04030201 01 01 0d0c0b0a 7a40 44332211", 18},
      {19, "1200 04030201 01 01 0d0c0b0a 7a40 44332211 00", 18},
      {20, "1200 04030201 01 01 0d0c0b0a 7a40 44332211 0000", 18},
  };
  TPluginSettingsValues Values;
  Values.LookupDelay = 0x01020304;
  Values.DoubleClick = 1;
  Values.WantLookups = 1;
  Values.MainHwnd = 0x0A0B0C0D;
  Values.Hotkey = 0x407A;
  Values.CopyDataWin = 0x11223344;
  for (const TFillCase& Case : Cases) {
    SCOPED_TRACE("Size " + std::to_string(Case.Size));
    std::array<std::uint8_t, 24> Record{};
    // Every byte starts as 0xEE, so any write beyond Size shows up in the loop below.
    Record.fill(0xEE);
    EXPECT_EQ(FillPluginSettings(Record.data(), Case.Size, Values), Case.Answer);
    EXPECT_EQ(Hex(Record.data(), Case.Size), Squeezed(Case.Bytes));
    for (std::size_t I = Case.Size; I < Record.size(); ++I) ASSERT_EQ(Record[I], 0xEE) << I;
  }
}

TEST(PluginSettingsTest, WithoutSettingsTheDefaultsAndTheWindowsLowHalves) {
  // With null settings the defaults apply: LookupDelay 0, DoubleClick and WantLookups 1, Hotkey
  // 0x407A. The 64-bit main window keeps only its low 32 bits, so 0x1'0000'0042 becomes 0x42.
  const TPluginSettingsValues Values = PluginSettingsValues(nullptr, 0x1'0000'0042, 7);
  EXPECT_EQ(Values.LookupDelay, 0u);
  EXPECT_EQ(Values.DoubleClick, 1);
  EXPECT_EQ(Values.WantLookups, 1);
  EXPECT_EQ(Values.Hotkey, 0x407A);
  EXPECT_EQ(Values.MainHwnd, 0x42u);
  EXPECT_EQ(Values.CopyDataWin, 7u);
}

}  // namespace
}  // namespace quillon
