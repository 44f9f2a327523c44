// The lookup service and its results view: what every caller outside the engine asks
// and reads, over publications written by our own writer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/LookupService.h"
#include "platform/Exceptions.h"
#include "platform/RegistryStore.h"
#include "publishing/PublicationWriter.h"
#include "references/History.h"
#include "references/Language.h"
#include "references/ReferenceCollection.h"
#include "support/ManyHits.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Writes small folder publications with the real writer, loads them into a lookup service through
// a reference collection, and checks the results view that callers read. The tests cover
// dictionary order, hits and left-out counts, articles and neighbours, following links, counting
// scopes, language filters, history and replay, per-dictionary failures and the completion
// listener. Each test writes its publications first and then calls Load, because the collection
// reads the data folder and the settings when it loads. A TArticleText pairs an article's HTML
// with its headwords, and every headword in its list becomes a hit leading to that one article.
struct TArticleText {
  std::vector<std::u16string> Headwords;
  std::u16string Html;
};

// A 2.2 folder publication at Path with the articles in order (numbers from 1).
void WritePublication(const fs::path& Path, const char* Id, const char* Description,
                      std::int32_t Language, const std::vector<TArticleText>& Articles) {
  // A folder container keeps the publication's files reachable on disk, which lets the
  // damaged-article test overwrite article.dat directly.
  TPublicationOptions Options;
  Options.Container = TPublicationContainer::Folder;
  TPublicationWriter Writer(Path.string(), Options);
  Writer.Header().SetDictionaryID(AnsiString(std::string_view(Id)));
  Writer.Header().SetDescription(AnsiString(std::string_view(Description)));
  Writer.Header().SetPublisher("Quillon tests");
  Writer.Header().SetLanguage(Language);
  for (const auto& Article : Articles) {
    // Headwords are tied to the number AddArticle returns. In WriteBoth, "house" and "home" both
    // lead to article 2.
    const std::int32_t Number = Writer.AddArticle(Article.Html);
    for (const auto& Headword : Article.Headwords) Writer.AddHeadword(Headword, Number);
  }
  // The tests write every publication before calling Load, so the collection only sees committed
  // output.
  Writer.Commit();
}

class LookupServiceTest : public ::testing::Test {
 protected:
  LookupServiceTest() {
    // The recording presenter keeps what the error handler would show. Tests then check
    // FPresenter.Texts and Details, for example after a link to an unknown word.
    FErrors.SetPresenter(test::Lend(FPresenter));
    // Publications are written as subfolders of FData, so the folder must exist before any writer
    // runs.
    fs::create_directories(FData);
    // Settings live in a registry file inside this test's temp folder. Each test starts fresh, and
    // values set before Load are picked up by ApplySettings.
    FSettings = std::make_unique<TQuillonSettings>(
        "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(FTemp / "settings.reg"),
        FTemp / "quillon", FErrors);
    // Languages 9 and 7 are the ones WriteBoth gives its English and German publications.
    FLanguages.LoadFromText("[Languages]\r\n09=English\r\n07=German\r\n");
  }

  // The usual two: an English one with three articles and a German one.
  void WriteBoth() {
    // Articles 1 to 4 are apple, house/home, house and zebra, so "house" has two hits here
    // (articles 2 and 3) and one in BBB.
    WritePublication(FData / "a.qld", "AAA", "First", 9,
                     {{{u"apple"}, u"<p>apple text</p>"},
                      {{u"house", u"home"}, u"<p>house one</p>"},
                      {{u"house"}, u"<p>house two</p>"},
                      {{u"zebra"}, u"<p>zebra text</p>"}});
    WritePublication(FData / "b.qld", "BBB", "Second", 7, {{{u"house"}, u"<p>Haus</p>"}});
  }

  // FLookups is reset before FCollection is replaced, so no service outlives the collection it was
  // built over.
  TLookupService& Load() {
    FLookups.reset();
    FCollection = std::make_unique<TReferenceCollection>(FErrors, FSettings.get(), nullptr);
    FCollection->SetDataPath(FData.string());
    FCollection->SetLanguages(&FLanguages);
    FCollection->Load();
    // ApplySettings runs after Load so that settings made beforehand, such as DictOrder in the
    // first test, take effect for this collection.
    FCollection->ApplySettings();
    FLookups = std::make_unique<TLookupService>(*FCollection, FSettings.get(), FErrors);
    return *FLookups;
  }

