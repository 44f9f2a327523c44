/*
 * Writes a small table file with TLxDataWriter and reads it back through TLxDataFile. It then
 * damages single 32-bit little-endian fields and checks that construction or lookup raises
 * EqlFileException with a code rather than reading outside the bytes. Header damage gives 22003,
 * and sizes or offsets past the end give 22101. The cases put magic, version, kind and table count
 * at bytes 0 to 15 and the first table's record from byte 16.
 */
#include <gtest/gtest.h>

#include "linguistics/kit/LxDataFile.h"
#include "linguistics/kit/LxDataWriter.h"
#include "platform/Endian.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

constexpr std::uint32_t Kind = LxFourCC("TEST");
constexpr std::uint32_t Words = LxFourCC("WORD");

// Keys are added out of order and "a" is extended by Append with a newline, so the read-back tests
// both sorting and joining: "a" becomes "1", a newline, then "one".
std::string SampleFile() {
  TLxDataWriter Writer(Kind);
  Writer.Set(Words, "b", "2");
  Writer.Set(Words, "a", "1");
  Writer.Set(Words, "\xc3\xa4", "umlaut");
  Writer.Append(Words, "a", "one", '\n');
  return Writer.Build();
}

TEST(LxDataFileTest, WrittenTablesReadBackSortedAndFindEveryKey) {
  const std::string Bytes = SampleFile();
  const TLxDataFile File(Bytes, "sample", Kind);
  const auto* Table = File.Table(Words);
  ASSERT_NE(Table, nullptr);
  // Three keys, since Append adds to the existing "a" entry instead of making a second one.
  EXPECT_EQ(Table->Count(), 3U);
  EXPECT_EQ(Table->Find("a"), "1\none");
  EXPECT_EQ(Table->Find("b"), "2");
  EXPECT_EQ(Table->Find("\xc3\xa4"), "umlaut");
  EXPECT_FALSE(Table->Find("c").has_value());
  EXPECT_EQ(File.Table(LxFourCC("NONE")), nullptr);
}

struct TCorruptCase {
  const char* Name;
  std::size_t At;
  std::uint32_t Value;
  int Code;
};

TEST(LxDataFileTest, DamagedFilesRaiseFileErrorsInsteadOfReadingOutside) {
  const TCorruptCase Cases[] = {
      {"wrong magic", 0, 0x12345678, 22003},
      {"unknown version", 4, 99, 22003},
      {"wrong kind", 8, LxFourCC("LEXI"), 22003},
      {"table count past the end", 12, 0x10000000, 22101},
      {"index offset past the end", 16 + 8, 0xFFFFFF00, 22101},
      {"entry count past the end", 16 + 4, 0x0FFFFFFF, 22101},
      {"data length past the end", 16 + 16, 0x7FFFFFFF, 22101},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Bytes = SampleFile();
    // Each case starts from a fresh file and overwrites one field in place.
    WriteLE32(Bytes.data() + C.At, C.Value);
    EXPECT_EQ(
        test::CodeRaisedBy<EqlFileException>([&] { TLxDataFile File(Bytes, "damaged", Kind); }),
        C.Code);
  }
}

TEST(LxDataFileTest, AnEntryPointingOutsideItsTableRaisesWhenRead) {
  std::string Bytes = SampleFile();
  // The first table's index offset, read from the same field the index-offset case damages.
  const std::uint32_t IndexAt = ReadLE32(Bytes.data() + 16 + 8);
  WriteLE32(Bytes.data() + IndexAt + 16 + 4, 0xFFFFFFF0);  // the second key's length
  // The constructor still succeeds; the damage is caught only when Find reaches that entry, and
  // "b" is the second key in sorted order.
  const TLxDataFile File(Bytes, "damaged", Kind);
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { (void)File.Table(Words)->Find("b"); }),
            22101);
}

TEST(LxDataFileTest, ShortAndEmptyFilesAreRefused) {
  // An empty file, the four bytes "QLXD" and fifteen zero bytes all end before the first table
  // record at byte 16.
  for (const std::string& Bytes : {std::string(), std::string("QLXD"), std::string(15, '\0')}) {
    EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { TLxDataFile File(Bytes, "short", Kind); }),
              22003);
  }
}

}  // namespace
}  // namespace quillon
