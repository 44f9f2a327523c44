/*
 * Tests the conversions between UTF-16 WideString, UTF-8 std::string and AnsiString bytes in a
 * chosen code page, holding each one against ICU used directly. SetAnsiCodePage sets one code page
 * for the whole process, and AnsiToWide and WideToAnsi follow it. Tests that change it therefore
 * set windows-1252 back before they end. Hand-picked edge cases come first. Then the seeded
 * generators RandomWide and RandomBytes produce mixed text, both well-formed and broken, which
 * both implementations must treat identically. UTF-8 validation and sequence-by-sequence reading
 * are checked against ICU's U8_NEXT, and DisplayPath is checked for keeping valid UTF-8 and
 * escaping invalid bytes.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Endian.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

TEST(TextTest, AnsiRoundTripsThroughWindows1252) {
  // Byte 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so this round
  // trip shows that the Windows table is the one in use.
  const AnsiString Ansi = "caf\xE9 \xA3\xA4 \x80";  // café £¤ €
  const WideString Wide = AnsiToWide(Ansi);
  EXPECT_EQ(Wide, u"café £¤ €");
  EXPECT_EQ(WideToAnsi(Wide), Ansi);
}

TEST(TextTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // Ж is not in windows-1252, and U+1F600 is a single character even though it takes two UTF-16
  // units. Each becomes exactly one question mark, giving a?b?c.
  EXPECT_EQ(WideToAnsi(u"a\u0416b\U0001F600c"), "a?b?c");
}

TEST(TextTest, OtherCodePageCanBeChosenAndUnknownOneIsRefused) {
  SetAnsiCodePage("windows-1251");
  EXPECT_EQ(AnsiToWide("\xC6"), u"Ж");
  // A refused name raises ErrorCode::CodePage and leaves the current code page as it was, as the
  // next check shows.
  EXPECT_EQ(test::CodeRaisedBy([] { SetAnsiCodePage("no-such-code-page"); }), ErrorCode::CodePage);
  EXPECT_EQ(AnsiCodePage(), "windows-1251");
  // After switching back, the same byte 0xC6 reads as a different character, which shows that
  // AnsiToWide follows the current code page.
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(AnsiToWide("\xC6"), u"Æ");
}

TEST(TextTest, CaseInsensitiveComparison) {
  EXPECT_TRUE(SameTextAscii(std::string_view("NoSplash"), "nosplash"));
  EXPECT_FALSE(SameTextAscii(std::string_view("nosplash"), "nosplas"));
  // SameText compares code-page characters: in windows-1252, 0xC9 and 0xE9 are É and é, and it
  // treats them as equal.
  EXPECT_TRUE(SameText("\xC9T\xC9", "\xE9t\xE9"));  // ÉTÉ / été
}

// The conversions copy ASCII themselves and leave the rest to ICU; these hold them
// against ICU alone, over hand-picked edges and random text that mixes every kind of
// character (and broken ones) with ASCII runs of every length.
std::string IcuWideToUtf8(std::u16string_view Text) {
  std::string Result;
  // The constructor taking false, a pointer and a length makes a read-only alias of Text's buffer
  // without copying it. toUTF8String then appends the UTF-8 form to Result and writes U+FFFD for
  // each lone surrogate.
  icu::UnicodeString(false, Text.data(), static_cast<int32_t>(Text.size())).toUTF8String(Result);
  return Result;
}

WideString IcuUtf8ToWide(std::string_view Text) {
  // fromUTF8 puts U+FFFD in place of ill-formed bytes, so Utf8ToWide has to make the same
  // replacements for the comparison to pass.
  const icu::UnicodeString U = icu::UnicodeString::fromUTF8(
      icu::StringPiece(Text.data(), static_cast<int32_t>(Text.size())));
  return WideString(reinterpret_cast<const char16_t*>(U.getBuffer()),
                    static_cast<std::size_t>(U.length()));
}

// Wraps an ICU converter for one code page, with a single '?' as its substitution byte so that
// unmappable characters come out as WideToAnsi writes them. Copying is deleted because the
// destructor closes the converter.
struct TIcuCodePage {
  explicit TIcuCodePage(const char* Name) {
    UErrorCode Status = U_ZERO_ERROR;
    Converter = ucnv_open(Name, &Status);
    EXPECT_TRUE(U_SUCCESS(Status)) << Name;
    Status = U_ZERO_ERROR;
    // Status is reset first because ICU functions do nothing when they are passed a status that
    // already shows failure.
    ucnv_setSubstChars(Converter, "?", 1, &Status);
  }
  ~TIcuCodePage() { ucnv_close(Converter); }
  TIcuCodePage(const TIcuCodePage&) = delete;
  TIcuCodePage& operator=(const TIcuCodePage&) = delete;
  WideString ToWide(const std::string& Bytes) const {
    // Gives two UTF-16 units per input byte plus four. Text that needed more would report an
    // overflow in Status and fail the check rather than be cut silently.
    WideString Out(Bytes.size() * 2 + 4, u'\0');
    UErrorCode Status = U_ZERO_ERROR;
    // reset clears the shift state left by the previous call, which matters for a stateful page
    // such as ISO-2022-JP, where escapes switch modes.
    ucnv_reset(Converter);
    Out.resize(static_cast<std::size_t>(
        ucnv_toUChars(Converter, Out.data(), static_cast<int32_t>(Out.size()), Bytes.data(),
                      static_cast<int32_t>(Bytes.size()), &Status)));
    EXPECT_TRUE(U_SUCCESS(Status));
    return Out;
  }
  std::string FromWide(const WideString& Text) const {
    // UCNV_GET_MAX_BYTES_FOR_STRING gives the most bytes Text can need with this converter,
    // including room for state switches.
    std::string Out(static_cast<std::size_t>(
                        UCNV_GET_MAX_BYTES_FOR_STRING(Text.size(), ucnv_getMaxCharSize(Converter))),
                    '\0');
    UErrorCode Status = U_ZERO_ERROR;
    ucnv_reset(Converter);
    Out.resize(static_cast<std::size_t>(
        ucnv_fromUChars(Converter, Out.data(), static_cast<int32_t>(Out.size()), Text.data(),
                        static_cast<int32_t>(Text.size()), &Status)));
    EXPECT_TRUE(U_SUCCESS(Status));
    return Out;
  }
  UConverter* Converter = nullptr;
};

// Random UTF-16 text: ASCII runs, two- and three-byte characters, pairs, lone halves.
WideString RandomWide(std::mt19937& Random) {
  WideString Text;
  // Random() % 12 gives 0 to 11 pieces, so empty text occurs too.
  const int Pieces = static_cast<int>(Random() % 12);
  for (int P = 0; P < Pieces; ++P) {
    // Cases 0 and 1 make ASCII runs twice as likely as each other kind. Case 2 gives U+0080 to
    // U+07FF, case 3 gives U+E000 to U+FFFF, and case 4 gives U+0800 to U+D7FF. Case 5 gives high
    // surrogates D800 to DBFF and the default gives low ones DC00 to DFFF. A high piece followed
    // by a low one forms a valid pair; any other surrogate stays lone.
    switch (Random() % 7) {
      case 0:
      case 1:
        // Short runs and runs long enough for the sixteen-at-a-time loops.
        for (unsigned N = Random() % (P % 2 == 0 ? 11 : 40); N > 0; --N)
          Text += static_cast<char16_t>(Random() % 0x80);
        break;
      case 2:
        Text += static_cast<char16_t>(0x80 + Random() % 0x780);
        break;
      case 3:
        Text += static_cast<char16_t>(0xE000 + Random() % 0x2000);
        break;
      case 4:
        Text += static_cast<char16_t>(0x800 + Random() % 0xD000);
        break;
      case 5:
        Text += static_cast<char16_t>(0xD800 + Random() % 0x400);
        break;
      default:
        Text += static_cast<char16_t>(0xDC00 + Random() % 0x400);
        break;
    }
  }
  return Text;
}

// Random bytes: ASCII runs, continuation bytes, lead bytes, whole valid sequences.
std::string RandomBytes(std::mt19937& Random) {
  std::string Text;
  const int Pieces = static_cast<int>(Random() % 12);
  for (int P = 0; P < Pieces; ++P) {
    // Case 2 gives a continuation byte, 0x80 to 0xBF. Case 3 gives a lead byte, 0xC0 to 0xFF,
    // including bytes that start no valid sequence. Case 4 gives any byte from 0x80 to 0xFF. The
    // default gives one whole valid sequence.
    switch (Random() % 6) {
      case 0:
      case 1:
        for (unsigned N = Random() % (P % 2 == 0 ? 11 : 40); N > 0; --N)
          Text += static_cast<char>(Random() % 0x80);
        break;
      case 2:
        Text += static_cast<char>(0x80 + Random() % 0x40);
        break;
      case 3:
        Text += static_cast<char>(0xC0 + Random() % 0x40);
        break;
      case 4:
        Text += static_cast<char>(0x80 + Random() % 0x80);
        break;
      default: {
        // 0x80 plus a value below 0x10FF80 covers U+0080 to U+10FFFF. A surrogate is skipped
        // because it has no valid UTF-8 form.
        const auto Point = static_cast<UChar32>(0x80 + Random() % 0x10FF80);
        if (Point >= 0xD800 && Point <= 0xDFFF) break;
        icu::UnicodeString(Point).toUTF8String(Text);
      }
    }
  }
  return Text;
}

TEST(TextTest, Utf8ConversionsMatchIcu) {
  // The cases cover ASCII lengths on either side of eight, an embedded NUL, the ends of each UTF-8
  // length, and lone or misordered surrogates at either end of the text.
  const WideString WideCases[] = {
      u"",
      u"a",
      u"abcdefgh",
      u"abcdefghi",
      std::u16string(1, u'\0') + u"nul",
      u"\u0080\u07FF\u0800\uFFFF\uFFFD\uFFFE",
      u"caf\u00E9 \u0283 \u20AC",
      u"\U0001F600",
      u"abc\xD83D",
      u"\xDE00xyz",
      u"\xDE00\xD83D",
      u"\xD83D\xD83D\xDE00",
      u"abcd\xD800\xDC00\xD800wxyz",
  };
  for (const auto& Text : WideCases) EXPECT_EQ(WideToUtf8(Text), IcuWideToUtf8(Text));
  const std::string ByteCases[] = {
      "",
      "plain ASCII, longer than eight bytes",
      std::string(1, '\0') + "nul",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xC0\xAF",
      "ab\xE2\x82",
      "\xE2\x82x",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\x80\xBF\xFE\xFF",
      "\xF0\x9F\x98x\xF0\x9F",
  };
  for (const auto& Text : ByteCases) EXPECT_EQ(Utf8ToWide(Text), IcuUtf8ToWide(Text));
  // The fixed seed keeps the 5000 random samples the same on every run. ASSERT stops at the first
  // difference instead of reporting thousands.
  std::mt19937 Random(8);
  for (int N = 0; N < 5000; ++N) {
    const WideString Wide = RandomWide(Random);
    ASSERT_EQ(WideToUtf8(Wide), IcuWideToUtf8(Wide));
    const std::string Bytes = RandomBytes(Random);
    ASSERT_EQ(Utf8ToWide(Bytes), IcuUtf8ToWide(Bytes));
  }
}

// Strict UTF-8 by ICU's reading: a sequence ICU does not take as one character is not
// UTF-8.
bool IcuIsValidUtf8(const std::string& Text) {
  UErrorCode Status = U_ZERO_ERROR;
  std::int32_t Length = 0;
  // With a null destination and zero capacity, ICU only measures the text and reports
  // U_BUFFER_OVERFLOW_ERROR for valid non-empty input. So only the two invalid-character statuses
  // mean the text is not UTF-8.
  u_strFromUTF8(nullptr, 0, &Length, Text.data(), static_cast<std::int32_t>(Text.size()), &Status);
  return Status != U_INVALID_CHAR_FOUND && Status != U_ILLEGAL_CHAR_FOUND;
}

TEST(TextTest, Utf8ValidationMatchesIcu) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool Valid;
  };
  const TCase Cases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"every length", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a stray continuation byte", "a\x80", false},
      {"a Latin-1 byte", "caf\xE9", false},
      {"overlong two bytes", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"no sequence starts with F5", "\xF5\x80\x80\x80", false},
      {"cut short by the end", "abc\xE2\x82", false},
      {"cut short by ASCII", "\xE2\x82z", false},
      // Past the sixteen bytes the ASCII loop takes at once, and right after them.
      {"bad byte after a long ASCII run", std::string(16, 'a') + "\xFF", false},
      {"good sequence after a long ASCII run", std::string(17, 'a') + "\xC3\xA9", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case is checked against both IsValidUtf8 and ICU, so the expected values also show that
    // ICU agrees with them.
    EXPECT_EQ(IsValidUtf8(C.Text), C.Valid);
    EXPECT_EQ(IcuIsValidUtf8(C.Text), C.Valid);
  }
  // Each sequence read on its own gives the length and the code point ICU reads there.
  std::mt19937 Random(5);
  for (int N = 0; N < 5000; ++N) {
    const std::string Bytes = RandomBytes(Random);
    // DisplayPath escapes the bytes, so a failing sample prints in a readable form.
    ASSERT_EQ(IsValidUtf8(Bytes), IcuIsValidUtf8(Bytes)) << DisplayPath(Bytes);
    // Every byte offset is tried as a start, including offsets inside a sequence. U8_NEXT moves
    // Next past what it reads and sets Code negative where no valid sequence starts. At such a
    // point Utf8SequenceAt must give Length 0.
    for (std::size_t At = 0; At < Bytes.size(); ++At) {
      std::int32_t Next = static_cast<std::int32_t>(At);
      UChar32 Code = 0;
      U8_NEXT(Bytes.data(), Next, static_cast<std::int32_t>(Bytes.size()), Code);
      const TUtf8Sequence Sequence = Utf8SequenceAt(Bytes, At);
      if (Code < 0) {
        ASSERT_EQ(Sequence.Length, 0U) << DisplayPath(Bytes) << " at " << At;
      } else {
        ASSERT_EQ(Sequence.Length, static_cast<std::size_t>(Next) - At) << DisplayPath(Bytes);
        ASSERT_EQ(Sequence.Code, static_cast<char32_t>(Code)) << DisplayPath(Bytes);
      }
    }
  }
}

TEST(TextTest, CodePageConversionsMatchIcu) {
  // Single-byte, multi-byte and a stateful code page, whose ASCII bytes change meaning.
  for (const char* Name : {"windows-1252", "windows-1251", "shift_jis", "ISO-2022-JP"}) {
    SCOPED_TRACE(Name);
    // The code page is set for the whole process and mirrored by an ICU converter of the same
    // name, so both sides convert the same text the same way.
    SetAnsiCodePage(Name);
    const TIcuCodePage Icu(Name);
    // Every switch between ASCII and kana costs ISO-2022-JP an escape: more than four
    // bytes a character, which once overflowed the buffer and raised.
    WideString Switching;
    // Twenty pairs of 'a' and U+3042 make forty mode switches in ISO-2022-JP.
    for (int N = 0; N < 20; ++N) Switching += u"a\u3042";
    ASSERT_EQ(WideToAnsi(Switching).Bytes(), Icu.FromWide(Switching));
    std::mt19937 Random(1252);
    for (int N = 0; N < 2000; ++N) {
      std::string Bytes = RandomBytes(Random);
      // Every third sample gets ESC $ B appended, the ISO-2022-JP escape into its two-byte set, so
      // the random bytes after it are read in that mode. The other pages take those bytes as
      // ordinary text.
      if (N % 3 == 0) Bytes += "\x1B$B" + RandomBytes(Random);
      ASSERT_EQ(AnsiToWide(AnsiString(Bytes)), Icu.ToWide(Bytes));
      const WideString Wide = RandomWide(Random);
      ASSERT_EQ(WideToAnsi(Wide).Bytes(), Icu.FromWide(Wide));
    }
  }
  // Restores the default so that later tests see windows-1252.
  SetAnsiCodePage("windows-1252");
}

// Code-page bytes and UTF-8 never mix silently: each way needs an explicit conversion.
static_assert(!std::is_convertible_v<std::string, AnsiString>);
static_assert(!std::is_convertible_v<AnsiString, std::string>);
static_assert(!std::is_convertible_v<const char*, AnsiString>);
// A char array such as a three-letter literal converts implicitly, while a const char* pointer
// does not.
static_assert(std::is_convertible_v<const char (&)[4], AnsiString>);

TEST(TextTest, DisplayPathKeepsUtf8AndEscapesWhatIsNot) {
  struct TCase {
    const char* Name;
    std::string Path;
    std::string Shown;
  };
  // Valid UTF-8, four-byte sequences included, passes through unchanged. Each byte of an invalid
  // sequence becomes a backslash, x and two uppercase hex digits.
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
