/*
 * Tests the local headword index over in-memory headword.dat and headword.idx streams in format
 * versions 2.0, 2.1 and 2.2. A fixture either writes the streams through the index's own load
 * bracket or takes hand-built bytes, and it collects the article numbers a search returns. The
 * cases cover: folding and case rules per version; keys outside the basic plane; stored upper-case
 * and code-page keys; the key hash; the older record index; relative group entries; hit merging
 * and no-hit answers; rewriting; error codes and places for damaged streams; large indexes;
 * Locate; and hit headlines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "index/AccentTranslator.h"
#include "index/HeadwordIndex.h"
#include "index/LocalHeadwordIndex.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

constexpr std::int32_t V20 = FormatVersion20;
constexpr std::int32_t V21 = FormatVersion21;
constexpr std::int32_t V22 = FormatVersion22;

// One headword to write: its text, its article and its category bits.
struct TWord {
  WideString Text;
  std::int32_t Article;
  std::uint16_t Categories = 0;
};

// A publication's two headword streams, written by the index itself.
struct TPublication {
  TFixedIndexOwner Owner;
  TMemoryStream Data;
  TMemoryStream Index;
  TLocalHeadwordIndex Headwords;

  explicit TPublication(std::int32_t FormatVersion, const std::vector<TWord>& Words = {},
                        bool AlwaysHit = false)
      : Owner(FormatVersion, AlwaysHit), Headwords(Owner, &Data, &Index) {
    // With no words, the streams stay empty and no load bracket runs.
    if (Words.empty()) return;
    Headwords.BeginLoad(true);
    for (const auto& Word : Words) Headwords.AddHeadword(Word.Text, Word.Article, Word.Categories);
    Headwords.EndLoad();
  }
  TPublication(std::int32_t FormatVersion, const std::string& DataBytes,
               const std::string& IndexBytes)
      : Owner(FormatVersion), Data(DataBytes), Index(IndexBytes), Headwords(Owner, &Data, &Index) {}

  std::set<std::int32_t> Articles(const WideString& Text, std::uint16_t Mode = 0) {
    TSearchItem20 Item(Text, Mode);
    // The return value is ignored. The set is built from Hits, so an article listed under several
    // homographs counts once.
    Headwords.Search(Item);
    std::set<std::int32_t> Found;
    for (const auto& Hit : Headwords.Hits()) Found.insert(Hit.ArticleNumber);
    return Found;
  }
};

const std::vector<TWord> SampleWords = {
    {u"\u00E9cole", 1},   {u"H\u00E4user", 2}, {u"Haus", 3}, {u"haus", 4}, {u"\u00C6r\u00F8", 5},
    {u"l'\u00E9cole", 6}, {u"New York", 7},    {u"a", 8},    {u"I", 9},    {u"Hausboot", 11},
    {u"\u00E9lan", 12},
};

struct TLookupCase {
  const char* Name;
  const char16_t* Text;
  std::uint16_t Mode;
  std::set<std::int32_t> V20Hits;
  std::set<std::int32_t> V22Hits;  // 2.1 answers as 2.2 unless V21Differs
};

TEST(LocalHeadwordIndexTest, LookupsOfEachGenerationFollowItsKeysAndComparisons) {
  const TLookupCase Cases[] = {
      {"typed form with accent", u"\u00E9cole", 0, {1}, {1}},
      {"unaccented form reaches the accented headword", u"ecole", 0, {1}, {1}},
      {"capitals: folded comparison ignores case only in 2.0", u"ECOLE", 0, {1}, {}},
      {"hauser reaches H\u00E4user only in 2.0", u"hauser", 0, {2}, {}},
      {"homographs in other case are all listed", u"haus", 0, {3, 4}, {3, 4}},
      {"mode 2 is exact", u"Haus", 2, {3}, {3}},
      {"key with apostrophe, typed", u"l'\u00E9cole", 0, {6}, {6}},
      {"key with a space", u"new york", 0, {7}, {7}},
      {"one-letter key", u"a", 0, {8}, {8}},
      {"one-letter capital key", u"i", 0, {9}, {9}},
      {"longer word in the same group", u"hausboot", 0, {11}, {11}},
      {"2.2 mode 2 folds in its second comparison", u"elan", 2, {}, {12}},
      {"a word that is not there", u"hausen", 0, {}, {}},
      {"2.2 keeps \u00E6 and \u00F8 in its key", u"\u00E6r\u00F8", 0, {5}, {5}},
  };
  // Every version writes and searches the same words; 2.1 must give the 2.2 answers in every case.
  for (const std::int32_t Version : {V20, V21, V22}) {
    TPublication Pub(Version, SampleWords);
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Name) + " in " + std::to_string(Version));
      EXPECT_EQ(Pub.Articles(Case.Text, Case.Mode), Version == V20 ? Case.V20Hits : Case.V22Hits);
    }
  }
}

TEST(LocalHeadwordIndexTest, WordsOutsideTheBasicPlaneAreFoundIn22) {
  // Each word begins with, ends in, or consists of a character stored as a surrogate pair.
  TPublication Pub(
      V22,
      {{u"\U0001D11E clef", 1}, {u"\U0001D11E", 2}, {u"x\U0001D11E", 3}, {u"abc\U0001D11E", 4}});
  EXPECT_EQ(Pub.Articles(u"\U0001D11E clef"), std::set<std::int32_t>{1});
  EXPECT_EQ(Pub.Articles(u"\U0001D11E"), std::set<std::int32_t>{2});
  EXPECT_EQ(Pub.Articles(u"x\U0001D11E"), std::set<std::int32_t>{3});
  // The 4-unit key cuts the pair in two; the key is written as UTF-16 and still found.
  EXPECT_EQ(Pub.Articles(u"abc\U0001D11E"), std::set<std::int32_t>{4});
}

TEST(LocalHeadwordIndexTest, AHeadwordWhoseTypedKeyIsAnotherGroupsKeyIsStoredThere) {
  // "\u0178" (capital y with diaeresis) has no folded form but lower-cases to a foldable
  // letter, so "\u0178xyz" lies under "\u00FFxyz", the typed key of "\u00FFxyz".
  TPublication Pub(V22, {{u"\u0178xyz", 1}, {u"\u00FFxyz", 2}});
  EXPECT_EQ(Pub.Articles(u"\u00FFxyz", TSearchItem::ModeExact), std::set<std::int32_t>{2});
  // Each exact search must reach only its own headword, even though one is stored under the
  // other's typed key.
  EXPECT_EQ(Pub.Articles(u"\u0178xyz", TSearchItem::ModeExact), std::set<std::int32_t>{1});
}

TEST(LocalHeadwordIndexTest, StoredKeysAreLowerCaseAndHeadwordsListedAfterReloading) {
  TPublication Pub(V22, SampleWords);
  // BeginLoad(false) reads the existing streams into memory so keys and headwords can be listed.
  Pub.Headwords.BeginLoad(false);
  const auto Keys = Pub.Headwords.LoadedKeys();
  for (const auto& Key : Keys) EXPECT_EQ(Key, LowerCaseW(Key));
  EXPECT_EQ(Pub.Headwords.GetHeadwordCount(), static_cast<std::int32_t>(SampleWords.size()));
  std::vector<TSearchHit> All;
  EXPECT_EQ(Pub.Headwords.GetHeadwords(All, 0, 1000),
            static_cast<std::int32_t>(SampleWords.size()));
  std::vector<TSearchHit> Expected;
  Expected.reserve(SampleWords.size());
  for (const auto& W : SampleWords) Expected.push_back({W.Text, W.Article});
  EXPECT_THAT(All, UnorderedElementsAreArray(Expected));
  EXPECT_EQ(Pub.Headwords.GetArticleHeadword(3), "Haus");
  // An article with no headword gives an empty string instead of raising.
  EXPECT_EQ(Pub.Headwords.GetArticleHeadword(99), "");
  const auto First = Pub.Headwords.GetHeadword(0);
  ASSERT_NE(First, nullptr);
  // An index equal to the count is one past the end and gives null.
  EXPECT_EQ(Pub.Headwords.GetHeadword(static_cast<std::int32_t>(SampleWords.size())), nullptr);
  std::int32_t At = -1;
  EXPECT_TRUE(Pub.Headwords.Locate(u"Hausboot", At));
  // Locate sets At to a position in the listed headwords; for Hausboot that entry begins with
  // Haus.
  EXPECT_EQ(All[static_cast<std::size_t>(At)].Text.substr(0, 4), u"Haus");
  Pub.Headwords.EndLoad();
  // EndLoad releases the loaded headwords, so the count is zero again.
  EXPECT_EQ(Pub.Headwords.GetHeadwordCount(), 0);
}

TEST(LocalHeadwordIndexTest, MergedSearchesKeepOneHitPerArticleAndAnswerNoHitWhenAsked) {
  TPublication Pub(V22, SampleWords, true);
  auto& Index = Pub.Headwords;
  // Inside a BeginSearch/EndSearch bracket the hits of several searches merge. haus and Haus each
  // find articles 3 and 4, and the merged list keeps each article once.
  Index.BeginSearch();
  TSearchItem20 First(u"haus");
  TSearchItem20 Second(u"Haus");
  EXPECT_EQ(Index.Search(First), 2);
  EXPECT_EQ(Index.Search(Second), 2);
  Index.EndSearch();
  EXPECT_THAT(Index.Hits(), ElementsAre(TSearchHit{u"Haus", 3}, TSearchHit{u"haus", 4}));

  // The searches keep their order: the lemma a lookup ranks first (article 11) before
  // the word as written (articles 3 and 4), each search's own hits in article order.
  Index.BeginSearch();
  TSearchItem20 Lemma(u"Hausboot");
  TSearchItem20 Word(u"haus");
  Index.Search(Lemma);
  Index.Search(Word);
  Index.Search(Lemma);
  Index.EndSearch();
  EXPECT_THAT(Index.Hits(), ElementsAre(TSearchHit{u"Hausboot", 11}, TSearchHit{u"Haus", 3},
                                        TSearchHit{u"haus", 4}));

  Index.BeginSearch();
  // Both searches miss, so the bracket ends with a single no-hit entry carrying the text of
  // nowhere.
  TSearchItem20 Short(u"xyz");
  TSearchItem20 Long(u"nowhere");
  Index.Search(Short);
  Index.Search(Long);
  Index.EndSearch();
  EXPECT_THAT(Index.Hits(), ElementsAre(TSearchHit{u"nowhere", NoHitArticle}));

  // Outside a bracket a search that finds nothing answers the same way, without the
  // hits of the search before it.
  TSearchItem20 Hit(u"a");
  EXPECT_EQ(Index.Search(Hit), 1);
  TSearchItem20 Miss(u"zzzz");
  EXPECT_EQ(Index.Search(Miss), 1);
  // The no-hit answer still counts as one hit, with NoHitArticle as its article.
  EXPECT_EQ(Index.GetHitArticle(0), NoHitArticle);

  // Cancelling brings back the hits from before the bracket.
  Index.Search(Hit);
  Index.BeginSearch();
  Index.Search(First);
  Index.CancelSearch();
  EXPECT_THAT(Index.Hits(), ElementsAre(TSearchHit{u"a", 8}));
}

TEST(LocalHeadwordIndexTest, ANoHitOutsideABracketShowsItsOwnTextNotALongerEarlierOne) {
  for (const std::int32_t Version : {V20, V22}) {
    SCOPED_TRACE(Version);
    // The longer text is searched first. The no-hit entry must then hold exactly zzzz, with
    // nothing left over from the earlier text.
    TPublication Pub(Version, SampleWords, true);
    TSearchItem20 Long(u"nowhere at all");
    TSearchItem20 Short(u"zzzz");
    Pub.Headwords.Search(Long);
    Pub.Headwords.Search(Short);
    EXPECT_THAT(Pub.Headwords.Hits(), ElementsAre(TSearchHit{u"zzzz", NoHitArticle}));
  }
}

TEST(LocalHeadwordIndexTest, ContainsReachesWhatSearchReaches) {
  for (const std::int32_t Version : {V20, V22}) {
    SCOPED_TRACE(Version);
    TPublication Pub(Version, SampleWords);
    // A plain accented key, its capitalised form, a lower-case key and a key with an apostrophe
    // must all be found in both versions.
    for (const char16_t* Text : {u"\u00E9cole", u"\u00C9cole", u"haus", u"l'\u00E9cole"}) {
      TSearchItem20 Item(Text);
      EXPECT_TRUE(Pub.Headwords.Contains(Item)) << WideToUtf8(Text);
    }
    TSearchItem20 Missing(u"hausen");
    EXPECT_FALSE(Pub.Headwords.Contains(Missing));
    // After the Contains calls, the hit list is still empty.
    EXPECT_EQ(Pub.Headwords.GetHitCount(), 0);
  }
}

// A 2.2 headword.dat holding the groups of Words, and a filer index listing Keys in
// order, key i pointing at group i.
std::pair<std::string, std::string> FilerFiles(
    const std::vector<std::pair<WideString, std::vector<TWord>>>& Groups) {
  std::string Data;
  std::string Index;
  AppendFilerStart(Index);
  for (const auto& [Key, Words] : Groups) {
    AppendFilerEntry(Index, Key, static_cast<std::int32_t>(Data.size()));
    // Each group's base word is its key, written in the 2.2 layout.
    THeadwordCollection Group(Key, V22);
    for (const auto& W : Words) Group.Add(THeadWord(W.Text, W.Article, W.Categories));
    Group.AppendTo(Data);
  }
  AppendFilerEnd(Index);
  return {Data, Index};
}

TEST(LocalHeadwordIndexTest, StoredUpperCaseKeysAndSplitHomographsAreStillFound) {
  const auto [Data, Index] =
      FilerFiles({{u"HAUS", {{u"HAUS", 1}}}, {u"Haus", {{u"Haus", 2}}}, {u"haus", {{u"haus", 3}}}});
  TPublication Pub(V22, Data, Index);
  // A lower-case search reaches all three groups, although two of the keys are stored with
  // capitals.
  EXPECT_EQ(Pub.Articles(u"haus"), (std::set<std::int32_t>{1, 2, 3}));
  // HAUS gives offset 0, the group stored under HAUS itself.
  EXPECT_EQ(Pub.Headwords.FindGroupOffset(u"HAUS"), 0);
  // Writing it back stores one lower-case key.
  Pub.Headwords.BeginLoad(false);
  EXPECT_EQ(Pub.Headwords.GetHeadwordCount(), 3);
  // Marks the loaded index as modified, so EndLoad writes it back.
  Pub.Headwords.SetModified(true);
  Pub.Headwords.EndLoad();
  Pub.Headwords.BeginLoad(false);
  // After the write, the three groups sit under the single key haus.
  EXPECT_THAT(Pub.Headwords.LoadedKeys(), ElementsAre(u"haus"));
  Pub.Headwords.EndLoad();
  EXPECT_EQ(Pub.Articles(u"HAUS"), (std::set<std::int32_t>{1, 2, 3}));
}

TEST(LocalHeadwordIndexTest, LookupsScanTheKeyListUntilTheKeyHashPaysAndFindTheSame) {
  auto [Data, Index] = FilerFiles({{u"haus", {{u"haus", 1}}},
                                   {u"HAUS", {{u"HAUSE", 2}}},
                                   {u"\u00C4pfe", {{u"\u00C4pfel", 3}}},
                                   {u"\u65E5\u672C\u8A9E", {{u"\u65E5\u672C\u8A9E", 4}}},
                                   {u"bank", {{u"bank", 5}}}});
  // A key in code-page bytes ("\xC4rge", Windows-1252), as other writers store it.
  const auto GroupAt = static_cast<std::int32_t>(Data.size());
  THeadwordCollection Group(u"\u00C4rge", V22);
  Group.Add(THeadWord(u"\u00C4rger", 6, 0));
  Group.AppendTo(Data);
  Index.pop_back();  // the list end
  // The entry is written by hand so the key keeps its single-byte form. The new group's offset
  // follows as four little-endian bytes.
  Index += std::string("\x06\x04\xC4rge\x04", 7);
  char Offset[4];
  WriteLE32(Offset, static_cast<std::uint32_t>(GroupAt));
  Index.append(Offset, 4);
  AppendFilerEnd(Index);

  TPublication Hashed(V22, Data, Index);
  // Hashed loads the key hash up front. Fresh is a new publication for each case: it must give the
  // same answer by scanning, without loading the hash for a single lookup.
  Hashed.Headwords.LoadKeyHash();
  const std::vector<std::pair<const char16_t*, std::set<std::int32_t>>> Cases = {
      {u"haus", {1}},
      {u"HAUSE", {2}},
      {u"\u00E4pfel", {3}},
      {u"\u00C4PFEL", {3}},
      {u"\u65E5\u672C\u8A9E", {4}},
      {u"\u00E4rger", {6}},
      {u"\u00C4rger", {6}},
      {u"nowhere", {}},
  };
  for (const auto& [Text, Expected] : Cases) {
    SCOPED_TRACE(WideToUtf8(Text));
    EXPECT_EQ(Hashed.Articles(Text), Expected);
    TPublication Fresh(V22, Data, Index);
    EXPECT_EQ(Fresh.Articles(Text), Expected);
    EXPECT_FALSE(Fresh.Headwords.KeyHashLoaded());
  }
  // A publication looked up in again and again files its keys once and answers the same.
  TPublication Busy(V22, Data, Index);
  for (int Round = 0; Round < 3; ++Round) {
    for (const auto& [Text, Expected] : Cases) EXPECT_EQ(Busy.Articles(Text), Expected);
  }
  EXPECT_TRUE(Busy.Headwords.KeyHashLoaded());
}

std::pair<std::string, std::string> RecordFiles(
    std::int32_t Version, const std::vector<std::pair<AnsiString, std::vector<TWord>>>& Groups) {
  std::string Data;
  std::string Index;
  // Writes the older record index, one record per key with its offset, in the order given and
  // without sorting.
  for (const auto& [Key, Words] : Groups) {
    AppendIndexRecord(Index, Key, static_cast<std::int32_t>(Data.size()));
    THeadwordCollection Group(AnsiToWide(Key), Version);
    for (const auto& W : Words) Group.Add(THeadWord(W.Text, W.Article, W.Categories));
    Group.AppendTo(Data);
  }
  return {Data, Index};
}

TEST(LocalHeadwordIndexTest, RecordFormFindsEqualNeighboursAndKeysOutOfOrder) {
  {
    const auto [Data, Index] = RecordFiles(V21, {{"alps", {{u"alps", 1}}},
                                                 {"HAUS", {{u"Haus", 2}}},
                                                 {"haus", {{u"haus", 3}}},
                                                 {"zz", {{u"zz", 4}}}});
    TPublication Pub(V21, Data, Index);
    // HAUS and haus are neighbouring records whose keys match when folded, and both groups are
    // found.
    EXPECT_EQ(Pub.Articles(u"haus"), (std::set<std::int32_t>{2, 3}));
    // ALPS matches the alps record at offset 0; a key that is absent gives -1.
    EXPECT_EQ(Pub.Headwords.FindGroupRecord("ALPS").second, 0);
    EXPECT_EQ(Pub.Headwords.FindGroupRecord("nope").second, -1);
  }
  {
    // Sorted in some other order: the bisection misses "alps", the record map does not.
    const auto [Data, Index] = RecordFiles(
        V20, {{"zz", {{u"zz", 4}}}, {"haus", {{u"haus", 3}}}, {"alps", {{u"alps", 1}}}});
    TPublication Pub(V20, Data, Index);
    EXPECT_EQ(Pub.Articles(u"alps"), std::set<std::int32_t>{1});
    EXPECT_EQ(Pub.Articles(u"zz"), std::set<std::int32_t>{4});
  }
}

TEST(LocalHeadwordIndexTest, GroupsStoredRelativeToTheirBaseWordReadWhole) {
  // A group of base word "hous" holding "e" (relative) and "houses" (whole).
  std::string Data;
  // Layout as written here: a 32-bit word count, then for each word its byte length, its article,
  // a 16-bit flag and its UTF-16 units.
  AppendLE32(Data, 2);
  for (const auto& [Flags, Text] :
       std::vector<std::pair<std::uint16_t, std::u16string>>{{0, u"e"}, {1, u"houses"}}) {
    AppendLE32(Data, static_cast<std::uint32_t>(Text.size() * 2));
    AppendLE32(Data, Flags == 0 ? 1 : 2);
    char B[2];
    WriteLE16(B, Flags);
    Data.append(B, 2);
    for (const char16_t C : Text) {
      WriteLE16(B, C);
      Data.append(B, 2);
    }
  }
  std::string Index;
  AppendFilerStart(Index);
  AppendFilerEntry(Index, u"hous", 0);
  AppendFilerEnd(Index);
  TPublication Pub(V22, Data, Index);
  // The relative entry e under base hous reads as house, and a search starting with a capital
  // finds it too.
  EXPECT_EQ(Pub.Articles(u"house"), std::set<std::int32_t>{1});
  EXPECT_EQ(Pub.Articles(u"House"), std::set<std::int32_t>{1});
  Pub.Headwords.BeginLoad(false);
  std::vector<TSearchHit> All;
  Pub.Headwords.GetHeadwords(All, 0, 10);
  // Listing gives both entries as whole words; the relative one is joined to its base.
  EXPECT_THAT(All, ElementsAre(TSearchHit{u"house", 1}, TSearchHit{u"houses", 2}));
  Pub.Headwords.EndLoad();
}

TEST(LocalHeadwordIndexTest, SearchInsideALoadBracketLeavesTheLoadedGroupsAlone) {
  TPublication Pub(V22, SampleWords);
  auto& Index = Pub.Headwords;
  Index.BeginLoad(false);
  const std::int32_t Loaded = Index.GetHeadwordCount();
  EXPECT_EQ(Pub.Articles(u"haus"), (std::set<std::int32_t>{3, 4}));
  EXPECT_EQ(Index.GetHeadwordCount(), Loaded);
  std::vector<TSearchHit> All;
  // Every loaded headword is still listed after the search.
  EXPECT_EQ(Index.GetHeadwords(All, 0, Loaded), Loaded);
  Index.EndLoad();
}

TEST(LocalHeadwordIndexTest, RewriteKeepsTheOldIndexUntilTheNewOneIsComplete) {
  TPublication Pub(V22, SampleWords);
  auto& Index = Pub.Headwords;
  const std::string OldData = Pub.Data.Bytes();
  int Progress = 0;
  // Progress keeps the last value reported; EndLoad must end at 100.
  Index.SetOnProgress([&](int Value) { Progress = Value; });
  // A rewrite starts empty, so after EndLoad only the added headword remains.
  Index.BeginLoad(true);
  Index.AddHeadword(u"neu", 50, 0);
  // The streams still hold the old index, and searches answer from it.
  EXPECT_EQ(Pub.Data.Bytes(), OldData);
  EXPECT_EQ(Pub.Articles(u"haus"), (std::set<std::int32_t>{3, 4}));
  EXPECT_EQ(Pub.Articles(u"neu"), std::set<std::int32_t>{});
  Index.EndLoad();
  EXPECT_EQ(Progress, 100);
  EXPECT_EQ(Pub.Articles(u"haus"), std::set<std::int32_t>{});
  EXPECT_EQ(Pub.Articles(u"neu"), std::set<std::int32_t>{50});
}

TEST(LocalHeadwordIndexTest, HeadwordsAreAddedOnlyInsideALoadBracket) {
  TPublication Pub(V22);
  // Outside a load bracket, adding raises; inside one, an empty text raises.
  EXPECT_THROW(Pub.Headwords.AddHeadword(u"x", 1, 0), EqlHeadwordIndexException);
  Pub.Headwords.BeginLoad(true);
  EXPECT_THROW(Pub.Headwords.AddHeadword(u"", 1, 0), EqlHeadwordIndexException);
  Pub.Headwords.EndLoad();
}

struct TIndexCorruption {
  const char* Name;
  std::int32_t Version;
  std::function<void(std::string& Data, std::string& Index)> Damage;
  std::int32_t Code;
  std::vector<std::string> Places;
};

TEST(LocalHeadwordIndexTest, DamagedIndexesRaiseIndexErrorsWithCodeAndPlace) {
  // Damage found while reading the key list carries both the reader's place and the load's place.
  // A bad group offset found while loading carries only the load's place.
  const std::vector<std::string> ReadPlaces = {"THeadwordIndex.Read",
                                               "TLocalHeadwordIndex.LoadData"};
  const std::vector<std::string> LoadPlace = {"TLocalHeadwordIndex.LoadData"};
  const TIndexCorruption Cases[] = {
      {"wrong signature", V22, [](std::string&, std::string& I) { I[0] = 'X'; },
       ErrorCode::InvalidFormat, ReadPlaces},
      {"no list start", V22, [](std::string&, std::string& I) { I[4] = 7; },
       ErrorCode::InvalidFormat, ReadPlaces},
      {"unknown key type", V22, [](std::string&, std::string& I) { I[5] = 9; },
       ErrorCode::InvalidFormat, ReadPlaces},
      {"key longer than the stream", V22, [](std::string&, std::string& I) { I[6] = 120; },
       ErrorCode::InvalidOffset, ReadPlaces},
      {"list end missing", V22, [](std::string&, std::string& I) { I.pop_back(); },
       ErrorCode::InvalidOffset, ReadPlaces},
      {"group offset beyond headword.dat", V22, [](std::string& D, std::string&) { D.resize(24); },
       ErrorCode::InvalidOffset, LoadPlace},
      {"record offset beyond headword.dat", V21,
       [](std::string&, std::string& I) { WriteLE32(I.data() + 4, 1 << 20); },
       ErrorCode::InvalidOffset, LoadPlace},
      {"negative record offset", V20,
       [](std::string&, std::string& I) { WriteLE32(I.data() + 4, 0xFFFFFFF0); },
       ErrorCode::InvalidOffset, LoadPlace},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case damages a fresh copy of a good two-word index.
    TPublication Good(Case.Version, {{u"alpha", 1}, {u"beta", 2}});
    std::string Data = Good.Data.Bytes();
    std::string Index = Good.Index.Bytes();
    Case.Damage(Data, Index);
    TPublication Bad(Case.Version, Data, Index);
    try {
      // Loading the whole index must hit the damage and raise here.
      Bad.Headwords.LoadData(false);
      ADD_FAILURE() << "nothing raised";
    } catch (const EqlHeadwordIndexException& Error) {
      EXPECT_EQ(Error.Code(), Case.Code);
      EXPECT_EQ(Error.Places(), Case.Places);
      EXPECT_EQ(Error.Argument(), "headword.idx");
    } catch (const EQuillonException& Other) {
      // Any other program exception fails the test and reports its class and places.
      ADD_FAILURE() << Other.ClassName() << " " << Other.PlacesText();
    }
    // A lookup never crashes on it: it finds nothing, or raises the program's errors.
    try {
      Bad.Articles(u"alpha");
      Bad.Articles(u"beta");
    } catch (const EQuillonException&) {
    }
  }
}

TEST(LocalHeadwordIndexTest, SearchOfAGroupOutsideHeadwordDatRaisesWithItsPlace) {
  TPublication Good(V22, {{u"alpha", 1}});
  std::string Index;
  AppendFilerStart(Index);
  // The key points far past the end of headword.dat. That only shows when a search reads the
  // group.
  AppendFilerEntry(Index, u"alph", 5000);
  AppendFilerEnd(Index);
  TPublication Bad(V22, Good.Data.Bytes(), Index);
  try {
    Bad.Articles(u"alpha");
    ADD_FAILURE() << "nothing raised";
  } catch (const EqlHeadwordIndexException& Error) {
    EXPECT_EQ(Error.Code(), ErrorCode::InvalidOffset);
    EXPECT_THAT(Error.Places(), ElementsAre("TLocalHeadwordIndex.Search"));
  }
}

TEST(LocalHeadwordIndexTest, KeysBeforeADamagedTailAreStillFound) {
  TPublication Good(V22, {{u"alpha", 1}, {u"beta", 2}});
  std::string Index = Good.Index.Bytes();
  Index.resize(Index.size() - 3);  // the last entry loses its offset
  // Both the scan and the key hash must keep the keys read before the damaged entry and give
  // nothing for the damaged one.
  for (const bool Hash : {false, true}) {
    SCOPED_TRACE(Hash ? "key hash" : "scan");
    TPublication Bad(V22, Good.Data.Bytes(), Index);
    if (Hash) Bad.Headwords.LoadKeyHash();
    EXPECT_EQ(Bad.Articles(u"alpha"), std::set<std::int32_t>{1});
    EXPECT_EQ(Bad.Articles(u"beta"), std::set<std::int32_t>{});
  }
}

TEST(LocalHeadwordIndexTest, HundredThousandHeadwordsRoundTrip) {
  std::vector<TWord> Words;
  Words.reserve(100000);
  for (std::int32_t I = 0; I < 100000; ++I)
    Words.push_back({u"w" + Utf8ToWide(std::to_string(I * 7919 % 100000)) + u"x", I});
  TPublication Pub(V22, Words);
  for (const std::int32_t I : {0, 1, 4242, 99999}) {
    const auto& W = Words[static_cast<std::size_t>(I)];
    EXPECT_EQ(Pub.Articles(W.Text), std::set<std::int32_t>{W.Article});
  }
  Pub.Headwords.BeginLoad(false);
  EXPECT_EQ(Pub.Headwords.GetHeadwordCount(), 100000);
  Pub.Headwords.EndLoad();
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

TEST(LocalHeadwordIndexTest, LocateGivesTheFirstHeadwordOfAKeyInEachForm) {
  for (const std::int32_t Version : {FormatVersion20, FormatVersion22}) {
    SCOPED_TRACE(Version);
    TPublication Pub(Version, {{u"apple", 1}, {u"house", 2}, {u"houses", 3}, {u"zebra", 4}});
    auto& Index = Pub.Headwords;
    Index.BeginLoad(false);
    std::vector<TSearchHit> All;
    Index.GetHeadwords(All, 0, 10);
    std::int32_t At = -1;
    // Locate folds case. For a word that is present it points At at house, the headword listed
    // before houses.
    EXPECT_TRUE(Index.Locate(u"Houses", At));
    EXPECT_EQ(All.at(static_cast<std::size_t>(At)).Text, u"house");
    // A word that is absent returns false but still sets At, here to zebra, the entry after the
    // place where kite would sort.
    EXPECT_FALSE(Index.Locate(u"kite", At));
    EXPECT_EQ(All.at(static_cast<std::size_t>(At)).Text, u"zebra");
    Index.EndLoad();
  }
}

TEST(LocalHeadwordIndexTest, HitHeadlineEndsAtTheFirstLineFeed) {
  TPublication Pub(FormatVersion22, {{u"two\nlines", 1}});
  TSearchItem20 Item(u"two\nlines");
  ASSERT_EQ(Pub.Headwords.Search(Item), 1);
  // The headline keeps the text up to the first line feed; the hit text keeps all of it.
  EXPECT_EQ(Pub.Headwords.GetHitHeadline(0), "two");
  EXPECT_EQ(Pub.Headwords.GetHitText(0), "two\nlines");
}

}  // namespace
}  // namespace quillon
