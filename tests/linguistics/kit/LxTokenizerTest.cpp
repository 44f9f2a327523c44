/*
 * Runs sample texts through a TLxTokenizer loaded with a two-entry abbreviation table and checks
 * each token's span and kind flags. It also checks how far Tokenize gets when its output table
 * fills up. Tokenize fills a vector whose size the caller chose, returns the token count, and
 * reports the bytes it consumed through an out parameter.
 */
#include <gtest/gtest.h>

#include "linguistics/kit/LxDataWriter.h"
#include "linguistics/kit/LxTokenizer.h"

namespace quillon {
namespace {

struct TTokenCase {
  const char* Name;
  std::string Text;
  std::vector<std::string> Tokens;
  std::vector<std::uint32_t> Kinds;
};

// The entries are lower case and have no final dot, yet the cases expect "Mr." and "z.B." to keep
// their dots. Bytes is the caller's string, declared there before the tokenizer, so the built
// bytes live at least as long as the tokenizer.
std::shared_ptr<const TLxDataFile> Abbreviations(std::string& Bytes) {
  TLxDataWriter Writer(LxTokenizerKind);
  Writer.Set(LxAbbreviationTable, "mr", "");
  Writer.Set(LxAbbreviationTable, "z.b", "");
  Bytes = Writer.Build();
  return std::make_shared<const TLxDataFile>(Bytes, "abbreviations", LxTokenizerKind);
}

TEST(LxTokenizerTest, WordsPunctuationAndSentenceEnds) {
  constexpr std::uint32_t End = LxTokenKind::SentenceEnd;
  constexpr std::uint32_t Attached = LxTokenKind::Attached;
  const TTokenCase Cases[] = {
      {"words and an attached stop", "She ran.", {"She", "ran", "."}, {0, 0, End | Attached}},
      {"inner apostrophe and hyphen stay", "don't ice-cream", {"don't", "ice-cream"}, {0, 0}},
      {"an abbreviation keeps its dot", "Mr. Smith left", {"Mr.", "Smith", "left"}, {0, 0, 0}},
      {"a dotted abbreviation", "z.B. hier", {"z.B.", "hier"}, {0, 0}},
      {"repeated punctuation is one token",
       "Wait... what?!",
       {"Wait", "...", "what", "?", "!"},
       {0, End | Attached, 0, End | Attached, End | Attached}},
      {"UTF-8 letters are word characters", "Häuser über", {"Häuser", "über"}, {0, 0}},
      {"a free-standing comma", "a , b", {"a", ",", "b"}, {0, 0, 0}},
      {"white space only", " \t\n ", {}, {}},
  };
  std::string Bytes;
  const TLxTokenizer Tokenizer(Abbreviations(Bytes));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Sixteen slots are more than any case produces, so no case stops early.
    std::vector<TLxToken> Tokens(16);
    std::size_t Consumed = 0;
    const int Count = Tokenizer.Tokenize(C.Text, Tokens, Consumed);
    // Every case is consumed to its end, including trailing blanks and a text of white space only.
    EXPECT_EQ(Consumed, C.Text.size());
    std::vector<std::string> Texts;
    std::vector<std::uint32_t> Kinds;
    for (int I = 0; I < Count; ++I) {
      Texts.push_back(C.Text.substr(Tokens[static_cast<std::size_t>(I)].Offset,
                                    Tokens[static_cast<std::size_t>(I)].Length));
      Kinds.push_back(Tokens[static_cast<std::size_t>(I)].Kind);
    }
    EXPECT_EQ(Texts, C.Tokens);
    EXPECT_EQ(Kinds, C.Kinds);
  }
}

TEST(LxTokenizerTest, AFullTableStopsAndSaysHowFarItGot) {
  // With no data file, the tokenizer has no abbreviations but still splits words.
  const TLxTokenizer Tokenizer(nullptr);
  std::vector<TLxToken> Tokens(2);
  std::size_t Consumed = 0;
  EXPECT_EQ(Tokenizer.Tokenize("one two three", Tokens, Consumed), 2);
  // "one" covers bytes 0 to 3 and "two" covers bytes 4 to 7, so Consumed is 8, which includes the
  // blank at byte 7.
  EXPECT_EQ(Consumed, 8U) << "the blank after the last token is covered too";
}

}  // namespace
}  // namespace quillon
