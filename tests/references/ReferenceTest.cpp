// The articles of a reference's hits, rendered through its publication's templates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "articles/TemplateDownloader.h"
#include "references/Reference.h"
#include "references/ReferenceLocal.h"
#include "references/RenderedPublication.h"

namespace quillon {
namespace {

using ::testing::HasSubstr;

using ReferenceTest = test::TRenderedPublicationTest;

// Hit 0 of "house" is rendered through the fixture's ShortArt.tpl: its <#*> is replaced by the
// article text <div class="hw">house</div>, which gives "<p>short <div
// class="hw">house</div></p>\r\n".
TEST_F(ReferenceTest, HitsGiveTheirRenderedArticles) {
  ASSERT_GT(FCollection.Lookup(u"house"), 0);
  TReference& Reference = FCollection.Result(0);
  TArticleRef Article = Reference.GetHitArticle(0);
  ASSERT_TRUE(Article);
  EXPECT_EQ(Article->GetHeadword(), AnsiString("house"));
  EXPECT_EQ(WideToUtf8(Article->GetShortHtml()), "<p>short <div class=\"hw\">house</div></p>\r\n");
  // Asking for the same hit again returns the same object, so the reference keeps the article
  // until the next lookup.
  EXPECT_EQ(Reference.GetHitArticle(0).get(), Article.get());
  // "house" has one hit, so index 1 and a negative index both give an empty reference rather than
  // raising.
  EXPECT_FALSE(Reference.GetHitArticle(1));
  EXPECT_FALSE(Reference.GetHitArticle(-1));
  // The next lookup clears the cache; the article held from the last one still renders.
  ASSERT_GT(FCollection.Lookup(u"house"), 0);
  // A new lookup builds a new article object, yet the TArticleRef taken before stays usable and
  // still renders its long page.
  EXPECT_NE(FCollection.Result(0).GetHitArticle(0).get(), Article.get());
  EXPECT_THAT(WideToUtf8(Article->GetFullHtml()), HasSubstr("<p>long "));
}

// Builds a template stream of the same shape as the fixture's: the header line, the start marker,
// then Body and a CRLF.
AnsiString Page(const std::string& Body) {
  return AnsiString("//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n" + Body + "\r\n");
}

TEST_F(ReferenceTest, ChangedTemplatesReachTheArticlesOfTheNextLookup) {
  ASSERT_GT(FCollection.Lookup(u"house"), 0);
  auto& Reference = dynamic_cast<TReferenceLocal&>(FCollection.Result(0));
  TArticleRef Before = Reference.GetHitArticle(0);
  EXPECT_EQ(WideToUtf8(Before->GetShortHtml()), "<p>short <div class=\"hw\">house</div></p>\r\n");

  // The setters return true only when the text changes, so setting the template already in place
  // reports false.
  EXPECT_FALSE(Reference.SetShortArtTemplate(Reference.GetShortArtTemplate())) << "unchanged";
  EXPECT_TRUE(Reference.SetShortArtTemplate(Page("<i>new short <#*></i>")));
  EXPECT_TRUE(Reference.SetLongArtTemplate(Page("<i>new long <#*></i>")));
  // Templates changed between lookups reach the articles of the next lookup, for both the short
  // and the long page.
  ASSERT_GT(FCollection.Lookup(u"house"), 0);
  TArticleRef After = FCollection.Result(0).GetHitArticle(0);
  EXPECT_EQ(WideToUtf8(After->GetShortHtml()),
            "<i>new short <div class=\"hw\">house</div></i>\r\n");
  EXPECT_EQ(WideToUtf8(After->GetFullHtml()), "<i>new long <div class=\"hw\">house</div></i>\r\n");
  // An article of the same lookup, asked for after the change, renders anew too.
  EXPECT_TRUE(Reference.SetShortArtTemplate(Page("<s><#*></s>")));
  // GetArticle(2) is "home", the fixture's second article, asked for by id from the lookup made
  // before the last change; it is rendered with "<s><#*></s>".
  EXPECT_EQ(WideToUtf8(Reference.GetArticle(2)->GetShortHtml()),
            "<s><div class=\"hw\">home</div></s>\r\n");
  // What was shown before keeps its page.
  Before->ClearCache();
  // Even with its cache cleared, the article taken before the changes renders with the long
  // template it was made with.
  EXPECT_THAT(WideToUtf8(Before->GetFullHtml()), HasSubstr("<p>long "));
}

// Searches the reference directly inside a TSearchBracket instead of going through the
// collection's Lookup.
TEST_F(ReferenceTest, ANewSearchOfAReferenceDropsTheArticlesOfTheLastOne) {
  TReference& Reference = FCollection[0];
  const auto SearchHouse = [&Reference] {
    TSearchBracket Bracket(Reference);
    auto Item = Reference.CreateSearchItem();
    Item->SetText(u"house");
    Reference.Search(*Item);
    // End closes the bracket opened by the constructor around the search.
    Bracket.End();
  };
  SearchHouse();
  TArticleRef First = Reference.GetHitArticle(0);
  ASSERT_TRUE(First);
  // One GetHitArticle call leaves exactly one article cached; the second search empties that
  // cache, so hit 0 becomes a new object.
  ASSERT_EQ(Reference.GetArticleIndex()->CachedArticleCount(), 1U);
  SearchHouse();
  EXPECT_EQ(Reference.GetArticleIndex()->CachedArticleCount(), 0U);
  EXPECT_NE(Reference.GetHitArticle(0).get(), First.get());
}

// The publication is written with AlwaysHit set and a NoHit.tpl whose [OPTIONS] section sets
// Button=UpDown.
TEST_F(ReferenceTest, AMissFromAnAlwaysAnsweringPublicationShowsTheNoHitPage) {
  const std::string Data = (FDir / "Other").string();
  std::filesystem::create_directory(Data);
  {
    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    TPublicationWriter Writer(Data + "/nohit.qld", Options);
    Writer.Header().SetDictionaryID("NOHIT");
    Writer.Header().SetAlwaysHit(true);
    Writer.AddHeadword(u"house", Writer.AddArticle(u"a building"));
    Writer.AddStream("NoHit.tpl",
                     "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\nNo entry for <#*>.\r\n"
                     "[OPTIONS]\r\nButton=UpDown\r\n");
    Writer.Commit();
  }
  TReferenceCollection Other(FErrors, nullptr, nullptr);
  Other.SetDataPath(Data);
  Other.Load();
  // "<zebra>" matches no headword, yet AlwaysHit still yields a result whose hit is the no-hit
  // page with NoHitArticleID.
  ASSERT_GT(Other.Lookup(u"<zebra>"), 0);
  TArticleRef Article = Other.Result(0).GetHitArticle(0);
  ASSERT_TRUE(Article);
  EXPECT_EQ(Article->ArticleID(), NoHitArticleID);
  EXPECT_EQ(Article->ButtonStyle(), TButtonStyle::UpDown);
  // The word looked up is text in the page, not mark-up.
  EXPECT_EQ(WideToUtf8(Article->GetShortHtml()), "No entry for &lt;zebra&gt;.\r\n");
  auto& Reference = dynamic_cast<TReferenceLocal&>(Other.Result(0));
  // A changed no-hit template is used from the next lookup on; "zebra" has no angle brackets, so
  // it appears unescaped.
  EXPECT_TRUE(Reference.SetNoHitTemplate(Page("Nothing: <#*>")));
  ASSERT_GT(Other.Lookup(u"zebra"), 0);
  EXPECT_EQ(WideToUtf8(Other.Result(0).GetHitArticle(0)->GetShortHtml()), "Nothing: zebra\r\n");
}

// Every address fails, and the test sees which were asked.
class TDeadServer final : public TTemplateDownloader {
 public:
  // Every URL handed to Fetch, in call order.
  std::vector<std::string> Asked;

