/*
 * Tests TReferenceCollection end to end over publications written to a temporary Data folder:
 * discovery of folder and compound publications, a linked folder and a user folder, ordering and
 * activation from settings, lookups with their history, ids and completion event, refusal of a
 * nested lookup, language filtering, word analysis, and recovery when a publication, an index or a
 * search fails. It also tests release at exit and the context and word normalisers. The fixture
 * creates the Data folder, sends errors to a recording presenter and loads two language names.
 * Make() builds a collection over that folder, with settings optional. The helpers Descriptions
 * and HitArticles turn collection state into plain vectors for comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "index/HeadwordIndex.h"
#include "platform/RegistryStore.h"
#include "references/PublicationFixture.h"
#include "references/Reference20.h"
#include "references/ReferenceCollection.h"
#include "storage/iStgStreamLoader.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::TFixturePublication;
using test::TFixtureWord;

// Builds a fixture description. The language defaults to 9, which the fixture's language table
// names English.
TFixturePublication Pub(const char* ID, const char* Description, std::vector<TFixtureWord> Words,
                        std::int32_t Language = 9) {
  TFixturePublication P;
  P.DictionaryID = AnsiString(std::string_view(ID));
  P.Description = AnsiString(std::string_view(Description));
  P.Words = std::move(Words);
  P.Language = Language;
  return P;
}

// With Results true it lists the references that hit in the last lookup, in result order.
// Otherwise it lists every loaded reference in collection order. Names are converted to UTF-8 for
// comparison with std::string.
std::vector<std::string> Descriptions(const TReferenceCollection& Collection, bool Results) {
  std::vector<std::string> Names;
  const std::int32_t N = Results ? Collection.ResultCount() : Collection.Count();
  Names.reserve(static_cast<std::size_t>(N));
  for (std::int32_t I = 0; I < N; ++I) {
    const TReference& R = Results ? Collection.Result(I) : Collection[I];
    Names.push_back(AnsiToUtf8(R.GetDescription()));
  }
  return Names;
}

std::vector<std::int32_t> HitArticles(TReference& Reference) {
  std::vector<std::int32_t> Articles;
  TSearchIndex* Index = Reference.GetHeadwordIndex();
  // A negative hit count is clamped to 0 before reserving, since casting a negative value to
  // size_t would request a huge size.
  Articles.reserve(static_cast<std::size_t>(std::max(Index->GetHitCount(), 0)));
  for (std::int32_t I = 0; I < Index->GetHitCount(); ++I)
    Articles.push_back(Index->GetHitArticle(I));
  return Articles;
}

class ReferenceCollectionTest : public ::testing::Test {
 protected:
  ReferenceCollectionTest() {
    FErrors.SetPresenter(test::Lend(FPresenter));
    fs::create_directories(FData);
    FLanguages.LoadFromText("[Languages]\r\n09=English\r\n07=German\r\n");
  }

  // The data path is given a trailing slash. A null Settings leaves every reference at its
  // defaults.
  std::unique_ptr<TReferenceCollection> Make(TQuillonSettings* Settings = nullptr) {
    auto Collection = std::make_unique<TReferenceCollection>(FErrors, Settings, nullptr);
    Collection->SetDataPath(FData.string() + "/");
    Collection->SetLanguages(&FLanguages);
    return Collection;
  }

  test::TTempDir FTemp;
  fs::path FData = FTemp / "Data";
  TErrorHandler FErrors;
  test::TRecordingPresenter FPresenter;
  TLanguageCollection FLanguages;
};

TEST_F(ReferenceCollectionTest, DiscoveryOpensEachFormAndLeavesOutWhatCannotBeOpened) {
  test::WriteFolderPublication(FData / "b.QLD", Pub("B", "Folder", {{u"house", 1}}));
  test::WriteCompoundPublication(FData / "a.qld", Pub("A", "Compound", {{u"house", 2}}));
  fs::create_directories(FData / "empty.QLD");                     // no article.dat: ignored
  test::WriteFileBytes(FData / "notes.txt", "not a publication");  // ignored
  // A .QLD file of 4096 bytes of 'x' is not a valid publication, so it fails to open and must be
  // reported.
  test::WriteFileBytes(FData / "damaged.QLD", std::string(4096, 'x'));
  {
    // A compound file cut short: its directory lies beyond the end.
    test::WriteCompoundPublication(FTemp / "full.QLD", Pub("T", "Truncated", {{u"house", 3}}));
    const std::string Bytes = test::ReadFileBytes(FTemp / "full.QLD");
    // Only the first 1024 bytes of a valid compound file are kept.
    test::WriteFileBytes(FData / "truncated.QLD", Bytes.substr(0, 1024));
  }
  test::WriteFolderPublication(FData / "missing.QLD", Pub("M", "Missing stream", {}));
  // Without its headword index, this folder publication fails to open and is reported.
  fs::remove(FData / "missing.QLD" / "headword.idx");
  // A shortcut: a link to a folder of publications, whose own links are not followed.
  const fs::path Linked = FTemp / "linked";
  test::WriteFolderPublication(Linked / "c.QLD", Pub("C", "Linked", {{u"house", 4}}));
  // The link inside the linked folder is not followed, so "Too deep" must not appear.
  fs::create_directory_symlink(FTemp / "deeper", Linked / "deeper");
  test::WriteFolderPublication(FTemp / "deeper" / "d.QLD", Pub("D", "Too deep", {}));
  fs::create_directory_symlink(Linked, FData / "shortcut");

  auto Collection = Make();
  EXPECT_TRUE(Collection->Load());
  // These are all at the default order, so they are sorted by description: Compound, Folder,
  // Linked.
  EXPECT_EQ(Descriptions(*Collection, false),
            (std::vector<std::string>{"Compound", "Folder", "Linked"}));
  // Each publication that failed is reported once, by name.
  ASSERT_EQ(FPresenter.Texts.size(), 3U);
  for (const char* Name : {"damaged.QLD", "missing.QLD", "truncated.QLD"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(
        std::count_if(FPresenter.Texts.begin(), FPresenter.Texts.end(),
                      [&](const std::string& T) { return T.find(Name) != std::string::npos; }),
        1);
  }
  // The first successful lookup returns id 1, and all three references hit.
  EXPECT_EQ(Collection->Lookup(u"house"), 1);
  EXPECT_EQ(Collection->ResultCount(), 3);
}

TEST_F(ReferenceCollectionTest, AnUnreadablePublicationIsReportedAndTheOthersLoad) {
  // Root bypasses permission bits, so the unreadable file would open.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  test::WriteCompoundPublication(FData / "a.QLD", Pub("A", "Readable", {{u"house", 1}}));
  test::WriteCompoundPublication(FData / "b.QLD", Pub("B", "Unreadable", {{u"house", 1}}));
  fs::permissions(FData / "b.QLD", fs::perms::none);
  auto Collection = Make();
  Collection->Load();
  EXPECT_EQ(Descriptions(*Collection, false), std::vector<std::string>{"Readable"});
  ASSERT_EQ(FPresenter.Texts.size(), 1U);
  EXPECT_THAT(FPresenter.Texts[0], testing::HasSubstr("b.QLD"));
}

TEST_F(ReferenceCollectionTest, LinkedFolderTakesOnlyUserPublicationsOfTheOlderGeneration) {
  // A ".DIC" file in a linked folder is read header-only first; a product one is passed
  // over without being opened (this one is not even a complete publication).
  const fs::path Linked = FTemp / "linked";
  fs::create_directories(Linked);
  TFixturePublication Product = Pub("P", "Product", {});
  Product.FormatVersion = 0x10002;
  {
    // Writes a compound .DIC holding only a header stream with publication type "P", keyed with
    // StreamKey.
    TiStgStreamLoader Loader((Linked / "product.DIC").string(), true, true);
    TqLDictionaryHeader Header;
    Header.SetPublicationType("P");
    auto Stream = Loader.CreateStream(HeaderStreamName);
    Stream->SetKey(StreamKey);
    Header.SaveToStream(*Stream);
    Loader.FreeStream(Stream);
    Loader.Close();
  }
  fs::create_directory_symlink(Linked, FData / "shortcut");
  auto Collection = Make();
  Collection->Load();
  // The product file is neither loaded nor reported.
  EXPECT_EQ(Collection->Count(), 0);
  EXPECT_TRUE(FPresenter.Texts.empty());
}

TEST_F(ReferenceCollectionTest, ResultsAreOrderedByOrderThenDescription) {
  test::TTempDir Config;
  // Settings are kept in a store file inside a temporary folder, so each test starts from empty
  // settings.
  auto Settings = std::make_unique<TQuillonSettings>(
      "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(Config / "settings.reg"),
      Config / "quillon", FErrors);
  test::WriteFolderPublication(FData / "1.QLD", Pub("ONE", "zebra", {{u"house", 1}}));
  test::WriteFolderPublication(FData / "2.QLD", Pub("TWO", "Apple", {{u"house", 1}}));
  test::WriteFolderPublication(FData / "3.QLD", Pub("THREE", "banana", {{u"house", 1}}));
  test::WriteFolderPublication(FData / "4.QLD", Pub("FOUR", "off", {{u"house", 1}}));
  // Order 2 puts THREE first. FOUR is inactive: it stays in the collection but is not searched.
  // ONE gets logging switched on.
  Settings->Set("THREE", Setting::DictOrder, 2);
  Settings->Set("FOUR", Setting::DictActive, false);
  Settings->Set("ONE", Setting::DictLogActive, true);
  auto Collection = Make(Settings.get());
  Collection->Load();
  // ApplySettings must follow Load, since the settings are read per loaded reference by its
  // dictionary ID.
  Collection->ApplySettings();
  // Order 2 first, then the Order 0 ones by description ignoring case.
  EXPECT_EQ(Descriptions(*Collection, false),
            (std::vector<std::string>{"banana", "Apple", "off", "zebra"}));
  EXPECT_TRUE(Collection->FindByID("ONE")->LogActive());
  // Lookup by dictionary ID is case-sensitive.
  EXPECT_EQ(Collection->FindByID("one"), nullptr);
  // Lookup by dictionary ID is case-sensitive.
  EXPECT_EQ(Collection->Lookup(u"house"), 1);
  EXPECT_EQ(Descriptions(*Collection, true),
            (std::vector<std::string>{"banana", "Apple", "zebra"}));
}

TEST_F(ReferenceCollectionTest, TheUserFolderIsListedAfterTheDataFolder) {
  test::TTempDir Config;
  auto Settings = std::make_unique<TQuillonSettings>(
      "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(Config / "settings.reg"),
      Config / "quillon", FErrors);
  TFixturePublication Mine = Pub("MINE", "Mine", {{u"house", 1}});
  // Type "U" marks a user publication. It is placed in the folder named by UserRefDir and has the
  // same file name as the data one.
  Mine.PublicationType = "U";
  test::WriteFolderPublication(FTemp / "user" / "z.QLD", Mine);
  test::WriteFolderPublication(FData / "z.QLD", Pub("DATA", "Data", {{u"house", 1}}));
  Settings->Set(Setting::UserRefDir, (FTemp / "user").string());
  auto Collection = Make(Settings.get());
  Collection->Load();
  EXPECT_EQ(Descriptions(*Collection, false), (std::vector<std::string>{"Data", "Mine"}));
  // A user folder that does not exist is skipped without any message, leaving only the data
  // publication.
  Settings->Set(Setting::UserRefDir, (FTemp / "no such folder").string());
  auto Without = Make(Settings.get());
  Without->Load();
  EXPECT_EQ(Without->Count(), 1);
  EXPECT_TRUE(FPresenter.Texts.empty());
}

TEST_F(ReferenceCollectionTest, LookupCountHistoryAndTheCompletionEvent) {
  test::WriteFolderPublication(FData / "a.QLD", Pub("A", "A", {{u"house", 1}, {u"red", 2}}));
  auto Collection = Make();
  Collection->Load();
  std::vector<std::pair<WideString, std::int32_t>> Events;
  // Each completion event records the looked-up word and the lookup id it reports.
  Collection->SetOnSearchComplete([&](TReferenceCollection&, const WideString& Word,
                                      std::int32_t Id) { Events.emplace_back(Word, Id); });
  // The word is trimmed of blanks and line breaks before searching. The first hit returns id 1.
  EXPECT_EQ(Collection->Lookup(u" house\r\n"), 1);
  EXPECT_EQ(HitArticles((*Collection)[0]), std::vector<std::int32_t>{1});
  EXPECT_EQ(Collection->Lookup(u"nothing"), 0) << "no hit: 0, and the count stays";
  // A lookup without hits reports 0 results and releases the previous hits.
  EXPECT_EQ(Collection->ResultCount(), 0);
  EXPECT_EQ(HitArticles((*Collection)[0]), std::vector<std::int32_t>{})
      << "the hits of the last lookup were released";
  // The word taken from the context at the cursor when no word is given.
  EXPECT_EQ(Collection->Search(6, u"", u"The red-house!", -1, -1, nullptr, 0, 0), 2);
  // The event for the failed "nothing" still carries the unchanged id 1.
  EXPECT_EQ(Events, (std::vector<std::pair<WideString, std::int32_t>>{
                        {u"house", 1}, {u"nothing", 1}, {u"red", 2}}));
  const TqlHistory& History = Collection->History();
  ASSERT_EQ(History.Count(), 3);
  EXPECT_EQ(History.Items(0).Text(), u"house");
  // The third history entry comes from the Search call and keeps its context and cursor.
  const auto& Last = static_cast<const TqlHistoryItem&>(History.Items(2));
  EXPECT_EQ(Last.Context(), u"The red-house!");
  EXPECT_EQ(Last.StartPos(), 6);
  EXPECT_EQ(Last.LookupId(), 1) << "the count before this lookup";
  // An empty lookup clears the display and records nothing; the event still fires.
  EXPECT_EQ(Collection->Lookup(u" \r\n"), 0);
  EXPECT_EQ(History.Count(), 3);
  EXPECT_TRUE(History.Cleared());
  EXPECT_EQ(Events.back().second, 2);
  // Replaying repeats the current entry without adding one.
  EXPECT_EQ(Collection->ReplayHistory(), 3);
  EXPECT_EQ(History.Count(), 3);
  EXPECT_FALSE(History.Replaying());
}

TEST_F(ReferenceCollectionTest, ALookupWhileBusyIsRefusedWithoutEvent) {
  test::WriteFolderPublication(FData / "a.QLD", Pub("A", "A", {{u"house", 1}}));
  auto Collection = Make();
  Collection->Load();
  int Events = 0;
  std::int32_t Inner = 0;
  // The handler runs while the outer lookup is still in progress, so the lookup it starts is
  // nested.
  Collection->SetOnSearchComplete(
      [&](TReferenceCollection& Sender, const WideString&, std::int32_t) {
        ++Events;
        // A lookup started from inside a lookup (a message handled meanwhile).
        if (Events == 1) Inner = Sender.Lookup(u"house");
      });
  EXPECT_EQ(Collection->Lookup(u"house"), 1);
  // The nested lookup is refused with -1 and fires no event of its own.
  EXPECT_EQ(Inner, -1);
  EXPECT_EQ(Events, 1);
  // The refused lookup used no id, so the next one is 2.
  EXPECT_EQ(Collection->Lookup(u"house"), 2) << "not busy any more";
}

TEST_F(ReferenceCollectionTest, LanguageFilterPassesOwnLanguageLanguageOneAndIndependent) {
  test::WriteFolderPublication(FData / "en.QLD", Pub("EN", "English", {{u"hand", 1}}, 9));
  test::WriteFolderPublication(FData / "de.QLD", Pub("DE", "German", {{u"hand", 1}}, 7));
  test::WriteFolderPublication(FData / "any.QLD", Pub("ANY", "Any", {{u"hand", 1}}, 1));
  TFixturePublication Indep = Pub("IND", "Independent", {{u"hand", 1}}, 7);
  Indep.IndepLanguage = 1;
  test::WriteFolderPublication(FData / "ind.QLD", Indep);
  auto Collection = Make();
  Collection->Load();
  TLanguageRef English(FLanguages);
  English.AddIds("9");
  // English admits language 9, language 1 ("Any") and the publication whose IndepLanguage is 1
  // despite its language 7. It excludes plain German. The single lookup returns id 1.
  EXPECT_EQ(Collection->Search(0, u"hand", u"", -1, -1, &English, 0, 0), 1);
  EXPECT_EQ(Descriptions(*Collection, true),
            (std::vector<std::string>{"Any", "English", "Independent"}));
  // The history item keeps the filter as the id text "9".
  EXPECT_EQ(static_cast<const TqlHistoryItem*>(Collection->History().Current())->LanguageRef(),
            "9");
  // CountHits counts publications with hits under the same filter rules: 3 with English, 0 for an
  // unknown word.
  EXPECT_EQ(Collection->CountHits(false, 0, u"hand", u"", &English, 0), 3);
  EXPECT_EQ(Collection->CountHits(true, 0, u"hand", u"", nullptr, 0), 1);
  EXPECT_EQ(Collection->CountHits(false, 0, u"foot", u"", nullptr, 0), 0);
}

// Forms of a fixed analysis, and a failing one.
class TFixedAnalysis final : public TWordAnalysis {
 public:
  // Counts each call, raises an Analysis error for language 7, and returns forms only for
  // "houses". Within group 1, "house" is rank 1 and "hous" rank 2; "home" is rank 1 of group 2.
  // The 1024 on "house" matches the value given to that headword in the fixtures.
  TAnalysisResult Analyze(const TLanguage& Language, const std::string& /*Path*/,
                          const AnsiString& Word, const AnsiString& /*Context*/,
                          std::int32_t /*CursorPos*/) override {
    ++Calls;
    if (Language.Id() == 7) Raise(ErrorCode::Analysis, "TFixedAnalysis", "kit failed");
    if (Word != "houses") return {};
    return {{{"house", 1024, true, 1, 1}, {"hous", 0, true, 1, 2}, {"home", 0, true, 2, 1}},
            "houses"};
  }
  // Read by the test to check that analysis runs once per language, not once per publication.
  int Calls = 0;
};

