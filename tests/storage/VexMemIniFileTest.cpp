/*
 * Exercises TVexMemIniFile, an in-memory ini list that keeps each line as written: section and key
 * names match without case but are never trimmed, the first of repeated sections or keys answers,
 * and writes change the first match or append. Lines come in through SetStrings, SetText or a file
 * path and go out through GetStrings or UpdateFile, which writes CR LF line ends. Typed readers
 * parse what ReadString returns, and SectionStrings hands out the section's own line list. File
 * problems raise EqlFileException with ErrorCode::Unexpected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "storage/MemIniStream.h"
#include "storage/TextLines.h"
#include "storage/VexMemIniFile.h"
#include "storage/qLDictionaryHeader.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;
using Lines = std::vector<AnsiString>;

TEST(VexMemIniFileTest, FirstOfRepeatedSectionsAnswersAndLayoutIsKept) {
  TVexMemIniFile Ini;
  Ini.SetStrings({"x=1", "[A]", ";c", "k=v", "[a]", "k=w"});
  // "a" finds "[A]" without case, and the first of the two matching sections answers, so the value
  // is "v" and not "w".
  EXPECT_EQ(Ini.ReadString("a", "k", "-"), "v");
  EXPECT_EQ(Ini.ReadString("A", "x", "-"), "-");  // the line before the first section
  // Rebuilt lines drop the line before the first section and the ";c" comment, and end each
  // section with a blank line, while "[A]" and "[a]" stay two sections.
  EXPECT_EQ(Ini.GetStrings(), (Lines{"[A]", "k=v", "", "[a]", "k=w", ""}));
  Lines Sections;
  Ini.ReadSections(Sections);
  EXPECT_EQ(Sections, (Lines{"A", "a"}));
}

TEST(VexMemIniFileTest, NothingIsTrimmed) {
  TVexMemIniFile Ini;
  Ini.SetStrings({"[ S ]", "k = v", "key=  spaced  ", "Name=a=b", "plain text"});
  EXPECT_EQ(Ini.ReadString("S", "k", "-"), "-") << "section name keeps its blanks";
  EXPECT_EQ(Ini.ReadString(" s ", "k", "-"), "-") << "key written with blanks around '='";
  // "k = v" is split at the '=' only, so the key is "k " and the value " v".
  EXPECT_EQ(Ini.ReadString(" s ", "k ", "-"), " v");
  EXPECT_EQ(Ini.ReadString(" S ", "KEY", "-"), "  spaced  ");
  EXPECT_EQ(Ini.ReadString(" S ", "name", "-"), "a=b") << "value starts after the first '='";
  EXPECT_EQ(Ini.ReadString(" S ", "plain text", "-"), "-");
  Lines Names;
  Ini.ReadSection(" s ", Names);
  // ReadSection lists only lines holding an '=', while SectionText joins every line of the section
  // with CR LF and adds no break after the last one.
  EXPECT_EQ(Names, (Lines{"k ", "key", "Name"}));
  EXPECT_EQ(Ini.SectionText(" s "), "k = v\r\nkey=  spaced  \r\nName=a=b\r\nplain text");
}

TEST(VexMemIniFileTest, NamesMatchWithoutCaseInTheCodePage) {
  TVexMemIniFile Ini;
  Ini.SetStrings({"[\xC9T\xC9]", "Cl\xC9=1"});  // [ÉTÉ] CLÉ=1
  // Case folding covers letters of the code page beyond ASCII, so lower-case names find upper-case
  // ones.
  EXPECT_EQ(Ini.ReadString("\xE9t\xE9", "cl\xE9", "-"), "1");
  EXPECT_TRUE(Ini.ValueExists("\xE9t\xE9", "CL\xC9"));
}

TEST(VexMemIniFileTest, WritingChangesTheFirstMatchOrAppends) {
  TVexMemIniFile Ini;
  Ini.SetStrings({"[A]", "k=v", "K=second", "[B]"});
  Ini.WriteString("a", "K", "new");
  Ini.WriteString("a", "other", "o");
  Ini.WriteString("C", "n", "1");
  // The first "k" is rewritten with the key spelled as written ("K=new"), "K=second" is untouched,
  // a new key goes at the end of its section before the blank line, and an unknown section is
  // appended with its own blank line.
  EXPECT_EQ(Ini.GetStrings(),
            (Lines{"[A]", "K=new", "K=second", "other=o", "", "[B]", "", "[C]", "n=1", ""}));
  Ini.DeleteKey("A", "k");
  // DeleteKey removes only the first match, so the second "K" answers next.
  EXPECT_EQ(Ini.ReadString("A", "k", "-"), "second");
  // Deleting from or erasing a missing section changes nothing and raises nothing.
  Ini.DeleteKey("missing", "k");
  Ini.EraseSection("b");
  Ini.EraseSection("missing");
  Lines Sections;
  Ini.ReadSections(Sections);
  EXPECT_EQ(Sections, (Lines{"A", "C"}));
  Lines Values;
  Ini.ReadSectionValues("a", Values);
  EXPECT_EQ(Values, (Lines{"K=second", "other=o"}));
  Ini.ReadSectionValues("missing", Values);
  // A missing section clears the output list, which still held two lines from the call before.
  EXPECT_TRUE(Values.empty());
}

TEST(VexMemIniFileTest, TypedReadersGoThroughReadString) {
  TVexMemIniFile Ini;
  Ini.SetStrings({"[T]", "n=42", "neg=-7", "hex=0x1F", "dollar=$FFFFFFFF", "bad=12x",
                  "big=4294967296", "yes=1", "no=0", "word=true"});
  EXPECT_EQ(Ini.ReadInteger("T", "n", 5), 42);
  EXPECT_EQ(Ini.ReadInteger("T", "neg", 5), -7);
  EXPECT_EQ(Ini.ReadInteger("T", "hex", 5), 31);
  // "$FFFFFFFF" fits 32 bits and reads as -1, but "4294967296" needs 33 bits and, like "12x" with
  // trailing text, gives the default.
  EXPECT_EQ(Ini.ReadInteger("T", "dollar", 5), -1);
  EXPECT_EQ(Ini.ReadInteger("T", "bad", 5), 5);
  EXPECT_EQ(Ini.ReadInteger("T", "big", 5), 5);
  EXPECT_EQ(Ini.ReadInteger("T", "missing", 5), 5);
  EXPECT_TRUE(Ini.ReadBool("T", "yes", false));
  EXPECT_FALSE(Ini.ReadBool("T", "no", true));
  // ReadBool parses an integer, so "1" is true, "0" is false and "true" falls back to the default.
  EXPECT_TRUE(Ini.ReadBool("T", "word", true)) << "not an integer: the default";
  Ini.WriteBool("T", "flag", true);
  Ini.WriteInteger("T", "count", -3);
  EXPECT_EQ(Ini.ReadString("T", "flag", ""), "1");
  EXPECT_EQ(Ini.ReadInteger("T", "count", 0), -3);
}

TEST(VexMemIniFileTest, SectionStringsIsTheLiveListAndSurvivesOtherSections) {
  TVexMemIniFile Ini;
  Ini.SetStrings({"[A]", "k=v"});
  Lines* Section = Ini.SectionStrings("a");
  ASSERT_NE(Section, nullptr);
  // A hundred new sections grow the list of sections, yet the pointer taken earlier must stay
  // valid and keep feeding ReadString.
  for (int I = 0; I < 100; ++I) Ini.WriteString(AnsiString("S" + std::to_string(I)), "k", "v");
  Section->push_back("added=1");
  EXPECT_EQ(Ini.ReadString("A", "added", ""), "1");
  EXPECT_EQ(Ini.SectionStrings("missing"), nullptr);
  EXPECT_EQ(Ini.SectionText("missing"), "");
}

TEST(VexMemIniFileTest, EveryLineBreakFormEndsALine) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  // "\n\r\n" counts as two breaks and yields an empty line, and a final break adds no empty line,
  // so "b\r\r" gives "b" and one "".
  EXPECT_EQ(SplitLines("a\n\r\nb\r\r"), (Lines{"a", "", "b", ""}));
  // An embedded NUL byte stays inside the line.
  EXPECT_EQ(SplitLines(std::string("a\0b\n", 4)), (Lines{AnsiString("a\0b", 3)}));
  EXPECT_TRUE(SplitLines("").empty());
  TVexMemIniFile Ini;
  Ini.SetText("[A]\rk=v\n[B]\r\nj=w");
  EXPECT_EQ(Ini.ReadString("A", "k", ""), "v");
  EXPECT_EQ(Ini.ReadString("B", "j", ""), "w");
}

TEST(VexMemIniFileTest, UpdateFileRoundTripsAndReplacesTheFileWhole) {
  TTempDir Dir;
  const std::string Path = (Dir / "Template.tpl").string();
  WriteFileBytes(Path, "junk before\r\n[A]\nk=v\r;note\r\n\r\n[B]\r\nx = y\r\n");
  TVexMemIniFile Ini(Path);
  Ini.WriteString("B", "new", "\xA4");
  Ini.UpdateFile();
  // The text before "[A]" and the ";note" comment are dropped, every line is ended with CR LF, and
  // the byte written as the value comes back unchanged.
  EXPECT_EQ(ReadFileBytes(Path), "[A]\r\nk=v\r\n\r\n[B]\r\nx = y\r\nnew=\xA4\r\n\r\n");
  TVexMemIniFile Again(Path);
  EXPECT_EQ(Again.GetStrings(), Ini.GetStrings());
  // Only the target is left: no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(VexMemIniFileTest, FileProblemsAreClear) {
  TTempDir Dir;
  TVexMemIniFile Missing((Dir / "missing.ini").string());
  // A missing file is no error: it loads as an empty list.
  EXPECT_TRUE(Missing.GetStrings().empty());
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { TVexMemIniFile Folder(Dir.Path().string()); }),
            ErrorCode::Unexpected);
  try {
    TVexMemIniFile Folder(Dir.Path().string());
  } catch (const EqlFileException& Error) {
    EXPECT_EQ(Error.Argument(), Dir.Path().string());
    EXPECT_NE(Error.Message().find(Dir.Path().string()), std::string::npos);
  }
  TVexMemIniFile NoName;
  // UpdateFile without a file name raises rather than writing anywhere.
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { NoName.UpdateFile(); }), ErrorCode::Unexpected);
  // A target in a missing folder fails without leaving anything behind.
  TVexMemIniFile Lost((Dir / "no" / "such.ini").string());
  Lost.WriteString("A", "k", "v");
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Lost.UpdateFile(); }), ErrorCode::Unexpected);
}

}  // namespace
}  // namespace quillon
