/*
 * Tests how TLanguageCollection reads language sections from text and from a file, how
 * SplitCommaText and ReadTieredList split configuration values, and how TLanguage scores a word
 * sample and matches codes and domains. ReadTieredList counts the words before the '|' mark as the
 * higher tier, and Score weighs each word by its tier and by whether it was seen before. The test
 * over the shipped LangConf.ini checks that each sample sentence's own language scores highest.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Text.h"
#include "references/Language.h"
#include "references/LanguageRef.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

std::vector<AnsiString> Items(const TWildCardStrings& List) { return List.Items(); }

TEST(LanguageTest, KeysAreHexadecimalAndBadOrReservedOnesAreSkipped) {
  TLanguageCollection Languages;
  // Keys are hexadecimal: 10 is 16 and 1D is 29. "xy" is not hexadecimal, and FF and 1FF are
  // skipped. The two 09 lines both count, which gives 4.
  const std::int32_t Added = Languages.LoadFromText(
      "[Languages]\r\n10=Norwegian\r\nxy=Foo\r\nFF=Foo\r\n1FF=Bar\r\n1D=Swedish\r\n09=English\r\n"
      "09=Again\r\n[1D]\r\nLinguistX=swedish\r\ncode=sv,\"sv se\"\r\n");
  EXPECT_EQ(Added, 4);
  ASSERT_EQ(Languages.Count(), 4);
  EXPECT_EQ(Languages[0].Id(), 16);
  EXPECT_EQ(Languages[0].Name(), "Norwegian");
  EXPECT_TRUE(Languages[0].Loaded());
  EXPECT_EQ(Languages[1].Id(), 29);
  EXPECT_EQ(Languages[1].LinguistXName(), "swedish");
  // The quoted code keeps its blank as one item.
  EXPECT_EQ(Items(Languages[1].Codes()), (std::vector<AnsiString>{"sv", "sv se"}));
  // A repeated identifier gives two languages; FindById answers the first.
  EXPECT_EQ(Languages[2].Id(), 9);
  EXPECT_EQ(Languages[3].Id(), 9);
  EXPECT_EQ(Languages.FindById(9), &Languages[2]);
  EXPECT_EQ(Languages.FindById(7), nullptr);
  // A language without its section is added with empty lists.
  EXPECT_TRUE(Languages[0].FrequentWords().Items().empty());
}

TEST(LanguageTest, CommaTextSplitsAtCommasAndBlanksAndKeepsQuotedItems) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::vector<AnsiString> Expected;
  };
  // Commas and blanks both separate items. A quoted item keeps both, and a doubled quote inside
  // quotes stands for one quote. Empty text gives no items at all, while a trailing comma gives an
  // empty last item.
  const TCase Cases[] = {
      {"commas", "a,b,c", {"a", "b", "c"}},
      {"blanks separate too", "a b ,c", {"a", "b", "c"}},
      {"quoted item keeps its comma and blank", "\"a, b\",c", {"a, b", "c"}},
      {"doubled quote inside quotes", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"empty item between commas", "a,,b", {"a", "", "b"}},
      {"trailing comma gives an empty item", "a,", {"a", ""}},
      {"leading blanks", "  a", {"a"}},
      {"empty text", "", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(SplitCommaText(AnsiString(std::string_view(C.Text))), C.Expected);
  }
}

TEST(LanguageTest, TierMarkSplitsTheListAndScoringWeighsTheTiers) {
  // Top is the number of words before '|'. Without a mark, or with the mark first, it is 0.
  auto [Words, Top] = ReadTieredList("og,i|det,som");
  EXPECT_EQ(Words.Items(), (std::vector<AnsiString>{"og", "i", "det", "som"}));
  EXPECT_EQ(Top, 2);
  auto [NoMark, NoTop] = ReadTieredList("a,b");
  EXPECT_EQ(NoTop, 0);
  auto [Leading, LeadingTop] = ReadTieredList("|a,b");
  EXPECT_EQ(Leading.Items(), (std::vector<AnsiString>{"a", "b"}));
  EXPECT_EQ(LeadingTop, 0);

  TLanguage Norwegian(20);
  // The arguments are, in order: name, frequent words, elimination words, codes, domains and
  // LinguistX name. Items may hold '*' wildcards.
  Norwegian.Fill("Norwegian", "og,i|det,som", "the|and,of*", "no,nb*", "*.no", "norwegian");
  struct TCase {
    const char* Name;
    std::vector<AnsiString> Words;
    std::int32_t Score;
  };
  // A top-tier word scores 200 the first time and 180 when seen again; a lower-tier word scores
  // 100, then 80. A top-tier elimination word scores -500 and a lower-tier one -250. Unknown words
  // score 0, and the sum is divided by the number of words. "SOM" matches "som", so case is
  // ignored. "often" matches the pattern "of*".
  const TCase Cases[] = {
      {"seen top-tier word scores 180, lower tier 100", {"og", "og", "det"}, (200 + 180 + 100) / 3},
      {"lower tier seen again scores 80", {"det", "SOM", "det"}, (100 + 100 + 80) / 3},
      {"top-tier elimination word takes 500", {"the", "og"}, (-500 + 200) / 2},
      {"lower-tier elimination pattern takes 250", {"often"}, -250},
      {"unknown words dilute", {"og", "x", "y", "z"}, 200 / 4},
      {"no words", {}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Norwegian.Score(C.Words), C.Score);
  }
  // Codes match without regard to case and through wildcards: "NB-no" matches "nb*".
  EXPECT_TRUE(Norwegian.MatchesCode("NB-no"));
  EXPECT_FALSE(Norwegian.MatchesCode("nn"));
  EXPECT_TRUE(Norwegian.MatchesDomain("www.vg.no"));
}

// The shipped configuration recognises an ordinary sentence of each of its languages:
// the sentence's own language scores highest and reaches the default limit.
TEST(LanguageTest, ShippedConfigurationRecognisesASentenceOfEachLanguage) {
  const auto Languages = LoadLanguageFile(QUILLON_BIN_DIR "/LangConf.ini");
  ASSERT_GE(Languages->Count(), 10);
  std::ifstream In(QUILLON_TEST_DATA "/languages/sentences.txt");
  ASSERT_TRUE(In);
  std::string Line;
  int Checked = 0;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    const std::size_t Tab = Line.find('\t');
    ASSERT_NE(Tab, std::string::npos);
    // The first field is a hexadecimal language id, cut to 8 bits like the configuration keys.
    const auto Id = static_cast<std::uint8_t>(std::stoi(Line.substr(0, Tab), nullptr, 16));
    const std::string Sentence = Line.substr(Tab + 1);
    SCOPED_TRACE(Sentence);
    const std::vector<AnsiString> Words = SampleWords(Utf8ToWide(Sentence));
    const TLanguage* Best = nullptr;
    std::int32_t BestScore = 0;
    for (std::int32_t I = 0; I < Languages->Count(); ++I) {
      const std::int32_t Score = (*Languages)[I].Score(Words);
      // Only a strictly higher score replaces the best, so on a tie the earlier language wins.
      if (Best == nullptr || Score > BestScore) {
        Best = &(*Languages)[I];
        BestScore = Score;
      }
    }
    ASSERT_NE(Best, nullptr);
    EXPECT_EQ(Best->Id(), Id) << "chosen: " << AnsiToUtf8(Best->Name()) << " " << BestScore;
    // Besides winning, the sentence's language must score at least 12.
    EXPECT_GE(BestScore, 12);
    ++Checked;
  }
  // Exactly ten sentences must be checked, so a file with lines missing or added fails.
  EXPECT_EQ(Checked, 10);
}

TEST(LanguageTest, AMissingConfigurationFileIsErrorFileNotFound) {
  test::TTempDir Temp;
  const int Code = test::CodeRaisedBy<EqlFileException>(
      [&] { LoadLanguageFile((Temp / "LangConf.ini").string()); });
  EXPECT_EQ(Code, ErrorCode::FileNotFound);
}

}  // namespace
}  // namespace quillon
