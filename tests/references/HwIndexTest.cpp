/*
 * Tests THwIndex, which merges the word archives of active sources into one lower-cased, sorted
 * headword list per language inside a cache folder, together with a record of what each list was
 * built from. THwFixture writes the archives into Data and registers them as sources, and each
 * Index() call makes a new index over the same Cache folder. The calls run in this order: Load
 * reads the record, NeedsUpdate compares it with the sources, and Rebuild writes the lists.
 * LoadWords and FindByLanguage then serve a language's list. Damaged archives, lists and records
 * must be reported by file name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "references/HwIndex.h"
#include "storage/WordArchive.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

constexpr std::int32_t English = 1033;
constexpr std::int32_t German = 1031;

struct THwFixture {
  test::TTempDir Data;
  test::TTempDir Cache;
  std::vector<THwSource> Sources;

  // Writes an archive named after the id and registers it as an active source for the language.
  void Add(const char* Id, std::int32_t Language, const std::vector<WideString>& Words) {
    const std::string Path = (Data / (std::string(Id) + ".swx")).string();
    WriteWordArchive(Path, Words, DefaultWordListPassword);
    Sources.push_back({AnsiString(std::string_view(Id)), Language, true, Path});
  }
  // Used by NeedsUpdate to name a language. Identifiers other than the two constants get an empty
  // caption.
  static AnsiString Caption(std::int32_t Id) {
    return AnsiString(std::string_view(Id == English ? "English" : Id == German ? "German" : ""));
  }
  THwIndex Index() const { return THwIndex(Cache.Path().string(), DefaultWordListPassword); }
  // A fresh index as the next start-up sees it: loaded, then checked.
  bool NeedsUpdateAfterLoad(THwIndex& Hw) const {
    Hw.Load();
    return Hw.NeedsUpdate(Sources, Caption);
  }
};

// Dereferences FindByLanguage without a check, so the language must already be in the index.
TWordList Loaded(const THwIndex& Hw, std::int32_t Id) {
  TWordList List;
  EXPECT_TRUE(Hw.LoadWords(*Hw.FindByLanguage(Id), List));
  return List;
}

std::vector<WideString> Words(const THwIndex& Hw, std::int32_t Id) {
  const TWordList List = Loaded(Hw, Id);
  std::vector<WideString> Result;
  for (std::size_t I = 0; I < List.Count(); ++I) Result.emplace_back(List[I]);
  return Result;
}

TEST(HwIndexTest, TheMergedListIsTheLowerCasedUnionInOrderWithItsLetters) {
  THwFixture F;
  // English has 8 words across two archives. After lower-casing and removing duplicates, 5 remain:
  // apple, banana, cherry, zebra and éclair.
  F.Add("EN1", English, {u"Zebra", u"apple", u"Banana", u"\u00c9clair"});
  F.Add("EN2", English, {u"apple", u"APPLE", u"cherry", u"banana"});
  F.Add("DE1", German, {u"Haus"});
  THwIndex Hw = F.Index();
  // There is no record in the cache yet, so Load returns false and NeedsUpdate reports the list as
  // out of date.
  EXPECT_FALSE(Hw.Load());
  EXPECT_TRUE(Hw.NeedsUpdate(F.Sources, THwFixture::Caption));
  Hw.Rebuild(false);
  EXPECT_THAT(Words(Hw, English),
              ElementsAre(u"apple", u"banana", u"cherry", u"zebra", u"\u00e9clair"));
  EXPECT_THAT(Words(Hw, German), ElementsAre(u"haus"));
  // The record comes back as written, and nothing is out of date.
  THwIndex Again = F.Index();
  EXPECT_FALSE(F.NeedsUpdateAfterLoad(Again));
  const TLangIndex* En = Again.FindByLanguage(English);
  ASSERT_NE(En, nullptr);
  EXPECT_EQ(En->Caption, "English");
  EXPECT_EQ(En->HeadwordCount, 5);
  EXPECT_THAT(En->ReferenceIDs, ElementsAre(AnsiString("EN1"), AnsiString("EN2")));
  // Each first letter maps to the position of the first word that begins with it.
  EXPECT_THAT(En->LetterIndex, ElementsAre(Pair(u'a', 0), Pair(u'b', 1), Pair(u'c', 2),
                                           Pair(u'z', 3), Pair(u'\u00e9', 4)));
  // "Ca" finds cherry at 2, so the search ignores case. "zz" finds 4 because éclair sorts after
  // every word starting with z.
  EXPECT_EQ(THwIndex::FirstNotBefore(Loaded(Again, English), u"Ca"), 2U);
  EXPECT_EQ(THwIndex::FirstNotBefore(Loaded(Again, English), u"zz"), 4U);
}

TEST(HwIndexTest, PublicationsMadeInactiveNewOrGoneMakeTheListOutOfDate) {
  THwFixture F;
  F.Add("EN1", English, {u"one"});
  F.Add("EN2", English, {u"two"});
  // No NeedsUpdate call came first, so Rebuild has nothing to write, and the next index still
  // needs an update.
  F.Index().Rebuild(false);  // nothing registered: nothing written
  {
    THwIndex Hw = F.Index();
    ASSERT_TRUE(F.NeedsUpdateAfterLoad(Hw));
    Hw.Rebuild(false);
  }
  // Making a source that is in the record inactive makes the list out of date.
  F.Sources[1].Active = false;
  THwIndex Hw = F.Index();
  ASSERT_TRUE(F.NeedsUpdateAfterLoad(Hw));
  Hw.Rebuild(false);
  EXPECT_THAT(Words(Hw, English), ElementsAre(u"one"));
  F.Add("EN3", English, {u"three"});
  THwIndex Later = F.Index();
  EXPECT_TRUE(F.NeedsUpdateAfterLoad(Later));
  // EN3 was never in the record, so removing its archive changes nothing.
  std::filesystem::remove(F.Sources[2].WordListPath);
  THwIndex Gone = F.Index();
  EXPECT_FALSE(F.NeedsUpdateAfterLoad(Gone));
  // EN1 is in the record, so removing its archive makes the list out of date. The same index is
  // loaded a second time here.
  std::filesystem::remove(F.Sources[0].WordListPath);
  EXPECT_TRUE(F.NeedsUpdateAfterLoad(Gone));
}

TEST(HwIndexTest, DamagedListsAndRecordsAreReportedByNameAndRebuilt) {
  THwFixture F;
  F.Add("EN1", English, {u"kept"});
  F.Add("EN2", English, {u"lost"});
  // EN2's archive is replaced by a few bytes that are not a complete archive.
  WriteFileAtomically(F.Sources[1].WordListPath, "PK\x03\x04 truncated");
  THwIndex Hw = F.Index();
  ASSERT_TRUE(F.NeedsUpdateAfterLoad(Hw));
  std::vector<std::string> Reported;
  // The third argument receives each error. The rebuild goes on with the remaining sources, so
  // EN1's word is still merged.
  Hw.Rebuild(false, {}, [&](const std::exception& Error) { Reported.push_back(Error.what()); });
  ASSERT_EQ(Reported.size(), 1U);
  EXPECT_THAT(Reported[0], HasSubstr("EN2.swx"));
  EXPECT_THAT(Words(Hw, English), ElementsAre(u"kept"));

  // Three damaged records are tried: unclosed markup, binary bytes and an empty file. Load raises
  // for each, and the message names HwIndex.ini.
  for (const char* Record : {"<HwIndex><Languages>", "\x01\x02", ""}) {
    SCOPED_TRACE(Record);
    WriteFileAtomically(Hw.RecordPath(), Record);
    THwIndex Damaged = F.Index();
    try {
      Damaged.Load();
      ADD_FAILURE() << "no error";
    } catch (const EqlFileException& Error) {
      EXPECT_THAT(Error.what(), HasSubstr("HwIndex.ini"));
    }
    // The caller goes on: everything is out of date and is rebuilt.
    EXPECT_TRUE(Damaged.NeedsUpdate(F.Sources, THwFixture::Caption));
    Damaged.Rebuild(false);
    THwIndex Again = F.Index();
    EXPECT_FALSE(F.NeedsUpdateAfterLoad(Again));
  }
  // A damaged merged list raises from LoadWords, naming it.
  WriteFileAtomically(Hw.ListPath(*Hw.FindByLanguage(English)), "garbage");
  TWordList List;
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>(
                [&] { Hw.LoadWords(*Hw.FindByLanguage(English), List); }),
            ErrorCode::InvalidFormat);
}

TEST(HwIndexTest, CaptionsNeverNameAnotherFolder) {
  // The path is not touched on disk, so any folder name works here.
  THwIndex Hw("/cache/hw", DefaultWordListPassword);
  const struct {
    const char* Caption;
    const char* Path;
  } Cases[] = {{"English", "/cache/hw/English.swh"},
               {"../../etc/x", "/cache/hw/.._.._etc_x.swh"},
               {"..", "/cache/hw/_7.swh"},
               {"", "/cache/hw/_7.swh"}};
  for (const auto& Case : Cases) {
    TLangIndex Language;
    Language.Caption = AnsiString(std::string_view(Case.Caption));
    Language.Id = 7;
    EXPECT_EQ(Hw.ListPath(Language), Case.Path) << Case.Caption;
  }
}

}  // namespace
}  // namespace quillon
