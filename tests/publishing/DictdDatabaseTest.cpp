/*
 * Tests the dictd database reader and the dictzip reader, using the fixtures in DataDir and files
 * built in temporary folders. The database tests check four things: base64 offsets, the grouping
 * of index lines into entries, metadata lookup, and the choice between the .dict.dz and the .dict
 * text. Malformed index lines must give numbered warnings, either through a handler or collected
 * in Warnings(). The reader tests build dictzip and gzip files in memory and read byte ranges from
 * them in any order. They also check which error codes come from damaged chunk tables and damaged
 * chunk data.
 */
#include <gmock/gmock.h>

#include "publishing/DictdDatabase.h"
#include "publishing/DictzipReader.h"
#include "publishing/DictzipTestFiles.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::TTempDir;
using testing::ElementsAre;
using testing::HasSubstr;

// Fixture folder shared by every test here; QUILLON_TEST_DATA comes from the build.
const std::string DataDir = std::string(QUILLON_TEST_DATA) + "/dictd/";

// Joins each entry's headwords with "|", so that an entry whose article several index lines share
// can be compared as one string, such as "house|House".
std::vector<std::string> HeadwordsOf(const std::vector<TDictdEntry>& Entries) {
  std::vector<std::string> All;
  for (const auto& Entry : Entries) {
    std::string Joined;
    // The separator goes only between headwords: the first one adds "", so {"house", "House"}
    // becomes "house|House".
    for (const auto& Headword : Entry.Headwords) Joined += (Joined.empty() ? "" : "|") + Headword;
    All.push_back(Joined);
  }
  return All;
}

// Text of many short numbered lines, so that small chunks split words and lines.
std::string SampleText(std::size_t Lines) {
  std::string Text;
  for (std::size_t I = 0; I < Lines; ++I) Text += "line " + std::to_string(I) + " of the text\n";
  return Text;
}

// Digits run A-Z, a-z, 0-9, +, / for 0..63, most significant first: "BA" is 1*64+0 = 64, and "BW"
// is 1*64+22 = 86. Empty input, a character outside the alphabet and '=' padding all give nullopt.
TEST(DictdBase64Test, DecodesAndRefuses) {
  EXPECT_EQ(DecodeDictdBase64("A"), 0u);
  EXPECT_EQ(DecodeDictdBase64("/"), 63u);
  EXPECT_EQ(DecodeDictdBase64("BA"), 64u);
  EXPECT_EQ(DecodeDictdBase64("BW"), 86u);
  EXPECT_EQ(DecodeDictdBase64("+/"), 62u * 64 + 63);
  EXPECT_EQ(DecodeDictdBase64(""), std::nullopt);
  EXPECT_EQ(DecodeDictdBase64("A-"), std::nullopt);
  EXPECT_EQ(DecodeDictdBase64("A="), std::nullopt);
  // Nine digits carry 54 bits, more than the decoder accepts.
  EXPECT_EQ(DecodeDictdBase64("/////////"), std::nullopt) << "beyond 2^48";
  // Encoding then decoding must give back each value, 0 and the digit boundaries 63/64 included.
  for (const std::uint64_t Value : {0ull, 1ull, 63ull, 64ull, 4095ull, 123456789ull}) {
    EXPECT_EQ(DecodeDictdBase64(EncodeDictdBase64(Value)), Value);
  }
}

// In the tiny fixture "house" and "House" point at one article, so they form one entry, and the
// three 00-database lines are kept apart from the articles.
TEST(DictdDatabaseTest, ReadsTheDictzipFixtureAndGroupsSharedArticles) {
  TDictdDatabase Database(DataDir + "tiny.index");
  EXPECT_THAT(Database.TextPath(), HasSubstr("tiny.dict.dz"));
  EXPECT_TRUE(Database.Warnings().empty());
  EXPECT_THAT(HeadwordsOf(Database.Entries()), ElementsAre("house|House", "home", "café"));
  // Line is the number of the index line the entry came from.
  EXPECT_EQ(Database.Entries()[0].Line, 6);
  EXPECT_THAT(HeadwordsOf(Database.MetadataEntries()),
              ElementsAre("00-database-short", "00-database-url", "00-database-utf8"));
  // Metadata is looked up by the part after "00-database-"; a name the index lacks gives nullopt.
  EXPECT_EQ(Database.Metadata("short"), "Tiny Test Dictionary");
  EXPECT_EQ(Database.Metadata("url"), "http://example.org/tiny");
  EXPECT_EQ(Database.Metadata("info"), std::nullopt);
  EXPECT_TRUE(Database.DeclaresUtf8());

  // Every article read through the dictzip must equal the same byte range of the uncompressed
  // fixture.
  const std::string Plain = test::ReadFileBytes(DataDir + "tiny.dict");
  for (const auto& Entry : Database.Entries()) {
    EXPECT_EQ(Database.ReadArticle(Entry), Plain.substr(Entry.Offset, Entry.Length));
  }
  EXPECT_THAT(Database.ReadArticle(Database.Entries()[1]), HasSubstr("\"at home\""));
}