TEST_F(ReferenceCollectionTest, AnalysedFormsAreSearchedOncePerLanguageAndFailuresFallBack) {
  test::WriteFolderPublication(
      FData / "a.QLD",
      Pub("A", "A", {{u"house", 1, 1024}, {u"hous", 2}, {u"home", 3}, {u"houses", 4}}));
  test::WriteFolderPublication(FData / "b.QLD", Pub("B", "B", {{u"house", 5, 1024}}));
  // Language 7, so the analysis raises for this publication.
  test::WriteFolderPublication(FData / "de.QLD", Pub("DE", "German", {{u"houses", 6}}, 7));
  TFixedAnalysis Analysis;
  auto Collection = Make();
  Collection->SetAnalysis(&Analysis);
  Collection->Load();
  EXPECT_EQ(Collection->Lookup(u"houses"), 1);
  // Rank 2 of group 1 is passed over once rank 1 found; group 2 is tried; the literal
  // word is searched too.
  EXPECT_EQ(HitArticles((*Collection)[0]), (std::vector<std::int32_t>{1, 3, 4}));
  // Publication B holds only "house", so that is its single hit.
  EXPECT_EQ(HitArticles((*Collection)[1]), (std::vector<std::int32_t>{5}));
  // The failed language still gets the literal search; its failure is not shown.
  EXPECT_EQ(HitArticles((*Collection)[2]), (std::vector<std::int32_t>{6}));
  // Two calls: one for language 9, shared by A and B, and one for German.
  EXPECT_EQ(Analysis.Calls, 2) << "once per language";
  EXPECT_TRUE(FPresenter.Texts.empty());
}

