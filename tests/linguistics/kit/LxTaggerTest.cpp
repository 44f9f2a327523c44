/*
 * Builds a word lexicon, a tag-transition model and a term dictionary in memory, hands all three
 * to one TLxTagger, and checks which multiword terms it joins. The Tokens helper cuts each text
 * into offset-and-length spans, and Tag reads these together with the text and returns one tag per
 * token. In the expected lists, every token of a joined term except the last is tagged LxTermTag,
 * and the last keeps its lexicon tag. For example, "looked the word up" gives three term tags
 * before "RP".
 */
#include <gtest/gtest.h>

#include "linguistics/kit/LxDataWriter.h"
#include "linguistics/kit/LxTagger.h"

namespace quillon {
namespace {

// The files' bytes, alive as long as the test program.
std::shared_ptr<const TLxDataFile> Keep(const TLxDataWriter& Writer, const char* Name,
                                        std::uint32_t Kind) {
  // Each string sits behind its own unique_ptr, so growing the vector moves only pointers, and the
  // bytes of earlier files keep their addresses.
  static std::vector<std::unique_ptr<std::string>> Bytes;
  Bytes.push_back(std::make_unique<std::string>(Writer.Build()));
  return std::make_shared<const TLxDataFile>(*Bytes.back(), Name, Kind);
}

// Every word has one tag, so the model only has to let each follow the other.
std::shared_ptr<const TLxDataFile> Lexicon() {
  TLxDataWriter Writer(LxLexiconKind);
  const std::pair<const char*, const char*> Words[] = {
      {"the", "DET 1"},    {"horses", "NNS 1"}, {"jumped", "VBD 1"}, {"fences", "NNS 1"},
      {"fenced", "VBD 1"}, {"in", "IN 1"},      {"field", "NN 1"},   {"he", "PRP 1"},
      {"garden", "NN 1"},  {"she", "PRP 1"},    {"looked", "VBD 1"}, {"look", "NN 1"},
      {"word", "NN 1"},    {"up", "RP 1"},      {"went", "VBD 1"},   {"home", "NN 1"},
      {"a", "DET 1"},      {"walk", "NN 1"},    {"check", "NN 1"},   {"ice", "NN 1"},
      {"cream", "NN 1"},   {"we", "PRP 1"},     {"like", "VBP 1"},   {"is", "VBZ 1"},
      {"quick", "JJ 1"},   {".", "PP 1"}};
  for (const auto& [Word, Tags] : Words) Writer.Set(LxWordTable, Word, Tags);
  Writer.AddTable(LxUnknownTable);
  return Keep(Writer, "test.clg", LxLexiconKind);
}

std::shared_ptr<const TLxDataFile> Model() {
  TLxDataWriter Writer(LxModelKind);
  // Every tag may follow every tag with the same weight, so the transitions favour no sequence and
  // each word's single lexicon tag decides its tag.
  for (const char* Tag : {"PP", "DET", "NNS", "NN", "VBD", "VBP", "VBZ", "IN", "PRP", "RP", "JJ"}) {
    Writer.Set(LxTransitionTable, Tag,
               "DET 1 NNS 1 NN 1 VBD 1 VBP 1 VBZ 1 IN 1 PRP 1 RP 1 JJ 1 PP 1");
  }
  // The cases expect words tagged VBD to count as verbs when terms are joined.
  Writer.Set(LxFourCC("PROP"), "verbtags", "VB");
  return Keep(Writer, "test.hmm", LxModelKind);
}

std::shared_ptr<const TLxDataFile> Terms() {
  TLxDataWriter Writer(LxDictionaryKind);
  // The cases show how the classes differ: "V" and "C" terms join only where their first word is
  // tagged as a verb, so "walk home" after a noun stays apart. An "NV" term also joins where its
  // first word is a noun, and an "N" term joins whatever the tags are.
  Writer.Set(LxTermTable, "fences in", "V");
  Writer.Set(LxTermTable, "fenced in", "V");
  Writer.Set(LxTermTable, "looked up", "V");
  Writer.Set(LxTermTable, "went home", "C");
  Writer.Set(LxTermTable, "walk home", "C");
  Writer.Set(LxTermTable, "check in", "NV");
  Writer.Set(LxTermTable, "ice cream", "N");
  return Keep(Writer, "test.dct", LxDictionaryKind);
}

// Tokens of words separated by single blanks, a final "." attached.
std::vector<TLxToken> Tokens(std::string_view Text) {
  // Blanks are skipped, and a "." is always a one-byte token of kind SentenceEnd. Any other run
  // ends at a blank or a dot, so "up." gives "up" with kind 0 and then ".".
  std::vector<TLxToken> Out;
  for (std::size_t At = 0; At < Text.size();) {
    if (Text[At] == ' ') {
      ++At;
      continue;
    }
    std::size_t End = At + 1;
    if (Text[At] != '.') {
      while (End < Text.size() && Text[End] != ' ' && Text[End] != '.') ++End;
    }
    // Offsets and lengths are narrowed to 32 bits, which these short texts fit.
    Out.push_back({static_cast<std::uint32_t>(At), static_cast<std::uint32_t>(End - At),
                   Text[At] == '.' ? LxTokenKind::SentenceEnd : 0U});
    At = End;
  }
  return Out;
}

TEST(LxTaggerTest, AVerbTermIsJoinedOnlyWhereItsFirstWordIsAVerb) {
  const TLxTagger Tagger(Lexicon(), Model(), Terms());
  // Tags are compared as strings, so the term tag is made a std::string to sit in the expected
  // lists.
  const std::string M(LxTermTag);
  const struct {
    const char* Name;
    const char* Text;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"a noun before a preposition is no phrasal verb",
       "the horses jumped the fences in the field.",
       {"DET", "NNS", "VBD", "DET", "NNS", "IN", "DET", "NN", "PP"}},
      {"a verb with its particle", "he fenced in the garden.", {"PRP", M, "IN", "DET", "NN", "PP"}},
      {"a verb with its particle at the end of the clause",
       "she looked the word up.",
       {"PRP", M, M, M, "RP", "PP"}},
      {"a noun with a particle at the end of the clause",
       "the look the word up.",
       {"DET", "NN", "DET", "NN", "RP", "PP"}},
      {"a verb term after a verb", "he went home.", {"PRP", M, "NN", "PP"}},
      {"a verb term after a noun", "a walk home is quick.", {"DET", "NN", "NN", "VBZ", "JJ", "PP"}},
      {"a term that is a noun too joins after a noun",
       "the check in is quick.",
       {"DET", M, "IN", "VBZ", "JJ", "PP"}},
      {"a noun term joins whatever its tags", "we like ice cream.", {"PRP", "VBP", M, "NN", "PP"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The text goes in beside its tokens because each token holds only an offset and a length into
    // it.
    EXPECT_EQ(Tagger.Tag(C.Text, Tokens(C.Text), true), C.Expected);
  }
}

}  // namespace
}  // namespace quillon
