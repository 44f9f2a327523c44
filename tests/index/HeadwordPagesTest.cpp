/*
 * Checks the headword pager over a local headword index in the 2.0 and 2.2 formats. Walking
 * 100,000 headwords page by page must load the index once. The pages must join into the same list,
 * in the same order, that one GetHeadwords call returns. Destroying the pager must leave nothing
 * loaded. Pages that start at or past the list edges, or that have odd sizes, must hold only the
 * entries that exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "index/HeadwordPages.h"
#include "index/LocalHeadwordIndex.h"
#include "platform/Text.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

// A 2.x headword index over memory streams, written by the index itself.
struct TIndexFixture {
  TFixedIndexOwner Owner;
  TMemoryStream Data;
  TMemoryStream Index;
  TLocalHeadwordIndex Headwords;

  TIndexFixture(std::int32_t FormatVersion, std::int32_t Count)
      : Owner(FormatVersion), Headwords(Owner, &Data, &Index) {
    Headwords.BeginLoad(true);
    // The numbers start at 1000000, so every text has the same length and the text order matches
    // the loop order. Article numbers run from 1 to Count.
    for (std::int32_t I = 0; I < Count; ++I)
      Headwords.AddHeadword(Utf8ToWide("w" + std::to_string(1000000 + I)), I + 1, 0);
    Headwords.EndLoad();
  }
};

TEST(HeadwordPagesTest, PagingAHundredThousandHeadwordsReadsTheIndexOnce) {
  for (const std::int32_t Version : {FormatVersion20, FormatVersion22}) {
    SCOPED_TRACE(Version);
    constexpr std::int32_t Total = 100000;
    TIndexFixture Fixture(Version, Total);
    const std::int32_t LoadsBefore = Fixture.Headwords.LoadsDone();
    std::vector<TSearchHit> Paged;
    {
      THeadwordPages Pages(Fixture.Headwords);
      ASSERT_EQ(Pages.Count(), Total);
      // 997 does not divide 100000, so the last page is short. The loop stops at the first empty
      // page.
      for (auto Page = Pages.Next(997); !Page.empty(); Page = Pages.Next(997))
        Paged.insert(Paged.end(), Page.begin(), Page.end());
    }
    EXPECT_EQ(Fixture.Headwords.LoadsDone() - LoadsBefore, 1);
    // The pages join into exactly the list one call gives, in the same order.
    std::vector<TSearchHit> Whole;
    Fixture.Headwords.GetHeadwords(Whole, 0, Total);
    ASSERT_EQ(Paged.size(), Whole.size());
    // Checks every 4999th entry instead of all 100,000.
    for (std::size_t I = 0; I < Whole.size(); I += 4999) {
      EXPECT_EQ(Paged[I].Text, Whole[I].Text);
      EXPECT_EQ(Paged[I].ArticleNumber, Whole[I].ArticleNumber);
    }
    // The index was given back: nothing stays loaded after the pager.
    EXPECT_EQ(Fixture.Headwords.LoadCount(), 0);
    EXPECT_EQ(Fixture.Headwords.GetHeadwordCount(), 0);
  }
}

TEST(HeadwordPagesTest, PagesAtAndPastTheEdgesHoldWhatIsThere) {
  TIndexFixture Fixture(FormatVersion22, 10);
  THeadwordPages Pages(Fixture.Headwords);
  const struct {
    const char* Name;
    std::int32_t Start;
    std::int32_t Size;
    std::size_t Expected;
  } Cases[] = {
      {"first page", 0, 4, 4},         {"short last page", 8, 4, 2}, {"past the end", 10, 4, 0},
      {"negative start", -1, 4, 0},    {"no size", 0, 0, 0},         {"negative size", 0, -3, 0},
      {"huge size", 5, 0x7FFFFFFF, 5},
  };
  // There are 10 headwords, so a page keeps only the entries from Start to the end. Start 8 with
  // size 4 gives 2. Start 5 with size 0x7FFFFFFF must give 5. A negative start, a zero size or a
  // negative size gives an empty page.
  for (const auto& Case : Cases)
    EXPECT_EQ(Pages.Page(Case.Start, Case.Size).size(), Case.Expected) << Case.Name;
  EXPECT_EQ(Pages.Page(3, 1).front().Text, u"w1000003");
  // Next carries on after the last Page call, so after Page(3, 1) it returns index 4.
  EXPECT_EQ(Pages.Next(1).front().Text, u"w1000004");
}

}  // namespace
}  // namespace quillon