TEST_F(ReferenceCollectionTest, ADamagedIndexIsReportedAndTheOtherReferencesAnswer) {
  TFixturePublication Old = Pub("OLD", "Damaged", {{u"house", 1}});
  Old.FormatVersion = 0x20000;
  test::WriteFolderPublication(FData / "a.QLD", Old);
  {
    // The record of "hous" points far beyond headword.dat.
    std::string Record;
    // An offset of 1 << 30, that is 1073741824, lies far past the end of headword.dat, so
    // searching this index fails.
    AppendIndexRecord(Record, "hous", 1 << 30);
    TDirectoryStreamLoader Loader((FData / "a.QLD").string(), true);
    auto Stream = Loader.CreateStream("headword.idx");
    Stream->SetKey(StreamKey);
    // The record replaces the fixture's headword index for this publication.
    Stream->WriteString(Record);
    Loader.FreeStream(Stream);
  }
  test::WriteFolderPublication(FData / "b.QLD", Pub("NEW", "Sound", {{u"house", 2}}));
  auto Collection = Make();
  Collection->Load();
  EXPECT_EQ(Collection->Lookup(u"house"), 1);
  EXPECT_EQ(Descriptions(*Collection, true), std::vector<std::string>{"Sound"});
  // The damaged index yields exactly one message, while the sound publication still answers.
  ASSERT_EQ(FPresenter.Texts.size(), 1U);
}

