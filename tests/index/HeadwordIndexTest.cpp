/*
 * Checks the filer-format index reader. Entries written with the append helpers must read back one
 * by one, each with its key and offset, until no entry is left. A stream that is damaged after one
 * good entry must still yield that entry, and the next read must raise an index exception with the
 * expected error code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/HeadwordIndex.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

// The list start, then Entries as stored bytes.
std::string Filer(const std::string& Entries) { return std::string("TPF0\x01", 5) + Entries; }

TEST(HeadwordIndexTest, EntriesOfEveryIntegerWidthReadBack) {
  std::string Bytes;
  AppendFilerStart(Bytes);
  // The offsets run from zero through values that need wider integers, down to the most negative
  // 32-bit value. The keys include an empty one, accented and CJK text, and a 300-unit key, so
  // every stored width and key length has to read back.
  const std::vector<std::pair<std::u16string, std::int32_t>> Entries = {
      {u"a", 0},
      {u"house", -5},
      {u"tree", 300},
      {u"big", 70000},
      {u"", 7},
      {u"\u00E4rger", 12},
      {u"\u65E5\u672C", -70000},
      {u"low", -2147483647 - 1},
      {std::u16string(300, u'x'), 1},
  };
  for (const auto& [Key, Offset] : Entries) AppendFilerEntry(Bytes, Key, Offset);
  AppendFilerEnd(Bytes);
  TFilerIndexReader Reader(Bytes);
  for (const auto& [Key, Offset] : Entries) {
    const auto Entry = Reader.NextView();
    ASSERT_TRUE(Entry.has_value());
    EXPECT_EQ(TFilerIndexReader::DecodeKey(*Entry), Key);
    EXPECT_EQ(Entry->WordOffset, Offset);
  }
  // Once the list end has been read, the reader answers with no entry instead of raising.
  EXPECT_FALSE(Reader.NextView().has_value());
}

TEST(HeadwordIndexTest, DamagedEntriesRaiseAfterTheGoodOnes) {
  // One good entry ("ab" at 5), then the damaged one.
  const std::string Good(
      "\x06\x02"
      "ab\x02\x05",
      6);
  struct TCase {
    const char* Name;
    std::string Damaged;
    std::int32_t Code;
  };
  const TCase Cases[] = {
      {"offset one byte short", std::string("\x06\x01x\x04\x01\x02\x03", 7),
       ErrorCode::InvalidOffset},
      {"no offset", std::string("\x06\x01x", 3), ErrorCode::InvalidOffset},
      {"key past the end", std::string("\x06\x09xy", 4), ErrorCode::InvalidOffset},
      {"offset of an unknown type", std::string("\x06\x01x\x07\x01", 5), ErrorCode::InvalidFormat},
      {"no list end", "", ErrorCode::InvalidOffset},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Every damaged tail comes after the same good entry, so the first read must succeed before
    // the second one raises.
    const std::string Bytes = Filer(Good + C.Damaged);
    TFilerIndexReader Reader(Bytes);
    const auto First = Reader.NextView();
    ASSERT_TRUE(First.has_value());
    EXPECT_EQ(First->KeyBytes, "ab");
    EXPECT_EQ(First->WordOffset, 5);
    // Only this exception type is caught; any other exception leaves the test body, and gtest
    // reports it as a failure.
    try {
      Reader.NextView();
      ADD_FAILURE() << "nothing raised";
    } catch (const EqlHeadwordIndexException& Error) {
      EXPECT_EQ(Error.Code(), C.Code);
    }
  }
}

}  // namespace
}  // namespace quillon
