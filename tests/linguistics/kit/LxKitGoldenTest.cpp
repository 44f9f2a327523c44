// The real kit on the data the build compiles from the Debian dictionaries: ordinary
// inflected words, terms and readings chosen by the sentence. Skipped when the data is
// absent (the sanitizer build does not compile it).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "linguistics/LXResults.h"
#include "linguistics/kit/LxKit.h"

namespace quillon {
namespace {

// Same layout as the other kit tests: lx/<name>/<name>.* under the binary folder.
const std::string LxFolder = std::string(QUILLON_BIN_DIR) + "/lx";

// Only the .ia file decides whether a language's data counts as present.
bool HasData(const char* Name) {
  return std::filesystem::exists(LxFolder + "/" + Name + "/" + Name + ".ia");
}

std::vector<std::string> Forms(const TLXResults& Results) {
  std::vector<std::string> Out;
  Out.reserve(static_cast<std::size_t>(Results.Count()));
  for (int I = 0; I < Results.Count(); ++I) Out.push_back(AnsiToUtf8(Results.Items(I).Form));
  return Out;
}

// Position is the word's byte offset in Context; -1 means no sentence.
TLXResults Analyse(const TLxLanguage& Language, const std::string& Word,
                   const std::string& Context = {}, std::int32_t Position = -1) {
  return AnalyzeForms(Language, LxFolder, Utf8ToAnsi(Word), Utf8ToAnsi(Context), Position,
                      DefaultLinguisticKit());
}

const TLxLanguage English{"English", "english"};
const TLxLanguage German{"German", "german"};

// Every listed lemma must be among the forms; other forms may appear too.
struct TGoldenCase {
  const char* Word;
  std::vector<const char*> Lemmas;
};

TEST(LxKitGoldenTest, EnglishWordsYieldTheirLemmas) {
  if (!HasData("english")) GTEST_SKIP() << "no English data in " << LxFolder;
  // "better" must keep itself beside "good", and capitalised "Studies" must still give lower-case
  // "study".
  const TGoldenCase Cases[] = {
      {"went", {"go"}},        {"mice", {"mouse"}},
      {"children", {"child"}}, {"better", {"good", "better"}},
      {"running", {"run"}},    {"studies", {"study"}},
      {"geese", {"goose"}},    {"was", {"be"}},
      {"Studies", {"study"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Word);
    const auto Found = Forms(Analyse(English, C.Word));
    for (const char* Lemma : C.Lemmas) EXPECT_THAT(Found, testing::Contains(Lemma));
    // The word as typed is expected among the forms even when lemmas are found.
    EXPECT_THAT(Found, testing::Contains(C.Word)) << "the literal word stays";
  }
}

// A word in its sentence, the lemma a reader means, and whether the sentence's reading
// must come first.
struct TInContext {
  const char* Sentence;
  const char* Word;
  // Empty where the test does not look at the lemma.
  const char* Lemma;
};

TLXResults AnalyseIn(const TLxLanguage& Language, const TInContext& C) {
  const std::string Sentence = C.Sentence;
  // Uses the first occurrence, so the word must not appear earlier inside another word: in "She
  // went home after school." "went" is at byte 4.
  return Analyse(Language, C.Word, Sentence, static_cast<std::int32_t>(Sentence.find(C.Word)));
}

TEST(LxKitGoldenTest, EnglishInflectedWordsGiveTheirLemmaAloneAndFirstInTheirSentence) {
  if (!HasData("english")) GTEST_SKIP() << "no English data in " << LxFolder;
  const struct {
    const char* Class;
    std::vector<TInContext> Cases;
  } Classes[] = {
      {"irregular plurals",
       {{"The children played in the garden.", "children", "child"},
        {"The mice ran under the table.", "mice", "mouse"},
        {"My feet hurt after the long walk.", "feet", "foot"},
        {"These criteria are used by the committee.", "criteria", "criterion"},
        {"Two geese crossed the road slowly.", "geese", "goose"},
        {"The wolves howled all night long.", "wolves", "wolf"},
        {"She sharpened the knives before dinner.", "knives", "knife"},
        {"The women of the village met at noon.", "women", "woman"},
        {"Such phenomena are rare in winter.", "phenomena", "phenomenon"}}},
      {"strong and irregular verbs",
       {{"She went home after school.", "went", "go"},
        {"He has taken the last train.", "taken", "take"},
        {"They were tired and he was hungry.", "was", "be"},
        {"They were tired and he was hungry.", "were", "be"},
        {"It has been a long day for everyone.", "been", "be"},
        {"She wrote a letter to her aunt.", "wrote", "write"},
        {"He brought the books back yesterday.", "brought", "bring"},
        {"The choir sang an old song.", "sang", "sing"},
        {"We had forgotten the keys again.", "forgotten", "forget"},
        {"The cat caught a small bird.", "caught", "catch"}}},
      {"comparison",
       {{"She found a better job in the city.", "better", "good"},
        {"The weather got worse in the evening.", "worse", "bad"},
        {"Their house is bigger than ours.", "bigger", "big"},
        {"She was the happiest child in the class.", "happiest", "happy"}}},
      {"regular endings",
       {{"The policemen stood at the corner.", "policemen", "policeman"},
        {"She studies law at the university.", "studies", "study"},
        {"He put the boxes in the attic.", "boxes", "box"},
        {"The bus stopped at the station.", "stopped", "stop"},
        {"They controlled the border for years.", "controlled", "control"},
        {"We are making bread for the party.", "making", "make"},
        {"The children were hopping around the yard.", "hopping", "hop"},
        {"She tried the door but it was locked.", "tried", "try"}}},
      {"nouns a phrase once replaced",
       {{"The horses jumped the fences in the field.", "fences", "fence"},
        {"The towns along the coast were quiet.", "towns", "town"},
        {"Old villages lie along the river.", "villages", "village"}}},
  };
  for (const auto& Class : Classes) {
    SCOPED_TRACE(Class.Class);
    for (const auto& C : Class.Cases) {
      SCOPED_TRACE(std::string(C.Word) + " in \"" + C.Sentence + "\"");
      // Alone, the lemma may sit anywhere in the list; in its sentence it must come first.
      EXPECT_THAT(Forms(Analyse(English, C.Word)), testing::Contains(C.Lemma));
      const auto InContext = Forms(AnalyseIn(English, C));
      // Asserted so front() is never taken on an empty list.
      ASSERT_FALSE(InContext.empty());
      EXPECT_EQ(InContext.front(), C.Lemma) << testing::PrintToString(InContext);
    }
  }
}

TEST(LxKitGoldenTest, PhrasesKeepNoArticleOrModifierAtTheirEdges) {
  if (!HasData("english") || !HasData("german")) GTEST_SKIP() << "no data in " << LxFolder;
  const struct {
    const TLxLanguage& Language;
    TInContext Case;
    const char* Glued;
  } Cases[] = {
      {English, {"The towns along the coast were quiet.", "towns", ""}, "The towns"},
      {English, {"Old villages lie along the river.", "villages", ""}, "old village"},
      {English, {"We walked through the old village at dusk.", "village", ""}, "the old village"},
      {English, {"My feet hurt after the long walk.", "feet", ""}, "My feet"},
      {German, {"Die Lampen brannten die ganze Nacht.", "Lampen", ""}, "Die Lampen"},
      {German, {"Wir sahen die alten Häuser am Fluss.", "Häuser", ""}, "alten Häuser"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case.Sentence);
    const auto Found = Forms(AnalyseIn(C.Language, C.Case));
    // No form may contain a blank; the second check names the one phrase each case guards against.
    for (const auto& Form : Found) {
      EXPECT_EQ(Form.find(' '), std::string::npos) << Form << " is glued";
    }
    EXPECT_THAT(Found, testing::Not(testing::Contains(C.Glued)));
  }
}

// Every lemma the word alone has, the word in a sentence has too (the literal word
// aside: inside a joined term the text as it stands is the term).
TEST(LxKitGoldenTest, TheSentenceNeverLosesALemmaOfTheWordAlone) {
  if (!HasData("english")) GTEST_SKIP() << "no English data in " << LxFolder;
  // Each case pairs a word with a sentence in which the word may take part in a term or have its
  // reading chosen by context.
  const TInContext Cases[] = {
      {"The horses jumped the fences in the field.", "fences", ""},
      {"He fenced in the garden last summer.", "fenced", ""},
      {"She looked the word up in the dictionary.", "looked", ""},
      {"She went home after school.", "went", ""},
      {"I like ice cream a lot.", "ice", ""},
      {"The run was long and hard.", "run", ""},
      {"They run fast every morning.", "run", ""},
      {"The leaves fell from the old trees.", "leaves", ""},
      {"He leaves the house at eight.", "leaves", ""},
      {"The better players won the match.", "better", ""},
      {"Studies show that sleep matters.", "Studies", ""},
      {"Her saw cut through the wood.", "saw", ""},
      {"The lines were long at the station.", "lines", ""},
      {"We saw the old boats on the river.", "boats", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Word) + " in \"" + C.Sentence + "\"");
    auto Alone = Forms(Analyse(English, C.Word));
    // Removes every copy of the literal word before the comparison.
    std::erase(Alone, std::string(C.Word));
    // IsSupersetOf ignores order and extra forms, so the sentence may add forms such as terms.
    EXPECT_THAT(Forms(AnalyseIn(English, C)), testing::IsSupersetOf(Alone));
  }
}

TEST(LxKitGoldenTest, GermanWordsYieldTheirLemmas) {
  if (!HasData("german")) GTEST_SKIP() << "no German data in " << LxFolder;
  const TGoldenCase Cases[] = {
      {"Häuser", {"Haus"}},     {"ging", {"gehen"}},    {"Kinder", {"Kind"}},
      {"schönsten", {"schön"}}, {"kaufte", {"kaufen"}}, {"bekam", {"bekommen"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Word);
    // Only containment is checked, so order and extra forms are free.
    EXPECT_THAT(Forms(Analyse(German, C.Word)),
                testing::IsSupersetOf(std::vector<std::string>(C.Lemmas.begin(), C.Lemmas.end())));
  }
}

TEST(LxKitGoldenTest, AGermanCompoundIsItselfThenItsParts) {
  if (!HasData("german")) GTEST_SKIP() << "no German data in " << LxFolder;
  const auto Found = Forms(Analyse(German, "Haustür"));
  // At least three forms are needed before taking positions 1 and 2: the compound itself first,
  // then its two parts in order.
  ASSERT_GE(Found.size(), 3U);
  EXPECT_EQ(Found[0], "Haustür");
  EXPECT_EQ(std::vector<std::string>(Found.begin() + 1, Found.begin() + 3),
            (std::vector<std::string>{"Haus", "Tür"}));
}

TEST(LxKitGoldenTest, TermsComeFromTheSentence) {
  if (!HasData("english") || !HasData("german")) GTEST_SKIP() << "no data in " << LxFolder;
  // Positions are given by hand: "ice" at byte 7, "looked" at 4 and "kommt" at 3, where the German
  // verb joins the particle "an" at the sentence's end.
  EXPECT_THAT(Forms(Analyse(English, "ice", "I like ice cream a lot.", 7)),
              testing::Contains("ice cream"));
  EXPECT_THAT(Forms(Analyse(English, "looked", "she looked the word up", 4)),
              testing::Contains("look up"));
  EXPECT_THAT(Forms(Analyse(German, "kommt", "Er kommt morgen an", 3)),
              testing::Contains("ankommen"));
}

// The first form that carries a part of speech.
std::uint16_t FirstCategory(const TLXResults& Results) {
  // Forms with Category 0 are skipped; 0 comes back when no form has a part of speech.
  for (int I = 0; I < Results.Count(); ++I) {
    if (Results.Items(I).Category != 0) return Results.Items(I).Category;
  }
  return 0;
}

TEST(LxKitGoldenTest, TheSentenceChoosesNounOrVerb) {
  if (!HasData("english")) GTEST_SKIP() << "no English data in " << LxFolder;
  // The same word: at byte 4 after "the" it must be a noun, at byte 5 after "they" a verb.
  EXPECT_EQ(FirstCategory(Analyse(English, "run", "the run was long", 4)), LxCategory::Noun);
  EXPECT_EQ(FirstCategory(Analyse(English, "run", "they run fast", 5)), LxCategory::Verb);
}

TEST(LxKitGoldenTest, UnknownWordsYieldThemselvesInEveryLanguage) {
  for (const char* Name : {"english", "german", "french", "spanish", "italian", "dutch", "swedish",
                           "danish", "norwegian", "finnish"}) {
    SCOPED_TRACE(Name);
    // GTEST_SKIP returns from the test body, so the first language without data ends the test and
    // the languages after it are not checked.
    if (!HasData(Name)) GTEST_SKIP() << "no data in " << LxFolder;
    // The lower-case name fills both fields of the language.
    const TLxLanguage Language{AnsiString(std::string(Name)), AnsiString(std::string(Name))};
    // An unknown word must come back as itself, alone and at position 0 of a sentence.
    EXPECT_THAT(Forms(Analyse(Language, "Qzxvvq")), testing::Contains("Qzxvvq"));
    EXPECT_THAT(Forms(Analyse(Language, "Qzxvvq", "Qzxvvq qq zz yy.", 0)),
                testing::Contains("Qzxvvq"));
  }
}

}  // namespace
}  // namespace quillon
