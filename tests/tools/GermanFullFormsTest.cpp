// The readers of the German full-form lexicons, on small files in their packages' shape
// and on damaged ones.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "GermanFullForms.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

namespace quillon::lxc {
namespace {

// Case keys come in any order beside the gender key G. "Hot dog" has only a nominative plus an
// unknown case DAR, whose form must be skipped rather than stored.
const char* const NounsJson =
    R"({"Name": {"DAT": {"PLU": "Namen", "SIN": "Namen"}, "GEN": {"PLU": "Namen", "SIN": "Namens"},
                 "AKK": {"PLU": "Namen", "SIN": "Namen"}, "NOM": {"SIN": "Name", "PLU": "Namen"},
                 "G": "M"},
        "Hot dog": {"NOM": {"SIN": "Hot dog", "PLU": "Hot dogs"}, "G": "M", "DAR": {"SIN": "x"}}})";

// Past forms nest by number and person, and PA2 is a list. A verb flagged by hasPrefix gives its
// past form as a pair of stem and particle, and its EIZ form comes out with the feature Zu.
const char* const VerbsJson =
    R"({"sein": {"INF": "sein", "PA1": "seiend", "PA2": ["gewesen"],
                 "PRT": {"S": {"1": "war", "2": "warst", "3": "war"}, "P": {"1": "waren"}},
                 "IMP": {"S": "sei", "P": "seid"}},
        "aufstehen": {"hasPrefix": true, "INF": "aufstehen", "PA2": ["aufgestanden"],
                      "PRT": {"S": {"1": ["stand", "auf"]}}, "IMP": {"S": "aufstehe"},
                      "EIZ": "aufzustehen"}})";

// Null may stand for a whole case or for one form. The forms left repeat "armen" and "arme", and
// the test expects each of them only once.
const char* const AdjectivesJson =
    R"({"arm": {"AKK": {"DEF": {"P": "armen", "M": "armen", "F": "arme", "N": "arme"},
                        "IND": null, "SOL": {"P": "arme", "M": null, "F": "arme", "N": "armes"}},
                "DAT": null, "GEN": null, "NOM": null}})";

