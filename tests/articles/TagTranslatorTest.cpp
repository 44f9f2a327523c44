/*
 * Checks TTagTranslator, which reads a tag list of name=code lines with optional flag letters and
 * expands stored text in which high bytes stand for tags. With code N, byte 0x80+N opens the tag
 * and 0xC0+N closes it, while 0x80 makes the next high byte plain text. Tests cover loading rules
 * and errors, reloading, collapsing Unicode mark-up, and refusing oversized lists and expansions
 * before they are allocated.
 */
#include <gtest/gtest.h>

#include "articles/TagTranslator.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

AnsiString Bytes(std::string Text) { return AnsiString(std::move(Text)); }

// Loads a fresh translator on every call, so no codes from an earlier list remain.
AnsiString Expand(const std::string& TagList, const std::string& Stored) {
  TTagTranslator Translator;
  Translator.LoadFromString(Bytes(TagList));
  return Translator.Expand(Bytes(Stored));
}

TEST(TagTranslatorTest, ExpandsCodesEscapesAndAttributeElements) {
  // With the A flag, the attribute text stored after the opening byte is kept up to its '>'. X
  // does not change expansion. hw has the R flag and no code, so no byte names it.
  const std::string List = "b=2\r\ni=3A\r\nsup=7X\r\nhw=R\r\n";
  const struct {
    const char* Name;
    std::string Stored;
    std::string Expanded;
  } Cases[] = {
      {"plain text", "plain <p>text</p>", "plain <p>text</p>"},
      {"open and close", "\x82x\xC2", "<b>x</b>"},
      {"attributes follow an A element", "\x83 class=\"k\">y\xC3", "<i class=\"k\">y</i>"},
      {"X changes nothing for reading",
       "\x87"
       "2\xC7",
       "<sup>2</sup>"},
      {"escaped byte", "caf\x80\xE9", "caf\xE9"},
      {"escape waits for the next high byte", "\x80pre\xE9", "pre\xE9"},
      {"escaped code byte is text", "\x80\x82", "\x82"},
      {"code that names nothing", "a\xE9z\xBF", "az"},
      {"escape at the end", "end\x80", "end"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Trace: "\x82x\xC2" opens code 2 (b), writes x and closes b. \xE9 after \x80 is kept as a
    // byte. \xBF names code 63, which this list lacks, so it is dropped.
    EXPECT_EQ(Expand(List, C.Stored), Bytes(C.Expanded));
  }
}

TEST(TagTranslatorTest, LaterElementWithTheSameCodeWins) {
  // b and strong share code 2, and the later line decides what the byte expands to.
  EXPECT_EQ(Expand("b=2\r\nstrong=2\r\n", "\x82x\xC2"), Bytes("<strong>x</strong>"));
  TTagTranslator Translator;
  Translator.LoadFromString("b=2\r\nstrong=2\r\n");
  ASSERT_EQ(Translator.Tags().size(), 2U) << "duplicates stay listed";
  // Tags keeps list order, so entry 0 is still b.
  EXPECT_EQ(Translator.Tags()[0].Name, AnsiString("b"));
}

TEST(TagTranslatorTest, EmptyListDropsEveryUnescapedHighByte) {
  // With no list, every code byte names nothing and goes, yet the escaped \xE9 survives.
  EXPECT_EQ(Expand("",
                   "a\x82"
                   "b\xC2\x80\xE9"),
            Bytes("ab\xE9"));
}

TEST(TagTranslatorTest, LoadingSkipsCommentsShortLinesAndLinesWithoutASpec) {
  TTagTranslator Translator;
  // Skipped: the ';' comment line, b with an empty spec, =7 with no name, the short line ab and
  // the line without '='. The last two lines end in a bare \n and in nothing.
  Translator.LoadFromString(
      "; comment=5\r\nb=\r\n=7\r\nab\r\nno equals sign\r\nem=12x\r\nsub=5A\r\nSpan=63\r\n"
      "hw=r\r\nbig=130\nlast=9X");
  const auto& Tags = Translator.Tags();
  ASSERT_EQ(Tags.size(), 6U);
  EXPECT_EQ(Tags[0].Name, AnsiString("em"));
  // X sets FlagCollapsible and A sets FlagAttributes, and an R on its own (here r) sets
  // FlagUncoded.
  EXPECT_EQ(Tags[0].Flags, 12U | TTagTranslator::FlagCollapsible) << "flag letters in any case";
  EXPECT_EQ(Tags[1].Flags, 5U | TTagTranslator::FlagAttributes);
  EXPECT_EQ(Tags[2].Flags, 63U);
  EXPECT_EQ(Tags[3].Flags, TTagTranslator::FlagUncoded);
  // 130 keeps only its low six bits, so big gets code 2.
  EXPECT_EQ(Tags[4].Flags, 130U & 0x3F) << "only the low six bits count";
  EXPECT_EQ(Tags[5].Flags, 9U | TTagTranslator::FlagCollapsible);
  // \x82 is code 2 (big), \xBF is code 63 (Span) and \x8C is code 12 (em), and names keep the case
  // they were given.
  EXPECT_EQ(Translator.Expand("\x82\xBF\x8C"), AnsiString("<big><Span><em>"));
}

TEST(TagTranslatorTest, BadLinesRaiseWithTheirLineNumber) {
  const struct {
    const char* Name;
    std::string List;
    const char* Argument;
    const char* Says;
    std::size_t Loaded;
  } Cases[] = {
      {"blank in a name", "b=2\r\na b=3\r\n", "a b",
       "Invalid tag in tag-translator file. (a b) Line 2", 1},
      {"dot in a name", "; x\r\nb=2\r\na.b=3\r\n", "a.b", "Line 3", 1},
      {"code zero", "zero=0\r\n", "0", "Invalid code in tag-translator file. (0) Line 1", 0},
      {"no digits", "b=2\r\n\r\nx=X\r\n", "", "Line 3", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTagTranslator Translator;
    try {
      Translator.LoadFromString(AnsiString(C.List));
      ADD_FAILURE() << "raised nothing";
    } catch (const EQuillonException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidFormat);
      EXPECT_EQ(Error.Argument(), C.Argument);
      EXPECT_NE(Error.Message().find(C.Says), std::string::npos) << Error.Message();
      ASSERT_FALSE(Error.Places().empty());
      EXPECT_EQ(Error.Places().front(), "TTagTranslator.Initalize");
    }
    EXPECT_EQ(Translator.Tags().size(), C.Loaded) << "lines before the bad one stay loaded";
  }
}

TEST(TagTranslatorTest, ReloadingReplacesTheListAndItsCodes) {
  TTagTranslator Translator;
  Translator.LoadFromString("b=2\r\n");
  EXPECT_EQ(Translator.Expand("\x82"), AnsiString("<b>"));
  // Loading again clears the old list, so code 2 now means only i.
  Translator.LoadFromString("i=2\r\n");
  EXPECT_EQ(Translator.Expand("\x82"), AnsiString("<i>"));
}

TEST(TagTranslatorTest, EscapedTextExpandsToItselfWhateverTheList) {
  std::string All;
  // Every byte from 1 to 255, with NUL left out.
  for (int Byte = 1; Byte < 256; ++Byte) All.push_back(static_cast<char>(Byte));
  const AnsiString Stored = EscapeHighBytes(AnsiString(All));
  // Each of the 128 bytes from 0x80 upward gains one 0x80 escape in front of it.
  EXPECT_EQ(Stored.size(), All.size() + 128);
  for (const char* List : {"", "b=2\r\ni=3A\r\nx=1\r\nz=63\r\n"}) {
    SCOPED_TRACE(List);
    // Escaped text must come back byte for byte whether codes 1, 2, 3 and 63 are defined or not.
    EXPECT_EQ(Expand(List, Stored.Bytes()), AnsiString(All));
  }
}

TEST(TagTranslatorTest, CollapseKeepsUnicodeMarkUp) {
  TTagTranslator Translator;
  Translator.LoadFromString("b=2\r\n");
  // A character outside the Basic Multilingual Plane, a surrogate pair in UTF-16, passes through
  // Collapse unchanged beside the b tag.
  EXPECT_EQ(Translator.Collapse(u"<b>\U0001F600</b>"), u"<b>\U0001F600</b>");
}

TEST(TagTranslatorTest, OversizedListIsRefusedBeforeItIsRead) {
  // Reports a size one byte over MaxTextSize and fails the test if anything is read, so the
  // refusal must come from the size alone.
  struct THugeStream final : public TStream {
    std::int32_t Read(void*, std::int32_t) override {
      ADD_FAILURE() << "read";
      return 0;
    }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
    std::int64_t GetSize() override { return MaxTextSize + 1; }
    void SetSize(std::int64_t) override {}
  } Huge;
  TTagTranslator Translator;
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { Translator.LoadFromStream(Huge); }),
            ErrorCode::InvalidFormat);
}

