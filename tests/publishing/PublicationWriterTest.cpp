/*
 * Tests TPublicationWriter by writing a sample dictionary in every format version and container,
 * both as a user and as a product publication. It then reads each one back through
 * TPublicationReadBack. The checks cover the header, the extra streams (scrambled or not), every
 * headword search and article, homographs, headwords that compare equal, and the word list left
 * beside the publication. Further tests check what happens on failure and on replacement: invalid
 * input must leave nothing on disk, and a commit must replace an existing publication of either
 * form. The last two tests write through the dictd importer and check that a homograph of more
 * than 255 articles is split.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "publishing/DictdImporter.h"
#include "publishing/PublicationReadBack.h"
#include "publishing/PublicationWriter.h"
#include "storage/WordArchive.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// One sample article: its headword and its HTML text.
struct TEntry {
  const char16_t* Headword;
  const char16_t* Text;
};

// Short keys, spaces, apostrophes, accents, a homograph with two articles ("bank"),
// words that 1.x compares as equal ("Polish", "polish"), two headwords sharing one
// article ("colour", "color").
const TEntry Entries[] = {
    {u"a", u"<b>a</b> the first letter"},
    {u"ox", u"<b>ox</b> a bovine"},
    {u"ice cream", u"<b>ice cream</b> a frozen dessert"},
    {u"rock 'n' roll", u"<b>rock 'n' roll</b> music"},
    {u"l'eau", u"<b>l'eau</b> the water"},
    {u"école", u"<b>école</b> school, Straße, naïve"},
    {u"Polish", u"of Poland"},
    {u"polish", u"to make shiny"},
    {u"bank", u"where money is kept"},
    {u"bank", u"the side of a river"},
    {u"Straße", u"street"},
    {u"colour", u"a hue"},
};

// The format versions and forms every combination is written in.
struct TForm {
  // Version label used in trace messages.
  const char* Name;
  // Major version in the high 16 bits and minor in the low, so 0x20001 is 2.1.
  std::int32_t FormatVersion;
  TPublicationContainer Container;
  // True writes a user publication (type "U"), false a product one (type "P").
  bool User;
};

// Five versions times two containers times user/product: 20 forms.
std::vector<TForm> AllForms() {
  std::vector<TForm> Forms;
  const std::pair<const char*, std::int32_t> Versions[] = {
      {"1.0", 0x10000}, {"1.2", 0x10002}, {"2.0", 0x20000}, {"2.1", 0x20001}, {"2.2", 0x20002}};
  for (const auto& [Name, Version] : Versions)
    for (const auto Container : {TPublicationContainer::Folder, TPublicationContainer::Compound})
      for (const bool User : {false, true}) Forms.push_back({Name, Version, Container, User});
  return Forms;
}

// Trace text such as "2.1 compound user".
std::string Describe(const TForm& Form) {
  return std::string(Form.Name) +
         (Form.Container == TPublicationContainer::Folder ? " folder" : " compound") +
         (Form.User ? " user" : " product");
}

struct TWritten {
  // Headword, article number, the text as written.
  std::vector<std::tuple<WideString, std::int32_t, WideString>> Headwords;
};

// Each entry gets its own article, so the two "bank" entries give two articles. "color" is then
// added as a second headword on the article of "colour". Only 2.2 gets the clef headword, since
// older versions store text through the code page. The returned list mirrors what was written, in
// order, for the checks.
TWritten WriteSample(const std::string& Path, const TForm& Form) {
  TWritten Written;
  TPublicationWriter Writer(Path, {Form.FormatVersion, Form.Container, Form.User});
  Writer.Header().SetDescription("Sample");
  Writer.AddStream("LongArt.tpl", "long template");
  Writer.AddStream("Logo.pic", std::string("\x89PNG\0\x01", 6));
  std::int32_t Colour = 0;
  for (const TEntry& Entry : Entries) {
    const std::int32_t Article = Writer.AddArticle(Entry.Text);
    Writer.AddHeadword(Entry.Headword, Article);
    Written.Headwords.emplace_back(Entry.Headword, Article, Entry.Text);
    if (WideString(Entry.Headword) == u"colour") Colour = Article;
  }
  Writer.AddHeadword(u"color", Colour);
  Written.Headwords.emplace_back(u"color", Colour, u"a hue");
  if (Form.FormatVersion >= 0x20002) {
    // Outside the code page and the Basic Multilingual Plane.
    const std::int32_t Clef = Writer.AddArticle(u"musical symbol \U0001D11E");
    Writer.AddHeadword(u"\U0001D11E clef", Clef);
    Written.Headwords.emplace_back(u"\U0001D11E clef", Clef, u"musical symbol \U0001D11E");
  }
  Writer.Commit();
  return Written;
}

// What an 8-bit generation keeps of Text.
WideString ThroughCodePage(const WideString& Text) { return AnsiToWide(WideToAnsi(Text)); }

TEST(PublicationWriterTest, EveryFormReadsBackWithEveryHeadwordAndArticle) {
  for (const TForm& Form : AllForms()) {
    SCOPED_TRACE(Describe(Form));
    test::TTempDir Dir;
    const std::string Path = (Dir / "sample.qld").string();
    const TWritten Written = WriteSample(Path, Form);
    // A folder container is a directory; a compound one is a single file.
    ASSERT_EQ(fs::is_directory(Path), Form.Container == TPublicationContainer::Folder);
    // Nothing is left beside the publication but its word list: every headword as given.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 2);
    // The word archive lists the headwords in the order they were added, "color" and the clef
    // last.
    const auto Words = ReadWordArchive((Dir / "sample.swx").string(), DefaultWordListPassword);
    std::vector<WideString> Given;
    for (const auto& Headword : Written.Headwords) Given.push_back(std::get<0>(Headword));
    EXPECT_EQ(Words, Given);

    test::TPublicationReadBack Pub(Path);
    EXPECT_EQ(Pub.FormatVersion(), Form.FormatVersion);
    EXPECT_EQ(Pub.Header().GetPublicationType(), AnsiString(Form.User ? "U" : "P"));
    EXPECT_EQ(Pub.Header().GetDescription(), AnsiString("Sample"));
    EXPECT_EQ(Pub.Stream("LongArt.tpl"), "long template");
    EXPECT_EQ(Pub.Stream("Logo.pic"), std::string("\x89PNG\0\x01", 6));
    // Product streams are stored scrambled, user streams plain.
    EXPECT_EQ(Pub.RawStream("LongArt.tpl") == "long template", Form.User);

    // Only 2.2 stores UTF-16 text; older versions are compared after a trip through the code page.
    const bool Wide = Form.FormatVersion >= 0x20002;
    const bool Is1x = Form.FormatVersion < 0x20000;
    // Every headword is found and leads to its text (in 1.0 a headword's own number is
    // its article's number, so the number is not compared).
    for (const auto& [Headword, Article, Text] : Written.Headwords) {
      SCOPED_TRACE(WideToUtf8(Headword));
      const WideString Stored = Wide ? Headword : ThroughCodePage(Headword);
      const WideString Expected = Wide ? Text : ThroughCodePage(Text);
      bool Found = false;
      // One hit is enough: the text, the article and (from 1.2 on) the article number must all
      // match.
      for (const TSearchHit& Hit : Pub.Search(Headword))
        Found = Found || (Hit.Text == Stored && Pub.Article(Hit.ArticleNumber) == Expected &&
                          (Form.FormatVersion < 0x10002 || Hit.ArticleNumber == Article));
      EXPECT_TRUE(Found);
    }
    // Homographs, the "Polish"/"polish" pair and "color" each count as a separate headword.
    EXPECT_EQ(Pub.Headwords().size(), Written.Headwords.size());
    // Homographs all listed.
    std::vector<WideString> Banks;
    for (const TSearchHit& Hit : Pub.Search(u"bank"))
      Banks.push_back(Pub.Article(Hit.ArticleNumber));
    EXPECT_THAT(Banks, UnorderedElementsAre(u"where money is kept", u"the side of a river"));
    // Headwords that compare equal stay separate entries, side by side.
    EXPECT_THAT(Pub.Search(u"POLISH"),
                UnorderedElementsAre(testing::Field(&TSearchHit::Text, u"Polish"),
                                     testing::Field(&TSearchHit::Text, u"polish")));
    const auto All = Pub.Headwords();
    const auto Polish = std::find_if(All.begin(), All.end(),
                                     [](const TSearchHit& H) { return H.Text == u"Polish"; });
    ASSERT_NE(Polish, All.end());
    // In 1.x, where the two compare as equal, "polish" must come right after "Polish" in index
    // order.
    if (Is1x) {
      EXPECT_EQ((Polish + 1)->Text, u"polish");
    }
    // The upper-case accented form finds the accented headword.
    EXPECT_THAT(Pub.Search(u"ÉCOLE"),
                ElementsAre(testing::Field(&TSearchHit::Text, ThroughCodePage(u"école"))));
    // No stemming or prefix matching: "banks" finds nothing.
    EXPECT_THAT(Pub.Search(u"banks"), IsEmpty());
    if (Is1x) continue;
    // 2.x: the typed and the folded forms both reach the accented headword.
    EXPECT_THAT(Pub.Search(u"ecole"), ElementsAre(TSearchHit{ThroughCodePage(u"école"), 6}));
    EXPECT_THAT(Pub.Search(u"Polish", TSearchItem::ModeExact),
                ElementsAre(TSearchHit{u"Polish", 7}));
  }
}

// Each call below throws InvalidFormat. The first headword holds a newline. Article 2 does not
// exist, since only one was added. headword.idx is a name the writer reserves for itself, and
// "../x" leaves the publication. The writer is then destroyed without Commit.
TEST(PublicationWriterTest, NothingIsLeftWhenTheWriterFailsOrIsNotCommitted) {
  test::TTempDir Dir;
  const std::string Path = (Dir / "broken.qld").string();
  for (const auto Container : {TPublicationContainer::Folder, TPublicationContainer::Compound}) {
    {
      TPublicationWriter Writer(Path, {0x20002, Container, false});
      const std::int32_t Article = Writer.AddArticle(u"text");
      EXPECT_EQ(
          test::CodeRaisedBy<EqlFileException>([&] { Writer.AddHeadword(u"two\nlines", Article); }),
          ErrorCode::InvalidFormat);
      EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { Writer.AddHeadword(u"word", 2); }),
                ErrorCode::InvalidFormat);
      EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { Writer.AddStream("headword.idx", ""); }),
                ErrorCode::InvalidFormat);
      EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { Writer.AddStream("../x", ""); }),
                ErrorCode::InvalidFormat);
    }
    // Neither the publication nor any temporary or word-list file may remain.
    EXPECT_FALSE(fs::exists(Path));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 0);
  }
  // Format version 3.0 is refused when the writer is constructed.
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] {
              TPublicationWriter Writer(Path, {0x30000, TPublicationContainer::Folder, false});
            }),
            ErrorCode::InvalidFormat);
}

// The container alternates between commits to the same path, so each commit must replace the other
// form. The search for "folder" shows the content is the new one, and the folder holds only the
// publication and its word list.
TEST(PublicationWriterTest, CommitReplacesAnExistingPublicationOfEitherForm) {
  test::TTempDir Dir;
  const std::string Path = (Dir / "pub.qld").string();
  for (const auto Container : {TPublicationContainer::Folder, TPublicationContainer::Compound,
                               TPublicationContainer::Compound, TPublicationContainer::Folder}) {
    TPublicationWriter Writer(Path, {0x20002, Container, true});
    const std::int32_t Article = Writer.AddArticle(u"text");
    Writer.AddHeadword(Container == TPublicationContainer::Folder ? u"folder" : u"compound",
                       Article);
    Writer.Commit();
    test::TPublicationReadBack Pub(Path);
    EXPECT_THAT(Pub.Search(u"folder"),
                testing::SizeIs(Container == TPublicationContainer::Folder ? 1 : 0));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 2);
  }
}

TEST(PublicationWriterTest, TheDictdImporterWritesThroughTheWriter) {
  test::TTempDir Dir;
  const std::string Path = (Dir / "tiny.qld").string();
  {
    TDictdDatabase Database(std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index");
    // Default options; the writer itself is the importer's sink.
    TPublicationWriter Writer(Path, {});
    TDictdImporter(Database, Writer).Run({"", "en", "de", std::nullopt});
    Writer.Commit();
  }
  test::TPublicationReadBack Pub(Path);
  EXPECT_EQ(Pub.Header().GetDescription(), AnsiString("Tiny Test Dictionary"));
  // "en" and "de" are stored as the Windows primary language IDs 9 and 7.
  EXPECT_EQ(Pub.Header().GetLanguage(), 9);
  EXPECT_EQ(Pub.Header().GetLocalLanguage(), 7);
  EXPECT_EQ(Pub.Header().GetPublisherURL(), AnsiString("http://example.org/tiny"));
  const auto House = Pub.Search(u"house", TSearchItem::ModeExact);
  ASSERT_THAT(House, testing::SizeIs(1));
  // "house" and "House" are separate exact headwords sharing one article.
  EXPECT_THAT(Pub.Search(u"House", TSearchItem::ModeExact),
              ElementsAre(TSearchHit{u"House", House[0].ArticleNumber}));
  EXPECT_THAT(WideToUtf8(Pub.Article(House[0].ArticleNumber)), testing::HasSubstr("../WORD/home"));
  // The folded form "cafe" reaches "café".
  EXPECT_THAT(Pub.Search(u"cafe"), ElementsAre(testing::Field(&TSearchHit::Text, u"café")));
}

// In 1.2 one headword record holds at most 255 articles, so the 300 senses of "run" are split into
// records of 255 and 45.
TEST(PublicationWriterTest, AHomographOfMoreThan255ArticlesGoesOnInAFurtherHeadword) {
  test::TTempDir Dir;
  const std::string Path = (Dir / "many.qld").string();
  {
    TPublicationWriter Writer(Path, {0x10002, TPublicationContainer::Folder, true});
    for (int I = 0; I < 300; ++I) Writer.AddHeadword(u"run", Writer.AddArticle(u"sense"));
    Writer.AddHeadword(u"ran", Writer.AddArticle(u"past"));
    Writer.Commit();
  }
  test::TPublicationReadBack Pub(Path);
  // Three headword records: "ran", then "run" with 255 articles and "run" with 45.
  EXPECT_EQ(Pub.Stream("HWHeader.bin").size(), 3u * 8);
  // Each record takes a count byte plus 4 bytes per article: "ran" 1+4, then 1+255*4 and 1+45*4.
  EXPECT_EQ(Pub.Stream("WAHeader.bin").size(), 1u + 4 + 1 + 255 * 4 + 1 + 45 * 4);
  // Both "run" records are merged back into one list of 300 hits.
  EXPECT_EQ(Pub.Search(u"run").size(), 300u);
  EXPECT_EQ(Pub.Headwords().size(), 301u);
}

}  // namespace
}  // namespace quillon
