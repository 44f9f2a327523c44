/*
 * Exercises THeadwordIndex10, the lookup over the 1.x headword streams: a words stream of
 * CRLF-ended code-page lines, a header of fixed-size records and, from 1.2 on, a stream of article
 * lists. TPublication10 builds the three streams from entries and creates the index over them only
 * on first use, so a test can swap a stream first. Lookups are compared with TFiledHeadwords,
 * which files every readable headword under its collation sort key, across awkward, unsorted and
 * damaged inputs. Search, merged searches, listings and article reads are checked through the hits
 * they return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "index/AccentTranslator.h"
#include "index/HeadwordIndex10.h"
#include "platform/Collation.h"
#include "platform/Endian.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

// One headword as code-page bytes, with the article numbers written for it from 1.2 on.
struct TEntry {
  std::string Word;  // code-page bytes
  std::vector<std::int32_t> Articles;
};

// The 1.x headword streams of Entries, in the order given.
class TPublication10 {
 public:
  // From 1.2 each header record is 8 bytes, the line's offset in Words and its list's offset, a
  // list being a count byte and 32-bit article numbers; before 1.2 a record has four 32-bit fields
  // (0, I * 10, 10, line offset) and the list stream stays empty.
  TPublication10(std::int32_t FormatVersion, const std::vector<TEntry>& Entries,
                 bool AlwaysHit = false)
      : FOwner(FormatVersion, AlwaysHit) {
    std::string Words;
    std::string Header;
    std::string Lists;
    for (std::size_t I = 0; I < Entries.size(); ++I) {
      const auto Offset = static_cast<std::uint32_t>(Words.size());
      // Every line ends in CRLF, the last one too, so the index must strip it.
      Words += Entries[I].Word + "\r\n";
      if (FormatVersion >= FormatVersion12) {
        AppendLE32(Header, Offset);
        AppendLE32(Header, static_cast<std::uint32_t>(Lists.size()));
        Lists.push_back(static_cast<char>(Entries[I].Articles.size()));
        for (const auto Article : Entries[I].Articles)
          AppendLE32(Lists, static_cast<std::uint32_t>(Article));
      } else {
        AppendLE32(Header, 0);
        AppendLE32(Header, static_cast<std::uint32_t>(I * 10));
        AppendLE32(Header, 10);
        AppendLE32(Header, Offset);
      }
    }
    FWords = StreamOf(Words);
    FHeader = StreamOf(Header);
    FLists = StreamOf(Lists);
  }

  static std::unique_ptr<TMemoryStream> StreamOf(const std::string& Bytes) {
    return std::make_unique<TMemoryStream>(Bytes);
  }
  void SetHeader(const std::string& Bytes) { FHeader = StreamOf(Bytes); }
  void SetWords(std::unique_ptr<TStream> Words) { FWords = std::move(Words); }
  void SetLists(const std::string& Bytes) { FLists = StreamOf(Bytes); }

  // Created on first call over the current streams; SetHeader, SetWords and SetLists must come
  // before it, since replacing a stream destroys the one the index was given.
  THeadwordIndex10& Index() {
    if (!FIndex)
      FIndex =
          std::make_unique<THeadwordIndex10>(FOwner, FHeader.get(), FWords.get(), FLists.get());
    return *FIndex;
  }

  // One search of Word, taken from code-page bytes, returning its hits.
  std::vector<TSearchHit> Search(const std::string& Word) {
    TSearchItem Item(AnsiToWide(AnsiString(Word)));
    Index().Search(Item);
    return Index().Hits();
  }

 private:
  // Carries the format version and whether a miss still answers with a no-hit entry.
  TFixedIndexOwner FOwner;
  std::unique_ptr<TStream> FWords;
  std::unique_ptr<TMemoryStream> FHeader;
  std::unique_ptr<TMemoryStream> FLists;
  std::unique_ptr<THeadwordIndex10> FIndex;
};

// "Bank" has three articles out of order; "Polish" and "polish" are separate headwords that are
// equal when case is ignored.
const std::vector<TEntry> Sample = {
    {"apple", {4}},  {"Bank", {1, 7, 3}}, {"caf\xE9", {2}}, {"co-op", {5}},
    {"Polish", {6}}, {"polish", {8}},     {"zebra", {9}},
};

TEST(HeadwordIndex10Test, LastHeadwordIsReadToTheEndWithoutItsLineBreak) {
  TPublication10 Pub(FormatVersion12, Sample);
  // Seven header records give seven headwords; GetWord at or past the count gives an empty text.
  EXPECT_EQ(Pub.Index().GetHeadwordCount(), 7);
  EXPECT_EQ(Pub.Index().GetWord(6), AnsiString("zebra"));
  EXPECT_EQ(Pub.Index().GetWord(2), AnsiString("caf\xE9"));
  EXPECT_EQ(Pub.Index().GetWord(7), AnsiString()) << "beyond the count";
}

TEST(HeadwordIndex10Test, SearchIgnoresCaseAndListsEveryArticle) {
  for (const std::int32_t Version : {FormatVersion10, FormatVersion12}) {
    SCOPED_TRACE(Version);
    TPublication10 Pub(Version, Sample);
    // Under 1.0 there are no lists, so a hit's article is the headword's own number, 1 for "Bank";
    // under 1.2 its list 1, 7, 3 comes back sorted.
    const bool Lists = Version >= FormatVersion12;
    const auto Bank = Pub.Search("BANK");
    if (Lists) {
      EXPECT_EQ(Bank, (std::vector<TSearchHit>{{u"Bank", 1}, {u"Bank", 3}, {u"Bank", 7}}))
          << "sorted by article";
    } else {
      EXPECT_EQ(Bank, (std::vector<TSearchHit>{{u"Bank", 1}})) << "numbered like the headword";
    }
    EXPECT_EQ(Pub.Search("CAF\xC9").size(), 1U);
    // "é" and "e" differ here, and a prefix is no hit.
    EXPECT_TRUE(Pub.Search("cafe").empty()) << "accents count";
    EXPECT_TRUE(Pub.Search("ban").empty());
  }
}

TEST(HeadwordIndex10Test, HeadwordsComparedAsEqualAreAllFound) {
  TPublication10 Pub(FormatVersion12, Sample);
  // Both case variants come back, each with its own article.
  EXPECT_EQ(Pub.Search("POLISH"), (std::vector<TSearchHit>{{u"Polish", 6}, {u"polish", 8}}));
  TSearchItem Item(u"polish");
  EXPECT_TRUE(Pub.Index().Contains(Item));
}

TEST(HeadwordIndex10Test, WordsOutOfCollationOrderAreStillFound) {
  // The lookup must not rely on the header being in collation order: "alpha" and "bravo" come
  // after greater words.
  TPublication10 Pub(
      FormatVersion12,
      {{"delta", {1}}, {"alpha", {2}}, {"echo", {3}}, {"bravo", {4}}, {"zulu", {5}}});
  for (const auto& [Word, Article] :
       std::vector<std::pair<std::string, std::int32_t>>{{"alpha", 2}, {"bravo", 4}, {"zulu", 5}}) {
    SCOPED_TRACE(Word);
    const auto Hits = Pub.Search(Word);
    ASSERT_EQ(Hits.size(), 1U);
    EXPECT_EQ(Hits[0].ArticleNumber, Article);
  }
  EXPECT_TRUE(Pub.Search("foxtrot").empty());
}

TEST(HeadwordIndex10Test, SharpSAndDoubleSFindEachOther) {
  // Sorted as the writer sorts them: by the collation, which holds the two equal.
  TPublication10 Pub(FormatVersion12, {{"Strand", {1}},
                                       {"Stra\xDF"
                                        "e",
                                        {2}},
                                       {"strassen", {3}},
                                       {"Strau\xDF", {4}}});
  // Every spelling and case finds only "Straße", never "strassen" or "Strand"; a single "s" finds
  // nothing.
  for (const char* Query : {"strasse", "STRASSE", "Strasse",
                            "stra\xDF"
                            "e"}) {
    SCOPED_TRACE(Query);
    EXPECT_EQ(Pub.Search(Query), (std::vector<TSearchHit>{{u"Stra\u00DFe", 2}}));
  }
  EXPECT_EQ(Pub.Search("STRAUSS"), (std::vector<TSearchHit>{{u"Strau\u00DF", 4}}));
  EXPECT_TRUE(Pub.Search("strase").empty());
}

TEST(HeadwordIndex10Test, MissReturnsTheNoHitHitWhenThePublicationAlwaysAnswers) {
  // With the third argument set, a miss answers one hit carrying the search text and NoHitArticle;
  // inside a BeginSearch/EndSearch bracket of two misses one such hit remains, for "longer".
  TPublication10 Pub(FormatVersion12, Sample, true);
  EXPECT_EQ(Pub.Search("nothing"), (std::vector<TSearchHit>{{u"nothing", NoHitArticle}}));
  Pub.Index().BeginSearch();
  TSearchItem Short(u"no");
  TSearchItem Long(u"longer");
  Pub.Index().Search(Short);
  Pub.Index().Search(Long);
  Pub.Index().EndSearch();
  EXPECT_EQ(Pub.Index().Hits(), (std::vector<TSearchHit>{{u"longer", NoHitArticle}}));
}

TEST(HeadwordIndex10Test, MergedSearchKeepsEachArticleOnce) {
  // Inside the bracket hits build up over the searches: "b"'s article 1 is already there, and
  // "missing" adds nothing.
  TPublication10 Pub(FormatVersion12, {{"a", {3, 1}}, {"b", {1, 2}}});
  Pub.Index().BeginSearch();
  for (const char16_t* Word : {u"a", u"b", u"missing"}) {
    TSearchItem Item(Word);
    Pub.Index().Search(Item);
  }
  Pub.Index().EndSearch();
  // "a"'s articles in order, then the one of "b" not met yet.
  ASSERT_EQ(Pub.Index().GetHitCount(), 3);
  EXPECT_EQ(Pub.Index().GetHitArticle(0), 1);
  EXPECT_EQ(Pub.Index().GetHitArticle(1), 3);
  EXPECT_EQ(Pub.Index().GetHitArticle(2), 2);
  EXPECT_FALSE(Pub.Index().CacheWords()) << "the cache ends with the bracket";
}

TEST(HeadwordIndex10Test, ListingGivesOneEntryPerArticle) {
  // A 1.0 listing numbers each hit with its headword number, starting at 0; a 1.2 listing gives
  // one hit per article.
  TPublication10 Early(FormatVersion10, Sample);
  std::vector<TSearchHit> Two;
  EXPECT_EQ(Early.Index().GetHeadwords(Two, 0, 2), 2);
  EXPECT_EQ(Two, (std::vector<TSearchHit>{{u"apple", 0}, {u"Bank", 1}}));
  TPublication10 Later(FormatVersion12, {{"a", {1}}, {"b", {}}, {"c", {2, 3}}});
  std::vector<TSearchHit> All;
  EXPECT_EQ(Later.Index().GetHeadwords(All, 0, 100), 3);
  EXPECT_EQ(All, (std::vector<TSearchHit>{{u"a", 1}, {u"c", 2}, {u"c", 3}}))
      << "a headword without articles is passed over";
  EXPECT_EQ(Later.Index().GetArticleHeadword(1), AnsiString());
}

TEST(HeadwordIndex10Test, DamagedRecordsGiveEmptyTextsNotReadsBeyondTheStreams) {
  TPublication10 Pub(FormatVersion12, {{"alpha", {1}}, {"beta", {2}}, {"gamma", {3}}});
  std::string Header;
  // Each record is a word offset and a list offset; Words is "alpha\r\nbeta\r\ngamma\r\n", 20
  // bytes, so 13 is where "gamma" starts.
  for (const auto& [Offset, List] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {7, 0}, {0, 5}, {1000000, 5}, {-40, 10}, {13, 2000000000}}) {
    AppendLE32(Header, static_cast<std::uint32_t>(Offset));
    AppendLE32(Header, static_cast<std::uint32_t>(List));
  }
  // Two trailing bytes make a partial record, so the count stays 5.
  Pub.SetHeader(Header + "\x01\x02");
  std::string Lists;
  // The list at offset 0 holds one article, 1; records 1 and 2 point at offset 5.
  Lists.push_back('\x01');
  AppendLE32(Lists, 1);
  Lists += "\xFF\x07";  // claims 255 numbers, holds less than one
  Pub.SetLists(Lists);
  auto& Index = Pub.Index();
  EXPECT_EQ(Index.GetHeadwordCount(), 5) << "a partial record is no headword";
  EXPECT_EQ(Index.GetWord(0), AnsiString()) << "the next record lies before it";
  // A word runs from its offset to the next record's offset, cut at the stream end, without a
  // trailing CRLF: record 1 runs from 0 to 1000000, so it takes the whole stream.
  EXPECT_EQ(Index.GetWord(1), AnsiString("alpha\r\nbeta\r\ngamma")) << "cut to Words.txt";
  EXPECT_EQ(Index.GetWord(2), AnsiString()) << "offset past Words.txt";
  EXPECT_EQ(Index.GetWord(3), AnsiString()) << "negative offset";
  EXPECT_EQ(Index.GetWord(4), AnsiString("gamma")) << "to the end";
  EXPECT_EQ(Index.ReadArticleNumbers(0), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(Index.ReadArticleNumbers(1).empty()) << "count beyond the stream";
  EXPECT_TRUE(Index.ReadArticleNumbers(4).empty()) << "list offset beyond the stream";
  std::vector<TSearchHit> All;
  Index.GetHeadwords(All, 0, 10);
  // Only record 0 has a readable list, and its text is empty because record 1's offset 0 lies
  // before its own 7.
  EXPECT_EQ(All, (std::vector<TSearchHit>{{u"", 1}}));
}

// What a lookup answered when a miss filed every headword by its sort key: the
// bisection's match with its equal neighbours, or every headword of the same sort key.
class TFiledHeadwords {
 public:
  // Files every headword with non-empty text under its sort key in the owner's sort language,
  // visiting headwords in ascending number.
  explicit TFiledHeadwords(THeadwordIndex10& Index)
      : FIndex(Index), FCollation(TCollation::ForLanguage(Index.Owner().GetSortLangID())) {
    for (std::int32_t Number = 0; Number < Index.GetHeadwordCount(); ++Number) {
      const AnsiString Word = Index.ReadWord(Number);
      if (!Word.empty()) FBySortKey[FCollation.SortKeyAnsi(Word)].push_back(Number);
    }
  }

  // If FindWord lands on a match, it widens that to the run of neighbours that compare equal; only
  // on a miss does it use the filed table, and an empty text then finds nothing.
  std::vector<std::int32_t> Find(const AnsiString& Text) {
    std::int32_t Index = 0;
    if (FIndex.FindWord(Text, Index)) {
      std::int32_t First = Index;
      while (First > 0 && FCollation.CompareAnsi(FIndex.GetWord(First - 1), Text) == 0) --First;
      std::int32_t Last = Index;
      while (Last + 1 < FIndex.GetHeadwordCount() &&
             FCollation.CompareAnsi(FIndex.GetWord(Last + 1), Text) == 0)
        ++Last;
      std::vector<std::int32_t> Numbers;
      for (std::int32_t Number = First; Number <= Last; ++Number) Numbers.push_back(Number);
      return Numbers;
    }
    if (Text.empty()) return {};
    const auto At = FBySortKey.find(FCollation.SortKeyAnsi(Text));
    return At == FBySortKey.end() ? std::vector<std::int32_t>{} : At->second;
  }

 private:
  THeadwordIndex10& FIndex;
  const TCollation& FCollation;
  // Sort key to headword numbers, ascending because they were filed in order.
  std::map<std::string, std::vector<std::int32_t>> FBySortKey;
};

// Words in the shapes that sort differently under other rules or compare equal in
// several spellings: hyphens, apostrophes, spaces, accents, capitals, sharp s, a soft
// hyphen, a control character, a ligature and an expansion.
std::vector<std::string> AwkwardWords(std::size_t Count) {
  // Stems include accented letters, sharp s, a ligature and a control byte; most joins are empty
  // so many words are plain compounds.
  const std::vector<std::string> Stems = {
      "co", "op", "bank",      "l",    "ecole", "stra",  "sse",  "pol", "ish",
      "an", "te", "\xE9t\xE9", "\xDF", "\xE6",  "ae",    "\x99", "tm",  "\xE5",
      "aa", "ch", "ll",        "\xF1", "o'",    "clock", "zeb",  "ra"};
  const std::vector<std::string> Joins = {"", "", "", "-", "'", " ", "\xAD", "\x01"};
  // A fixed seed makes the same words on every run.
  std::mt19937 Random(5);
  std::vector<std::string> Words;
  while (Words.size() < Count) {
    std::string Word;
    const auto Parts = 1 + Random() % 3;
    for (std::uint32_t I = 0; I < Parts; ++I) {
      if (I > 0) Word += Joins[Random() % Joins.size()];
      Word += Stems[Random() % Stems.size()];
    }
    // One word in five gets its first byte upper-cased.
    if (Random() % 5 == 0)
      Word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Word[0])));
    Words.push_back(Word);
  }
  return Words;
}

// Stable, so words with equal keys keep their generated order.
std::vector<std::string> SortedBy(std::vector<std::string> Words,
                                  const std::function<std::string(const std::string&)>& Key) {
  std::stable_sort(Words.begin(), Words.end(),
                   [&](const std::string& A, const std::string& B) { return Key(A) < Key(B); });
  return Words;
}

TEST(HeadwordIndex10Test, LookupsFindWhatFilingEveryHeadwordFound) {
  const TCollation& English = TCollation::ForLanguage(1033);
  auto SortKey = [&](const std::string& Word) { return English.SortKeyAnsi(AnsiString(Word)); };
  // Windows' word sort gives hyphens and apostrophes almost no weight.
  auto WindowsKey = [&](std::string Word) {
    std::erase_if(Word, [](char C) { return C == '-' || C == '\''; });
    return English.SortKeyAnsi(AnsiString(Word));
  };
  const auto Words = AwkwardWords(3000);
  auto Shuffled = Words;
  std::shuffle(Shuffled.begin(), Shuffled.end(), std::mt19937(9));
  const struct {
    const char* Name;
    std::vector<std::string> Order;
    std::int32_t Version;
  } Publications[] = {
      {"sorted as our writer sorts", SortedBy(Words, SortKey), FormatVersion12},
      {"sorted as Windows sorts", SortedBy(Words, WindowsKey), FormatVersion12},
      {"in no order", Shuffled, FormatVersion12},
      {"in no order, 1.0 records", Shuffled, FormatVersion10},
  };
  for (const auto& P : Publications) {
    SCOPED_TRACE(P.Name);
    std::vector<TEntry> Entries;
    for (std::size_t I = 0; I < P.Order.size(); ++I)
      Entries.push_back({P.Order[I], {static_cast<std::int32_t>(I + 1)}});
    TPublication10 Pub(P.Version, Entries);
    TFiledHeadwords Filed(Pub.Index());
    // Besides a miss and an empty text, each third word gives five queries: itself, with "x"
    // added, accent-folded, without hyphens, apostrophes and soft hyphens, and upper-cased.
    std::vector<AnsiString> Queries = {AnsiString("nothing like it"), AnsiString()};
    for (std::size_t I = 0; I < Words.size(); I += 3) {
      const AnsiString Word(Words[I]);
      Queries.push_back(Word);
      Queries.push_back(AnsiString(Words[I] + "x"));
      Queries.push_back(FoldAllAccents(Word));
      std::string Plain = Words[I];
      std::erase_if(Plain, [](char C) { return C == '-' || C == '\'' || C == '\xAD'; });
      Queries.push_back(AnsiString(Plain));
      std::string Upper = Words[I];
      for (char& C : Upper) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
      Queries.push_back(AnsiString(Upper));
    }
    int Differences = 0;
    for (const auto& Query : Queries) {
      // Only the first five differences are reported; the total is checked after the loop.
      if (Pub.Index().FindAllWords(Query) != Filed.Find(Query) && ++Differences <= 5)
        ADD_FAILURE() << "'" << Query.View() << "' finds other headwords";
    }
    EXPECT_EQ(Differences, 0);
    // A lookup reports the same through Search, as hits.
    for (std::size_t I = 0; I < 40; ++I) {
      const AnsiString Query(Words[I * 7]);
      std::vector<std::int32_t> Articles;
      // Search must give the sorted union of the articles of every headword that the filed lookup
      // names.
      for (const std::int32_t Number : Filed.Find(Query))
        for (const std::int32_t Article : Pub.Index().ReadArticleNumbers(Number))
          Articles.push_back(Article);
      std::sort(Articles.begin(), Articles.end());
      std::vector<std::int32_t> Found;
      for (const auto& Hit : Pub.Search(Words[I * 7])) Found.push_back(Hit.ArticleNumber);
      EXPECT_EQ(Found, Articles) << Query.View();
    }
  }
}

TEST(HeadwordIndex10Test, HeadwordsAreFiledAgainWhenTheCodePageChanges) {
  // The same bytes are other letters in another code page, with other weights: a table
  // filed under one code page would send a lookup under the other to the wrong bucket.
  TPublication10 Pub(FormatVersion12, {{"\xE9t\xE9", {1}}, {"zebra", {2}}, {"alpha", {3}}});
  EXPECT_TRUE(Pub.Search("nothing").empty());  // files every headword
  EXPECT_TRUE(Pub.Search("nothing either").empty());
  // Changing the code page after the first filing makes the next lookup file everything again; the
  // page is set back to windows-1252 before any expectation can fail.
  SetAnsiCodePage("windows-1251");
  TFiledHeadwords Filed(Pub.Index());
  const AnsiString Upper("\xC9T\xC9");  // "\xE9t\xE9" in capitals, in either code page
  const auto Found = Pub.Index().FindAllWords(Upper);
  const auto Expected = Filed.Find(Upper);
  SetAnsiCodePage("windows-1252");
  // Only headword 0 matches, which the filing made under windows-1251 agrees with.
  EXPECT_EQ(Found, std::vector<std::int32_t>{0});
  EXPECT_EQ(Found, Expected);
}

// A stream over bytes that counts the bytes read from it.
class TCountingStream final : public TStream {
 public:
  explicit TCountingStream(std::string Bytes) : FBytes(std::move(Bytes)) {}
  // Adds what each read returned, so BytesRead counts bytes delivered rather than requested.
  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    const std::int32_t Got = FBytes.Read(Buffer, Count);
    FRead += Got;
    return Got;
  }
  std::int32_t Write(const void* Buffer, std::int32_t Count) override {
    return FBytes.Write(Buffer, Count);
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    return FBytes.Seek(Offset, Origin);
  }
  std::int64_t GetSize() override { return FBytes.GetSize(); }
  void SetSize(std::int64_t NewSize) override { FBytes.SetSize(NewSize); }
  std::int64_t BytesRead() const { return FRead; }

 private:
  TMemoryStream FBytes;
  std::int64_t FRead = 0;
};

TEST(HeadwordIndex10Test, RecordsThatRunBackwardsDoNotReadWordsTxtOverAndOver) {
  // 10,000 lines; the records name the first eight bytes of each, from the last line to
  // the first (each followed by a record in mid-line, whose text comes out empty). Filing
  // them read a 64 KB window afresh for nearly every one: some 450 MB for 200 KB.
  constexpr std::uint32_t Lines = 10000;
  // Each line is "w", seven digits, ten letters and CRLF, 20 bytes in all, so line N starts at N *
  // 20 and N * 20 + 10 falls inside the letters.
  constexpr std::uint32_t LineBytes = 20;
  std::string Words;
  for (std::uint32_t Line = 0; Line < Lines; ++Line) {
    const std::string Number = std::to_string(Line);
    Words += "w" + std::string(7 - Number.size(), '0') + Number + "abcdefghij\r\n";
  }
  std::string Header;
  for (std::uint32_t Line = Lines; Line-- > 0;) {
    for (const std::uint32_t Offset : {Line * LineBytes, Line * LineBytes + 10}) {
      AppendLE32(Header, Offset);
      AppendLE32(Header, 0);
    }
  }
  TPublication10 Pub(FormatVersion12, {});
  Pub.SetHeader(Header);
  auto Counting = std::make_unique<TCountingStream>(Words);
  const TCountingStream& Read = *Counting;
  Pub.SetWords(std::move(Counting));
  const std::int64_t Before = Read.BytesRead();
  EXPECT_TRUE(Pub.Index().FindAllWords(AnsiString("nothing")).empty());  // files them all
  // Filing must read less than four times Words' size: under 800,000 bytes for the 200,000-byte
  // stream.
  EXPECT_LT(Read.BytesRead() - Before, 4 * static_cast<std::int64_t>(Words.size()));
  TFiledHeadwords Filed(Pub.Index());
  for (const char* Query : {"W0000123", "w0009999", "w0000000", "w0000123abc"}) {
    SCOPED_TRACE(Query);
    EXPECT_EQ(Pub.Index().FindAllWords(AnsiString(std::string(Query))),
              Filed.Find(AnsiString(std::string(Query))));
  }
  EXPECT_EQ(Pub.Index().FindAllWords(AnsiString("W0000123")),
            std::vector<std::int32_t>{2 * static_cast<std::int32_t>(Lines - 1 - 123)});
}

TEST(HeadwordIndex10Test, DamagedRecordsFindWhatFilingEveryHeadwordFound) {
  // Words is "gamma\r\nalpha\r\nbeta\r\nalpha\r\n"; the header below has records out of order,
  // beyond or before the stream, and offset 7 twice.
  TPublication10 Pub(FormatVersion12,
                     {{"gamma", {1}}, {"alpha", {2}}, {"beta", {3}}, {"alpha", {4}}});
  std::string Header;
  for (const auto& [Offset, List] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {7, 0}, {0, 5}, {1000000, 5}, {-40, 10}, {13, 0}, {7, 0}, {20, 0}}) {
    AppendLE32(Header, static_cast<std::uint32_t>(Offset));
    AppendLE32(Header, static_cast<std::uint32_t>(List));
  }
  Pub.SetHeader(Header + "\x01\x02");
  TFiledHeadwords Filed(Pub.Index());
  for (const char* Query :
       {"gamma", "alpha", "beta", "ALPHA", "gamma\r\nalpha\r\nbeta\r\nalpha", "lpha", "a", ""}) {
    SCOPED_TRACE(Query);
    EXPECT_EQ(Pub.Index().FindAllWords(AnsiString(std::string(Query))),
              Filed.Find(AnsiString(std::string(Query))));
  }
}

}  // namespace
}  // namespace quillon
