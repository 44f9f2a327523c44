/*
 * Checks TSimpleFile over a TStream. Reads at an offset stop at the end, and a negative offset
 * raises InvalidOffset. Appends go to the end whatever the stream's position and return the offset
 * they landed at. With no stream, each call does nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/SimpleFile.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;

TEST(SimpleFileTest, ReadsAtTheEndReturnWhatIsThere) {
  TMemoryStream Stream(std::string("0123456789"));
  TSimpleFile File(&Stream);
  EXPECT_EQ(File.GetSize(), 10);
  char Out[10] = {};
  // Asking for ten bytes at offset 6 of a 10-byte stream gives the 4 that are there.
  EXPECT_EQ(File.Read(Out, 6, 10), 4);
  EXPECT_EQ(std::string(Out, 4), "6789");
  EXPECT_EQ(File.Read(Out, 10, 5), 0);
  EXPECT_EQ(File.Read(Out, 0, 0), 0);
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { File.Read(Out, -1, 5); }),
            ErrorCode::InvalidOffset);
}

TEST(SimpleFileTest, AppendReturnsWhereTheBytesLandedWithoutBrackets) {
  TMemoryStream Stream(std::string("abc"));
  TSimpleFile File(&Stream);
  Stream.SetPosition(1);  // appending ignores the stream's position
  // The first append lands at the old size, 3; the next lands at 3 + 4 = 7.
  EXPECT_EQ(File.Append("defg", 4), 3);
  EXPECT_EQ(File.Append("h", 1), 7);
  EXPECT_EQ(Stream.Bytes(), "abcdefgh");
  File.Clear();
  EXPECT_EQ(File.GetSize(), 0);
}

TEST(SimpleFileTest, WithoutAStreamNothingIsReadOrWritten) {
  TSimpleFile File(nullptr);
  char Out[4];
  EXPECT_EQ(File.GetSize(), 0);
  EXPECT_EQ(File.Read(Out, 0, 4), 0);
  EXPECT_EQ(File.Append("x", 1), 0);
  File.Clear();
}

}  // namespace
}  // namespace quillon
