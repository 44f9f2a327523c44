/*
 * Writes a small compound lexicon with TLxDataWriter, loads it through TLxKit, and checks lookups,
 * error codes and the reloading of a changed file. Every test calls Initialize before
 * ReadAutomaton and then passes the returned handle to Lookup. Lookup packs its results into the
 * caller's buffer as consecutive NUL-terminated strings and returns how many there are. The Lookup
 * helper below unpacks that buffer into a vector, so whole result lists can be compared in order.
 */
#include <gtest/gtest.h>

#include "linguistics/kit/LxDataWriter.h"
#include "linguistics/kit/LxKit.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

// A German-like lexicon: nouns for compounds, a verb with a separable term.
std::string WriteLexicon(const test::TTempDir& Dir) {
  // The cases below expect "compound" to allow splitting and "links" to let an "s" join two parts,
  // as in "Arbeitszimmer". They expect "suffixes" to keep "Studentinnen" from splitting into
  // "Student" and the listed noun "Innen".
  TLxDataWriter Writer(LxAnalyzerKind);
  Writer.Set(LxFormTable, "Haus", "Haus[Noun]");
  Writer.Set(LxFormTable, "Tür", "Tür[Noun]");
  Writer.Set(LxFormTable, "Türen", "Tür[Noun]");
  Writer.Set(LxFormTable, "Arbeit", "Arbeit[Noun]");
  Writer.Set(LxFormTable, "Zimmer", "Zimmer[Noun]");
  Writer.Set(LxFormTable, "Tor", "Tor[Noun]");
  Writer.Set(LxFormTable, "Haustor", "Haustor[Noun]");
  Writer.Set(LxFormTable, "Student", "Student[Noun]");
  Writer.Set(LxFormTable, "Innen", "Innen[Noun]");
  Writer.Set(LxFormTable, "kommt", "kommen[Verb]");
  // A two-word form: the case "kommt morgen an" expects it to be found with another word between
  // its parts.
  Writer.Set(LxFormTable, "kommt an", "ankommen[Verb]");
  Writer.Set(LxPropertyTable, "compound", "1");
  Writer.Set(LxPropertyTable, "links", "s es");
  Writer.Set(LxPropertyTable, "suffixes", "in innen");
  // ErrorsAreCodesNeverCrashes builds this same path again for its second read, so the two names
  // must stay in step.
  std::string Path = (Dir / "test.ia").string();
  Writer.Save(Path);
  return Path;
}

// If Count is a negative error code, the loop is skipped and the result is an empty vector, the
// same as a word with no results.
std::vector<std::string> Lookup(TLxKit& Kit, TLxHandle Analyzer, const std::string& Word) {
  std::vector<char> Buffer(1024);
  const int Count = Kit.Lookup(Analyzer, Word, Buffer);
  std::vector<std::string> Out;
  const char* At = Buffer.data();
  for (int I = 0; I < Count; ++I) {
    Out.emplace_back(At);
    // Steps past the string and its terminator: after "Haus[Noun]", which is ten bytes, the next
    // result starts at offset 11.
    At += Out.back().size() + 1;
  }
  return Out;
}

