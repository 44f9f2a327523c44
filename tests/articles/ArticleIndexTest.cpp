/*
 * Tests article indexes over in-memory streams, in two families. In the 1.x forms the article info
 * is either a list of offsets or records of four numbers. In the 2.x form it is a table of encoded
 * locators sorted by number. Small helpers build the info bytes and read back the numbers of a
 * written table. The tests cover lookup by number, neighbour search, range checks of a locator
 * against the article text, merging in updates, eight-bit records through a tag list, and the
 * cached, shared articles that the index renders with templates.
 */
#include <gtest/gtest.h>

#include "articles/ArticleIndex.h"
#include "articles/LocalArticle.h"
#include "index/HeadWord.h"
#include "platform/Endian.h"
#include "storage/CompressedFile.h"
#include "storage/PublicationFormat.h"
#include "storage/SimpleFile.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;

std::string Le32s(std::initializer_list<std::int32_t> Values) {
  std::string Bytes;
  // Each value is cast to unsigned and appended as four little-endian bytes, so a negative number
  // keeps its two's-complement bits.
  for (const auto Value : Values) AppendLE32(Bytes, static_cast<std::uint32_t>(Value));
  return Bytes;
}

std::string Locators(std::initializer_list<TArticleLocator> Values) {
  std::string Bytes;
  // Locators are written in the order given; nothing here sorts them.
  for (const auto& Value : Values) AppendArticleLocator(Bytes, Value);
  return Bytes;
}

std::vector<std::int32_t> NumbersIn(const std::string& ArtInfo) {
  std::vector<std::int32_t> Numbers;
  // Only whole locators are read; a trailing part shorter than ArticleLocatorSize is ignored.
  for (std::size_t At = 0; At + ArticleLocatorSize <= ArtInfo.size(); At += ArticleLocatorSize)
    Numbers.push_back(ReadArticleLocator(ArtInfo.data() + At).ArticleID);
  return Numbers;
}

TEST(ArticleIndexTest, OffsetListOfLater1xGivesRangesFromTheNextOffset) {
  TMemoryStream Text(std::string(500, 'x'));
  TSimpleFile Records(&Text);
  // In 1.2 the info is a list of start offsets, and each article runs to the next offset. Article
  // 2 starts at 120 and the next at 300, so its length is 180; article 3 runs to the end of the
  // 500 bytes, giving 200.
  TMemoryStream ArtInfo(Le32s({0, 120, 300}));
  TArticleIndex1x Index("Sample", &Records, &ArtInfo, FormatVersion12);
  EXPECT_EQ(Index.GetArticleInfo(1), (TArticleLocator{1, 0, 120, 0}));
  EXPECT_EQ(Index.GetArticleInfo(2), (TArticleLocator{2, 120, 180, 0}));
  EXPECT_EQ(Index.GetArticleInfo(3), (TArticleLocator{3, 300, 200, 0})) << "to the end";
  // Numbering runs from 1 to 3, so zero, 4 and negatives raise ArticleNotFound.
  for (const std::int32_t Missing : {0, 4, -7}) {
    SCOPED_TRACE(Missing);
    EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetArticleInfo(Missing); }),
              ErrorCode::ArticleNotFound);
  }
  // In this form the neighbours are the next and previous numbers; past article 3 there is none.
  EXPECT_EQ(Index.FindAdjacentInfo(2, true), Index.GetArticleInfo(3));
  EXPECT_EQ(Index.FindAdjacentInfo(2, false), Index.GetArticleInfo(1));
  EXPECT_FALSE(Index.FindAdjacentInfo(3, true).has_value());
}

TEST(ArticleIndexTest, RecordsOf10NumberArticlesFromZero) {
  TMemoryStream Text(std::string("firstsecond"));
  TSimpleFile Records(&Text);
  // In 1.0 each article is four numbers, and articles are numbered from 0; the second and third
  // numbers give offset 0, length 5 for "first" and offset 5, length 6 for "second".
  TMemoryStream ArtInfo(Le32s({9, 0, 5, 0}) + Le32s({9, 5, 6, 7}));
  TArticleIndex1x Index("Sample", &Records, &ArtInfo, FormatVersion10);
  EXPECT_EQ(Index.GetText(Index.GetArticleInfo(0)), u"first");
  EXPECT_EQ(Index.GetText(Index.GetArticleInfo(1)), u"second");
  try {
    Index.GetArticleInfo(2);
    ADD_FAILURE() << "raised nothing";
  } catch (const EqlIndexException& Error) {
    // The message names the missing number and the index name, and the first place recorded is
    // CreateArtInfo.
    EXPECT_EQ(Error.Message(), "Article # 2 was not found in Sample.");
    EXPECT_EQ(Error.Places().front(), "TArticleIndex1x.CreateArtInfo");
  }
}

