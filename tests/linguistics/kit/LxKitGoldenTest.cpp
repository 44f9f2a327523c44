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

const std::string LxFolder = std::string(QUILLON_BIN_DIR) + "/lx";

bool HasData(const char* Name) {
  return std::filesystem::exists(LxFolder + "/" + Name + "/" + Name + ".ia");
}

std::vector<std::string> Forms(const TLXResults& Results) {
  std::vector<std::string> Out;
  Out.reserve(static_cast<std::size_t>(Results.Count()));
  for (int I = 0; I < Results.Count(); ++I) Out.push_back(AnsiToUtf8(Results.Items(I).Form));
  return Out;
}

TLXResults Analyse(const TLxLanguage& Language, const std::string& Word,
                   const std::string& Context = {}, std::int32_t Position = -1) {
  return AnalyzeForms(Language, LxFolder, Utf8ToAnsi(Word), Utf8ToAnsi(Context), Position,
                      DefaultLinguisticKit());
}

const TLxLanguage English{"English", "english"};
const TLxLanguage German{"German", "german"};

struct TGoldenCase {
  const char* Word;
  std::vector<const char*> Lemmas;
};

TEST(LxKitGoldenTest, EnglishWordsYieldTheirLemmas) {
  if (!HasData("english")) GTEST_SKIP() << "no English data in " << LxFolder;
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
    EXPECT_THAT(Found, testing::Contains(C.Word)) << "the literal word stays";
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
    EXPECT_THAT(Forms(Analyse(German, C.Word)),
                testing::IsSupersetOf(std::vector<std::string>(C.Lemmas.begin(), C.Lemmas.end())));
  }
}

TEST(LxKitGoldenTest, AGermanCompoundIsItselfThenItsParts) {
  if (!HasData("german")) GTEST_SKIP() << "no German data in " << LxFolder;
  const auto Found = Forms(Analyse(German, "Haustür"));
  ASSERT_GE(Found.size(), 3U);
  EXPECT_EQ(Found[0], "Haustür");
  EXPECT_EQ(std::vector<std::string>(Found.begin() + 1, Found.begin() + 3),
            (std::vector<std::string>{"Haus", "Tür"}));
}

TEST(LxKitGoldenTest, TermsComeFromTheSentence) {
  if (!HasData("english") || !HasData("german")) GTEST_SKIP() << "no data in " << LxFolder;
  EXPECT_THAT(Forms(Analyse(English, "ice", "I like ice cream a lot.", 7)),
              testing::Contains("ice cream"));
  EXPECT_THAT(Forms(Analyse(English, "looked", "she looked the word up", 4)),
              testing::Contains("look up"));
  EXPECT_THAT(Forms(Analyse(German, "kommt", "Er kommt morgen an", 3)),
              testing::Contains("ankommen"));
}

// The first form that carries a part of speech.
std::uint16_t FirstCategory(const TLXResults& Results) {
  for (int I = 0; I < Results.Count(); ++I) {
    if (Results.Items(I).Category != 0) return Results.Items(I).Category;
  }
  return 0;
}

TEST(LxKitGoldenTest, TheSentenceChoosesNounOrVerb) {
  if (!HasData("english")) GTEST_SKIP() << "no English data in " << LxFolder;
  EXPECT_EQ(FirstCategory(Analyse(English, "run", "the run was long", 4)), LxCategory::Noun);
  EXPECT_EQ(FirstCategory(Analyse(English, "run", "they run fast", 5)), LxCategory::Verb);
}

TEST(LxKitGoldenTest, UnknownWordsYieldThemselvesInEveryLanguage) {
  for (const char* Name : {"english", "german", "french", "spanish", "italian", "dutch", "swedish",
                           "danish", "norwegian", "finnish"}) {
    SCOPED_TRACE(Name);
    if (!HasData(Name)) GTEST_SKIP() << "no data in " << LxFolder;
    const TLxLanguage Language{AnsiString(std::string(Name)), AnsiString(std::string(Name))};
    EXPECT_THAT(Forms(Analyse(Language, "Qzxvvq")), testing::Contains("Qzxvvq"));
    EXPECT_THAT(Forms(Analyse(Language, "Qzxvvq", "Qzxvvq qq zz yy.", 0)),
                testing::Contains("Qzxvvq"));
  }
}

}  // namespace
}  // namespace quillon
