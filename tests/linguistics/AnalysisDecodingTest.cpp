/*
 * Checks the decoding step that turns the analyzer's raw answer strings for one word into ranked
 * result rows, tagged items and selections, with no kit or files involved. Each test walks a table
 * of named cases, and SCOPED_TRACE puts the case name on any failure. The helpers turn UTF-8 test
 * text into the code page the decoder reads. They also flatten results into tuples, so whole lists
 * compare at once and the differing rows print.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "linguistics/AnalysisDecoding.h"

namespace quillon {
namespace {

using TRow = std::tuple<std::string, int, int, int, int>;  // form, category, common, group, rank

constexpr int Noun = LxCategory::Noun;
constexpr int Verb = LxCategory::Verb;
// A proper name carries both bits, which is why "Paris[Prop]" is expected with this combined value
// and a common flag of 0.
constexpr int ProperNoun = LxCategory::ProperName | LxCategory::Noun;

// Converting each text lets a non-ASCII letter, as in the "Ü" case below, reach the decoder as one
// code-page byte that its lower-casing must handle.
std::vector<AnsiString> Ansi(const std::vector<std::string>& Texts) {
  std::vector<AnsiString> Out;
  Out.reserve(Texts.size());
  for (const auto& T : Texts) Out.push_back(Utf8ToAnsi(T));
  return Out;
}

// The tuple order follows the TRow comment, so a field added to TRow must be filled here too.
std::vector<TRow> Rows(const std::vector<TLinguistXResult>& Results) {
  std::vector<TRow> Out;
  Out.reserve(Results.size());
  for (const auto& R : Results) {
    Out.emplace_back(R.Form.Bytes(), R.Category, R.CommonFlag, R.Group, R.Rank);
  }
  return Out;
}

struct TWordCase {
  const char* Name;
  std::string Word;
  std::vector<std::string> Analyses;
  std::vector<TRow> Expected;
};

TEST(AnalysisDecodingTest, TheAnswersForAWordBecomeRankedForms) {
  // When the word equals none of its forms, it leads with category 0, group 0 and rank 0, and
  // forms start at group 1, rank 1. A mark such as "+2" adds to that base: "look[Verb]+2" gives 1
  // + 2 = 3. Compound parts land at rank 3 and a three-part tail compound at rank 2. The whole
  // compound takes rank 1 and moves ahead of earlier answers.
  const TWordCase Cases[] = {
      {"no answer: the word itself", "xyz", {}, {{"xyz", 0, 1, 0, 0}}},
      {"the word first when it is not among its forms",
       "went",
       {"go[Verb]"},
       {{"went", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}},
      {"the word among its forms is not added again",
       "run",
       {"run[Noun]", "run[Verb]"},
       {{"run", Noun, 1, 1, 1}, {"run", Verb, 1, 1, 1}}},
      {"the word is compared after underscores became blanks",
       "ice cream",
       {"ice_cream[Noun]"},
       {{"ice cream", Noun, 1, 1, 1}}},
      {"a rank mark adds to the rank",
       "looked",
       {"look[Verb]+2"},
       {{"looked", 0, 1, 0, 0}, {"look", Verb, 1, 1, 3}}},
      {"a rank mark that is not a whole number adds nothing",
       "looked",
       {"look[Verb]+2x", "see[Verb]+"},
       {{"looked", 0, 1, 0, 0}, {"look", Verb, 1, 1, 1}, {"see", Verb, 1, 1, 1}}},
      {"a proper name is a noun and not common",
       "Paris",
       {"Paris[Prop]"},
       {{"Paris", ProperNoun, 0, 1, 1}}},
      {"an unknown tag gives no category", "x", {"y[Zzz]"}, {{"x", 0, 1, 0, 0}, {"y", 0, 1, 1, 1}}},
      {"blanks around the stem are trimmed",
       "x",
       {"  y [Noun]"},
       {{"x", 0, 1, 0, 0}, {"y", Noun, 1, 1, 1}}},
      {"an empty answer gives nothing", "x", {"", "[Noun]"}, {{"x", 0, 1, 0, 0}}},
      {"the same form and category stay once",
       "x",
       {"go[Verb]", "go[Verb][Past]"},
       {{"x", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}},
      {"a form without a category matches the one already there",
       "x",
       {"go[Verb]", "go"},
       {{"x", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}},
      {"a form with a category after the one without stays",
       "x",
       {"go", "go[Verb]"},
       {{"x", 0, 1, 0, 0}, {"go", 0, 1, 1, 1}, {"go", Verb, 1, 1, 1}}},
      {"a compound: the whole, then its parts",
       "Haustor",
       {"Haus[Noun]#Tor[Noun]"},
       {{"Haustor", Noun, 1, 1, 1}, {"Haus", Noun, 1, 1, 3}, {"Tor", Noun, 1, 1, 3}}},
      {"three parts give the tail compound too",
       "Haustorbogen",
       {"Haus[Noun]#Tor[Noun]#Bogen[Noun]"},
       {{"Haustorbogen", Noun, 1, 1, 1},
        {"Torbogen", Noun, 1, 1, 2},
        {"Haus", Noun, 1, 1, 3},
        {"Tor", Noun, 1, 1, 3},
        {"Bogen", Noun, 1, 1, 3}}},
      {"a compound's whole goes before the answers that came earlier",
       "Haustor",
       {"Haustor[Verb]", "Haus[Noun]#Tor[Noun]"},
       {{"Haustor", Noun, 1, 1, 1},
        {"Haustor", Verb, 1, 1, 1},
        {"Haus", Noun, 1, 1, 3},
        {"Tor", Noun, 1, 1, 3}}},
      {"a separable prefix: joined, the stem, the prefix",
       "ankommen",
       {"an<kommen[Verb]"},
       {{"ankommen", Verb, 1, 1, 1}, {"kommen", Verb, 1, 1, 1}, {"an", 0, 1, 1, 2}}},
      {"a moved part",
       "zumachen",
       {"zu>machen[Verb]"},
       {{"zu", 0, 1, 1, 1}, {"zumachen", 0, 1, 1, 1}, {"machen", Verb, 1, 1, 2}}},
      {"the answers of the lower-case retry follow",
       "Went",
       {"went[Verb]", "go[Verb]"},
       {{"Went", 0, 1, 0, 0}, {"went", Verb, 1, 1, 1}, {"go", Verb, 1, 1, 1}}},
  };
  // "Zzz" is absent from the built-in table, which is why those cases yield category 0.
  const TLxTagTable Table = BuiltInTagTable();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Rows(DecodeWordAnalysis(AnsiString(C.Word), Ansi(C.Analyses), Table)), C.Expected);
  }
}

struct TItemCase {
  const char* Name;
  std::vector<std::string> Analyses;
  std::vector<TLxItem> Expected;
};

TEST(AnalysisDecodingTest, MarksSplitAnAnswerIntoItems) {
  // Each item is its text, a rank bonus and a flag set on the non-final parts of a compound. For
  // "Haus#Tor#Bogen" the joined whole gets bonus 0, the tail "Torbogen" 1 and each part 2, and
  // only parts after the first are lowered inside joined forms. For a separable prefix, the joined
  // form and the stem get 0 and the prefix 1.
  const TItemCase Cases[] = {
      {"a plain answer", {"go[Verb]"}, {{"go[Verb]", 0, false}}},
      {"a compound's non-final parts are marked",
       {"Haus[Noun]#Tor[Noun]"},
       {{"Haustor[Noun]", 0, false}, {"Haus[Noun]", 2, true}, {"Tor[Noun]", 2, false}}},
      {"the later parts of a joined compound start in lower case",
       {"Haus[Noun]#Tor[Noun]#Bogen[Noun]"},
       {{"Haustorbogen[Noun]", 0, false},
        {"Torbogen[Noun]", 1, false},
        {"Haus[Noun]", 2, true},
        {"Tor[Noun]", 2, true},
        {"Bogen[Noun]", 2, false}}},
      {"lower case in the code page",
       {"Haus[Noun]#\xC3\x9C"
        "bung[Noun]"},
       {{Utf8ToAnsi("Haus\xC3\xBC"
                    "bung[Noun]"),
         0, false},
        {"Haus[Noun]", 2, true},
        {Utf8ToAnsi("\xC3\x9C"
                    "bung[Noun]"),
         2, false}}},
      {"a separable prefix with tags before the mark",
       {"an[Part]<kommen[Verb]"},
       {{"ankommen[Verb]", 0, false}, {"kommen[Verb]", 0, false}, {"an[Part]", 1, false}}},
      {"a moved part puts the text after the mark before the stem's tags",
       {"zu[Part]>machen[Verb]"},
       {{"zu[Part]", 0, false}, {"zumachen[[Part]", 0, false}, {"machen[Verb]", 1, false}}},
      {"a moved part without tags",
       {"zu>machen"},
       {{"zu", 0, false}, {"zumachen", 0, false}, {"machen", 1, false}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DecodeAnalyses(Ansi(C.Analyses)), C.Expected);
  }
}

TEST(AnalysisDecodingTest, TheCategoryComesFromTheFirstTagElseFromTheTagger) {
  TLxTagTable Table = BuiltInTagTable();
  // With this key the tagger fallback has something to find: it looks up the tagger's tag behind a
  // "tagger:" prefix, cut at the first dash, so "NN-pl" also resolves to Noun.
  Table["tagger:NN"] = Noun;
  // A bracketed tag known to the table wins even when the tagger says otherwise. Names match
  // case-sensitively, and a "]" before the "[" yields no tag, so with an empty tagger tag both of
  // those cases end at 0.
  const struct {
    const char* Name;
    const char* Item;
    const char* TaggerTag;
    int Expected;
  } Cases[] = {
      {"the first tag", "run[Verb][Noun]", "NN", Verb},
      {"an unknown tag: the tagger's", "run[Zzz]", "NN", Noun},
      {"the tagger's tag up to its first dash", "run", "NN-pl", Noun},
      {"tag names compare case", "run[noun]", "", 0},
      {"a closing bracket before the opening one", "run]x[Verb", "", 0},
      {"neither known", "run[Zzz]", "VB", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(TagCategory(Table, AnsiString(std::string_view(C.Item)), C.TaggerTag), C.Expected);
  }
}

// The mapping splits at "|" into alternatives and each alternative at "-" into names. An
// alternative matches when every name appears as a whole bracketed tag, and an empty alternative
// matches any tags.
TEST(AnalysisDecodingTest, TheTaggersTagSelectsTheItemsThatFit) {
  const struct {
    const char* Name;
    const char* Mapping;
    const char* Tags;
    bool Expected;
  } Matches[] = {
      {"one of the alternatives", "Noun|Prop", "[Prop][Sg]", true},
      {"every name of an alternative", "Noun-Pl", "[Noun][Pl]", true},
      {"a missing name", "Noun-Pl", "[Noun][Sg]", false},
      {"an empty alternative matches anything", "Verb|", "[Noun]", true},
      {"names compare whole", "Nou", "[Noun]", false},
  };
  for (const auto& C : Matches) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(
        TagsMatch(AnsiString(std::string_view(C.Mapping)), AnsiString(std::string_view(C.Tags))),
        C.Expected);
  }

  // Kept are the items whose tags fit the mapping, plus flagged compound parts whatever their
  // tags. An item whose text up to its first "]" repeats a kept one is skipped. Kept items are
  // joined with "|", and each later item is followed by "+bonus" when its bonus is non-zero.
  const std::vector<TLxItem> Items = {{"run", 0, false},            // no tags: left out
                                      {"run[Verb]", 0, false},      // another tag: left out
                                      {"run[Noun][Sg]", 0, false},  // first
                                      {"run[Noun][Pl]", 0, false},  // the same up to "]"
                                      {"Lauf[Verb]", 2, true},      // a compound part
                                      {"runs[Noun]", 1, false}};
  EXPECT_EQ(SelectTagged(Items, "Noun"), AnsiString("run[Noun][Sg]|Lauf[Verb]+2|runs[Noun]+1"));
  EXPECT_EQ(SelectTagged({{"run[Noun]", 2, false}}, "Noun"), AnsiString("run[Noun]"))
      << "the first item's bonus is not written";
  // No item carries an "Adj" tag, so only the flagged part "Lauf[Verb]" survives, and as the first
  // item written it loses its "+2".
  EXPECT_EQ(SelectTagged(Items, "Adj"), AnsiString("Lauf[Verb]"));
}

}  // namespace
}  // namespace quillon
