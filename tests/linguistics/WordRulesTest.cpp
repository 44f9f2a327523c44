/*
 * Runs ApplyWordRule over rule strings of the form kind;find;replacement and checks whether each
 * applies and, if it does, the rewritten word. The cases cover E for an ending, W for the whole
 * word, A for every occurrence, M for a part strictly inside the word and P for a beginning, plus
 * the rules that never apply.
 */
#include <gtest/gtest.h>

#include "linguistics/WordRules.h"

namespace quillon {
namespace {

// Result is only compared when Applies is true.
struct TRuleCase {
  const char* Name;
  const char* Rule;
  const char* Word;
  bool Applies;
  const char* Result;
};

TEST(WordRulesTest, EachKindRewritesOnlyWhereItApplies) {
  // For "A;ss;s" on "mississippi" both "ss" runs shrink, giving "misisippi"; the last case shows
  // the rule trimmed of its outer blanks and everything after the second semicolon taken as the
  // replacement.
  const TRuleCase Cases[] = {
      {"E replaces an ending", "E;ies;y", "berries", true, "berry"},
      {"E ignores case", "e;IES;y", "berries", true, "berry"},
      {"E with an empty find appends", "E;;s", "cat", true, "cats"},
      {"E needs the ending", "E;ies;y", "berry", false, ""},
      {"W takes the whole word in any case", "W;Mice;mouse", "mice", true, "mouse"},
      {"W does not take a part", "W;mice;mouse", "dormice", false, ""},
      {"A replaces every occurrence", "A;ss;s", "mississippi", true, "misisippi"},
      {"A applies only when something changed", "A;x;y", "abc", false, ""},
      {"M replaces a middle part", "M;ou;o", "house", true, "hose"},
      {"M refuses a part at the start", "M;ho;x", "house", false, ""},
      {"M refuses a part at the end", "M;se;x", "house", false, ""},
      {"P replaces a beginning", "P;un;", "undo", true, "do"},
      {"P with an empty find prefixes", "P;;re", "do", true, "redo"},
      {"a find longer than the word never applies", "E;abcdef;x", "abc", false, ""},
      {"an unknown kind never applies", "Z;a;b", "a", false, ""},
      {"an empty rule never applies", "   ", "a", false, ""},
      {"the replacement is the rest of the text", " W;a;b;c ", "a", true, "b;c"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    AnsiString Result;
    EXPECT_EQ(
        ApplyWordRule(AnsiString(std::string(C.Rule)), AnsiString(std::string(C.Word)), Result),
        C.Applies);
    // After a refusal Result is left unchecked, so nothing here pins what ApplyWordRule writes
    // there.
    if (C.Applies) {
      EXPECT_EQ(Result, AnsiString(std::string(C.Result)));
    }
  }
}

}  // namespace
}  // namespace quillon