TEST(LxKitTest, CompoundsSplitOnlyIntoPartsTheLexiconKnows) {
  test::TTempDir Dir;
  TLxKit Kit;
  ASSERT_EQ(Kit.Initialize(), 0);
  const TLxHandle Analyzer = Kit.ReadAutomaton(WriteLexicon(Dir));
  ASSERT_GT(Analyzer, 0);
  const std::pair<const char*, std::vector<std::string>> Cases[] = {
      {"Haustür", {"Haus[Noun]#Tür[Noun]"}},
      {"Haustüren", {"Haus[Noun]#Tür[Noun]"}},
      {"a linking element joins as written: Arbeitszimmer",
       {"Arbeits[Noun]#Zimmer[Noun]", "Arbeit[Noun]"}},
      {"an inflected first part joins as written: Türenzimmer",
       {"Türen[Noun]#Zimmer[Noun]", "Tür[Noun]"}},
      {"Haustürzimmer", {"Haus[Noun]#Tür[Noun]#Zimmer[Noun]"}},
      {"Hausxyz", {}},
      {"Haus", {"Haus[Noun]"}},
      {"a word the lexicon holds is not split: Haustor", {"Haustor[Noun]"}},
      {"a suffix is no part: Studentinnen", {}},
      {"kommt morgen an", {"ankommen[Verb]", "kommen[Verb]+1"}},
      {"kommt", {"kommen[Verb]"}},
  };
  for (const auto& [Name, Expected] : Cases) {
    SCOPED_TRACE(Name);
    // A name may say why before ": "; the word follows.
    const std::string Text = Name;
    // "a linking element joins as written: Arbeitszimmer" yields "Arbeitszimmer", while "Haustür"
    // has no ": " and is looked up whole.
    const auto Colon = Text.find(": ");
    const std::string Word = Colon == std::string::npos ? Text : Text.substr(Colon + 2);
    EXPECT_EQ(Lookup(Kit, Analyzer, Word), Expected);
  }
}

TEST(LxKitTest, ErrorsAreCodesNeverCrashes) {
  test::TTempDir Dir;
  TLxKit Kit;
  // Reading before Initialize fails with a code; the file written here is read again once the kit
  // is initialized.
  EXPECT_EQ(Kit.ReadAutomaton(WriteLexicon(Dir)), LxError::NotInitialized);
  ASSERT_EQ(Kit.Initialize(), 0);
  const TLxHandle Analyzer = Kit.ReadAutomaton((Dir / "test.ia").string());
  // Four bytes cannot hold "Haus[Noun]" and its terminator.
  std::vector<char> Small(4);
  EXPECT_EQ(Kit.Lookup(Analyzer, "Haus", Small), LxBufferTooSmall);
  // ReadAutomaton never handed out 999 as a handle.
  EXPECT_EQ(Kit.Lookup(999, "Haus", Small), LxError::BadHandle);
  // An analyzer handle is refused by its kind where a tokenizer source is expected.
  EXPECT_EQ(Kit.MakeTokenizer(Analyzer), LxError::WrongObject);
  EXPECT_EQ(Kit.ReadAutomaton((Dir / "missing.ia").string()), LxError::FileUnreadable);
  test::WriteFileBytes(Dir / "damaged.ia", "QLXD and nothing sensible");
  const int Damaged = Kit.ReadAutomaton((Dir / "damaged.ia").string());
  EXPECT_EQ(Damaged, LxError::BadData);
  // The text for the code mentions "damaged", which the file's name carries, and it stays within
  // 300 characters.
  EXPECT_THAT(Kit.ErrorText(Damaged), testing::HasSubstr("damaged"));
  EXPECT_LE(Kit.ErrorText(Damaged).size(), 300U);
  Kit.Free(Analyzer);
  // After Free, the same handle number is refused with BadHandle.
  EXPECT_EQ(Kit.Lookup(Analyzer, "Haus", Small), LxError::BadHandle);
}

TEST(LxKitTest, AChangedFileIsMappedAgain) {
  test::TTempDir Dir;
  TLxKit Kit;
  ASSERT_EQ(Kit.Initialize(), 0);
  const std::string Path = WriteLexicon(Dir);
  const TLxHandle First = Kit.ReadAutomaton(Path);
  TLxDataWriter Writer(LxAnalyzerKind);
  // Two analyses separated by a newline come back as two separate results.
  Writer.Set(LxFormTable, "Haus", "Haus[Noun]\nhausen[Verb]");
  Writer.Save(Path);
  // The file at this path now holds only the new "Haus" entry; the new handle sees it, while First
  // still answers from what it read before.
  const TLxHandle Second = Kit.ReadAutomaton(Path);
  EXPECT_EQ(Lookup(Kit, First, "Haus"), std::vector<std::string>{"Haus[Noun]"});
  EXPECT_EQ(Lookup(Kit, Second, "Haus"), (std::vector<std::string>{"Haus[Noun]", "hausen[Verb]"}));
}

}  // namespace
}  // namespace quillon