  // Only the caller differs from a plain typed request. The caller decides which lookups the
  // completion listener hears.
  static TLookupRequest Word(std::u16string Text, TLookupCaller Caller = TLookupCaller::Typed) {
    TLookupRequest Request = TLookupRequest::Typed(std::move(Text));
    Request.Caller = Caller;
    return Request;
  }

  test::TTempDir FTemp;
  fs::path FData = FTemp / "Data";
  test::TRecordingPresenter FPresenter;
  TErrorHandler FErrors;
  std::unique_ptr<TQuillonSettings> FSettings;
  TLanguageCollection FLanguages;
  std::unique_ptr<TReferenceCollection> FCollection;
  std::unique_ptr<TLookupService> FLookups;
};

TEST_F(LookupServiceTest, ResultsListTheDictionariesInDisplayOrderWithHitsAndArticles) {
  WriteBoth();
  // With DictOrder 1 for BBB, Dictionary(0) is Second and Dictionary(1) is First.
  FSettings->Set("BBB", Setting::DictOrder, 1);  // Second before First
  auto Results = Load().Lookup(Word(u"house"));
  // A new service numbers its first lookup 1; every Load builds a new service.
  EXPECT_EQ(Results->LookupId(), 1);
  EXPECT_EQ(Results->Word(), u"house");
  EXPECT_EQ(Results->Request().Word, u"house");
  ASSERT_EQ(Results->DictionaryCount(), 2);
  TResultDictionary& Second = Results->Dictionary(0);
  TResultDictionary& First = Results->Dictionary(1);
  EXPECT_EQ(Second.Id(), AnsiString("BBB"));
  EXPECT_EQ(Second.Language(), 7);
  EXPECT_EQ(First.Description(), AnsiString("First"));
  EXPECT_EQ(First.Publisher(), AnsiString("Quillon tests"));
  EXPECT_EQ(Results->FindDictionary("AAA"), &First);
  EXPECT_EQ(Results->FindDictionary("CCC"), nullptr);
  // AAA's two "house" hits are articles 2 and 3. LeftOut is 0 because the default limit of 125 is
  // far above two.
  ASSERT_EQ(First.HitCount(), 2);
  EXPECT_EQ(First.LeftOut(), 0);
  EXPECT_EQ(First.Hit(0).Text, u"house");
  EXPECT_EQ(First.Hit(0).Article, 2);
  EXPECT_EQ(First.Hit(1).Article, 3);
  // Article takes a hit index, not an article number: hit 1 leads to article 3, and its headword
  // comes from that hit.
  TResultArticle Article = First.Article(1);
  ASSERT_TRUE(Article);
  EXPECT_EQ(Article.Number(), 3);
  EXPECT_EQ(Article.Headword(), AnsiString("house"));
  EXPECT_NE(WideToUtf8(Article.FullHtml()).find("house two"), std::string::npos);
  EXPECT_NE(WideToUtf8(Article.Text()).find("house two"), std::string::npos);
  EXPECT_FALSE(First.Article(2)) << "past the hits";
  EXPECT_FALSE(First.Logo()) << "no Logo.pic";
  EXPECT_EQ(First.Failure(), nullptr);
}

TEST_F(LookupServiceTest, MaxHitsLimitsTheHitsShownAndCountsTheOthersAsLeftOut) {
  // Five articles numbered 1 to 5, each with the headword "house", so a limit of N shows articles
  // 1 to N in order.
  test::WriteManyHits(FData / "m.qld", "MMM", u"house", 5);
  struct TCase {
    const char* Name;
    std::int32_t Setting;
    std::optional<std::int32_t> Asked;
    std::int32_t Shown;
  };
  // A setting of 0 or below means no limit. A request's own MaxHits overrides the setting, and 0
  // there asks for every hit, so setting 3 with asked 4 shows 4 and leaves 1 out.
  const TCase Cases[] = {
      {"the setting, below the hits", 3, std::nullopt, 3},
      {"the setting, above the hits", 125, std::nullopt, 5},
      {"a setting of 0 shows every hit", 0, std::nullopt, 5},
      {"a negative setting shows every hit", -4, std::nullopt, 5},
      {"the request's own limit wins", 3, 4, 4},
      {"a request for every hit", 3, 0, 5},
  };
  TLookupService& Lookups = Load();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FSettings->Set(Setting::MaxHits, C.Setting);
    TLookupRequest Request = Word(u"house");
    Request.MaxHits = C.Asked;
    auto Results = Lookups.Lookup(Request);
    ASSERT_EQ(Results->DictionaryCount(), 1);
    EXPECT_EQ(Results->Dictionary(0).HitCount(), C.Shown);
    EXPECT_EQ(Results->Dictionary(0).LeftOut(), 5 - C.Shown);
    // The last shown hit leads to article Shown, which proves the hits keep article order.
    EXPECT_EQ(Results->Dictionary(0).Hit(C.Shown - 1).Article, C.Shown);
  }
}

