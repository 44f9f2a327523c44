#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/Endian.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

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
  EXPECT_EQ(test::CodeRaisedBy([] { SetAnsiCodePage("no-such-code-page"); }), ErrorCode::CodePage);
  EXPECT_EQ(AnsiCodePage(), "windows-1251");
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(AnsiToWide("\xC6"), u"Æ");
}

TEST(TextTest, CaseInsensitiveComparison) {
  EXPECT_TRUE(SameTextAscii(std::string_view("NoSplash"), "nosplash"));
  EXPECT_FALSE(SameTextAscii(std::string_view("nosplash"), "nosplas"));
  EXPECT_TRUE(SameText("\xC9T\xC9", "\xE9t\xE9"));  // ÉTÉ / été
}

// Code-page bytes and UTF-8 never mix silently: each way needs an explicit conversion.
static_assert(!std::is_convertible_v<std::string, AnsiString>);
static_assert(!std::is_convertible_v<AnsiString, std::string>);
static_assert(!std::is_convertible_v<const char*, AnsiString>);
static_assert(std::is_convertible_v<const char (&)[4], AnsiString>);

TEST(TextTest, DisplayPathKeepsUtf8AndEscapesWhatIsNot) {
  struct TCase {
    const char* Name;
    std::string Path;
    std::string Shown;
  };
  const TCase Cases[] = {
      {"UTF-8 stays", "/tmp/\xC3\xBCn\xC3\xAF/x", "/tmp/\xC3\xBCn\xC3\xAF/x"},
      {"a Latin-1 byte", "/tmp/\xFCn", "/tmp/\\xFCn"},
      {"a cut sequence at the end", "a\xC3", "a\\xC3"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DisplayPath(C.Path), C.Shown);
  }
}

}  // namespace
}  // namespace quillon