TEST_F(ReferenceCollectionTest, UserPublicationHoldsNoFileOpenBetweenLookups) {
  TFixturePublication User = Pub("U1", "Mine", {{u"house", 1}});
  User.PublicationType = "U";
  test::WriteCompoundPublication(FData / "mine.QLD", User);
  auto Collection = Make();
  Collection->Load();
  ASSERT_EQ(Collection->Count(), 1);
  auto& Reference = static_cast<TReference20&>((*Collection)[0]);
  // The dynamic_cast checks that a compound user publication is backed by the storage loader.
  auto* Loader = dynamic_cast<TiStgStreamLoader*>(Reference.Loader());
  ASSERT_NE(Loader, nullptr);
  // The storage is closed after Load and again after a lookup, so it is opened only for the
  // search.
  EXPECT_FALSE(Loader->StorageOpen());
  EXPECT_EQ(Collection->Lookup(u"house"), 1);
  EXPECT_FALSE(Loader->StorageOpen());
  // A user publication without its own long template falls back to the built-in one.
  EXPECT_EQ(Reference.GetLongArtTemplate(), TReferenceLocal::BuiltInLongTemplate());
}

// The search that raises still ends: the user publication's storage, kept open for the
// search, is given back, and the next lookup answers from the other reference.
TEST_F(ReferenceCollectionTest, ASearchThatRaisesStillGivesBackTheUserPublicationsStorage) {
  TFixturePublication User = Pub("U1", "Mine", {{u"house", 1}});
  User.PublicationType = "U";
  User.FormatVersion = 0x20000;
  test::WriteCompoundPublication(FData / "mine.QLD", User);
  {
    // The record of "hous" points far beyond headword.dat.
    std::string Record;
    AppendIndexRecord(Record, "hous", 1 << 30);
    TiStgStreamLoader Loader((FData / "mine.QLD").string(), true, true);
    auto Stream = Loader.OpenStream("headword.idx");
    // OpenStream opens the existing stream, so it is truncated before the single bad record is
    // written.
    Stream->SetSize(0);
    Stream->WriteString(Record);
    Loader.FreeStream(Stream);
    Loader.Close();
  }
  test::WriteFolderPublication(FData / "other.QLD", Pub("P1", "Sound", {{u"house", 2}}));
  auto Collection = Make();
  Collection->Load();
  ASSERT_EQ(Collection->Count(), 2);
  auto& Reference = static_cast<TReference20&>(*Collection->FindByID("U1"));
  auto* Loader = dynamic_cast<TiStgStreamLoader*>(Reference.Loader());
  ASSERT_NE(Loader, nullptr);
  // Two rounds: the second proves the storage was given back and the collection still answers. The
  // id rises to 2, and the failing reference is left with no hits each time.
  for (int Lookup = 0; Lookup < 2; ++Lookup) {
    SCOPED_TRACE(Lookup);
    EXPECT_EQ(Collection->Lookup(u"house"), Lookup + 1);
    EXPECT_EQ(Descriptions(*Collection, true), std::vector<std::string>{"Sound"});
    EXPECT_FALSE(Loader->StorageOpen());
    EXPECT_EQ(Reference.GetHeadwordIndex()->GetHitCount(), 0);
  }
  // One message per lookup.
  EXPECT_EQ(FPresenter.Texts.size(), 2U);
}