// Only the plain .dict sits beside the index here, so the database must fall back to it.
TEST(DictdDatabaseTest, ReadsAPlainTextFileWhenThereIsNoDictzip) {
  TTempDir Dir;
  std::filesystem::copy_file(DataDir + "tiny.index", Dir / "tiny.index");
  std::filesystem::copy_file(DataDir + "tiny.dict", Dir / "tiny.dict");
  TDictdDatabase Database((Dir / "tiny.index").string());
  EXPECT_THAT(Database.TextPath(), testing::EndsWith("tiny.dict"));
  // ReadArticle returns the raw bytes: '&', '<' and '"' are not escaped at this level.
  EXPECT_EQ(Database.ReadArticle(Database.Entries()[2]),
            "café /kafe/ <n, masc>\ncoffee & <small> \"shop\"\n");
}

TEST(DictdDatabaseTest, FindsMetadataUnderTheNamesWithoutDashes) {
  TTempDir Dir;
  const std::string Text = "Short name\nhttp://x.org/\n";
  test::WriteFileBytes(Dir / "m.dict", Text);
  test::WriteFileBytes(Dir / "m.index",
                       "00databaseshort\tA\tL\n00databaseurl\tL\tN\n00databaseutf8\tA\tB\n");
  TDictdDatabase Database((Dir / "m.index").string());
  EXPECT_EQ(Database.Metadata("short"), "Short name");
  EXPECT_EQ(Database.Metadata("url"), "http://x.org/");
  EXPECT_TRUE(Database.DeclaresUtf8());
  EXPECT_TRUE(Database.Entries().empty());
}

// Base64 fields decode as C=2, w=48, '8'=60, E=4, a=26, b=27, so "Cw"+"8" is 176+60 = 236, within
// the 283-byte text.
TEST(DictdDatabaseTest, MalformedIndexLinesAreReportedWithTheirNumberAndSkipped) {
  using namespace std::string_literals;
  TTempDir Dir;
  std::filesystem::copy_file(DataDir + "tiny.dict", Dir / "t.dict");  // 283 bytes
  const std::string Index =
      "home\tCw\t8\n"           // 1: good
      "tab\tBa\n"               // 2: no length
      "spaces Ba BW\n"          // 3: no tabs at all
      "star\tB*\tBW\n"          // 4: offset is not base64
      "eq\tBa\tBW=\n"           // 5: length is not base64
      "\tBa\tBW\n"              // 6: empty headword
      "far\tEb\tB\n"            // 7: offset 283 + 1 runs past the text
      "long\tBa\tE/\n"          // 8: 90 + 319 runs past the text
      "\n"                      // 9: blank lines are not errors
      "end\tEa\tB\r\n"          // 10: the last byte, CR LF line end
      "wrap\tBa\t////////\n"    // 11: beyond 2^48
      "house\tBa\tBW\textra\n"  // 12: a fourth field is allowed
      "nul\0x\tBa\tBW\n"s       // 13: a NUL in the headword
      "cr\rx\tBa\tBW\n";        // 14: a CR in the headword
  test::WriteFileBytes(Dir / "t.index", Index);
  std::vector<TDictdWarning> Seen;
  // With a handler, each warning goes to it as it is found instead of into Warnings().
  TDictdDatabase Database((Dir / "t.index").string(),
                          [&](const TDictdWarning& W) { Seen.push_back(W); });
  std::vector<std::int64_t> Lines;
  for (const auto& W : Seen) {
    Lines.push_back(W.Line);
    EXPECT_EQ(W.File, (Dir / "t.index").string());
    EXPECT_FALSE(W.Message.empty());
  }
  EXPECT_THAT(Lines, ElementsAre(2, 3, 4, 5, 6, 7, 8, 11, 13, 14));
  EXPECT_THAT(Seen[2].Message, HasSubstr("\"B*\""));
  EXPECT_THAT(Seen[5].Message, HasSubstr("past the end"));
  EXPECT_TRUE(Database.Warnings().empty()) << "a handler was given";
  // Entries come in text-offset order, not index order: house at 90, home at 176, end at 282.
  EXPECT_THAT(HeadwordsOf(Database.Entries()), ElementsAre("house", "home", "end"));
  EXPECT_THAT(Seen[8].Message, HasSubstr("NUL"));
  EXPECT_THAT(Seen[9].Message, HasSubstr("CR"));
  // IndexLines counts every line read, the blank and malformed ones included.
  EXPECT_EQ(Database.IndexLines(), 14);

  // Without a handler the warnings are kept.
  TDictdDatabase Collected((Dir / "t.index").string());
  // The same ten warnings as above, now stored because no handler was given.
  EXPECT_EQ(Collected.Warnings().size(), 10u);
}