TEST(ArticleIndexTest, LocatorsOutsideTheArticleTextRaiseTheIndexError) {
  TMemoryStream Text(std::string(100, 'x'));
  TSimpleFile Records(&Text);
  // GetArticleInfo returns each locator as stored; only GetText checks it against the 100 bytes of
  // text and raises InvalidOffset. The last two cases stay inside int32 on their own but lie far
  // past the end.
  const struct {
    const char* Name;
    TArticleLocator Locator;
  } Cases[] = {
      {"negative offset", {1, -1, 10, 0}},
      {"negative length", {2, 10, -1, 0}},
      {"past the end", {3, 95, 10, 0}},
      {"huge length", {4, 0, 0x7FFFFFFF, 0}},
      {"offset past the end", {5, 0x7FFFFFF0, 1, 0}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream ArtInfo(Locators({C.Locator}));
    TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion20, nullptr);
    const auto Locator = Index.GetArticleInfo(C.Locator.ArticleID);
    EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetText(Locator); }),
              ErrorCode::InvalidOffset);
  }
  // The offset list of later 1.x: offsets running backwards.
  TMemoryStream ArtInfo(Le32s({50, 20}));
  // Offsets 50 then 20 give article 1 a length of 20 - 50 = -30, which GetText rejects.
  TArticleIndex1x Index("Sample", &Records, &ArtInfo, FormatVersion12);
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetText(Index.GetArticleInfo(1)); }),
            ErrorCode::InvalidOffset);
}

TEST(ArticleIndexTest, SortedLocatorsAreBisectedAndNeighboursFound) {
  TMemoryStream Text(std::string(100, 'x'));
  TSimpleFile Records(&Text);
  // The locators are sorted with gaps, and the fourth field of article 7, 5, comes back unchanged.
  TMemoryStream ArtInfo(Locators({{3, 0, 1, 0}, {7, 1, 2, 5}, {9, 3, 3, 0}, {20, 6, 4, 0}}));
  TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion20, nullptr);
  EXPECT_EQ(Index.GetArticleInfo(7), (TArticleLocator{7, 1, 2, 5}));
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetArticleInfo(8); }),
            ErrorCode::ArticleNotFound);
  // Looking forward from 5 finds 7, the next number held.
  EXPECT_EQ(Index.FindAdjacentInfo(5, true), Index.GetArticleInfo(7));
  // From 14 the next held number, 20, is six ahead and is found; from 9 it is eleven ahead, beyond
  // the window.
  EXPECT_EQ(Index.FindAdjacentInfo(14, true)->ArticleID, 20) << "within six numbers";
  EXPECT_EQ(Index.FindAdjacentInfo(9, true), std::nullopt) << "20 lies beyond six numbers";
  // When no neighbour is found, the fallback is article 0, which this table lacks.
  EXPECT_EQ(Index.FindAdjacentInfo(3, false), std::nullopt) << "no article 0 to fall back on";
  EXPECT_EQ(Index.FindAdjacentInfo(20, true), std::nullopt);
  // With article 0 present, a search that finds nothing returns it: from 20 nothing is later, and
  // from 9 no number from 10 to 15 exists.
  TMemoryStream WithZero(Locators({{0, 0, 1, 0}, {3, 0, 1, 0}, {20, 6, 4, 0}}));
  TArticleIndex20 Zero("Sample", &Records, &WithZero, FormatVersion20, nullptr);
  EXPECT_EQ(Zero.FindAdjacentInfo(20, true), Zero.GetArticleInfo(0));
  EXPECT_EQ(Zero.FindAdjacentInfo(9, true), Zero.GetArticleInfo(0)) << "none of 10 to 15";
}

