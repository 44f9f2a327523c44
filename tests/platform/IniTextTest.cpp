/*
 * Tests the INI line reader. ClassifyIniLine sorts one line into a section, a name and value pair,
 * or other, in either layout. ReadIniText splits text into numbered lines and hands only the kept
 * lines to a callback. ReadIniFile reports a missing file as false but throws for a path that is
 * not a regular file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/IniText.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using TKind = TIniLine::TKind;

// Verbatim keeps spaces and needs '[' in the first column. Trimmed drops surrounding whitespace,
// including a trailing "\r", but any text after ']' makes the line Other. A value line splits at
// the first '=', so "a=b=c" gives the value "b=c".
TEST(IniTextTest, LinesAreSectionsValuesOrOtherInEitherLayout) {
  const struct {
    const char* Line;
    TIniLayout Layout;
    TKind Kind;
    const char* Name;
    const char* Value;
  } Cases[] = {
      {"[Main]", TIniLayout::Verbatim, TKind::Section, "Main", ""},
      {"[ Main ]", TIniLayout::Verbatim, TKind::Section, " Main ", ""},
      {" [Main]", TIniLayout::Verbatim, TKind::Other, "", ""},
      {"k = v", TIniLayout::Verbatim, TKind::Value, "k ", " v"},
      {"a=b=c", TIniLayout::Verbatim, TKind::Value, "a", "b=c"},
      {"no value", TIniLayout::Verbatim, TKind::Other, "", ""},
      {"  [ Main ] \t", TIniLayout::Trimmed, TKind::Section, "Main", ""},
      {"[Main] ; note", TIniLayout::Trimmed, TKind::Other, "", ""},
      {" k = v \r", TIniLayout::Trimmed, TKind::Value, "k", "v"},
      {"=v", TIniLayout::Trimmed, TKind::Value, "", "v"},
      {"[", TIniLayout::Trimmed, TKind::Other, "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    const TIniLine Line = ClassifyIniLine(C.Line, C.Layout);
    EXPECT_EQ(Line.Kind, C.Kind);
    EXPECT_EQ(Line.Name, C.Name);
    EXPECT_EQ(Line.Value, C.Value);
  }
}

TEST(IniTextTest, EveryLineEndCountsAndCommentsAndEmptyLinesAreLeftOut) {
  std::vector<std::pair<std::size_t, std::string>> Seen;
  ReadIniText(
      "[A]\r\nx=1\r\r; note\n# other\n  \nlast", TIniLayout::Trimmed,
      [&](const TIniLine& Line) { Seen.emplace_back(Line.Number, Line.Text); }, ";#");
  const std::vector<std::pair<std::size_t, std::string>> Expected = {
      {1, "[A]"}, {2, "x=1"}, {7, "last"}};
  EXPECT_EQ(Seen, Expected);
}

TEST(IniTextTest, MissingFileIsAResultAndAnUnreadableOneIsAnError) {
  test::TTempDir Dir;
  int Lines = 0;
  const auto Count = [&](const TIniLine&) { ++Lines; };
  // A missing file returns false without calling Count.
  EXPECT_FALSE(ReadIniFile(Dir / "none.ini", TIniLayout::Trimmed, Count));
  // A folder and a FIFO both throw ENotRegularFile rather than being read.
  EXPECT_THROW(ReadIniFile(Dir.Path(), TIniLayout::Trimmed, Count), ENotRegularFile);
  const test::TFifo Pipe(Dir / "pipe.ini");
  EXPECT_THROW(ReadIniFile(Pipe.Path(), TIniLayout::Trimmed, Count), ENotRegularFile);
  test::WriteFileBytes(Dir / "a.ini", "[A]\nk=v\n");
  EXPECT_TRUE(ReadIniFile(Dir / "a.ini", TIniLayout::Trimmed, Count));
  // Only the two lines of a.ini are counted, so none of the failing calls reached the callback.
  EXPECT_EQ(Lines, 2);
}

}  // namespace
}  // namespace quillon
