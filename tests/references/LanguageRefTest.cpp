/*
 * Tests TLanguageRef, a language filter built over a TLanguageCollection that is loaded from an
 * INI-style configuration. It checks how AddIds reads a list of identifiers, how Detect chooses
 * languages from codes, a text sample and the address's domain, how the score limit decides, and
 * the Separators helpers that split text into sample words, take a domain ending and find the word
 * at a cursor.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "references/LanguageRef.h"
#include "references/Separators.h"

namespace quillon {
namespace {

// Section keys are hexadecimal, so 14 is language 20. Language 03 has no section of its own. In
// FrequentWords, the '|' mark separates the higher tier from the lower one.
const char* const Configuration =
    "[Languages]\r\n09=English\r\n07=German\r\n03=Third\r\n14=Norwegian\r\n"
    "[09]\r\ncode=en,en-*\r\ndomain=uk,com\r\nFrequentWords=the,and,is|a\r\n"
    "ElimWords=der,und\r\n"
    "[07]\r\ncode=de*\r\ndomain=de\r\nFrequentWords=der,und,ist|ein\r\nElimWords=the,and\r\n"
    "[14]\r\ncode=no,nb\r\ndomain=no\r\nFrequentWords=og,er|en\r\n";

class LanguageRefTest : public ::testing::Test {
 protected:
  LanguageRefTest() { FLanguages.LoadFromText(Configuration); }
  TLanguageCollection FLanguages;
};

TEST_F(LanguageRefTest, AddIdsTruncatesToEightBitsAndSkipsZeroAndUnknown) {
  TLanguageRef Filter(FLanguages);
  // 3 is added. "x" and 0 are skipped. 259 keeps its low 8 bits, which gives 3, and is added
  // again, so duplicates are kept and the count is 2.
  EXPECT_EQ(Filter.AddIds("3,x,0,259"), 2);
  EXPECT_EQ(Filter.IdList(), "3,3");
  EXPECT_TRUE(Filter.Contains(3));
  EXPECT_FALSE(Filter.Contains(9));
  // Only 9 is added: 42 is not in the collection, -1 is negative, and " 7" starts with a blank.
  EXPECT_EQ(Filter.AddIds("9,42,-1, 7"), 1) << "unknown, negative and blank-led items are skipped";
  EXPECT_EQ(Filter.IdList(), "3,3,9");
}

TEST_F(LanguageRefTest, DetectChoosesByCodesThenTextThenDomain) {
  struct TCase {
    const char* Name;
    WideString Text;
    AnsiString URL;
    AnsiString Codes;
    AnsiString Chosen;
  };
  // Detect tries codes and the text sample first. A domain is used only when neither chose
  // anything. Chosen languages are listed in collection order (9, 7, 3, 20), which is why
  // "NB,de-AT" gives "7,20". In the "domain ignored" case the text chooses 20, so the .de address
  // adds nothing.
  const TCase Cases[] = {
      {"codes, case ignored, in collection order", u"", "", "NB,de-AT", "7,20"},
      {"text sample scored", u"Der Hund und die Katze ist da.", "", "", "7"},
      {"both tiers of the text", u"the dog and a cat", "", "", "9"},
      {"codes and text together", u"the dog and a cat", "", "de", "7,9"},
      {"domain only when nothing else chose", u"", "http://www.bbc.co.uk/news?x=a.b", "", "9"},
      {"domain ignored when the text chose", u"og det er", "http://x.de/", "", "20"},
      {"first matching domain only", u"", "http://example.com", "", "9"},
      {"a slash before any dot does not stop the scan", u"", "localhost/a.de", "", "7"},
      {"no dot, no domain", u"", "localhost", "", ""},
      {"nothing", u"xyzzy", "", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLanguageRef Filter(FLanguages);
    const std::int32_t Chosen = Filter.Detect(C.Text, C.URL, C.Codes);
    // Detect returns the number of languages it chose.
    EXPECT_EQ(Chosen, Filter.Count());
    EXPECT_EQ(Filter.IdList(), C.Chosen);
  }
}

TEST_F(LanguageRefTest, TheLimitDecides) {
  TLanguageRef Strict(FLanguages, 150);
  // The sentence scores too low for a limit of 150, so nothing is chosen.
  EXPECT_EQ(Strict.Detect(u"the dog and a cat", "", ""), 0) << "(200+200)/5 = 80";
  TLanguageRef Loose(FLanguages, -1000);
  // All four languages, the section-less 3 included, reach a limit of -1000.
  EXPECT_EQ(Loose.Detect(u"the", "", ""), 4) << "every language reaches a negative limit";
}

TEST(SeparatorsTest, SampleWordsDomainEndingAndTheWordAtTheCursor) {
  // Blanks, punctuation, guillemets, brackets and the hyphen split words, while the apostrophe
  // stays inside "it's".
  EXPECT_EQ(SampleWords(u"  \u00ABHello\u00BB, (world)... it's\ta-b "),
            (std::vector<AnsiString>{"Hello", "world", "it's", "a", "b"}));
  // Only the last label of the host counts, and the path after the host is ignored.
  EXPECT_EQ(DomainEnding("http://www.x.co.uk/a.b"), "uk");
  EXPECT_EQ(DomainEnding("www.x.org"), "org");
  struct TCase {
    const char16_t* Context;
    std::int32_t Cursor;
    const char16_t* Word;
  };
  // In "The red-house!", index 4 is 'r', 7 is '-' and 8 is 'h'. A cursor on the hyphen or on the
  // blank takes the word that ends there. A cursor past the end takes the last word, since "!" is
  // not part of a word.
  const TCase Cases[] = {
      {u"The red-house!", 6, u"red"},    {u"The red-house!", 4, u"red"},
      {u"The red-house!", 7, u"red"},    {u"The red-house!", 8, u"house"},
      {u"The red-house!", 3, u"The"},    {u"The red-house!", 0, u"The"},
      {u"The red-house!", 99, u"house"}, {u"\u65E5\u672C \u8A9E", 1, u"\u65E5\u672C"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Context) + " at " + std::to_string(C.Cursor));
    EXPECT_EQ(WordAtCursor(C.Context, C.Cursor), C.Word);
  }
}

}  // namespace
}  // namespace quillon