TEST(ArticleIndexTest, NumbersInSequenceAndOutOfItAreAllFound) {
  // Numbered from 5 one after another up to a gap, then a number held twice: the
  // numbers where dense numbering puts them are read directly, the others bisected.
  TMemoryStream Text(std::string(100, 'x'));
  TSimpleFile Records(&Text);
  // Numbers 5, 6 and 7 sit at positions 0 to 2, matching first number plus position; 9 sits at
  // position 3, where 8 would be, and 10 is held twice.
  TMemoryStream ArtInfo(Locators({{5, 0, 1, 0},
                                  {6, 1, 1, 0},
                                  {7, 2, 1, 0},
                                  {9, 3, 1, 0},
                                  {10, 4, 1, 0},
                                  {10, 5, 1, 0},
                                  {11, 6, 1, 0}}));
  TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion20, nullptr);
  for (const std::int32_t Number : {5, 6, 7, 9, 10, 11}) {
    SCOPED_TRACE(Number);
    EXPECT_EQ(Index.GetArticleInfo(Number).ArticleID, Number);
  }
  EXPECT_EQ(Index.GetArticleInfo(7).Offset, 2);
  EXPECT_EQ(Index.GetArticleInfo(9).Offset, 3);
  // The gap at 8 and numbers below the first or above the last are all missing.
  for (const std::int32_t Number : {4, 8, 12, -1}) {
    SCOPED_TRACE(Number);
    EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetArticleInfo(Number); }),
              ErrorCode::ArticleNotFound);
  }
}

TEST(ArticleIndexTest, EndUpdateMergesNewLocatorsInNumberOrder) {
  TMemoryStream Table;
  TMemoryStream Data;
  // The records go to a TCompressedFile over two memory streams, so the index has somewhere to
  // write text.
  TCompressedFile Records(&Table, 64, &Data);
  TMemoryStream ArtInfo;
  TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion22, nullptr);
  // BeginUpdate(true) starts from an empty table and BeginUpdate(false) keeps what is there.
  // EndUpdate then merges the new locators by number, so adding 5 and then 2 to a table holding 3
  // gives 2, 3, 5.
  Index.BeginUpdate(true);
  Index.AddArticle(3, u"three");
  Index.EndUpdate();
  Index.BeginUpdate(false);
  // The emoji is a surrogate pair of two UTF-16 units and must read back whole.
  Index.AddArticle(5, u"five \U0001F600");
  Index.AddArticle(2, u"two");
  Index.EndUpdate();
  EXPECT_EQ(NumbersIn(ArtInfo.Bytes()), (std::vector<std::int32_t>{2, 3, 5}));
  EXPECT_EQ(Index.GetText(Index.GetArticleInfo(3)), u"three");
  EXPECT_EQ(Index.GetText(Index.GetArticleInfo(5)), u"five \U0001F600");
  EXPECT_EQ(Index.GetArticleInfo(2).Length, 6) << "UTF-16LE, two bytes a unit";
}

TEST(ArticleIndexTest, LookupsAfterAnUpdateSeeTheNewLocators) {
  // The same number of articles before and after, so only the update can tell the
  // index that the locators it bisects changed.
  TMemoryStream Table;
  TMemoryStream Data;
  TCompressedFile Records(&Table, 64, &Data);
  TMemoryStream ArtInfo;
  TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion22, nullptr);
  // Each call is one update; Rewrite true replaces the table, false adds to it.
  const auto Write = [&](bool Rewrite, std::initializer_list<std::int32_t> Numbers) {
    Index.BeginUpdate(Rewrite);
    for (const std::int32_t Number : Numbers) Index.AddArticle(Number, u"text");
    Index.EndUpdate();
  };
  Write(true, {1, 2, 3});
  EXPECT_EQ(Index.GetArticleInfo(2).ArticleID, 2);
  Write(true, {4, 5, 6});
  EXPECT_EQ(Index.GetArticleInfo(5).ArticleID, 5);
  // After the rewrite with 4, 5 and 6, the old number 2 must no longer be found.
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetArticleInfo(2); }),
            ErrorCode::ArticleNotFound);
  // Clear empties the index, so the next update, which does not rewrite, leaves only 7, 8 and 9.
  Index.Clear();
  Write(false, {7, 8, 9});
  EXPECT_EQ(Index.GetArticleInfo(8).ArticleID, 8);
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Index.GetArticleInfo(5); }),
            ErrorCode::ArticleNotFound);
}

