/*
 * Tests TReference20 against a small folder publication: link searches that drop homograph numbers
 * and shorten the word, the report for an unknown link, a disabled reference, a missing stream,
 * header values, templates, the colophon and logo saved and read back, an import template applied
 * to added articles, and the built-in templates. The fixture writes the publication once per test
 * and routes errors to a recording presenter. Open() then builds a fresh reference over that
 * folder, so every test reads from disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "publishing/PublicationWriter.h"
#include "references/PublicationFixture.h"
#include "references/Reference20.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class Reference20Test : public ::testing::Test {
 protected:
  Reference20Test() {
    FPub.Description = "Sample";
    // Four headwords on articles 1 to 4, so each link case is identified by its article. "hot" and
    // "hot dog" both exist, so shortening stops at the longest known prefix.
    FPub.Words = {{u"bank", 1}, {u"hot", 2}, {u"Xmas. tree", 3}, {u"hot dog", 4}};
    test::WriteFolderPublication(FPath, FPub);
    FErrors.SetPresenter(test::Lend(FPresenter));
  }
  // The error handler is attached only after construction, so a failure while opening is raised to
  // the caller rather than presented. AMissingStreamFailsTheOpening relies on this.
  std::unique_ptr<TReference20> Open() {
    auto Reference = std::make_unique<TReference20>(
        std::make_unique<TDirectoryStreamLoader>(FPath.string(), false));
    Reference->SetErrorHandler(&FErrors);
    return Reference;
  }

  test::TTempDir FTemp;
  fs::path FPath = FTemp / "sample.QLD";
  test::TFixturePublication FPub;
  TErrorHandler FErrors;
  test::TRecordingPresenter FPresenter;
};

TEST_F(Reference20Test, LinksDropHomographNumbersAndShortenUntilAPrefixIsKnown) {
  auto Reference = Open();
  struct TCase {
    const char* Name;
    const char* Link;
    const char* Found;
    std::int32_t Article;
  };
  // Traced: "hot dog stand" is cut at its last blank to "hot dog", which is found as article 4.
  // "hot;cold" is cut at the semicolon to "hot", which is article 2.
  const TCase Cases[] = {
      {"homograph number dropped", "II. bank", "bank", 1},
      {"other letters before the stop: searched whole", "Xmas. tree", "Xmas. tree", 3},
      {"shortened at the last blank, twice", "hot dog stand", "hot dog", 4},
      {"shortened at punctuation", "hot;cold", "hot", 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    AnsiString Word(std::string_view(C.Link));
    // SearchFromLink rewrites Word in place to the form it actually found, so the next check
    // compares that form.
    EXPECT_GT(Reference->SearchFromLink(Word), 0);
    EXPECT_EQ(Word, AnsiString(std::string_view(C.Found)));
    EXPECT_EQ(Reference->GetHeadwordIndex()->GetHitArticle(0), C.Article);
  }
  EXPECT_TRUE(FPresenter.Texts.empty());
}

TEST_F(Reference20Test, AnUnknownLinkIsReportedAndTheEarlierHitsComeBack) {
  auto Reference = Open();
  AnsiString First("bank");
  // A successful search first leaves a hit list, so the test can see that the list survives the
  // failure below.
  ASSERT_EQ(Reference->SearchFromLink(First), 1);
  AnsiString Word("nowhere at all");
  EXPECT_EQ(Reference->SearchFromLink(Word), 0);
  // On failure the word is left as given, not shortened.
  EXPECT_EQ(Word, "nowhere at all");
  ASSERT_EQ(FPresenter.Texts.size(), 1U);
  EXPECT_EQ(FPresenter.Texts[0], "Sorry, this link is not valid.");
  EXPECT_THAT(FPresenter.Details[0],
              testing::HasSubstr("The word 'nowhere at all' is not found in 'Sample'."));
  EXPECT_EQ(Reference->GetHeadwordIndex()->GetHitCount(), 1);
  EXPECT_EQ(Reference->GetHeadwordIndex()->GetHitArticle(0), 1);
}

TEST_F(Reference20Test, ADisabledReferenceRefusesSearchesAndKnowsNothing) {
  auto Reference = Open();
  TSearchItem20 Item(u"bank");
  EXPECT_TRUE(Reference->Exists(Item));
  // Once disabled, Exists answers false quietly, while Search raises ReferenceDisabled.
  Reference->SetOpened(false);
  EXPECT_FALSE(Reference->Exists(Item));
  EXPECT_EQ(test::CodeRaisedBy<EqlReferenceException>([&] { Reference->Search(Item); }),
            ErrorCode::ReferenceDisabled);
}

TEST_F(Reference20Test, AMissingStreamFailsTheOpening) {
  // With one index stream gone, constructing the reference raises FileNotFound, so Open never
  // returns.
  fs::remove(FPath / "article.idx");
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { Open(); }), ErrorCode::FileNotFound);
}

TEST_F(Reference20Test, HeaderValuesTemplatesAndColophonAreReadAndSaved) {
  {
    TDirectoryStreamLoader Loader(FPath.string(), true);
    auto Stream = Loader.CreateStream("NoHit.tpl");
    Stream->SetKey(StreamKey);
    Stream->WriteString("no hit");
    Loader.FreeStream(Stream);
  }
  auto Reference = std::make_unique<TReference20>(
      std::make_unique<TDirectoryStreamLoader>(FPath.string(), true));
  EXPECT_EQ(Reference->GetDescription(), "Sample");
  EXPECT_EQ(Reference->GetFormatVersion(), 0x20002);
  EXPECT_EQ(Reference->GetLanguage(), 9);
  EXPECT_EQ(Reference->GetNoHitTemplate(), "no hit");
  EXPECT_EQ(Reference->GetLongArtTemplate(), "") << "a product publication has no built-in one";
  EXPECT_EQ(Reference->GetKolofon(), "");
  EXPECT_FALSE(Reference->GetLogo().has_value());
  // The test expects false when the value is unchanged and true when the template changes.
  EXPECT_FALSE(Reference->SetNoHitTemplate("no hit"));
  EXPECT_TRUE(Reference->SetShortArtTemplate("short"));
  Reference->SetKolofon("<p>made here</p>");
  Reference->SetTagList("<b>=bold");
  // The length is given explicitly so the logo bytes are kept exactly as written.
  Reference->SetLogo(std::string("BM\x01\x02", 4));
  Reference->Save();
  // Destroying the reference closes the publication, so Open below reads the saved values back
  // from disk.
  Reference.reset();

  auto Again = Open();
  EXPECT_EQ(Again->GetShortArtTemplate(), "short");
  EXPECT_EQ(Again->GetKolofon(), "<p>made here</p>");
  EXPECT_EQ(Again->GetTagList(), "<b>=bold");
  EXPECT_EQ(Again->GetLogo(), std::optional<std::string>(std::string("BM\x01\x02", 4)));
  // Templates and the tag list are scrambled in a product publication; the colophon
  // and the pictures never are.
  EXPECT_NE(test::ReadFileBytes(FPath / "ShortArt.tpl"), "short");
  EXPECT_EQ(test::ReadFileBytes(FPath / "Kolofon.htm"), "<p>made here</p>");
}

TEST(Reference20WriteTest, AnImportTemplateSetOnTheReferenceShapesTheArticlesAdded) {
  test::TTempDir Temp;
  const fs::path Path = Temp / "mine.QLD";
  {
    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    Options.User = true;
    TPublicationWriter Writer(Path.string(), Options);
    Writer.AddHeadword(u"bank", Writer.AddArticle(u"a river's side"));
    Writer.Commit();
  }
  TReference20 Reference(std::make_unique<TDirectoryStreamLoader>(Path.string(), true));
  TLocalArticleIndex* Index = Reference.GetArticleIndex();
  ASSERT_NE(Index, nullptr);
  // The template line after [TEMPLATESTART] receives the article text at <#*>, so "money" becomes
  // "<e>money</e>\r\n".
  EXPECT_TRUE(Reference.SetImportTemplate("//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n<e><#*></e>\r\n"));
  // Article 2 is added before the template is switched on and so is stored as written. Only
  // article 3 is shaped.
  Index->BeginUpdate(false);
  Index->AddArticle(2, u"as written");
  Index->SetApplyImportTemplate(true);
  Index->AddArticle(3, u"money");
  Index->EndUpdate();
  EXPECT_EQ(Index->GetText(Index->GetArticleInfo(1)), u"a river's side");
  EXPECT_EQ(Index->GetText(Index->GetArticleInfo(2)), u"as written");
  EXPECT_EQ(Index->GetText(Index->GetArticleInfo(3)), u"<e>money</e>\r\n");
}

TEST(ReferenceLocalTest, BuiltInTemplatesDifferWhereTheShortOneShowsItsContent) {
  // Bytes() yields the raw bytes, so the comparisons below also cover non-ASCII bytes.
  const std::string Long = TReferenceLocal::BuiltInLongTemplate().Bytes();
  const std::string Short = TReferenceLocal::BuiltInShortTemplate().Bytes();
  EXPECT_THAT(Long, testing::StartsWith("//VORA-TEMPLATE\r\n[TRANSLATION]\r\n"));
  EXPECT_THAT(Long, testing::HasSubstr("<d>=\r\n</d>=\r\n"));
  // The short template's <d> line holds one byte before </d>, where the long one's is empty.
  EXPECT_THAT(Short, testing::HasSubstr("<d>\xA4</d>=\r\n\r\n[TEMPLATESTART]"));
  EXPECT_THAT(Short, testing::HasSubstr("<HTML><HEAD>\r\n  <!--FULLHTML-->\r\n"));
  // The short template ends its closing tags with a blank before the line break; the long one does
  // not.
  EXPECT_THAT(Short, testing::EndsWith("</BODY> \r\n</HTML> \r\n"));
  EXPECT_THAT(Long, testing::EndsWith("</BODY>\r\n</HTML>\r\n"));
}

}  // namespace
}  // namespace quillon
