/*
 * Checks the phrase-analysis helpers on token lists built from plain text. FindWordAtCursor turns
 * a byte position and length into token indices, and FindSentence finds the sentence around a
 * token. GroupsOfInterest keeps only the groups that hold the whole word, and FindUnitOfInterest
 * widens a word over tokens joined into a term. Each expected span is an inclusive {first, last}
 * pair of token indices, so "looked" at index 1 is {1, 1}, and every one depends on how Tokens
 * splits text.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "linguistics/PhraseAnalysis.h"

namespace quillon {
namespace {

// Tokens as the real kit makes them: words, runs of blanks (when Spaces), and ".", "!" and
// "?" as sentence ends, attached when no blank comes before them.
std::vector<TLxToken> Tokens(std::string_view Text, bool Spaces = true) {
  std::vector<TLxToken> Out;
  for (std::size_t At = 0; At < Text.size();) {
    // End starts one byte on, so a stop is always one byte long and only the two loops below make
    // a token longer.
    std::size_t End = At + 1;
    std::uint32_t Kind = 0;
    const auto IsStop = [](char C) { return C == '.' || C == '!' || C == '?'; };
    // A run of blanks becomes a single Space token, however long it is.
    if (Text[At] == ' ') {
      while (End < Text.size() && Text[End] == ' ') ++End;
      Kind = LxTokenKind::Space;
    } else if (IsStop(Text[At])) {
      // A stop is Attached when the byte before it is no blank, so in "Wow!?" both "!" and "?" are
      // attached, while "a ." gives a detached stop.
      Kind = LxTokenKind::SentenceEnd | (At > 0 && Text[At - 1] != ' ' ? LxTokenKind::Attached : 0);
    } else {
      while (End < Text.size() && Text[End] != ' ' && !IsStop(Text[End])) ++End;
    }
    // Without Spaces the blank tokens are dropped, so "she looked up" gives she 0, looked 1, up 2,
    // and a byte position inside a gap falls between two tokens.
    if (Spaces || Kind != LxTokenKind::Space) {
      Out.push_back({static_cast<std::uint32_t>(At), static_cast<std::uint32_t>(End - At), Kind});
    }
    At = End;
  }
  return Out;
}

TEST(PhraseAnalysisTest, TheCursorAndTheWordsLengthChooseTheTokens) {
  const struct {
    const char* Name;
    const char* Text;
    std::size_t Position;
    std::size_t Length;
    TLxTokenSpan Expected;
  } Cases[] = {
      {"inside a word", "she looked up", 5, 3, {1, 1}},
      {"a word before its full stop leaves the stop out", "she looked.", 4, 6, {1, 1}},
      {"a phrase", "the old boats", 4, 9, {1, 2}},
      {"a word longer than its token reaches the next", "the old boats", 4, 5, {1, 2}},
      {"an empty word", "she looked up", 5, 0, {1, 1}},
      {"before every token", "  she up", 0, 1, {0, 0}},
      {"a one-byte word in a gap takes the token before it", "she  up", 4, 1, {0, 0}},
      {"a longer word from a gap reaches the next token", "she  up", 4, 3, {0, 1}},
      {"past the end", "she up", 20, 2, {1, 1}},
  };
  // Tokens are built without blanks here, so in "she  up" position 4 lies between token 0 and
  // token 1.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FindWordAtCursor(Tokens(C.Text, false), C.Position, C.Length), C.Expected);
  }
}

TEST(PhraseAnalysisTest, TheSentenceRunsToItsEndWithTheAttachedPunctuation) {
  const struct {
    const char* Name;
    const char* Text;
    std::size_t Of;
    TLxTokenSpan Expected;
  } Cases[] = {
      // One0 _1 two2 .3 _4 Three5 _6 four7 .8
      {"the first sentence", "One two. Three four.", 1, {0, 3}},
      {"the second sentence", "One two. Three four.", 7, {5, 8}},
      {"a blank between sentences belongs to the next", "One two. Three four.", 4, {5, 8}},
      // Wow0 !1 ?2 _3 ok4
      {"punctuation attached to the end", "Wow!? ok", 0, {0, 2}},
      // no0 _1 end2 _3
      {"blanks at the end are left out", "no end ", 0, {0, 2}},
      {"after the last sentence: every token", "no end ", 3, {0, 3}},
      // _0 Go1 .2
      {"blanks at the start are left out", " Go.", 1, {1, 2}},
  };
  // Tokens keep their blanks here, so the indices match the numbered layouts written above the
  // cases.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FindSentence(Tokens(C.Text), C.Of), C.Expected);
  }
}

TEST(PhraseAnalysisTest, GroupsOfInterestHoldTheWholeWord) {
  // I0 _1 saw2 _3 the4 _5 old6 _7 boats8 .9
  const auto T = Tokens("I saw the old boats.");
  const std::vector<TLxGroup> Groups = {
      {4, 5, "NP"},   // "the old boats"
      {5, 4, "NP"},   // " old boats": the blank is trimmed
      {8, 1, "NP"},   // "boats": not all of the word
      {3, 6, "VP"},   // another type than the first group's
      {6, 5, "NP"},   // reaches past the sentence
      {-1, 2, "NP"},  // starts before it
  };
  // The word is tokens 6 to 8 inside the sentence 0 to 9; only the first two groups hold it whole,
  // and the second loses its leading blank at token 5.
  EXPECT_EQ(GroupsOfInterest(Groups, T, {0, 9}, {6, 8}),
            (std::vector<TLxTokenSpan>{{4, 8}, {6, 8}}));
  // Group offsets count from the sentence's first token.
  const auto Two = Tokens("Go. I saw the old boats.");
  // In Two the second sentence starts at token 3, so offset 4 and length 5 cover tokens 7 to 11.
  EXPECT_EQ(GroupsOfInterest({{4, 5, "NP"}}, Two, {3, 12}, {9, 11}),
            (std::vector<TLxTokenSpan>{{7, 11}}));
}

TEST(PhraseAnalysisTest, AJoinedTermIsOneUnit) {
  // In these cases a run of M tags and the token after it form one unit, cut short at the
  // sentence's end.
  const std::string M(LxTermTag);
  const struct {
    const char* Name;
    std::vector<std::string> Tags;
    TLxTokenSpan Word;
    TLxUnit Expected;
  } Cases[] = {
      {"a plain word", {"PRP", "VBD", "RP"}, {1, 1}, {1, {1, 1}}},
      {"a term from its first word", {"PRP", M, M, M, "RP"}, {1, 1}, {1, {1, 4}}},
      {"a term from its last word", {"PRP", M, M, M, "RP"}, {4, 4}, {1, {1, 4}}},
      {"a word after a term", {M, "RP", "NN"}, {2, 2}, {2, {2, 2}}},
      {"a phrase ends in its last unit", {"JJ", M, "RP", "NN"}, {0, 2}, {0, {1, 2}}},
      {"a term that runs to the sentence's end", {"PRP", M, M}, {1, 1}, {1, {1, 2}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The unit's first field is the start of the unit holding the word's first token, and its span
    // is the unit holding the word's last token: for {JJ, M, RP, NN} and word {0, 2} that gives 0
    // and {1, 2}.
    EXPECT_EQ(FindUnitOfInterest(C.Tags, {0, C.Tags.size() - 1}, C.Word), C.Expected);
  }
}

}  // namespace
}  // namespace quillon