TEST(ArticleIndexTest, EightBitRecordsReadBackThroughTheTagList) {
  TTagTranslator Tags;
  // The tag list is name=number lines with CRLF ends.
  Tags.LoadFromString("b=2\r\ne=5\r\n");
  // Both eight-bit forms use the same tag list and must give the same round trip.
  for (const std::int32_t Version : {FormatVersion20, FormatVersion21}) {
    SCOPED_TRACE(Version);
    TMemoryStream Table;
    TMemoryStream Data;
    TCompressedFile Records(&Table, 64, &Data);
    TMemoryStream ArtInfo;
    TArticleIndex20 Index("Sample", &Records, &ArtInfo, Version, &Tags);
    const WideString Text = u"<b>caf\u00E9</b> \u00C0 \u0152\u00FF";
    Index.BeginUpdate(true);
    Index.AddArticle(1, Text);
    Index.EndUpdate();
    const auto Locator = Index.GetArticleInfo(1);
    // The stored length is four bytes more than the text's units, yet the text reads back
    // unchanged.
    EXPECT_EQ(Locator.Length, static_cast<std::int32_t>(Text.size()) + 4) << "four escapes";
    EXPECT_EQ(Index.GetText(Locator), Text);
    // A stored code byte expands to its element.
    EXPECT_EQ(Tags.Expand(AnsiString(std::string("\x85x\xC5"))), AnsiString("<e>x</e>"));
  }
}

TEST(ArticleIndexTest, WideRecordOfOddLengthDropsItsLastByte) {
  // Five bytes hold two UTF-16LE units and a stray byte; GetText gives "ab" and drops the c.
  TMemoryStream Text(std::string("a\0b\0c", 5));
  TSimpleFile Records(&Text);
  TMemoryStream ArtInfo(Locators({{1, 0, 5, 0}}));
  TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion22, nullptr);
  EXPECT_EQ(Index.GetText(Index.GetArticleInfo(1)), u"ab");
}

TEST(ArticleIndexTest, WritingNeedsAnUpdateAndAnIndexThatWrites) {
  TMemoryStream Text;
  TSimpleFile Records(&Text);
  TMemoryStream ArtInfo;
  TArticleIndex20 Index("Sample", &Records, &ArtInfo, FormatVersion22, nullptr);
  // A 2.x index refuses AddArticle outside an update, with ArticleNotAdded.
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Index.AddArticle(1, u"x"); }),
            ErrorCode::ArticleNotAdded);
  // A 1.x index refuses even to begin an update, and raises Unexpected for both calls.
  TArticleIndex1x Old("Sample", &Records, &ArtInfo, FormatVersion12);
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Old.BeginUpdate(true); }), ErrorCode::Unexpected);
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Old.AddArticle(1, u"x"); }),
            ErrorCode::Unexpected);
}

// Two 1.0 articles, "alpha" (0) and "beta" (1), behind an index that renders.
struct TRenderingIndex {
  TMemoryStream Text{std::string("alphabeta")};
  TSimpleFile Records{&Text};
  // Two 1.0 records: alpha at offset 0, length 5, and beta at offset 5, length 4.
  TMemoryStream ArtInfo{Le32s({0, 0, 5, 0, 0, 5, 4, 0})};
  TArticleIndex1x Index{"Sample", &Records, &ArtInfo, FormatVersion10};
  // Shows when the no-hit template is fetched: not at SetTemplates, and only once for two
  // requests.
  int NoHitReads = 0;

  static AnsiString Template(const std::string& Page, const std::string& Rest = {}) {
    // The page follows the template header and start marker, each line ended with CRLF; Rest
    // follows the page for sections such as OPTIONS.
    return AnsiString("//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n" + Page + "\r\n" + Rest);
  }
  void SetTemplates() {
    TArticleTemplates Texts;
    Texts.Long = Template("<b><#*></b>");
    Texts.Short = Template("<!--FULLHTML--><i><#*></i>");
    // NoHit is a function rather than text, so each time it is read can be counted.
    Texts.NoHit = [this] {
      ++NoHitReads;
      return Template("nothing for <#*>", "[OPTIONS]\r\nButton=internet\r\n");
    };
    Index.SetTemplates(Texts, 0, {});
  }
};