// A reference whose search, or the end of it, raises as told; it counts the brackets.
class TFailingReference final : public TReference {
 public:
  // Begun and Ended count BeginSearch and EndSearch calls, so the test can check every bracket
  // opened is closed.
  TFailingReference(bool SearchRaises, bool EndRaises)
      : FSearchRaises(SearchRaises), FEndRaises(EndRaises) {}
  int Begun = 0;
  int Ended = 0;

  TSearchIndex* GetHeadwordIndex() override { return nullptr; }
  TLocalArticleIndex* GetArticleIndex() override { return nullptr; }
  AnsiString GetDescription() const override { return "Failing"; }
  AnsiString GetDictionaryID() const override { return "FAIL"; }
  std::int32_t GetOrder() const override { return 0; }
  void SetOrder(std::int32_t) override {}
  std::int32_t GetLanguage() const override { return 9; }
  std::int32_t GetLocalLanguage() const override { return 0; }
  std::int32_t GetIndepLanguage() const override { return 0; }
  AnsiString GetPublicationType() const override { return "P"; }
  bool GetOpened() const override { return true; }
  void SetOpened(bool) override {}
  std::int32_t GetFormatVersion() const override { return 0x20002; }
  bool GetAlwaysHit() const override { return false; }
  std::uint32_t GetSortLangID() const override { return 1033; }
  bool Exists(TSearchItem&) override { return false; }
  std::unique_ptr<TSearchItem> CreateSearchItem() override {
    return std::make_unique<TSearchItem>();
  }
  // Raises InvalidOffset when told to; otherwise it finds nothing.
  std::int32_t Search(TSearchItem&) override {
    if (FSearchRaises)
      Raise<EqlHeadwordIndexException>(ErrorCode::InvalidOffset, "Failing.Search", "search");
    return 0;
  }
  void BeginSearch() override { ++Begun; }
  // The counter rises before the raise, so an end that fails still counts as ended.
  void EndSearch() override {
    ++Ended;
    if (FEndRaises) Raise<EqlFileException>(ErrorCode::StreamIO, "Failing.EndSearch", "end");
  }