TEST(GermanFullFormsTest, NounsVerbsAndAdjectivesAsThePackagesShapeThem) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir / "words.json", NounsJson);
  test::WriteFileBytes(Dir / "verbs.json", VerbsJson);
  test::WriteFileBytes(Dir / "adjectives.json", AdjectivesJson);

  const auto Nouns = ReadGermanNouns((Dir / "words.json").string());
  ASSERT_EQ(Nouns.size(), 2U);
  EXPECT_EQ(Nouns[0].Lemma, "Name");
  EXPECT_EQ(Nouns[0].Forms[1][0], "Namens");  // genitive singular
  EXPECT_EQ(Nouns[0].Forms[0][1], "Namen");   // nominative plural
  EXPECT_EQ(Nouns[1].Lemma, "Hot dog");
  EXPECT_EQ(Nouns[1].Forms[2][0], "") << "an unknown case is skipped";

  const auto Verbs = ReadGermanVerbs((Dir / "verbs.json").string());
  ASSERT_EQ(Verbs.size(), 2U);
  // Looks a form up by all three fields, because the order in which the reader lists a verb's
  // forms is not asserted.
  const auto Has = [](const TGermanVerb& Verb, const TGermanVerbForm& Form) {
    for (const auto& F : Verb.Forms) {
      if (F.Form == Form.Form && F.Particle == Form.Particle && F.Feature == Form.Feature) {
        return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(Verbs[0].Separable);
  for (const TGermanVerbForm& Form : std::vector<TGermanVerbForm>{{"sein", "", "Inf"},
                                                                  {"seiend", "", "Part1"},
                                                                  {"gewesen", "", "Part2"},
                                                                  {"war", "", "Past"},
                                                                  {"waren", "", "Past"},
                                                                  {"seid", "", "Imp"}}) {
    EXPECT_TRUE(Has(Verbs[0], Form)) << Form.Form;
  }
  EXPECT_TRUE(Verbs[1].Separable);
  EXPECT_TRUE(Has(Verbs[1], {"stand", "auf", "Past"}));
  EXPECT_TRUE(Has(Verbs[1], {"aufzustehen", "", "Zu"}));

  const auto Adjectives = ReadGermanAdjectives((Dir / "adjectives.json").string());
  ASSERT_EQ(Adjectives.size(), 1U);
  EXPECT_EQ(Adjectives[0].Lemma, "arm");
  // UnorderedElementsAre checks the forms as a set, each present once, but not their order.
  EXPECT_THAT(Adjectives[0].Forms, testing::UnorderedElementsAre("armen", "arme", "armes"));
}

// Says is a piece the error message must contain, not the whole message.
struct TDamagedCase {
  const char* Name;
  std::string Bytes;
  std::int32_t Code;
  const char* Says;
};

TEST(GermanFullFormsTest, DamagedFilesAreNamedWithWhatIsWrong) {
  const std::string Whole = NounsJson;
  std::string Flipped = Whole;
  // Overwrites the third byte of "Namens" with 0xFF, a byte that never occurs in UTF-8. The
  // brackets stay whole, but the text is bad.
  Flipped[Whole.find("Namens") + 2] = '\xFF';
  // A form or a lemma of 1 << 20 bytes must be reported with its size, 1048576. The over-long
  // lemma is named by its position, entry 1, not by its text. Seven nested objects must be refused
  // as too deep.
  const TDamagedCase Cases[] = {
      {"truncated", Whole.substr(0, Whole.size() / 2), ErrorCode::InvalidFormat,
       "not valid JSON at byte"},
      {"a byte flipped into bad UTF-8", Flipped, ErrorCode::InvalidFormat, "not valid JSON"},
      {"a form of a megabyte on one line",
       R"({"Name": {"NOM": {"SIN": ")" + std::string(1 << 20, 'a') + R"("}}})",
       ErrorCode::InvalidFormat, "entry 'Name': a form of 1048576 bytes"},
      {"a lemma of a megabyte", R"({")" + std::string(1 << 20, 'a') + R"(": {}})",
       ErrorCode::InvalidFormat, "entry 1: a form of 1048576 bytes"},
      {"a mark of the analyses in a form", R"({"Name": {"NOM": {"SIN": "Na[me"}}})",
       ErrorCode::InvalidFormat, "holds a character"},
      {"a line feed in a form", R"({"Name": {"NOM": {"SIN": "Na\nme"}}})", ErrorCode::InvalidFormat,
       "holds a character"},
      {"an array at the top", R"(["Name"])", ErrorCode::InvalidFormat, "lexicon's object"},
      {"nested too deep", R"({"a": {"b": {"c": {"d": {"e": {"f": {"g": "x"}}}}}}})",
       ErrorCode::InvalidFormat, "nested deeper"},
      {"trailing garbage", Whole + " {}", ErrorCode::InvalidFormat, "not valid JSON"},
      {"empty", "", ErrorCode::InvalidFormat, "empty"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    test::TTempDir Dir;
    const auto Path = (Dir / "words.json").string();
    test::WriteFileBytes(Path, C.Bytes);
    // An exception other than EqlFileException escapes the try and fails the test as uncaught. No
    // exception at all is reported by ADD_FAILURE.
    try {
      ReadGermanNouns(Path);
      ADD_FAILURE() << "no exception";
    } catch (const EqlFileException& E) {
      EXPECT_EQ(E.Code(), C.Code);
      EXPECT_THAT(E.Message(), testing::HasSubstr(Path));
      EXPECT_THAT(E.Message(), testing::HasSubstr(C.Says));
    }
  }
}

// A missing file and a named pipe both count as FileNotFound, each with its own wording. Nothing
// ever writes to this pipe, so a reader that opened it for reading would block and hang the test
// instead of failing it.
TEST(GermanFullFormsTest, AMissingFileOrAPipeIsNamedNotWaitedFor) {
  test::TTempDir Dir;
  const auto Missing = (Dir / "verbs.json").string();
  const auto Pipe = (Dir / "adjectives.json").string();
  ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
  const std::pair<std::string, const char*> Cases[] = {{Missing, "run scripts/setup"},
                                                       {Pipe, "not a regular file"}};
  for (const auto& [Path, Says] : Cases) {
    SCOPED_TRACE(Path);
    try {
      ReadGermanVerbs(Path);
      ADD_FAILURE() << "no exception";
    } catch (const EqlFileException& E) {
      EXPECT_EQ(E.Code(), ErrorCode::FileNotFound);
      EXPECT_THAT(E.Message(), testing::HasSubstr(Path));
      EXPECT_THAT(E.Message(), testing::HasSubstr(Says));
    }
  }
}

}  // namespace
}  // namespace quillon::lxc