TEST(ArticleIndexTest, ArticlesAreSharedUntilTheCacheIsCleared) {
  TRenderingIndex R;
  R.SetTemplates();
  TArticleRef First = R.Index.GetArticle(0);
  TArticleRef Again = R.Index.GetArticle(0);
  ASSERT_EQ(First.get(), Again.get());
  EXPECT_NE(dynamic_cast<TArticle1x*>(First.get()), nullptr);
  // The cache and the two holders.
  EXPECT_EQ(First->RefCount(), 3);
  // Rendering puts the article text in place of <#*> and ends the page with CRLF.
  EXPECT_EQ(WideToUtf8(First->GetFullHtml()), "<b>alpha</b>\r\n");
  EXPECT_EQ(WideToUtf8(First->GetShortHtml()), "<!--FULLHTML--><i>alpha</i>\r\n");
  EXPECT_EQ(R.Index.CachedArticleCount(), 1u);

  R.Index.ClearArticles();
  EXPECT_EQ(R.Index.CachedArticleCount(), 0u);
  // Held articles live on, detached from the cache; a new request makes a new one.
  EXPECT_EQ(First->RefCount(), 2);
  EXPECT_EQ(WideToUtf8(Again->GetFullHtml()), "<b>alpha</b>\r\n");
  TArticleRef Fresh = R.Index.GetArticle(0);
  EXPECT_NE(Fresh.get(), First.get());
  // Once both old holders are dropped, the cache holds only Fresh, which the next request returns.
  First = TArticleRef();
  Again = TArticleRef();
  EXPECT_EQ(R.Index.CachedArticleCount(), 1u);
  EXPECT_EQ(R.Index.GetArticle(0).get(), Fresh.get());

  // New templates: the article held from before still renders with its own.
  R.Index.SetTemplates({TRenderingIndex::Template("<u><#*></u>"), {}, {}, {}, {}}, 0, {});
  // Even with its cache cleared, Fresh renders with the templates it was made with; only a new
  // article from the index picks up the new set.
  Fresh->ClearCache();
  EXPECT_EQ(WideToUtf8(Fresh->GetFullHtml()), "<b>alpha</b>\r\n");
  EXPECT_EQ(WideToUtf8(R.Index.GetArticle(0)->GetFullHtml()), "<u>alpha</u>\r\n");
}

TEST(ArticleIndexTest, NoHitArticleAndArticlesWithoutTemplates) {
  TRenderingIndex R;
  // No templates: the page is the article's text.
  EXPECT_EQ(WideToUtf8(R.Index.GetArticle(1)->GetFullHtml()), "beta");
  // 7 lies beyond the two articles.
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { R.Index.GetArticle(7); }),
            ErrorCode::ArticleNotFound);

  R.SetTemplates();
  EXPECT_EQ(R.NoHitReads, 0);
  // The no-hit article has a number of its own and uses the no-hit template; the headword is
  // HTML-escaped before it replaces <#*>.
  TArticleRef NoHit = R.Index.GetArticle(NoHitArticleID);
  NoHit->SetHeadword("<b>word");
  // Button=internet in the OPTIONS section sets the button style.
  EXPECT_EQ(NoHit->ButtonStyle(), TButtonStyle::Internet);
  EXPECT_EQ(WideToUtf8(NoHit->GetShortHtml()), "nothing for &lt;b&gt;word\r\n");
  // A second request returns the same cached no-hit article, and the template was read only once.
  EXPECT_EQ(R.Index.GetArticle(NoHitArticleID).get(), NoHit.get());
  EXPECT_EQ(R.NoHitReads, 1);
  // Neighbours are made afresh with the same templates.
  TArticleRef Next = R.Index.GetAdjacentArticle(0, true);
  ASSERT_TRUE(Next);
  // Forward from article 0 the neighbour is beta, rendered with the long template.
  EXPECT_EQ(WideToUtf8(Next->GetFullHtml()), "<b>beta</b>\r\n");
}

}  // namespace
}  // namespace quillon