 private:
  bool FSearchRaises;
  bool FEndRaises;
};

TEST_F(ReferenceCollectionTest, EverySearchBracketEndsWhateverRaises) {
  struct TCase {
    const char* Name;
    bool SearchRaises;
    bool EndRaises;
    std::size_t Shown;     // during the lookup
    std::size_t Deferred;  // a failure met while the first was on its way up
  };
  // When both raise, the end failure occurs while the search failure is unwinding. It is held back
  // as deferred rather than shown.
  const TCase Cases[] = {
      {"the search raises", true, false, 1, 0},
      {"the end of a search raises", false, true, 1, 0},
      {"both raise", true, true, 1, 1},
  };
  test::WriteFolderPublication(FData / "b.QLD", Pub("P1", "Sound", {{u"house", 2}}));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The presenter outlives the loop, so earlier cases' messages are cleared first.
    FPresenter.Texts.clear();
    auto Collection = Make();
    Collection->Load();
    auto Owned = std::make_unique<TFailingReference>(C.SearchRaises, C.EndRaises);
    TFailingReference& Failing = *Owned;
    // Added after Load, the failing reference joins the search beside "Sound".
    Collection->Add(std::move(Owned));
    EXPECT_EQ(Collection->Lookup(u"house"), 1);
    EXPECT_EQ(Descriptions(*Collection, true), std::vector<std::string>{"Sound"});
    EXPECT_EQ(Failing.Begun, 1);
    EXPECT_EQ(Failing.Ended, 1);
    EXPECT_EQ(FPresenter.Texts.size(), C.Shown);
    // ReportDeferred is expected to return the number of failures held back during the lookup.
    EXPECT_EQ(FErrors.ReportDeferred(), C.Deferred);
  }
}