// Each code byte becomes a whole tag, and a name may be as long as the list: a record
// of a few KB of code bytes (which compresses to almost nothing) and one long name in the
// list expanded to gigabytes. What would grow beyond both the record and the most text an
// article may hold is refused before it is allocated.
TEST(TagTranslatorTest, TagsThatWouldExpandBeyondAnArticlesSizeAreRefused) {
  TTagTranslator Translator;
  // Code 3 names a tag of 100,000 letters, so with its angle brackets each \x83 expands to 100,002
  // bytes.
  Translator.LoadFromString(Bytes("b=2\r\n" + std::string(100000, 'n') + "=3\r\n"));
  const std::string Record(200, '\x83');  // 200 tags of 100,002 bytes: 20 MB
  // The expansion must be refused with InvalidBlock before it is built.
  try {
    (void)Translator.Expand(Bytes(Record));
    ADD_FAILURE() << "expanded";
  } catch (const EqlFileException& Error) {
    EXPECT_EQ(Error.Code(), ErrorCode::InvalidBlock);
    EXPECT_EQ(Error.Places().front(), "TTagTranslator.Expand");
  }
  // Half as many tags, 100 × 100,002 bytes, expand in full.
  EXPECT_EQ(Translator.Expand(Bytes(std::string(100, '\x83'))).size(), 100U * 100002)
      << "10 MB stays within the limit";
  // Text without tags is no longer than its record, whatever its size.
  const std::string Plain(MaxTextSize + 10, 'x');
  // Text longer than MaxTextSize passes because it does not grow: the escape byte goes and \xE9
  // stays, leaving one byte more than Plain.
  EXPECT_EQ(Translator.Expand(Bytes(Plain + "\x80\xE9")).size(), Plain.size() + 1);
}

}  // namespace
}  // namespace quillon