// The index exists but neither text file does, so construction throws FileNotFound and names the
// missing text; an index that does not exist throws the same code.
TEST(DictdDatabaseTest, MissingFilesAreFileErrorsNamingThem) {
  TTempDir Dir;
  test::WriteFileBytes(Dir / "lone.index", "a\tA\tB\n");
  try {
    TDictdDatabase Database((Dir / "lone.index").string());
    ADD_FAILURE() << "opened without text";
  } catch (const EqlFileException& Error) {
    EXPECT_EQ(Error.Code(), ErrorCode::FileNotFound);
    EXPECT_THAT(Error.Message(), HasSubstr("lone.dict"));
  }
  EXPECT_EQ(CodeRaisedBy<EqlFileException>(
                [&] { TDictdDatabase Database((Dir / "none.index").string()); }),
            ErrorCode::FileNotFound);
}

// Each file holds the same ~4 KB text: one as a dictzip of 100-byte chunks, one as plain gzip with
// no chunk table. Both must serve any range.
TEST(DictzipReaderTest, ReadsRangesAcrossChunkBoundariesInAnyOrder) {
  TTempDir Dir;
  const std::string Text = SampleText(200);  // about 4 KB
  test::WriteFileBytes(Dir / "t.dict.dz", test::MakeDictzip(Text, 100));
  test::WriteFileBytes(Dir / "t.gz", test::MakeGzip(Text));
  for (const char* Name : {"t.dict.dz", "t.gz"}) {
    SCOPED_TRACE(Name);
    TDictzipReader Reader((Dir / Name).string());
    EXPECT_EQ(Reader.Kind(), std::string(Name) == "t.gz" ? TDictzipReader::TKind::Gzip
                                                         : TDictzipReader::TKind::Dictzip);
    // Size() is the uncompressed length in both kinds.
    ASSERT_EQ(Reader.Size(), Text.size());
    struct TRange {
      std::uint64_t Offset, Length;
    };
    // Forward, inside one chunk, across one and several boundaries, then backwards.
    const TRange Ranges[] = {
        {0, 10},          {95, 10},  {100, 100},       {150, 777},   {199, 2}, {Text.size() - 5, 5},
        {Text.size(), 0}, {3000, 1}, {0, Text.size()}, {1234, 1000}, {7, 93}};
    // {100,100} is exactly one aligned chunk and {150,777} spans eight boundaries. {Text.size(),0}
    // is an empty read at the end. The later ranges go back to earlier offsets.
    for (const auto& R : Ranges) {
      EXPECT_EQ(Reader.Read(R.Offset, R.Length), Text.substr(R.Offset, R.Length))
          << R.Offset << "+" << R.Length;
    }
    // A range ending one byte past the text throws InvalidOffset instead of returning a short
    // read.
    EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Reader.Read(Text.size() - 1, 2); }),
              ErrorCode::InvalidOffset);
  }
}

// A gzip has no chunk table. The 300000 read comes first, and the 65530 read after it goes back to
// an earlier offset.
TEST(DictzipReaderTest, ReadsAGzipLongerThanOneInflatePiece) {
  TTempDir Dir;
  const std::string Text = SampleText(20000);  // about 460 KB, several pieces
  test::WriteFileBytes(Dir / "big.gz", test::MakeGzip(Text));
  TDictzipReader Reader((Dir / "big.gz").string());
  EXPECT_EQ(Reader.Read(300000, 5000), Text.substr(300000, 5000));
  EXPECT_EQ(Reader.Read(65530, 20), Text.substr(65530, 20));
  EXPECT_EQ(Reader.Read(Text.size() - 30, 30), Text.substr(Text.size() - 30));
}