// At exit the read-only publications are left to the process's end; one holding an
// unsaved change is still closed, and so saves it.
TEST_F(ReferenceCollectionTest, ReleaseAtExitStillClosesWhatHasSomethingToSave) {
  test::WriteCompoundPublication(FData / "a.QLD", Pub("A", "Alpha", {{u"house", 1}}));
  const fs::path Own = FTemp / "own.QLD";
  // Written outside Data, so Load does not pick it up and Count stays 1.
  test::WriteCompoundPublication(Own, Pub("O", "Own", {{u"tree", 1}}));
  auto Collection = Make();
  Collection->Load();
  ASSERT_EQ(Collection->Count(), 1);
  // A compound publication opened only for reading has nothing to write when closed.
  EXPECT_TRUE((*Collection)[0].WritesNothingOnClose());

  auto Writable =
      std::make_unique<TReference20>(std::make_unique<TiStgStreamLoader>(Own.string(), true, true));
  // The publication holds its index streams open, so the new stream waits for the close.
  auto Stream = Writable->Loader()->CreateStream("Extra.txt");
  Stream->WriteString("kept");
  Writable->Loader()->FreeStream(Stream);
  // The pending Extra.txt stream gives this publication something to write on close.
  EXPECT_FALSE(Writable->WritesNothingOnClose());
  Collection->Add(std::move(Writable));
  EXPECT_EQ(Collection->Lookup(u"house"), 1);

  Collection->ReleaseAtExit();
  EXPECT_EQ(Collection->Count(), 0);
  // Extra.txt exists on reopening, so ReleaseAtExit did close the writable publication.
  EXPECT_TRUE(TiStgStreamLoader(Own.string(), false, false).StreamExists("Extra.txt"));
}

TEST(NormaliseTest, ContextBlanksMoveTheCursorAndTheWordIsTrimmed) {
  // Traced: two leading blanks go, and the three blanks after "big" become one. Four characters
  // before cursor 9 vanish, so it moves to 5, still on the "e" of "red".
  std::int32_t Cursor = 9;
  EXPECT_EQ(NormaliseContext(u"  big   red house", Cursor), u"big red house");
  EXPECT_EQ(Cursor, 5);
  // A cursor past the end is clamped to the new length of 3; a negative one is clamped to 0.
  Cursor = 99;
  EXPECT_EQ(NormaliseContext(u"a\r\nb  ", Cursor), u"a b");
  EXPECT_EQ(Cursor, 3);
  Cursor = -4;
  EXPECT_EQ(NormaliseContext(u"  x", Cursor), u"x");
  EXPECT_EQ(Cursor, 0);
  // Tabs and line breaks count as blanks, and the ends are trimmed.
  EXPECT_EQ(NormaliseWord(u"\t ice\r\ncream  cone\n"), u"ice cream cone");
  EXPECT_EQ(NormaliseWord(u"a    b"), u"a  b") << "one pass halves a run";
}

}  // namespace
}  // namespace quillon
