/*
 * Tests BuildFromTabFile, which turns a text file of "headword TAB article" lines into a
 * publication, and then reads the result back through TPublicationReadBack. The first test checks
 * the entry and article counts, the header fields filled from the options and from the file name,
 * and how headwords and article texts come out of the lines. The second test checks each pair of
 * format version and container. The third checks that a bad line, or a missing input file, raises
 * an error that names the file, and that no output is left behind.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "publishing/PublicationReadBack.h"
#include "publishing/TabImporter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

TEST(TabImporterTest, IdenticalTextsShareOneArticleAndTheHeaderTakesTheOptions) {
  test::TTempDir Dir;
  // The input starts with the UTF-8 byte order mark and uses one CRLF ending. It has a blank line,
  // two headwords with the same article text, an article that holds a second TAB, and a headword
  // starting with é. The literal is split after "\xC3\xA9" because a hex escape takes every hex
  // digit that follows it, so "\xA9c" would be read as one escape.
  test::WriteFileBytes(Dir / "words.tab",
                       "\xEF\xBB\xBFhouse\ta building\r\n"
                       "\n"
                       "home\ta building\n"
                       "flat\ta building, with\ta tab\n"
                       "\xC3\xA9"
                       "cole\tschool\n");
  const std::string Out = (Dir / "words.qld").string();
  TTabImportOptions Options;
  Options.DictionaryID = "W1";
  Options.Language = 9;
  const auto Counts = BuildFromTabFile((Dir / "words.tab").string(), Out, Options);
  // Four entries because the blank line gives none. Three articles because "house" and "home"
  // share the text "a building".
  EXPECT_EQ(Counts.Entries, 4u);
  EXPECT_EQ(Counts.Articles, 3u);

  test::TPublicationReadBack Pub(Out);
  // Options.Publication is not set here, so this is the version written by default.
  EXPECT_EQ(Pub.FormatVersion(), 0x20002);
  EXPECT_EQ(Pub.Header().GetPublicationType(), AnsiString("P"));
  EXPECT_EQ(Pub.Header().GetDictionaryID(), AnsiString("W1"));
  // No description is set in the options, so the header carries the file name without its
  // extension.
  EXPECT_EQ(Pub.Header().GetDescription(), AnsiString("words"));
  EXPECT_EQ(Pub.Header().GetLanguage(), 9);
  // A single hit shows that the byte order mark did not become part of the first headword.
  const auto House = Pub.Search(u"house");
  ASSERT_THAT(House, SizeIs(1));
  // Both headwords point at the same article number, which is how identical texts are shared.
  EXPECT_THAT(Pub.Search(u"home"), ElementsAre(TSearchHit{u"home", House[0].ArticleNumber}));
  EXPECT_EQ(Pub.Article(House[0].ArticleNumber), u"a building");
  const auto Flat = Pub.Search(u"flat");
  ASSERT_THAT(Flat, SizeIs(1));
  // Only the first TAB on a line splits headword from article; any later TAB stays in the article
  // text.
  EXPECT_EQ(Pub.Article(Flat[0].ArticleNumber), u"a building, with\ta tab");
  // The search without the accent still finds the headword, and the hit keeps the accented
  // spelling.
  EXPECT_THAT(Pub.Search(u"ecole"), ElementsAre(testing::Field(&TSearchHit::Text, u"école")));
}

TEST(TabImporterTest, EveryFormatAndContainerIsWritten) {
  // Four version and container pairs, each built into a fresh folder.
  const std::pair<std::int32_t, TPublicationContainer> Forms[] = {
      {0x10000, TPublicationContainer::Folder},
      {0x10002, TPublicationContainer::Compound},
      {0x20000, TPublicationContainer::Folder},
      {0x20001, TPublicationContainer::Compound}};
  for (const auto& [Version, Container] : Forms) {
    SCOPED_TRACE(Version);
    test::TTempDir Dir;
    test::WriteFileBytes(Dir / "in.txt", "one\tsame\ntwo\tsame\n");
    TTabImportOptions Options;
    Options.Publication = {Version, Container, true};
    BuildFromTabFile((Dir / "in.txt").string(), (Dir / "out").string(), Options);
    test::TPublicationReadBack Pub((Dir / "out").string());
    EXPECT_EQ(Pub.FormatVersion(), Version);
    // A Folder container leaves a directory at the output path, and a Compound container leaves a
    // single file there.
    EXPECT_EQ(fs::is_directory(Dir / "out"), Container == TPublicationContainer::Folder);
  }
}

TEST(TabImporterTest, ABadLineNamesItsNumberAndWritesNothing) {
  struct TCase {
    const char* Name;
    const char* Text;
    const char* Message;
  };
  const TCase Cases[] = {
      {"no tab", "good\ttext\nno tab here\n", "line 2: no TAB"},
      {"empty headword", "good\ttext\n\n\ttext\n", "line 3: the headword is empty"},
      {"not UTF-8", "caf\xE9\ttext\n", "line 1: the line is not UTF-8"},
      {"control character", "a\x01z\ttext\n", "line 1: the headword holds a control character"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    test::TTempDir Dir;
    test::WriteFileBytes(Dir / "bad.tab", Case.Text);
    const std::string Out = (Dir / "bad.qld").string();
    try {
      BuildFromTabFile((Dir / "bad.tab").string(), Out, {});
      ADD_FAILURE() << "nothing raised";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidFormat);
      EXPECT_THAT(Error.Message(), HasSubstr(Case.Message));
      EXPECT_THAT(Error.Message(), HasSubstr("bad.tab"));
    }
    // Only bad.tab remains in the folder, so a failed import writes no output file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
  }
  test::TTempDir Dir;
  // A missing input file gives FileNotFound instead of InvalidFormat.
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] {
              BuildFromTabFile((Dir / "missing.tab").string(), (Dir / "x.qld").string(), {});
            }),
            ErrorCode::FileNotFound);
}

}  // namespace
}  // namespace quillon
