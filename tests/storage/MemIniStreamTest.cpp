/*
 * Checks that TMemIniStream parses from the stream's current position. It matches sections and
 * keys without case, trims spaces around names and values, and takes both CRLF and LF endings.
 * Built on no stream, it answers the default.
 */
#include <gtest/gtest.h>

#include <vector>

#include "storage/MemIniStream.h"

namespace quillon {
namespace {

using Lines = std::vector<AnsiString>;

TEST(MemIniStreamTest, ReadsFromTheCurrentPositionAndForgivesLayout) {
  TMemoryStream Stream("skipped\r\n  [Languages] \r\n 1D = Swedish \n; note\n[1d]\r\ncode=sv,se");
  // Position 9 skips "skipped\r\n": seven letters plus two line-end bytes.
  Stream.SetPosition(9);
  TMemIniStream Ini(&Stream);
  EXPECT_EQ(Ini.ReadString("languages", "1d", "-"), "Swedish");
  EXPECT_EQ(Ini.ReadString("1D", "CODE", "-"), "sv,se");
  Lines Sections;
  Ini.ReadSections(Sections);
  EXPECT_EQ(Sections, (Lines{"Languages", "1d"}));
  TMemIniStream Empty(nullptr);
  EXPECT_EQ(Empty.ReadString("Languages", "1D", "-"), "-");
}

}  // namespace
}  // namespace quillon
