/*
 * Runs TLinguistX end to end against a scripted kit that serves canned analyses, tagger tags,
 * groups and joined terms. The kit also injects errors and records lookups, buffer sizes and live
 * objects. The fixture writes empty English data files into a temporary folder and builds a fresh
 * analysis from two in-memory ini texts. It then sets the input, analyses and flattens the
 * results. Tests cover single words, the lower-case retry, lookup buffer growth, error codes,
 * tagger-ordered sentences, phrase trimming, configuration overrides and handing results to
 * TLXResults.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "linguistics/LXResults.h"
#include "linguistics/LinguistX.h"
#include "support/ScriptedKit.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TScriptedKit;
using test::TTempDir;
using TRow = std::tuple<std::string, int, int, int, int>;  // form, category, common, group, rank

constexpr int Noun = LxCategory::Noun;
constexpr int Verb = LxCategory::Verb;

// A linguistic folder with the English data files (empty: the scripted kit reads none)
// and a scripted kit.
class TLxFixture {
 public:
  // Every extension gets an empty file unless it is listed in Missing. This lets a set-up case
  // remove exactly one file and reach its "file doesn't exist" error.
  explicit TLxFixture(const std::vector<std::string>& Missing = {}) {
    std::filesystem::create_directories(Dir / "english");
    for (const char* Ext : {".tok", ".clg", ".hmm", ".dct", ".ia", ".npr"}) {
      if (std::find(Missing.begin(), Missing.end(), Ext) == Missing.end()) {
        test::WriteFileBytes(Dir / "english" / (std::string("english") + Ext), "");
      }
    }
  }
  // Returns the same path the constructor wrote, so a case can mark that file unreadable in the
  // kit.
  std::string File(const char* Ext) const {
    return (Dir / "english" / (std::string("english") + Ext)).string();
  }
  // The default ini goes first and the language ini second, and the override test shows the
  // language one winning. "English" is the argument every raised exception must carry.
  std::unique_ptr<TLinguistX> Make(std::string_view DefaultIni = "",
                                   std::string_view LanguageIni = "") {
    return std::make_unique<TLinguistX>(TLxLanguage{"English", "english"}, Dir.Path().string(), Kit,
                                        std::make_unique<TMemIniStream>(DefaultIni),
                                        std::make_unique<TMemIniStream>(LanguageIni));
  }
  // Each call builds a new analysis but reuses the fixture's kit, so kit settings and counters
  // carry over between runs in one test. IdentifiedText is copied before the analysis is destroyed
  // on return.
  std::vector<TRow> Run(const std::string& Word, const std::string& Context = {}, int Position = -1,
                        std::string_view DefaultIni = "", std::string_view LanguageIni = "") {
    auto Analysis = Make(DefaultIni, LanguageIni);
    Analysis->SetInput(AnsiString(Word), AnsiString(Context), Position);
    Analysis->Analyze();
    Identified = Analysis->IdentifiedText().Bytes();
    std::vector<TRow> Rows;
    for (const auto& R : Analysis->Results()) {
      Rows.emplace_back(R.Form.Bytes(), R.Category, R.CommonFlag, R.Group, R.Rank);
    }
    return Rows;
  }

  TTempDir Dir;
  TScriptedKit Kit;
  std::string Identified;
};

struct TWordCase {
  const char* Name;
  std::string Word;
  std::vector<std::string> Analyses;
  std::vector<TRow> Expected;
};

TEST(LinguistXTest, WordAnalysisRanksTheAnalysesAfterTheLiteralWord) {
  const TWordCase Cases[] = {
      {"an irregular form", "went", {"go[Verb]"}, {{"went", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}},
      {"the word among its analyses",
       "run",
       {"run[Noun]", "run[Verb]"},
       {{"run", Noun, 1, 1, 1}, {"run", Verb, 1, 1, 1}}},
      {"a rank mark adds to the rank",
       "looked",
       {"look[Verb]+2"},
       {{"looked", 0, 1, 0, 0}, {"look", Verb, 1, 1, 3}}},
      {"a proper name is a noun and not common",
       "Paris",
       {"Paris[Prop]"},
       {{"Paris", LxCategory::ProperName | Noun, 0, 1, 1}}},
      {"the same form and category stay once",
       "x",
       {"go[Verb]", "go[Verb][Past]"},
       {{"x", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}},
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
      {"a separable mark",
       "ankommen",
       {"an<kommen[Verb]"},
       {{"ankommen", Verb, 1, 1, 1}, {"kommen", Verb, 1, 1, 1}, {"an", 0, 1, 1, 2}}},
      {"an unknown word is itself", "xyz", {}, {{"xyz", 0, 1, 0, 0}}},
      {"underscores become blanks",
       "ice",
       {"ice_cream[Noun]"},
       {{"ice", 0, 1, 0, 0}, {"ice cream", Noun, 1, 1, 1}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLxFixture F;
    // Only non-empty answer lists are registered, so an unknown word gets no answers and comes
    // back as itself alone.
    if (!C.Analyses.empty()) F.Kit.Analyses[C.Word] = C.Analyses;
    EXPECT_EQ(F.Run(C.Word), C.Expected);
    EXPECT_EQ(F.Identified, C.Word);
  }
}

TEST(LinguistXTest, ACapitalisedWordIsLookedUpInLowerCaseToo) {
  TLxFixture F;
  F.Kit.Analyses["went"] = {"go[Verb]"};
  // "Went" is none of its forms, so it leads at rank 0, and the kit records the original and then
  // the lower-case lookup.
  EXPECT_EQ(F.Run("Went"), (std::vector<TRow>{{"Went", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}));
  EXPECT_EQ(F.Kit.LookedUp, (std::vector<std::string>{"Went", "went"}));
}

TEST(LinguistXTest, TheLookupBufferGrowsByDoublingFromTenTimesTheWord) {
  TLxFixture F;
  // The answer is 100 + 6 = 106 bytes. The first buffer is ten times the two-letter word, 20, and
  // doubling gives 40 and 80, which are too small, then 160, which fits: four sizes in all.
  F.Kit.Analyses["go"] = {std::string(100, 'g') + "[Verb]"};
  const auto Rows = F.Run("go");
  ASSERT_EQ(Rows.size(), 2U);
  EXPECT_EQ(F.Kit.LookupBufferSizes, (std::vector<std::size_t>{20, 40, 80, 160}));
}

TEST(LinguistXTest, LookupFailuresRaise22504NamingTheLanguage) {
  // A buffer that never fits and a kit error both end in 22504 from TLinguistX.AnalyzeWord, but
  // only the size failure is retried.
  for (const bool TooSmall : {true, false}) {
    SCOPED_TRACE(TooSmall ? "always too small" : "a kit error");
    TLxFixture F;
    F.Kit.AlwaysTooSmall = TooSmall;
    // With AlwaysTooSmall the error stays 0, so only the size path fails; otherwise -7 fails the
    // first call outright.
    F.Kit.LookupError = TooSmall ? 0 : -7;
    try {
      F.Run("go");
      ADD_FAILURE() << "raised nothing";
    } catch (const EQuillonException& E) {
      EXPECT_EQ(E.Code(), 22504);
      EXPECT_EQ(E.Argument(), "English");
      EXPECT_THAT(E.Places(), testing::Contains("TLinguistX.AnalyzeWord"));
    }
    // The first call and five retries, then no more.
    EXPECT_EQ(F.Kit.LookupCalls, TooSmall ? 6 : 1);
  }
}

// Missing and Unreadable name extensions, and InitResult is what the kit's initialisation returns.
// Phrase supplies a context, so the tagger and grouper files come into play.
struct TSetUpCase {
  const char* Name;
  std::vector<std::string> Missing;
  std::string Unreadable;
  int InitResult;
  bool Phrase;
  int Code;
  const char* MessagePart;
  const char* Place;
};

TEST(LinguistXTest, SetUpFailuresRaiseTheirCodes) {
  // The grouper and tagger files are reached only with a context, so those cases set Phrase. A
  // missing file gives 22502 and is named in the message, an unreadable analyzer gives 22503, and
  // an unreadable lexicon surfaces as a grouper error, 22500.
  const TSetUpCase Cases[] = {
      {"the library fails",
       {},
       "",
       -9,
       false,
       22501,
       "Failed to initialize library",
       "TLinguistX.InitLibrary"},
      {"no analyzer file",
       {".ia"},
       "",
       0,
       false,
       22502,
       "File doesn't exist (",
       "TLinguistX.InitAnalyzer"},
      {"an unreadable analyzer",
       {},
       ".ia",
       0,
       false,
       22503,
       "Failed to read analyzer fsm",
       "TLinguistX.InitAnalyzer"},
      {"no grouper file", {".npr"}, "", 0, true, 22502, "english.npr).", "uInitLibraryAndGrouper"},
      {"no tagger model",
       {".hmm"},
       "",
       0,
       true,
       22502,
       "english.hmm).",
       "TLinguistX.DoTaggerAndGroup"},
      {"an unreadable lexicon",
       {},
       ".clg",
       0,
       true,
       22500,
       "Error initializing grouper: Failed to read lexicon fsm",
       "uInitLibraryAndGrouper"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLxFixture F(C.Missing);
    F.Kit.InitializeResult = C.InitResult;
    if (!C.Unreadable.empty()) F.Kit.UnreadableFiles.insert(F.File(C.Unreadable.c_str()));
    try {
      F.Run("run", C.Phrase ? "they run fast" : "", C.Phrase ? 5 : -1);
      ADD_FAILURE() << "raised nothing";
    } catch (const EqlLinguistXException& E) {
      EXPECT_EQ(E.Code(), C.Code);
      EXPECT_THAT(E.Message(), testing::HasSubstr(C.MessagePart));
      EXPECT_THAT(E.Places(), testing::Contains(C.Place));
      EXPECT_EQ(E.Argument(), "English");
      // Only the library failure passes the kit's own result, -9, on as the system code.
      if (C.Code == 22501) {
        EXPECT_EQ(E.SystemCode(), -9);
      }
    }
    // This sits outside the try, so the freeing is checked whether or not the error was raised.
    EXPECT_EQ(F.Kit.Live, 0) << "every kit object is freed";
  }
}

TEST(LinguistXTest, KitFailuresWhileRunningRaise22500AndFreeTheKit) {
  const struct {
    const char* Name;
    // A pointer to member lets one loop set each stage's error field in turn, each time on a fresh
    // fixture.
    int TScriptedKit::*Field;
  } Cases[] = {
      {"tokenizing", &TScriptedKit::TokenizeError},
      {"tagging", &TScriptedKit::TagError},
      {"grouping", &TScriptedKit::GroupError},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLxFixture F;
    F.Kit.*C.Field = -5;
    try {
      F.Run("run", "they run fast", 5);
      ADD_FAILURE() << "raised nothing";
    } catch (const EqlLinguistXException& E) {
      EXPECT_EQ(E.Code(), 22500);
      EXPECT_EQ(E.Message(), "Error running grouper: scripted error -5");
      EXPECT_EQ(E.Places(), (std::vector<std::string>{"uGroupSentenceOfInterest",
                                                      "TLinguistX.DoTaggerAndGroup"}));
      EXPECT_EQ(E.Argument(), "English");
    }
    EXPECT_EQ(F.Kit.Live, 0) << "every kit object is freed";
  }
}

// POSEncoding maps tagger tags to word classes, and tagger-english maps them to analysis tag
// names. The NNS rule turns "ies" into "y", which the berries test relies on.
constexpr std::string_view EnglishIni =
    "[POSEncoding]\ntagger:NN=NOUN\ntagger:NNS=NOUN\ntagger:DET=DETERMINER\ntagger:VBP=VERB\n"
    "[NPIgnore]\nDET=1\n"
    "[tagger-english]\nNN=Noun\nNNS=Noun\nVBP=Verb\n"
    "[Rules:NNS]\nRuleCount=1\nRule01=E;ies;y\n";
// MinTokens=3 makes three-word sentences such as "they run fast" count; without it the default of
// 4 applies.
constexpr std::string_view DefaultIni = "[Default]\nMinTokens=3\n[tagger-default]\n__mwt=\n";

std::vector<std::string> FormsOf(const std::vector<TRow>& Rows) {
  std::vector<std::string> Forms;
  Forms.reserve(Rows.size());
  for (const auto& Row : Rows) Forms.push_back(std::get<0>(Row));
  return Forms;
}

TEST(LinguistXTest, TheSentenceOrdersTheReadingsAndDropsNone) {
  TLxFixture F;
  F.Kit.Analyses["run"] = {"run[Noun]", "run[Verb]"};
  F.Kit.WordTags = {{"the", "DET"}, {"run", "NN"}, {"was", "VBD"}, {"long", "JJ"}, {"they", "PRP"}};
  F.Kit.ScriptedGroups = {{0, 2}};
  // With tag NN the Noun reading leads at rank 1 and the other follows at 1 + 10 = 11. Retagging
  // as VBP reverses the order, so readings are reranked and never dropped.
  EXPECT_EQ(F.Run("run", "the run was long", 4, DefaultIni, EnglishIni),
            (std::vector<TRow>{{"run", Noun, 1, 1, 1}, {"run", Verb, 1, 1, 11}}));
  EXPECT_EQ(F.Identified, "run");

  F.Kit.WordTags["run"] = "VBP";
  F.Kit.ScriptedGroups = {};
  EXPECT_EQ(F.Run("run", "they run fast", 5, DefaultIni, EnglishIni),
            (std::vector<TRow>{{"run", Verb, 1, 1, 1}, {"run", Noun, 1, 1, 11}}));

  // Of the readings the tag admits, those of its own category lead.
  F.Kit.Analyses["planning"] = {"planning[Noun]", "plan[Verb]"};
  // VBG maps to "Verb|Noun", so both readings are admitted. "plan", in the tag's own class, comes
  // first, and the word as a Verb follows at rank 16.
  F.Kit.WordTags = {{"they", "PRP"}, {"are", "VBP"}, {"planning", "VBG"}, {"trips", "NNS"}};
  EXPECT_EQ(
      F.Run("planning", "they are planning trips", 9, DefaultIni,
            "[POSEncoding]\ntagger:VBG=VERB\n[tagger-english]\nVBG=Verb|Noun\n"),
      (std::vector<TRow>{
          {"plan", Verb, 1, 1, 1}, {"planning", Noun, 1, 1, 1}, {"planning", Verb, 1, 1, 16}}));
}

TEST(LinguistXTest, AShortSentenceFallsBackToTheWordUnderTheCursor) {
  TLxFixture F;
  F.Kit.Analyses["run"] = {"run[Verb]"};
  // MinTokens defaults to 4; "they run fast" has three.
  // The word becomes the token under the cursor, "run", which is among its analyses.
  EXPECT_EQ(F.Run("ru", "they run fast", 5), (std::vector<TRow>{{"run", Verb, 1, 1, 1}}));
  EXPECT_EQ(F.Identified, "run");
}

TEST(LinguistXTest, AJoinedTermIsTheUnitOfInterestBesideTheWordsOwnReadings) {
  TLxFixture F;
  // The kit joins "looked" with "up" across "the word", and the joined span is looked up as one
  // entry. Its "look[Verb]+1" repeats the form and category of the word's own reading, so it is
  // kept only once.
  F.Kit.Terms = {{"looked", "up"}};
  F.Kit.Analyses["looked the word up"] = {"look_up[Verb]", "look[Verb]+1"};
  F.Kit.Analyses["looked"] = {"look[Verb]", "looked[Adj]"};
  EXPECT_EQ(F.Run("looked", "she looked the word up.", 4, DefaultIni, EnglishIni),
            (std::vector<TRow>{{"look", Verb, 1, 1, 1},
                               {"looked", LxCategory::Adjective, 1, 1, 1},
                               {"look up", Verb, 1, 1, 1},
                               {"looked the word up", 0, 1, 1, 16}}));
  // The unit of interest becomes the whole joined span, and LastJoinTerms shows that joining was
  // requested.
  EXPECT_EQ(F.Identified, "looked the word up");
  EXPECT_TRUE(F.Kit.LastJoinTerms);
}

// A cursor inside a word with the word's length reaches into the next one: the tokens
// there had no readings, and the word asked for lost its own.
TEST(LinguistXTest, AWordFromACursorInsideItWasReadOnlyAsTheTokensAtTheCursor) {
  TLxFixture F;
  F.Kit.WordTags = {{"we", "PRP"}, {"saw", "VBD"}, {"fences", "NNS"}, {"there", "RB"}};
  F.Kit.Analyses["fences"] = {"fence[Noun]"};
  // Offset 9 lies inside the first "fences", which starts at 7, so six characters from there run
  // into the second copy; "fence" must still appear.
  const auto Forms =
      FormsOf(F.Run("fences", "we saw fences fences there", 9, DefaultIni, EnglishIni));
  EXPECT_THAT(Forms, testing::Contains("fence"));
}

TEST(LinguistXTest, AWordWithoutReadingsIsNormalisedByTheRules) {
  TLxFixture F;
  // Nothing gives answers for "berries", so only the NNS rule can produce "berry".
  F.Kit.WordTags = {{"the", "DET"}, {"berries", "NNS"}, {"grow", "VBP"}, {"fast", "RB"}};
  F.Kit.ScriptedGroups = {{0, 2}};
  // Each rule makes a group of its own; the word as it stands comes last.
  EXPECT_EQ(F.Run("berries", "the berries grow fast", 4, DefaultIni, EnglishIni),
            (std::vector<TRow>{{"berry", Noun, 1, 2, 1}, {"berries", Noun, 1, 2, 21}}));
}

TEST(LinguistXTest, PhrasesNeitherBeginNorEndWithFunctionWordsOrModifiers) {
  TLxFixture F;
  F.Kit.WordTags = {{"the", "DET"}, {"my", "PRPS"},   {"three", "CD"},    {"old", "JJ"},
                    {"bus", "NN"},  {"stops", "NNS"}, {"towns", "NNS"},   {"village", "NN"},
                    {"in", "IN"},   {"were", "VBD"},  {"empty", "JJ"},    {"we", "PRP"},
                    {"saw", "VBD"}, {"Die", "ART"},   {"Lampen", "NN"},   {"brannten", "VV"},
                    {"lie", "VBP"}, {"here", "RB"},   {"villages", "NNS"}};
  F.Kit.Analyses = {{"stops", {"stop[Noun]", "stop[Verb]"}},
                    {"towns", {"town[Noun]"}},
                    {"villages", {"village[Noun]"}},
                    {"village", {"village[Noun]"}},
                    {"Lampen", {"Lampe[Noun]"}}};
  // "ART" maps to the determiner class like "DET", which is why the German article is trimmed as
  // the English one is.
  const std::string_view Ini =
      "[POSEncoding]\ntagger:NN=NOUN\ntagger:NNS=NOUN\ntagger:DET=DETERMINER\n"
      "tagger:PRPS=PRONOUN\ntagger:CD=NUMBER\ntagger:JJ=ADJECTIVE\ntagger:ART=DETERMINER\n"
      "[NPIgnore]\nDET=1\n[tagger-english]\nNN=Noun\nNNS=Noun\n";
  const struct {
    const char* Name;
    const char* Context;
    const char* Word;
    std::vector<std::pair<int, int>> Groups;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"an article", "the towns were empty", "towns", {{0, 2}}, {"town", "towns"}},
      {"an article in another language",
       "Die Lampen brannten hier",
       "Lampen",
       {{0, 2}},
       {"Lampe", "Lampen"}},
      {"a capitalised modifier",
       "old villages lie here",
       "villages",
       {{0, 2}},
       {"village", "villages"}},
      {"a modifier after an article",
       "we saw the old village",
       "village",
       {{2, 3}, {3, 2}},
       {"village"}},
      {"the word in the modifiers left out",
       "we saw the old village",
       "old",
       {{2, 3}, {3, 2}},
       {"old"}},
      {"a possessive, a number and a modifier before a compound",
       "my three old bus stops",
       "stops",
       {{0, 5}, {2, 3}, {3, 2}},
       {"stop", "bus stops", "bus stop", "stop", "stops"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each group is a first token index and a token count: in "we saw the old village", (2, 3)
    // covers "the old village".
    F.Kit.ScriptedGroups = C.Groups;
    const std::string Context = C.Context;
    // The cursor is the word's first occurrence, so in the "old" case it sits on the modifier, not
    // the noun.
    EXPECT_EQ(
        FormsOf(F.Run(C.Word, Context, static_cast<int>(Context.find(C.Word)), DefaultIni, Ini)),
        C.Expected);
  }
}

// Each of the thousand groups around the word was normalised token by token: half a
// million lookups, minutes for a long enough sentence.
TEST(LinguistXTest, ALongRunOfNounsWasNormalisedGroupByGroup) {
  TLxFixture F;
  F.Kit.WordTags = {{"fences", "NNS"}};
  F.Kit.Analyses["fences"] = {"fence[Noun]"};
  std::string Context;
  constexpr int Count = 1000;
  for (int I = 0; I < Count; ++I) Context += "fences ";
  for (int I = 0; I < Count; ++I) F.Kit.ScriptedGroups.emplace_back(I, Count - I);
  // Each "fences " takes seven characters, so offset 7 × 995 = 6965 starts the 996th copy. Every
  // scripted group runs from its token to the end, so the groups overlap heavily. Fewer than 50
  // lookups and forms of at most eight words show that groups are not normalised one by one.
  const auto Rows = F.Run("fences", Context, 7 * (Count - 5), DefaultIni, EnglishIni);
  EXPECT_LT(F.Kit.LookupCalls, 50);
  for (const auto& Form : FormsOf(Rows)) {
    EXPECT_LE(std::count(Form.begin(), Form.end(), ' '), 7) << Form;
  }
  EXPECT_EQ(FormsOf(Rows).front(), "fence");
}

TEST(LinguistXTest, TheLanguageFileOverridesTheDefaults) {
  TLxFixture F;
  // The language text overrides only SubGroups and the NN mapping, so MWT, MinTokens and the VB
  // mapping keep their default values.
  auto Analysis =
      F.Make("[Default]\nSubGroups=1\nMWT=1\nMinTokens=7\n[tagger-default]\nNN=Noun\nVB=Verb\n",
             "[Default]\nSubGroups=0\n[tagger-english]\nNN=Noun|Prop\n");
  EXPECT_FALSE(Analysis->SubGroups());
  EXPECT_TRUE(Analysis->MWT());
  EXPECT_EQ(Analysis->MinTokens(), 7);
  const TLxConfiguration& Configuration = Analysis->Configuration();
  EXPECT_EQ(Configuration.TaggerMapping("NN"), AnsiString("Noun|Prop"));
  EXPECT_EQ(Configuration.TaggerMapping("VB"), AnsiString("Verb"));
  // A tagger tag mapped in neither file maps to itself.
  EXPECT_EQ(Configuration.TaggerMapping("JJ"), AnsiString("JJ"));
  EXPECT_TRUE(TagsMatch(Configuration.TaggerMapping("NN"), "[Prop][Sg]"));
  EXPECT_FALSE(TagsMatch(Configuration.TaggerMapping("VB"), "[Noun]"));
}

TEST(LinguistXTest, AContextWithoutAPositionAnalysesTheWordAlone) {
  TLxFixture F;
  F.Kit.Analyses["went"] = {"go[Verb]"};
  // With position -1 the context plays no part, and the result equals analysing "went" alone.
  EXPECT_EQ(F.Run("went", "she went home", -1),
            (std::vector<TRow>{{"went", 0, 1, 0, 0}, {"go", Verb, 1, 1, 1}}));
}

TEST(LinguistXTest, TheResultSetTakesTheResultsAndFreesTheAnalysis) {
  TLxFixture F;
  F.Kit.Analyses["went"] = {"go[Verb]"};
  auto Analysis = F.Make();
  Analysis->SetInput("went", "", -1);
  Analysis->Analyze();
  // Building the result set from the analysis pointer takes its results and resets the pointer.
  // The analysis is freed with its kit objects, as Live shows while the results remain usable.
  const TLXResults Results(Analysis);
  EXPECT_EQ(Analysis, nullptr);
  ASSERT_EQ(Results.Count(), 2);
  EXPECT_EQ(Results.Items(1).Form, AnsiString("go"));
  EXPECT_EQ(Results.Language().Name, AnsiString("English"));
  EXPECT_EQ(TLXResults::CreateEmpty({"English", "english"}).Count(), 0);
  EXPECT_EQ(F.Kit.Live, 0);
}

}  // namespace
}  // namespace quillon
