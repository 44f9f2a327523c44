/*
 * Checks how a raw selection becomes the word to look up, the sentence around it and the word's
 * byte offset. It also checks that text is cut to a byte limit without splitting a UTF-8 sequence.
 */
#include <gtest/gtest.h>

#include "capture/CaptureText.h"

namespace quillon::capture {
namespace {

struct TCaptureCase {
  const char* Name;
  std::string Selection;
  std::string Word;
  std::string Context;
  // Byte offset of Word within Context.
  std::int32_t StartPos;
};

TEST(CaptureTextTest, SelectionsGiveTheWordAndItsSentence) {
  // A selection holding only one word gives no context. Otherwise the context runs to the first
  // sentence end, with line breaks and runs of white space joined into one space, and a broken
  // byte replaced by U+FFFD.
  const TCaptureCase Cases[] = {
      {"a double-clicked word", "houses", "houses", "", 0},
      {"white space around it", "  houses\n", "houses", "", 0},
      {"punctuation around it is no context", "(houses),", "houses", "", 0},
      {"an apostrophe and a hyphen inside the word", "don't well-known", "don't",
       "don't well-known", 0},
      {"a trailing hyphen is not part of the word", "house- ", "house", "", 0},
      {"a sentence: the first word, the first sentence", "The houses were red. Next one.", "The",
       "The houses were red.", 0},
      {"lines join with one space", "old\n\n  houses.", "old", "old houses.", 0},
      {"leading punctuation counts in the byte offset", "\"Häuser\" sind rot", "Häuser",
       "\"Häuser\" sind rot", 1},
      {"a dot inside a word does not end the sentence", "see e.g.x and more. Then", "see",
       "see e.g.x and more.", 0},
      {"letters of other scripts", "Дома́ стоят", "Дома́", "Дома́ стоят", 0},
      {"nothing but punctuation", " ...!? ", "", "", 0},
      {"empty", "", "", "", 0},
      {"a broken byte ends the word", "hou\xFFses", "hou", "hou\xEF\xBF\xBDses", 0},
      {"a cut sequence at the end", "house\xE2\x82", "house", "", 0},
  };
  for (const TCaptureCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TCapturedText Result = CaptureText(Case.Selection);
    EXPECT_EQ(Result.Word, Case.Word);
    EXPECT_EQ(Result.Context, Case.Context);
    EXPECT_EQ(Result.StartPos, Case.StartPos);
  }
}

TEST(CaptureTextTest, CutsFallBetweenCharacters) {
  const std::string Text = "ab\xC3\xA4\xE2\x82\xAC";  // "abä€"
  EXPECT_EQ(CutUtf8(Text, 100), Text);
  EXPECT_EQ(CutUtf8(Text, 7), Text);
  // A cut at 6 or 5 bytes would split the three-byte euro sign, so it backs up to the end of "ä"
  // at 4 bytes.
  EXPECT_EQ(CutUtf8(Text, 6), "ab\xC3\xA4");
  EXPECT_EQ(CutUtf8(Text, 4), "ab\xC3\xA4");
  // A cut at 3 bytes would split "ä", so only "ab" is kept.
  EXPECT_EQ(CutUtf8(Text, 3), "ab");
  EXPECT_EQ(CutUtf8(Text, 0), "");
}

TEST(CaptureTextTest, HugeSelectionsAreCutAndStayValid) {
  std::string Huge;
  for (int Index = 0; Index < 100000; ++Index) Huge += "Wörter ";
  const TCapturedText Result = CaptureText(Huge);
  EXPECT_EQ(Result.Word, "Wörter");
  // No sentence mark: the context is the part that was read, cut between characters.
  EXPECT_LE(Result.Context.size(), MaxCapturedChars * 2);
  // "Wörter Wörter" is 15 bytes, because each "ö" takes two.
  EXPECT_EQ(Result.Context.substr(0, 15), "Wörter Wörter");
}

}  // namespace
}  // namespace quillon::capture
