// The dictionary server's matching strategies over a dictionary's headwords: each
// strategy's hits in index order, case folded, each headword once, a headword's ends
// respected, the limit kept, and a pattern that backtracks without end bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "HeadwordMatch.h"

namespace quillon::dictd {
namespace {

using TStrategy = THeadwordMatch::TStrategy;

// Holds "house" twice and also as "House", plus non-ASCII capitals and umlauts and a headword with
// a blank. These show case folding, each headword once, and UTF-8 handling in the hits.
const std::vector<std::string>& Headwords() {
  static const std::vector<std::string> List = {"house",      "House", "houseboat", "horse",
                                                "mouse",      "Haus",  "Häuser",    "ÄRGER",
                                                "greenhouse", "house", "ice cream", "hose"};
  return List;
}

// Each expected list is in the headwords' order. The limit of 100 is above the twelve headwords,
// so Cut must stay false.
TEST(HeadwordMatchTest, StrategiesFindWhatTheirNamesSay) {
  struct TCase {
    const char* Name;
    TStrategy Strategy;
    std::string Word;
    std::vector<std::string> Found;
  };
  // "hauser" is one edit from "Häuser" only when ä counts as one code point rather than its two
  // UTF-8 bytes. The regex dot must likewise take the whole ä.
  const TCase Cases[] = {
      {"exact ignores case, keeps each spelling once",
       TStrategy::Exact,
       "HOUSE",
       {"house", "House"}},
      {"exact is whole", TStrategy::Exact, "hous", {}},
      {"exact folds beyond ASCII", TStrategy::Exact, "ärger", {"ÄRGER"}},
      {"prefix", TStrategy::Prefix, "hou", {"house", "House", "houseboat"}},
      {"prefix does not run into the next headword", TStrategy::Prefix, "houseboath", {}},
      {"suffix", TStrategy::Suffix, "ouse", {"house", "House", "mouse", "greenhouse"}},
      {"suffix is the headword's end", TStrategy::Suffix, "hous", {}},
      {"substring",
       TStrategy::Substring,
       "use",
       {"house", "House", "houseboat", "mouse", "Häuser", "greenhouse"}},
      {"substring with a blank", TStrategy::Substring, "e c", {"ice cream"}},
      {"substring across two headwords finds nothing", TStrategy::Substring, "boathorse", {}},
      {"lev: one substitution or deletion",
       TStrategy::Levenshtein,
       "hause",
       {"house", "House", "Haus"}},
      {"lev: one insertion, and the word itself",
       TStrategy::Levenshtein,
       "hose",
       {"house", "House", "horse", "hose"}},
      {"lev counts code points", TStrategy::Levenshtein, "hauser", {"Häuser"}},
      {"re, caseless", TStrategy::Regex, "^h.*e$", {"house", "House", "horse", "hose"}},
      {"re over UTF-8", TStrategy::Regex, "^h.user$", {"Häuser"}},
  };
  const THeadwordMatch Match(Headwords());
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Result = Match.Match(C.Strategy, C.Word, 100);
    EXPECT_EQ(Result.Headwords, C.Found);
    EXPECT_FALSE(Result.Cut);
  }
}

TEST(HeadwordMatchTest, LimitsAndBadPatternsAreReported) {
  const THeadwordMatch Match(Headwords());
  // With a limit of 2, the first two prefix hits come back in list order, and Cut reports that the
  // list was stopped.
  const auto Cut = Match.Match(TStrategy::Prefix, "h", 2);
  EXPECT_EQ(Cut.Headwords, (std::vector<std::string>{"house", "House"}));
  EXPECT_TRUE(Cut.Cut);
  // An unbalanced parenthesis is reported as BadPattern. An unknown strategy name gives a value
  // that tests false.
  EXPECT_TRUE(Match.Match(TStrategy::Regex, "(", 10).BadPattern);
  EXPECT_EQ(THeadwordMatch::StrategyNamed("lev"), TStrategy::Levenshtein);
  EXPECT_FALSE(THeadwordMatch::StrategyNamed("soundex"));
}

TEST(HeadwordMatchTest, ABacktrackingPatternIsBounded) {
  // 20,000 headwords of forty a's and a b, each made distinct by its index. The pattern allows
  // only a's, so each one fails, but only after the nested alternations have tried many ways to
  // split its a's.
  std::vector<std::string> Long(20000, std::string(40, 'a') + 'b');
  for (std::size_t I = 0; I < Long.size(); ++I) Long[I] += std::to_string(I);
  const THeadwordMatch Match(Long);
  const auto Start = std::chrono::steady_clock::now();
  // The fourth argument is the time budget, 300 ms. The test allows 5 s, so it only catches a
  // search that runs unbounded.
  const auto Result =
      Match.Match(TStrategy::Regex, "^(a|a)*(a|a)*(a|a)*$", 10, std::chrono::milliseconds(300));
  EXPECT_TRUE(Result.Headwords.empty());
  // The budget is checked every thousand headwords, each bounded in steps.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace quillon::dictd
