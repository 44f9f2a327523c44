/*
 * Exercises headword groups and the matching of headwords against search items.
 * THeadwordCollection writes a group with AppendTo and reads it back through LoadFromStream,
 * LoadFromBytes or the record-by-record ForEachInStream, in the text form of each format version.
 * Damaged bytes must raise EqlFileException with a fixed code, argument and severity and the place
 * that found the damage. MatchHeadword compares one stored headword with a TSearchItem under a
 * mode and version, MatchGroup gathers hits over a group, and TSearchItem20 and the Stored*Key
 * functions derive short keys from a text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "index/HeadWord.h"
#include "index/HeadwordMatch.h"
#include "index/SearchItem.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

constexpr std::int32_t V20 = FormatVersion20;
constexpr std::int32_t V21 = FormatVersion21;
constexpr std::int32_t V22 = FormatVersion22;

// The base word is empty, so each record's stored text is its full text; the group sorts what Add
// receives, so Words may come in any order.
std::string GroupBytes(std::int32_t FormatVersion, const std::vector<THeadWord>& Words) {
  THeadwordCollection Group(u"", FormatVersion);
  for (const auto& Word : Words) Group.Add(Word);
  std::string Bytes;
  Group.AppendTo(Bytes);
  return Bytes;
}

// BaseWord is put in front of each record's stored text unless the record is marked as stored
// whole.
THeadwordCollection ReadGroup(const std::string& Bytes, std::int32_t FormatVersion,
                              const WideString& BaseWord = u"") {
  THeadwordCollection Group(BaseWord, FormatVersion);
  TMemoryStream Stream(Bytes);
  Group.LoadFromStream(Stream);
  return Group;
}

TEST(HeadWordTest, StoredTextFollowsTheBaseWordUnlessWhole) {
  // A 2.2 group of base word "hous": "e" stored after it, and "house" stored whole.
  std::string Bytes;
  // Hand-built layout, all little-endian: a 32-bit record count, then per record the text length
  // in bytes (two per UTF-16 unit), an article number, 16-bit flags and the UTF-16 text.
  AppendLE32(Bytes, 2);
  for (const auto& [Flags, Text] :
       std::vector<std::pair<std::uint16_t, std::u16string>>{{0x0010, u"e"}, {0x0011, u"house"}}) {
    AppendLE32(Bytes, static_cast<std::uint32_t>(Text.size() * 2));
    AppendLE32(Bytes, 42);
    char F[2];
    WriteLE16(F, Flags);
    Bytes.append(F, 2);
    for (const char16_t C : Text) {
      WriteLE16(F, C);
      Bytes.append(F, 2);
    }
  }
  const auto Group = ReadGroup(Bytes, V22, u"hous");
  ASSERT_EQ(Group.Count(), 2);
  // Flags 0x0010 give "hous" + "e", and Categories reports 0x0010; the second record, with the low
  // bit also set, is taken whole as "house".
  EXPECT_EQ(Group.Headwords()[0].Text(), u"house");
  EXPECT_EQ(Group.Headwords()[0].StoredText(), u"e");
  EXPECT_EQ(Group.Headwords()[0].Categories(), 0x0010);
  EXPECT_EQ(Group.Headwords()[1].Text(), u"house");
}

TEST(HeadWordTest, GroupsRoundTripInEachTextFormAndSortWhenAddedOutOfOrder) {
  // Read back sorted: "ecole" before "école", and the two equal texts ordered by article number, 1
  // before 3.
  const std::vector<THeadWord> Words = {
      {u"\u00E9cole", 7, 0x20}, {u"ecole", 3, 0}, {u"ecole", 1, 0}, {u"\U0001D11Esign", 9, 0}};
  for (const std::int32_t Version : {V20, V21, V22}) {
    SCOPED_TRACE(Version);
    const auto Group = ReadGroup(GroupBytes(Version, Words), Version);
    ASSERT_EQ(Group.Count(), 4);
    EXPECT_EQ(Group.Headwords()[0].Text(), u"ecole");
    EXPECT_EQ(Group.Headwords()[0].ArticleNumber(), 1);
    EXPECT_EQ(Group.Headwords()[1].ArticleNumber(), 3);
    EXPECT_EQ(Group.Headwords()[2].Text(), u"\u00E9cole");
    EXPECT_EQ(Group.Headwords()[2].Categories(), 0x20);
    // Outside the code page 8-bit groups hold question marks.
    EXPECT_EQ(Group.Headwords()[3].Text(), Version == V22 ? u"\U0001D11Esign" : u"?sign");
  }
}

// Reading from a stream takes a group in chunks; a record header met at the end of one
// chunk was read after its text had made the buffer grow, from freed memory.
TEST(HeadWordTest, RecordHeadersAtAChunkEndAreReadBeforeTheBufferGrows) {
  // 600 records of about a dozen characters each make the group span more than three 4096-byte
  // chunks, so record headers fall at many chunk boundaries.
  std::vector<THeadWord> Words;
  for (std::int32_t I = 0; I < 600; ++I) {
    const std::string Text = "word" + std::to_string(100000 + I);
    Words.emplace_back(WideString(Text.begin(), Text.end()), 5000 + I,
                       static_cast<std::uint16_t>((I % 7) << 4));
  }
  const std::string Bytes = GroupBytes(V22, Words);
  ASSERT_GT(Bytes.size(), 3U * 4096U) << "the group must span several chunks";
  TMemoryStream Stream(Bytes);
  std::int32_t Seen = 0;
  // The texts rise with I, so sorted order equals the order built here and Seen can predict each
  // record's article and categories.
  THeadwordCollection::ForEachInStream(Stream, u"", V22, [&](const THeadWord& Word) {
    EXPECT_EQ(Word.ArticleNumber(), 5000 + Seen);
    EXPECT_EQ(Word.Categories(), (Seen % 7) << 4);
    ++Seen;
  });
  EXPECT_EQ(Seen, 600);
}

// One way of damaging a good group, and the single place the resulting error must name.
struct TCorruption {
  const char* Name;
  std::function<void(std::string&)> Damage;
  const char* Place;
};

TEST(HeadWordTest, DamagedGroupsRaiseFileErrorsWithPlace) {
  const std::string Good = GroupBytes(V22, {{u"alpha", 1, 0}, {u"alps", 2, 0}});
  // Offset 0 holds the record count and offset 4 the first text length; a negative count or one
  // too big for the stream is refused by the collection before any record, but a count of 3 for
  // two records fails inside the third record's read.
  const TCorruption Cases[] = {
      {"empty", [](std::string& B) { B.clear(); }, "THeadwordCollection.LoadFromStream"},
      {"count cut", [](std::string& B) { B.resize(3); }, "THeadwordCollection.LoadFromStream"},
      {"negative count", [](std::string& B) { WriteLE32(B.data(), 0xFFFFFFFF); },
       "THeadwordCollection.LoadFromStream"},
      {"count beyond the stream", [](std::string& B) { WriteLE32(B.data(), 0x7FFFFFFF); },
       "THeadwordCollection.LoadFromStream"},
      {"count one too many", [](std::string& B) { WriteLE32(B.data(), 3); },
       "THeadWord.LoadFromStream"},
      {"negative text length", [](std::string& B) { WriteLE32(B.data() + 4, 0x80000000); },
       "THeadWord.LoadFromStream"},
      {"text length beyond the stream", [](std::string& B) { WriteLE32(B.data() + 4, 1 << 30); },
       "THeadWord.LoadFromStream"},
      {"record cut", [](std::string& B) { B.resize(B.size() - 3); }, "THeadWord.LoadFromStream"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Bytes = Good;
    Case.Damage(Bytes);
    try {
      ReadGroup(Bytes, V22);
      ADD_FAILURE() << "nothing raised";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidOffset);
      EXPECT_THAT(Error.Places(), testing::ElementsAre(Case.Place));
      EXPECT_EQ(Error.Argument(), "headword.dat");
      EXPECT_EQ(Error.Severity(), 1);
    }
    // The same bytes in memory fail the same way.
    THeadwordCollection Again(u"", V22);
    // LoadFromBytes reads from Offset onward.
    std::size_t Offset = 0;
    EXPECT_THROW(Again.LoadFromBytes(Bytes, Offset), EqlFileException);
  }
}

// One search text Search against one stored headword Stored, under a format version and search
// mode, with the result expected.
struct TMatchCase {
  const char* Name;
  std::int32_t Version;
  std::uint16_t Mode;
  const char16_t* Search;
  const char16_t* Stored;
  TMatchResult Expected;
};

TEST(HeadwordMatchTest, CaseAndAccentRulesOfEachGenerationAndMode) {
  constexpr auto M = TMatchResult::Match;
  constexpr auto D = TMatchResult::Differ;
  // Mode 0 ignores case; 2.0 also folds accents in that comparison, while 2.1 and 2.2 add a
  // second, folded comparison that keeps case. Mode 2 is exact, gaining the folded comparison only
  // after 2.0.
  const TMatchCase Cases[] = {
      // Mode 0.
      {"2.2 mode 0 ignores case", V22, 0, u"Haus", u"haus", M},
      {"2.1 mode 0 ignores case", V21, 0, u"HAUS", u"haus", M},
      {"2.0 mode 0 ignores case", V20, 0, u"HAUS", u"haus", M},
      {"2.0 mode 0 folds accents: hauser reaches H\u00E4user", V20, 0, u"hauser", u"H\u00E4user",
       M},
      {"2.2 mode 0: folded second comparison keeps case", V22, 0, u"hauser", u"H\u00E4user", D},
      {"2.1 mode 0: folded second comparison keeps case", V21, 0, u"hauser", u"H\u00E4user", D},
      {"2.2 mode 0 folded second comparison", V22, 0, u"hauser", u"h\u00E4user", M},
      {"2.0 mode 0 keeps \u00F8 distinct", V20, 0, u"aero", u"\u00C6r\u00F8", D},
      {"2.0 mode 0 folds \u00DF", V20, 0, u"strasse", u"Stra\u00DFe", M},
      {"2.2 mode 0 apostrophe dropped by folding", V22, 0, u"lecole", u"l'\u00E9cole", M},
      // Mode 1.
      {"mode 1 folds accents", V20, 1, u"elan", u"\u00E9lan", M},
      {"mode 1 keeps case", V20, 1, u"Elan", u"\u00E9lan", D},
      {"2.2 mode 1 keeps case after folding", V22, 1, u"Elan", u"\u00E9lan", D},
      // Mode 2.
      {"2.2 mode 2 exact", V22, 2, u"haus", u"haus", M},
      {"2.2 mode 2: Haus does not match haus", V22, 2, u"Haus", u"haus", D},
      {"2.2 mode 2: \u00E9lan matches elan through folding", V22, 2, u"\u00E9lan", u"elan", M},
      {"2.0 mode 2 has no second comparison", V20, 2, u"\u00E9lan", u"elan", D},
      {"mode 3 is exact too", V22, 3, u"x", u"x", M},
      {"outside the BMP", V22, 2, u"\U0001D11E", u"\U0001D11E", M},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TSearchItem Item(Case.Search, Case.Mode);
    // Each stored headword gets article 1 and no categories, so only the texts, mode and version
    // decide.
    EXPECT_EQ(MatchHeadword(THeadWord(Case.Stored, 1, 0), Item, Case.Version), Case.Expected);
  }
}

TEST(HeadwordMatchTest, CategoriesGiveNearHitsOnlyWhenNothingElseMatches) {
  THeadwordCollection Group(u"", V20);
  Group.Add(THeadWord(u"run", 1, 0x0020));
  Group.Add(THeadWord(u"run", 2, 0x0020));
  // Noun asks for category 0x0010; both "run" entries carry only 0x0020, so each is WrongCategory
  // and MatchGroup, with no full match, returns both as near hits.
  const TSearchItem Noun(u"run", 0, 0x0010);
  EXPECT_EQ(MatchHeadword(Group.Headwords()[0], Noun, V20), TMatchResult::WrongCategory);
  std::vector<TSearchHit> Hits;
  EXPECT_EQ(MatchGroup(Group, Noun, &Hits), 2);
  EXPECT_EQ(Hits.size(), 2U);

  // Once one entry has the category, MatchGroup returns only it and drops the near hits.
  Group.Add(THeadWord(u"run", 3, 0x0010));
  Hits.clear();
  EXPECT_EQ(MatchGroup(Group, Noun, &Hits), 1);
  EXPECT_THAT(Hits, testing::ElementsAre(TSearchHit{u"run", 3}));

  // Every category required.
  const TSearchItem Both(u"run", TSearchItem::AllCategoriesRequired, 0x0030);
  // AllCategoriesRequired needs every bit of 0x0030: 0x0010 alone fails, 0x0030 matches.
  EXPECT_EQ(MatchHeadword(THeadWord(u"run", 1, 0x0010), Both, V20), TMatchResult::WrongCategory);
  EXPECT_EQ(MatchHeadword(THeadWord(u"run", 1, 0x0030), Both, V20), TMatchResult::Match);
  // From 2.1 on the folded second comparison matches whatever the categories.
  EXPECT_EQ(MatchHeadword(THeadWord(u"run", 1, 0x0020), Noun, V21), TMatchResult::Match);
  // ... but only with case kept: mode 0 "Run" is a wrong category in 2.0, no match in 2.2.
  const TSearchItem Capital(u"Run", 0, 0x0010);
  EXPECT_EQ(MatchHeadword(THeadWord(u"run", 1, 0x0020), Capital, V20), TMatchResult::WrongCategory);
  EXPECT_EQ(MatchHeadword(THeadWord(u"run", 1, 0x0020), Capital, V22), TMatchResult::Differ);
}

TEST(SearchItemTest, KeysOfEachForm) {
  TSearchItem20 Item(u"\u00C9cole");
  // WideKey keeps case and accents and cuts "École" to four characters; AnsiKey folds accents and
  // case and expands Æ to "ae".
  EXPECT_EQ(Item.WideKey(), u"\u00C9col");
  TSearchItem20 Narrow(u"\u00C9cole");
  EXPECT_EQ(Narrow.AnsiKey(), "ecol");
  TSearchItem20 Ligature(u"\u00C6r\u00F8");
  EXPECT_EQ(Ligature.AnsiKey(), "aero");
  TSearchItem20 Short(u"a");
  EXPECT_EQ(Short.WideKey(), u"a");
  // A text with UTF-8 that survived in it.
  TSearchItem20 Broken(AnsiToWide("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(Broken.AnsiKey(), "ete");
  EXPECT_EQ(StoredWideKey(u"l'\u00C9cole"), u"lec");
  EXPECT_EQ(StoredWideKey(u"\u00C9cole"), u"ecol");
  EXPECT_EQ(StoredAnsiKey(u"\u0160ule"), "sule");
  // SetText replaces the text, and the key follows it.
  Item.SetText(u"other");
  EXPECT_EQ(Item.WideKey(), u"othe");
}

}  // namespace
}  // namespace quillon