TEST_F(LookupServiceTest, TwentyThousandHitsForOneWordAreAllThereWhenAskedFor) {
  test::WriteManyHits(FData / "m.qld", "MMM", u"house", 20000);
  TLookupService& Lookups = Load();
  // The default setting shows 125 and says how many more there were.
  auto Shown = Lookups.Lookup(Word(u"house"));
  ASSERT_EQ(Shown->DictionaryCount(), 1);
  EXPECT_EQ(Shown->Dictionary(0).HitCount(), 125);
  EXPECT_EQ(Shown->Dictionary(0).LeftOut(), 20000 - 125);
  // A tool caller asking for MaxHits 0 gets all 20000 hits, unlike the typed lookup above.
  TLookupRequest All = Word(u"house", TLookupCaller::Tool);
  All.MaxHits = 0;
  auto Every = Lookups.Lookup(All);
  TResultDictionary& Many = Every->Dictionary(0);
  ASSERT_EQ(Many.HitCount(), 20000);
  EXPECT_EQ(Many.LeftOut(), 0);
  EXPECT_EQ(Many.Hit(19999).Article, 20000);
  // Read once each, the articles need not stay with the publication.
  for (const std::int32_t Hit : {0, 9999, 19999}) {
    TResultArticle Article = Many.Article(Hit);
    ASSERT_TRUE(Article);
    EXPECT_NE(WideToUtf8(Article.ShortHtml()).find("sense " + std::to_string(Hit + 1)),
              std::string::npos);
  }
  // After ForgetArticles, Article still answers from the hit list: hit 19999 gives article number
  // 20000.
  Many.ForgetArticles();
  EXPECT_EQ(Many.Article(19999).Number(), 20000);
}

TEST_F(LookupServiceTest, NeighboursStepThroughTheArticlesInNumberOrder) {
  WriteBoth();
  auto Results = Load().Lookup(Word(u"apple"));
  TResultDictionary& First = Results->Dictionary(0);
  ASSERT_EQ(First.Hit(0).Article, 1);
  EXPECT_FALSE(First.Neighbour(1, false)) << "nothing before the first";
  // Neighbour steps by article number, not by hit. Apple has one hit, yet article 1 forward gives
  // 2.
  TResultArticle Next = First.Neighbour(1, true);
  ASSERT_TRUE(Next);
  EXPECT_EQ(Next.Number(), 2);
  EXPECT_EQ(First.Neighbour(3, true).Number(), 4);
  EXPECT_FALSE(First.Neighbour(4, true)) << "nothing after the last";
  EXPECT_EQ(First.Neighbour(4, false).Number(), 3);
  // An article by its number, its headword from the hits when one leads to it.
  EXPECT_EQ(First.ArticleNumbered(1).Headword(), AnsiString("apple"));
  // Number 99 is beyond the four articles. It throws, and the failure is recorded on the
  // dictionary instead of being lost.
  EXPECT_THROW(First.ArticleNumbered(99), EqlIndexException);
  EXPECT_EQ(First.FailureCount(), 1) << "the failure is kept with its dictionary";
}

