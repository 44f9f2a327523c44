/*
 * Builds publications from dictd .index/.dict pairs with BuildFromDictd and reads them back to
 * check the result. Small files in a temporary directory exercise skipping bad index lines, each
 * reported through the warning callback, and taking languages from the file name. The repository's
 * tiny dictionary checks the language option and the templates stored in the output, which then
 * render a found article.
 */
#include <gmock/gmock.h>

#include "articles/IndexedPublication.h"
#include "publishing/DictdBuild.h"
#include "publishing/PublicationReadBack.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;

TEST(DictdBuildTest, ImportsPastABadLineAndTakesTheLanguagesFromTheName) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir / "freedict-eng-deu.dict", "house\nHaus\nhome\nHeim\n");
  // Each index line holds a headword, an offset and a length in dictd's base-64 digits. A is 0 and
  // L is 11, so "house" spans "house\nHaus\n", and "home" starts at 11 with length K, 10 bytes.
  test::WriteFileBytes(Dir / "freedict-eng-deu.index", "house\tA\tL\nbroken line\nhome\tL\tK\n");
  std::vector<std::int64_t> Lines;
  const std::string Out = (Dir / "out.qld").string();
  const auto Counts = BuildFromDictd((Dir / "freedict-eng-deu.index").string(), Out, {},
                                     [&](const TDictdWarning& W) { Lines.push_back(W.Line); });
  EXPECT_THAT(Lines, ElementsAre(2));
  EXPECT_EQ(Counts.Entries, 2u);
  test::TPublicationReadBack Pub(Out);
  EXPECT_EQ(Pub.FormatVersion(), 0x20002);
  // Both language codes come from the "eng-deu" part of the file name, and the dictionary id is
  // the name without its extension.
  EXPECT_EQ(Pub.Header().GetLanguage(), 9);
  EXPECT_EQ(Pub.Header().GetLocalLanguage(), 7);
  EXPECT_EQ(Pub.Header().GetDictionaryID(), AnsiString("freedict-eng-deu"));
  EXPECT_THAT(Pub.Search(u"house"), SizeIs(1));
  EXPECT_THAT(Pub.Search(u"home"), SizeIs(1));
  // The default output name is the index's base name with .qld, without the source directory.
  EXPECT_EQ(DefaultDictdOutput("/usr/share/dictd/wn.index"), "wn.qld");
}

// The writer refuses a headword with a NUL, so one such index line ended the whole
// import without saying where.
TEST(DictdBuildTest, ANulInAHeadwordSkipsItsLineInsteadOfEndingTheImport) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir / "d.dict", "house\nHaus\nhome\nHeim\n");
  // The explicit length, 29 (10 + 10 + 9 bytes), keeps the embedded NUL; built from the literal
  // alone, the string would end at "ho".
  test::WriteFileBytes(Dir / "d.index", std::string("house\tA\tL\nho\0me\tL\tK\nhome\tL\tK\n", 29));
  std::vector<TDictdWarning> Seen;
  const std::string Out = (Dir / "out.qld").string();
  const auto Counts = BuildFromDictd((Dir / "d.index").string(), Out, {},
                                     [&](const TDictdWarning& W) { Seen.push_back(W); });
  ASSERT_EQ(Seen.size(), 1U);
  EXPECT_EQ(Seen[0].Line, 2);
  EXPECT_THAT(Seen[0].Message, HasSubstr("NUL"));
  // Only the NUL line is lost; the later "home" line still imports.
  EXPECT_EQ(Counts.Entries, 2u);
  test::TPublicationReadBack Pub(Out);
  EXPECT_THAT(Pub.Search(u"home"), SizeIs(1));
}

TEST(DictdBuildTest, TheLanguageOptionWins) {
  test::TTempDir Dir;
  TDictdBuildOptions Options;
  // Set explicitly, this language overrides any language derived from the source.
  Options.Language = 12;
  const std::string Out = (Dir / "tiny.qld").string();
  BuildFromDictd(std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index", Out, Options, {});
  test::TPublicationReadBack Pub(Out);
  EXPECT_EQ(Pub.Header().GetLanguage(), 12);
  EXPECT_EQ(Pub.Header().GetDescription(), AnsiString("Tiny Test Dictionary"));
}

TEST(DictdBuildTest, ImportsCarryOurTemplatesAndRenderWithThem) {
  test::TTempDir Dir;
  const std::string Out = (Dir / "tiny.qld").string();
  BuildFromDictd(std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index", Out, {}, {});
  const std::string Templates =
      std::string(QUILLON_TEST_DATA) + "/../../resources/templates/dictd/";
  {
    test::TPublicationReadBack Pub(Out);
    EXPECT_EQ(Pub.Stream("LongArt.tpl"), test::ReadFileBytes(Templates + "LongArt.tpl"));
    EXPECT_EQ(Pub.Stream("ShortArt.tpl"), test::ReadFileBytes(Templates + "ShortArt.tpl"));
  }
  TIndexedPublication Pub(Out);
  Pub.LoadTemplates({});
  const auto Hits = Pub.Search(u"house", 0);
  ASSERT_THAT(Hits, SizeIs(1));
  TArticleRef Article = Pub.ArticleIndex().GetArticle(Hits[0].ArticleNumber);
  const std::string Full = WideToUtf8(Article->GetFullHtml());
  const std::string Short = WideToUtf8(Article->GetShortHtml());
  for (const std::string& Page : {Full, Short}) {
    EXPECT_THAT(Page, HasSubstr("<div class=\"article\">"));
    // The IPA of the source is not in the code page; it survives both forms.
    EXPECT_THAT(Page, HasSubstr("/ha\xCA\x8As/"));
    EXPECT_THAT(Page, Not(HasSubstr("<#")));
  }
  // Loading the stored templates must report no errors for either form.
  EXPECT_TRUE(Pub.ArticleIndex().LongTemplate()->Errors().empty());
  EXPECT_TRUE(Pub.ArticleIndex().ShortTemplate()->Errors().empty());
}

}  // namespace
}  // namespace quillon
