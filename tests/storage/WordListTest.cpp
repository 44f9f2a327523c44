/*
 * Tests TWordList, a compact list of wide strings read back by index in the order given, empty
 * words included, and its LowerBound binary search over an index range that compares UTF-16 code
 * units.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/WordList.h"

namespace quillon {
namespace {

TEST(WordListTest, WordsReadBackInOrderIncludingEmptyOnes) {
  const std::vector<WideString> Words = {u"", u"a", u"\u00e9cole", u"", u"\U0001D11E clef"};
  const TWordList List(Words);
  ASSERT_EQ(List.Count(), Words.size());
  for (std::size_t I = 0; I < Words.size(); ++I) EXPECT_EQ(List[I], Words[I]) << I;
  // TextSize counts code units: "a" gives 1, "école" 5, and the clef, a surrogate pair of 2 units,
  // with " clef" gives 7; empty words add nothing.
  EXPECT_EQ(List.TextSize(), 1U + 5U + 7U);
  EXPECT_TRUE(TWordList().Empty());
  EXPECT_TRUE(TWordList(std::vector<WideString>{}).Empty());
}

TEST(WordListTest, LowerBoundFindsTheFirstWordNotBeforeTheTextWithinTheRange) {
  const TWordList List({u"apple", u"house", u"housing", u"zoo", u"\u00e9clair"});
  const struct {
    const char* Name;
    std::size_t Begin;
    std::size_t End;
    const char16_t* Text;
    std::size_t Expected;
  } Cases[] = {
      {"before all", 0, 5, u"", 0},
      {"exact", 0, 5, u"house", 1},
      {"prefix", 0, 5, u"hous", 1},
      {"between", 0, 5, u"houses", 2},
      {"code units, not letters", 0, 5, u"\u00e0", 4},
      {"after all", 0, 5, u"\uffff", 5},
      {"range start", 2, 5, u"apple", 2},
      {"range end", 0, 2, u"zoo", 2},
      {"empty range", 3, 3, u"a", 3},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(List.LowerBound(Case.Begin, Case.End, Case.Text), Case.Expected) << Case.Name;
}

}  // namespace
}  // namespace quillon
