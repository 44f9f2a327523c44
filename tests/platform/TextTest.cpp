#include <gtest/gtest.h>

#include "platform/Endian.h"
#include "platform/Text.h"

namespace quillon {
namespace {

TEST(TextTest, AnsiRoundTripsThroughWindows1252) {
  const AnsiString Ansi = "caf\xE9 \xA3\xA4 \x80";  // café £¤ €
  const WideString Wide = AnsiToWide(Ansi);
  EXPECT_EQ(Wide, u"café £¤ €");
  EXPECT_EQ(WideToAnsi(Wide), Ansi);
}

TEST(TextTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(WideToAnsi(u"a\u0416b\U0001F600c"), "a?b?c");
}

TEST(TextTest, OtherCodePageCanBeChosenAndUnknownOneIsRefused) {
  SetAnsiCodePage("windows-1251");
  EXPECT_EQ(AnsiToWide("\xC6"), u"Ж");
  EXPECT_THROW(SetAnsiCodePage("no-such-code-page"), std::invalid_argument);
  EXPECT_EQ(AnsiCodePage(), "windows-1251");
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(AnsiToWide("\xC6"), u"Æ");
}

TEST(TextTest, CaseInsensitiveComparison) {
  EXPECT_TRUE(SameTextAscii("NoSplash", "nosplash"));
  EXPECT_FALSE(SameTextAscii("nosplash", "nosplas"));
  EXPECT_TRUE(SameText("\xC9T\xC9", "\xE9t\xE9"));  // ÉTÉ / été
}

TEST(EndianTest, IntegersAreLittleEndianWhateverTheMachine) {
  unsigned char B[8];
  WriteLE32(B, 0x3A6B1F47U);
  EXPECT_EQ(B[0], 0x47);
  EXPECT_EQ(B[3], 0x3A);
  EXPECT_EQ(ReadLE32(B), 0x3A6B1F47U);
  WriteLEDouble(B, 36526.5);
  EXPECT_EQ(ReadLEDouble(B), 36526.5);
  EXPECT_EQ(B[7], 0x40);  // sign and exponent live in the last byte
}

}  // namespace
}  // namespace quillon
