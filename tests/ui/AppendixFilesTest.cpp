/*
 * Checks how the appendix documents of a product are chosen and captioned. AppendixFilesAmong
 * takes a list of paths and a product number and keeps the .pdf and .chm files whose names contain
 * that number, giving each one a caption. ListAppendixFiles applies the same choice to the regular
 * files of a folder. Listed turns either result into one string, so that order, names and captions
 * are compared in a single check.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/TestSupport.h"
#include "ui/AppendixFiles.h"

namespace quillon {
namespace {

// Writes each file as "file name=caption;" in the order returned, so an empty result gives "".
std::string Listed(const std::vector<TAppendixFile>& Files) {
  std::string Text;
  for (const TAppendixFile& File : Files)
    Text += File.Path.filename().string() + "=" + File.Caption + ";";
  return Text;
}

TEST(AppendixFilesTest, DocumentsNamingTheNumberAreListedUnderTheirTitles) {
  struct TCase {
    const char* Name;
    std::vector<std::filesystem::path> Files;
    std::int32_t Number;
    const char* Expected;
  };
  // The caption is the name without its extension, less the first (digit count + 1) characters.
  // For example, "4711 User guide" loses "4711 " and becomes "User guide", while "4711_" would be
  // left empty and so keeps its whole name.
  const TCase Cases[] = {
      {"a PDF and a CHM, in name order",
       {"/r/4711 User guide.pdf", "/r/4711 Grammar.chm"},
       4711,
       "4711 Grammar.chm=Grammar;4711 User guide.pdf=User guide;"},
      {"the extension in any case",
       {"/r/4711 A.PDF", "/r/4711 B.Chm"},
       4711,
       "4711 A.PDF=A;4711 B.Chm=B;"},
      {"other extensions and names without the number are left out",
       {"/r/4711 A.txt", "/r/4711 A.pdf.bak", "/r/4712 A.pdf", "/r/4711.pdfx", "/r/4711"},
       4711,
       ""},
      // The number anywhere in the name counts; the caption still drops the first
      // digits + 1 characters.
      {"the number inside the name", {"/r/Guide 4711.pdf"}, 4711, "Guide 4711.pdf= 4711;"},
      {"a name just long enough", {"/r/4711-X.pdf"}, 4711, "4711-X.pdf=X;"},
      {"too short for a title: the name is kept",
       {"/r/4711.pdf", "/r/4711_.chm"},
       4711,
       "4711.pdf=4711;4711_.chm=4711_;"},
      {"the number's decimal text, not a shorter number",
       {"/r/12 Short.pdf", "/r/123 Long.pdf"},
       123,
       "123 Long.pdf=Long;"},
      {"characters, not bytes, are dropped",
       {"/r/4711\u00e9Guide.pdf", "/r/\u00e94711 Atlas.pdf"},
       4711,
       "4711\u00e9Guide.pdf=Guide;\u00e94711 Atlas.pdf= Atlas;"},
      {"no product number", {"/r/0 A.pdf", "/r/-1 B.pdf"}, 0, ""},
      {"a negative number", {"/r/-1 B.pdf"}, -1, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Listed(AppendixFilesAmong(Case.Files, Case.Number)), Case.Expected);
  }
}

TEST(AppendixFilesTest, OnlyRegularFilesOfTheFolderAreListedAndAMissingFolderGivesNone) {
  test::TTempDir Temp;
  // A folder named like a PDF is created beside a real file, to show that only regular files are
  // listed.
  std::filesystem::create_directories(Temp / "resource" / "77 Folder.pdf");
  std::ofstream(Temp / "resource" / "77 Atlas.pdf") << "%PDF";
  EXPECT_EQ(Listed(ListAppendixFiles(Temp / "resource", 77)), "77 Atlas.pdf=Atlas;");
  EXPECT_EQ(ListAppendixFiles(Temp / "resource", 77).at(0).Path,
            Temp / "resource" / "77 Atlas.pdf");
  EXPECT_TRUE(ListAppendixFiles(Temp / "missing", 77).empty());
  // A path that names a file rather than a folder gives no entries, just as a missing folder does.
  EXPECT_TRUE(ListAppendixFiles(Temp / "resource" / "77 Atlas.pdf", 77).empty());
}

}  // namespace
}  // namespace quillon