// One damage case: Bytes overwrite the good file at offset At, and Code is the error code
// expected.
struct TCorruptCase {
  const char* Name;
  std::size_t At;
  std::string Bytes;  // written at At
  int Code;
};

// SampleText(40) is 10 lines of 19 bytes plus 30 of 20, 790 bytes, so there are 8 chunks of 100.
TEST(DictzipReaderTest, DamagedChunkTablesRaiseFileErrorsNamingTheFile) {
  // Every byte counts, NULs included: a plain literal would stop at the first NUL.
  using namespace std::string_literals;
  const std::string Text = SampleText(40);  // about 800 bytes, 8 chunks of 100
  const std::string Good = test::MakeDictzip(Text, 100);
  // Offset of the eighth and last chunk size, each size taking 2 bytes; the chunk data starts 2
  // bytes after it.
  const std::size_t Last = test::DictzipSizesAt + std::size_t{2} * 7;
  // Header and table faults must give InvalidOffset; bad deflate data or misplaced chunk
  // boundaries must give InvalidBlock. A count of 9 exceeds the 8 stored sizes. A length of 0x32 =
  // 50 covers only 400 of the 790 bytes. An ISIZE of 0x3ff = 1023 exceeds the text.
  const TCorruptCase Cases[] = {
      {"chunk size runs past the file", test::DictzipSizesAt, "\xff\x7f"s,
       ErrorCode::InvalidOffset},
      {"chunk count exceeds the table", test::DictzipChunkCountAt, "\x09\x00"s,
       ErrorCode::InvalidOffset},
      {"version is not 1", test::DictzipVersionAt, "\x02\x00"s, ErrorCode::InvalidOffset},
      {"chunk length is zero", test::DictzipChunkLengthAt, "\0\0"s, ErrorCode::InvalidOffset},
      {"chunk length too small for the text", test::DictzipChunkLengthAt, "\x32\x00"s,
       ErrorCode::InvalidOffset},
      {"extra field longer than the file", 10, "\xff\xff"s, ErrorCode::InvalidOffset},
      {"method is not deflate", 2, "\x07"s, ErrorCode::InvalidOffset},
      {"trailer size too large", Good.size() - 4, "\xff\x03\x00\x00"s, ErrorCode::InvalidOffset},
      {"chunk data damaged", Last + 2 + 3, "\xff\xff\xff\xff"s, ErrorCode::InvalidBlock},
      {"chunk sizes shifted", test::DictzipSizesAt, "\x01\x00"s, ErrorCode::InvalidBlock},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    std::string Bytes = Good;
    // replace keeps the file length, since it overwrites exactly C.Bytes.size() bytes.
    Bytes.replace(C.At, C.Bytes.size(), C.Bytes);
    const auto Path = (Dir / "bad.dict.dz").string();
    test::WriteFileBytes(Path, Bytes);
    try {
      TDictzipReader Reader(Path);
      // Reading every 100-byte range inflates every chunk, so damage is found whether it shows at
      // open or at a read.
      for (std::uint64_t At = 0; At < Reader.Size(); At += 100) {
        Reader.Read(At, std::min<std::uint64_t>(100, Reader.Size() - At));
      }
      ADD_FAILURE() << "read without complaint";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), C.Code) << Error.Message();
      // The message must carry the file's path.
      EXPECT_THAT(Error.Message(), HasSubstr(Path));
    }
  }
}

// The fixture written by real dictzip tooling holds a single chunk and must match tiny.dict byte
// for byte.
TEST(DictzipReaderTest, TheRealDictzipFixtureMatchesItsSource) {
  TDictzipReader Reader(DataDir + "tiny.dict.dz");
  const std::string Plain = test::ReadFileBytes(DataDir + "tiny.dict");
  EXPECT_EQ(Reader.Kind(), TDictzipReader::TKind::Dictzip);
  EXPECT_EQ(Reader.ChunkCount(), 1u);
  EXPECT_EQ(Reader.Read(0, Plain.size()), Plain);
}

}  // namespace
}  // namespace quillon
