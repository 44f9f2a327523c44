/*
 * Tests the dictd importer, which walks a TDictdDatabase and feeds a TImportSink. It sends the
 * description, information, URL and language pair first, then one AddEntry call per article with
 * its headwords and HTML. A recording sink captures those calls so that the counts Run returns,
 * the metadata fallbacks, the HTML styles and the case chosen for lower-cased index keys can be
 * checked. The last test covers DictdTextToUtf8, which keeps valid UTF-8 and reads any other text
 * as Latin-1.
 */
#include <gmock/gmock.h>

#include "publishing/DictdImporter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const std::string DataDir = std::string(QUILLON_TEST_DATA) + "/dictd/";

// Keeps the last value given to each setter, and every AddEntry call in order; the languages are
// joined as "source>target".
class TRecordingSink final : public TImportSink {
 public:
  void SetDescription(const std::string& Value) override { Description = Value; }
  void SetInformation(const std::string& Value) override { Information = Value; }
  void SetSourceUrl(const std::string& Value) override { Url = Value; }
  void SetLanguages(const std::string& Source, const std::string& Target) override {
    Languages = Source + ">" + Target;
  }
  void AddEntry(const std::vector<std::string>& Headwords, const std::string& Html) override {
    Entries.emplace_back(Headwords, Html);
  }
  std::string Description, Information, Url, Languages;
  std::vector<std::pair<std::vector<std::string>, std::string>> Entries;
};

TEST(DictdImporterTest, WritesMetadataAndEveryArticleInTextOrder) {
  TDictdDatabase Database(DataDir + "tiny.index");
  TRecordingSink Sink;
  // The options are description, source language, target language and style. An empty description
  // falls back to the 00-database-short text. Four headwords (house, House, home, café) fall in
  // three entries.
  const auto Counts = TDictdImporter(Database, Sink).Run({"", "en", "de", std::nullopt});
  EXPECT_EQ(Counts.Entries, 3u);
  EXPECT_EQ(Counts.Headwords, 4u);
  EXPECT_EQ(Counts.Style, TDictdStyle::Generic);
  EXPECT_EQ(Sink.Description, "Tiny Test Dictionary");
  EXPECT_EQ(Sink.Url, "http://example.org/tiny");
  // The fixture has no 00-database-info line, so the information stays empty.
  EXPECT_EQ(Sink.Information, "");
  EXPECT_EQ(Sink.Languages, "en>de");
  ASSERT_EQ(Sink.Entries.size(), 3u);
  EXPECT_THAT(Sink.Entries[0].first, ElementsAre("house", "House"));
  // Cross-references in the article text become links of the form ../WORD/<headword>.
  EXPECT_THAT(Sink.Entries[0].second, HasSubstr("<a href=\"../WORD/home\">home</a>"));
  EXPECT_THAT(Sink.Entries[2].first, ElementsAre("café"));
  // The raw &, <, > and " from the text come out as HTML entities.
  EXPECT_THAT(Sink.Entries[2].second, HasSubstr("coffee &amp; &lt;small&gt; &quot;shop&quot;"));
}

TEST(DictdImporterTest, OptionsOverrideTheDescriptionAndStyle) {
  TDictdDatabase Database(DataDir + "tiny.index");
  TRecordingSink Sink;
  // FreeDict style sets the headword in bold and puts the pronunciation in a span of class "pron".
  const auto Counts = TDictdImporter(Database, Sink).Run({"Mine", "", "", TDictdStyle::FreeDict});
  EXPECT_EQ(Sink.Description, "Mine");
  EXPECT_EQ(Counts.Style, TDictdStyle::FreeDict);
  EXPECT_THAT(Sink.Entries[0].second, HasSubstr("<b>house</b> <span class=\"pron\">/haʊs/</span>"));
}

TEST(DictdImporterTest, ImportCompletesPastBadIndexLinesAndLatin1Text) {
  test::TTempDir Dir;
  // An old database: no utf8 entry, Latin-1 text, one broken index line.
  test::WriteFileBytes(Dir / "old.dict", "caf\xe9\nA drink.\n");
  test::WriteFileBytes(Dir / "old.index", "caf\xe9\tA\tO\nbroken\tA\n");
  std::vector<std::int64_t> Lines;
  TDictdDatabase Database((Dir / "old.index").string(),
                          [&](const TDictdWarning& W) { Lines.push_back(W.Line); });
  TRecordingSink Sink;
  const auto Counts = TDictdImporter(Database, Sink).Run({});
  EXPECT_THAT(Lines, ElementsAre(2));
  EXPECT_EQ(Counts.Entries, 1u);
  EXPECT_EQ(Sink.Description, "old");
  EXPECT_THAT(Sink.Entries[0].first, ElementsAre("café"));
  EXPECT_THAT(Sink.Entries[0].second, HasSubstr("café<br>A drink."));
}

// The expected headword lists follow the lowercased fixture, one ElementsAre per entry in import
// order.
TEST(DictdImporterTest, LowerCasedIndexKeysTakeTheCaseOfTheHeadwordLine) {
  TDictdDatabase Database(DataDir + "lowercased.index");
  TRecordingSink Sink;
  TDictdImporter(Database, Sink).Run({});
  std::vector<std::vector<std::string>> Headwords;
  for (const auto& Entry : Sink.Entries) Headwords.push_back(Entry.first);
  EXPECT_THAT(Headwords,
              ElementsAre(ElementsAre("Haus"),  // "haus" and "Haus": one
                          ElementsAre("Ärger"), ElementsAre("boot", "haus boot", "Hausboot"),
                          ElementsAre("abblitzen lassen"),
                          ElementsAre("iPod"),    // leading blanks skipped
                          ElementsAre("Berlin"),  // the index keeps case
                          ElementsAre("haus")));  // "Haushalt" is longer
}

// Invalid sequences are not dropped but read byte by byte as Latin-1. A lone \xc3 becomes "Ã", and
// the overlong \xc0\xaf becomes "À¯". The surrogate \xed\xa0\x80 becomes í followed by U+00A0 and
// U+0080, encoded as C2 A0 and C2 80.
TEST(DictdImporterTest, TextIsKeptWhenUtf8AndReadAsLatin1Otherwise) {
  EXPECT_EQ(DictdTextToUtf8("plain"), "plain");
  EXPECT_EQ(DictdTextToUtf8("caf\xc3\xa9"), "café");
  EXPECT_EQ(DictdTextToUtf8("caf\xe9"), "café");
  EXPECT_EQ(DictdTextToUtf8("\xc3"), "Ã") << "a cut sequence";
  EXPECT_EQ(DictdTextToUtf8("\xc0\xaf"), "À¯") << "an overlong form";
  EXPECT_EQ(DictdTextToUtf8("\xed\xa0\x80"), "í\xc2\xa0\xc2\x80") << "a surrogate";
}

}  // namespace
}  // namespace quillon