TEST_F(LookupServiceTest, AWordLinkReplacesTheDictionarysHitsAndAMissingWordIsReported) {
  WriteBoth();
  TLookupService& Lookups = Load();
  auto Results = Lookups.Lookup(Word(u"apple"));
  TResultDictionary& First = Results->Dictionary(0);
  struct TCase {
    const char* Name;
    std::u16string Link;
    std::int32_t Hits;
    std::int32_t FirstArticle;
  };
  // FollowLink returns the new hit count and replaces the dictionary's hits. A leading "II." is
  // dropped, and "house, the big one" is cut back until "house" finds articles 2 and 3.
  const TCase Cases[] = {
      {"a plain word", u"zebra", 1, 4},
      {"a homograph number goes", u"II. apple", 1, 1},
      {"shortened until something is found", u"house, the big one", 2, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(First.FollowLink(C.Link), C.Hits);
    ASSERT_EQ(First.HitCount(), C.Hits);
    EXPECT_EQ(First.Hit(0).Article, C.FirstArticle);
  }
  EXPECT_TRUE(FPresenter.Texts.empty());
  // An unknown word returns 0 and leaves the previous case's hits, still starting at article 2. It
  // reports exactly one message whose details name the word.
  EXPECT_EQ(First.FollowLink(u"unknown"), 0);
  EXPECT_EQ(First.Hit(0).Article, 2) << "the hits stay";
  ASSERT_EQ(FPresenter.Texts.size(), 1U);
  EXPECT_NE(FPresenter.Details[0].find("unknown"), std::string::npos) << FPresenter.Details[0];
}

TEST_F(LookupServiceTest, AnEarlierViewKeepsItsHitsAndArticlesAfterALaterLookup) {
  WriteBoth();
  TLookupService& Lookups = Load();
  auto Earlier = Lookups.Lookup(Word(u"house"));
  auto Later = Lookups.Lookup(Word(u"zebra"));
  // The zebra lookup is the second numbered lookup, and the earlier view must still read its own
  // house articles.
  EXPECT_EQ(Later->LookupId(), 2);
  ASSERT_EQ(Earlier->DictionaryCount(), 2);
  ASSERT_EQ(Earlier->Dictionary(0).HitCount(), 2);
  // Dictionary(0) here is AAA, since no order was set, and its hit 1 is article 3, "house two".
  EXPECT_NE(WideToUtf8(Earlier->Dictionary(0).Article(1).ShortHtml()).find("house two"),
            std::string::npos);
  EXPECT_EQ(Later->Dictionary(0).Hit(0).Article, 4);
}

TEST_F(LookupServiceTest, CountingScopesTellHowManyDictionariesKnowTheWordAndChangeNothing) {
  WriteBoth();
  TLookupService& Lookups = Load();
  auto Shown = Lookups.Lookup(Word(u"apple"));
  const std::int32_t Entries = Lookups.History().Count();
  struct TCase {
    const char* Name;
    std::u16string Word;
    TLookupScope Scope;
    std::int32_t Known;
  };
  // Counting scopes fill only Known and return no dictionaries. AnyDictionary stops at the first
  // one that knows the word, so "house" counts 1, not 2.
  const TCase Cases[] = {
      {"both know it", u"house", TLookupScope::CountDictionaries, 2},
      {"stop at the first", u"house", TLookupScope::AnyDictionary, 1},
      {"nobody knows it", u"nothing", TLookupScope::CountDictionaries, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLookupRequest Request = Word(C.Word, TLookupCaller::PlugIn);
    Request.Scope = C.Scope;
    auto Counted = Lookups.Lookup(Request);
    EXPECT_EQ(Counted->Known(), C.Known);
    EXPECT_EQ(Counted->DictionaryCount(), 0);
  }
  EXPECT_EQ(Lookups.History().Count(), Entries);
  // The three counting lookups took no ids, so the next shown lookup is number 2, right after the
  // apple lookup.
  EXPECT_EQ(Lookups.Lookup(Word(u"zebra"))->LookupId(), 2) << "counting numbers nothing";
  EXPECT_EQ(Shown->Dictionary(0).Hit(0).Article, 1);
}

TEST_F(LookupServiceTest, LanguagesHistoryAndReplayGoThroughTheRequest) {
  WriteBoth();
  TLookupService& Lookups = Load();
  // Only 7 survives: "x" is not a number, and 0 and 300 are dropped.
  EXPECT_EQ(Lookups.LanguagesNumbered("7,x,0,300"), (std::vector<std::uint8_t>{7}));
  TLookupRequest German = Word(u"house");
  German.Languages = Lookups.LanguagesNumbered("7");
  auto Results = Lookups.Lookup(German);
  ASSERT_EQ(Results->DictionaryCount(), 1);
  EXPECT_EQ(Results->Dictionary(0).Id(), AnsiString("BBB"));
  TLookupRequest None = Word(u"house");
  // An explicitly empty language list filters out both dictionaries, so the lookup returns none.
  None.Languages = std::vector<std::uint8_t>{};
  EXPECT_EQ(Lookups.Lookup(None)->DictionaryCount(), 0) << "an empty list admits no language";

  TLookupRequest Unrecorded = Word(u"zebra", TLookupCaller::Network);
  Unrecorded.AddToHistory = false;
  const std::int32_t Entries = Lookups.History().Count();
  // A request with AddToHistory false still runs but adds no history entry, and a plain lookup
  // leaves the history out of replay mode.
  Lookups.Lookup(Unrecorded);
  EXPECT_EQ(Lookups.History().Count(), Entries);
  EXPECT_FALSE(Lookups.History().Replaying());

  // The current entry is the German lookup of "house" once more, with its filter.
  Lookups.History().GoTo(0);
  // ReplayHistory reruns the current entry's stored request with the caller set to History, so its
  // language filter applies again and only BBB answers.
  auto Replayed = Lookups.ReplayHistory();
  ASSERT_NE(Replayed, nullptr);
  EXPECT_EQ(Replayed->Request().Caller, TLookupCaller::History);
  ASSERT_EQ(Replayed->DictionaryCount(), 1);
  EXPECT_EQ(Replayed->Dictionary(0).Id(), AnsiString("BBB"));
  EXPECT_EQ(Lookups.History().Count(), Entries) << "a replay adds no entry";
}

TEST_F(LookupServiceTest, ADamagedArticleIsKeptAsItsDictionarysFailureAndTheOthersRead) {
  WriteBoth();
  // The second one's article text, its compressed block overwritten in the middle.
  const fs::path Text = FData / "b.qld" / "article.dat";
  std::string Bytes = test::ReadFileBytes(Text);
  ASSERT_GT(Bytes.size(), 8U);
  // Everything from a quarter of the file onward is overwritten, leaving the first quarter as
  // written.
  for (std::size_t I = Bytes.size() / 4; I < Bytes.size(); ++I) Bytes[I] = '\x5A';
  test::WriteFileBytes(Text, Bytes);
  auto Results = Load().Lookup(Word(u"house"));
  // Both dictionaries are still listed, because their hits come before any article text is read.
  ASSERT_EQ(Results->DictionaryCount(), 2);
  TResultDictionary& Damaged = *Results->FindDictionary("BBB");
  TResultDictionary& Sound = *Results->FindDictionary("AAA");
  // The damaged article may fail either when it is fetched or when its HTML is read; either way
  // the exception must escape.
  EXPECT_THROW(
      {
        TResultArticle Article = Damaged.Article(0);
        if (Article) Article.ShortHtml();
      },
      EQuillonException);
  EXPECT_NE(Damaged.Failure(), nullptr);
  EXPECT_FALSE(Damaged.FailureText().empty());
  EXPECT_EQ(Damaged.FailureCount(), 1);
  EXPECT_NE(WideToUtf8(Sound.Article(0).ShortHtml()).find("house one"), std::string::npos);
  EXPECT_EQ(Sound.Failure(), nullptr);
}

TEST_F(LookupServiceTest, TheListenerHearsOfTheLookupsThatShowAndALookupInsideOneIsRefused) {
  WriteBoth();
  TLookupService& Lookups = Load();
  std::vector<TLookupCaller> Heard;
  std::int32_t Inner = 0;
  // The listener is told of typed, plug-in and automation lookups only; network and tool lookups
  // complete silently.
  Lookups.SetOnComplete([&](const std::shared_ptr<TLookupResults>& Results) {
    Heard.push_back(Results->Request().Caller);
    // The collection is still busy with the lookup it completes.
    if (Heard.size() == 1) Inner = Lookups.Lookup(Word(u"zebra"))->LookupId();
  });
  for (const TLookupCaller Caller :
       {TLookupCaller::Typed, TLookupCaller::PlugIn, TLookupCaller::Network, TLookupCaller::Tool,
        TLookupCaller::Automation}) {
    Lookups.Lookup(Word(u"house", Caller));
  }
  EXPECT_EQ(Heard, (std::vector<TLookupCaller>{TLookupCaller::Typed, TLookupCaller::PlugIn,
                                               TLookupCaller::Automation}));
  EXPECT_EQ(Inner, -1) << "a lookup that completes runs no other inside it";
}

}  // namespace
}  // namespace quillon