 protected:
  // Always returns a result whose first member is false, with the message "connection refused".
  TDownloadResult Fetch(const std::string& Url) override {
    Asked.push_back(Url);
    return {false, {}, {}, "connection refused"};
  }
};

// LongArt.tpl has a placeholder for "web", whose [URL] entry gives an address and whose
// [URLFALLBACK] entry gives "(offline)".
TEST_F(ReferenceTest, AFailedDownloadIsTriedAgainOnlyInTheNextLookup) {
  const std::string Data = (FDir / "Web").string();
  std::filesystem::create_directory(Data);
  {
    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    TPublicationWriter Writer(Data + "/web.qld", Options);
    Writer.Header().SetDictionaryID("WEB");
    Writer.AddHeadword(u"house", Writer.AddArticle(u"a building"));
    Writer.AddHeadword(u"home", Writer.AddArticle(u"where one lives"));
    Writer.AddStream("LongArt.tpl",
                     "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n<#*> <\xA3URL:web>\r\n"
                     "[URL]\r\nweb=http://dead.invalid/x\r\n[URLFALLBACK]\r\nweb=(offline)\r\n");
    Writer.Commit();
  }
  TDeadServer Server;
  TReferenceCollection Web(FErrors, nullptr, nullptr);
  // Hands the collection the error handler and TDeadServer as its downloader; the third service is
  // left null.
  Web.SetRenderServices({&FErrors, &Server, nullptr});
  Web.SetDataPath(Data);
  Web.Load();
  ASSERT_GT(Web.Lookup(u"house"), 0);
  // The fetch fails, so the placeholder becomes its fallback: "a building" + " " + "(offline)".
  EXPECT_EQ(WideToUtf8(Web.Result(0).GetHitArticle(0)->GetFullHtml()), "a building (offline)\r\n");
  // Another article of the same lookup does not wait for the same dead server.
  EXPECT_EQ(WideToUtf8(Web.Result(0).GetArticle(2)->GetFullHtml()),
            "where one lives (offline)\r\n");
  // The failure is kept for the rest of the lookup, so rendering article 2 did not ask again and
  // one URL was requested.
  EXPECT_EQ(Server.Asked.size(), 1U);
  ASSERT_GT(Web.Lookup(u"house"), 0);
  (void)Web.Result(0).GetHitArticle(0)->GetFullHtml();
  // A new lookup clears that memory, so the same page asks the server a second time.
  EXPECT_EQ(Server.Asked.size(), 2U);
}

}  // namespace
}  // namespace quillon
