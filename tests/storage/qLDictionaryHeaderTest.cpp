/*
 * Tests the dictionary header from end to end. ReadDictionaryHeader reads it from a folder or a
 * compound-file publication, and TqLDictionaryHeader parses its name=value lines, writes changes
 * back as CRLF text, refuses names and values that would break the line format, and keeps lookups
 * fast and independent of the code page. WriteHeader puts Header.txt into a container through its
 * loader. The other tests build a header from text or through its setters, then compare Lines, the
 * getters and GetText.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/DirectoryStreamLoader.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLDictionaryHeader.h"
#include "storage/qLStream.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::TTempDir;

// SetKey comes before WriteString, so every byte of the text is written under StreamKey.
// FreeStream gives the stream back to the loader that created it.
void WriteHeader(TStreamLoader& Loader, const std::string& Text) {
  auto Stream = Loader.CreateStream("Header.txt");
  ASSERT_NE(Stream, nullptr);
  Stream->SetKey(StreamKey);
  Stream->WriteString(Text);
  Loader.FreeStream(Stream);
}

TEST(DictionaryHeaderTest, ReadDictionaryHeaderOpensFoldersAndCompoundFiles) {
  TTempDir Dir;
  const std::string Folder = (Dir / "Folder.QLD").string();
  const std::string File = (Dir / "File.DIC").string();
  std::filesystem::create_directory(Folder);
  {
    // The block ends both loaders before ReadDictionaryHeader opens the same paths, and
    // Compound.Flush() writes the compound file out first.
    TDirectoryStreamLoader Loader(Folder, true);
    WriteHeader(Loader, "PublicationType=U\r\nFormatVersion=131072\r\n");
    TiStgStreamLoader Compound(File, true, true);
    WriteHeader(Compound, "PublicationType=P\r\nFormatVersion=65537\r\n");
    Compound.Flush();
  }
  // One call reads both containers. The generation follows FormatVersion: 131072 gives Gen20 and
  // 65537 gives Early1x.
  const auto User = ReadDictionaryHeader(Folder);
  EXPECT_EQ(User->GetPublicationType(), "U");
  EXPECT_EQ(User->GetGeneration(), TFormatGeneration::Gen20);
  const auto Product = ReadDictionaryHeader(File);
  EXPECT_EQ(Product->GetPublicationType(), "P");
  EXPECT_EQ(Product->GetGeneration(), TFormatGeneration::Early1x);

  // A missing header, folder or file is the container's error.
  std::filesystem::create_directory(Dir / "Empty.QLD");
  EXPECT_EQ(
      CodeRaisedBy<EqlFileException>([&] { ReadDictionaryHeader((Dir / "Empty.QLD").string()); }),
      ErrorCode::FileNotFound);
  EXPECT_EQ(
      CodeRaisedBy<EqlFileException>([&] { ReadDictionaryHeader((Dir / "None.DIC").string()); }),
      ErrorCode::FileNotFound);
}

TEST(DictionaryHeaderTest, ValuesAreFoundWithoutCaseAndReadAfterTheFirstEquals) {
  TqLDictionaryHeader Header;
  // "\r" alone, "\n" alone and "\r\n" each end a line. A value is everything after the first '=',
  // so "Description=A=B " yields "A=B " with its blank kept. Names match in any case, and the
  // first of two equal names wins.
  Header.LoadFromText(
      "publicationtype=U\r\nFormatVersion=abc\rDescription=A=B \nlanguage=29\r\n"
      "Description=second\r\nSortLangID= 1053\r\nUsage=12x\r\nAlwaysHit=1\r\n"
      "ArticleType=99999999999\r\nIndepLanguage=-4\r\nno equals sign\r\nGUID=");
  EXPECT_EQ(Header.GetPublicationType(), "U");
  // An integer value must be all digits. "abc" and "12x" read as 0, as does 99999999999, which
  // does not fit in 32 bits.
  EXPECT_EQ(Header.GetFormatVersion(), 0) << "abc is malformed";
  EXPECT_EQ(Header.GetDescription(), "A=B ") << "first line, untrimmed";
  EXPECT_EQ(Header.GetLanguage(), 29);
  // A blank before the digits is accepted: " 1053" reads as 1053, and "-4" keeps its sign.
  EXPECT_EQ(Header.GetSortLangID(), 1053);
  EXPECT_EQ(Header.GetUsage(), 0);
  EXPECT_EQ(Header.GetArticleType(), 0) << "beyond 32 bits";
  EXPECT_EQ(Header.GetIndepLanguage(), -4);
  EXPECT_TRUE(Header.GetAlwaysHit());
  // "GUID=" gives an empty value, and a name with no line, such as Publisher, reads the same way:
  // "" or 0.
  EXPECT_EQ(Header.GetGUID(), "");
  EXPECT_EQ(Header.GetPublisher(), "");
  EXPECT_EQ(Header.GetLocalLanguage(), 0);
  // A line with no '=' has no name, so looking up its whole text finds nothing.
  EXPECT_EQ(Header.Value("no equals sign"), "");
  EXPECT_TRUE(Header.IsUser());
}

TEST(DictionaryHeaderTest, SettersReplaceTheFirstLineOrAppendAndWriteCrLf) {
  TqLDictionaryHeader Header;
  Header.LoadFromText("description=old\nDescription=older\n");
  // Loading does not count as a change; only the setters make Modified true.
  EXPECT_FALSE(Header.Modified());
  Header.SetDescription("new");
  Header.SetFormatVersion(FormatVersion20);
  Header.SetAlwaysHit(false);
  EXPECT_TRUE(Header.Modified());
  // SetDescription rewrites the first Description line, spelling the name as the setter does
  // ("description=old" becomes "Description=new"). The second line is left alone. Names not yet
  // present are appended in call order, and every line ends in CRLF even though the text was
  // loaded with LF.
  EXPECT_EQ(Header.GetText(),
            "Description=new\r\nDescription=older\r\nFormatVersion=131072\r\nAlwaysHit=0\r\n");
  // Written through a scrambling layer and read back, the header is unchanged.
  TMemoryStream Stream;
  Header.SaveToStream(Stream);
  std::string Bytes = Stream.Bytes();
  // Scrambling twice at offset 0 with the same key must give back the saved bytes; otherwise
  // Reread would not match.
  ScrambleBytes(Bytes.data(), Bytes.size(), 0, StreamKey);
  ScrambleBytes(Bytes.data(), Bytes.size(), 0, StreamKey);
  TMemoryStream Back(Bytes);
  TqLDictionaryHeader Reread;
  Reread.LoadFromStream(Back);
  // Comparing Lines checks both the order and that the untouched second Description survived the
  // round trip.
  EXPECT_EQ(Reread.Lines(), Header.Lines());
  EXPECT_EQ(Reread.GetGeneration(), TFormatGeneration::Gen20);
}

TEST(DictionaryHeaderTest, ValuesThatWouldSplitALineAreRefused) {
  TqLDictionaryHeader Header;
  EXPECT_EQ(
      CodeRaisedBy<EqlFileException>([&] { Header.SetDescription("x\r\nPublicationType=U"); }),
      ErrorCode::InvalidFormat);
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Header.SetValue("a=b", "c"); }),
            ErrorCode::InvalidFormat);
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Header.SetValue("", "c"); }),
            ErrorCode::InvalidFormat);
  // The refused calls leave no line behind, not even a partial one.
  EXPECT_TRUE(Header.Lines().empty());
}

// A scan per lookup made a header with many names cost the square of its length
// (80,000 names: 26 seconds for quillon-pub info --json).
TEST(DictionaryHeaderTest, HeaderWithAHundredThousandNamesIsReadInLinearTime) {
  constexpr int Count = 100000;
  std::string Text;
  for (int I = 0; I < Count; ++I)
    Text += "Name" + std::to_string(I) + "=" + std::to_string(I) + "\r\n";
  Text += "NAME7=second line of a name\r\nno name here\r\n";
  TqLDictionaryHeader Header;
  Header.LoadFromText(Text);
  const std::vector<TNameValue> Named = Header.NamedValues();
  ASSERT_EQ(Named.size(), static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const AnsiString Name("name" + std::to_string(I));
    ASSERT_EQ(Header.Value(Name), AnsiString(std::to_string(I))) << I;
    ASSERT_EQ(Named[static_cast<std::size_t>(I)].Value, std::to_string(I));
  }
  // Setting an existing name in another case rewrites that line in place. The 100,000 new names
  // that follow are appended, giving 100,000 + 2 + 100,000 = 200,002 lines.
  for (int I = 0; I < Count; ++I)
    Header.SetIntegerValue(AnsiString("NAME" + std::to_string(I)), -I);
  for (int I = Count; I < 2 * Count; ++I)
    Header.SetIntegerValue(AnsiString("Name" + std::to_string(I)), I);
  EXPECT_EQ(Header.Lines().size(), static_cast<std::size_t>(2 * Count + 2));
  EXPECT_EQ(Header.IntegerValue("name7"), -7);
  EXPECT_EQ(Header.Lines()[7], "NAME7=-7");
  EXPECT_EQ(Header.IntegerValue("name199999"), 199999);
}

TEST(DictionaryHeaderTest, NamesStillMatchAfterTheCodePageChanges) {
  TqLDictionaryHeader Header;
  Header.LoadFromText("\xC9T\xC9=summer\r\n");  // windows-1252: ÉTÉ
  EXPECT_EQ(Header.Value("\xE9t\xE9"), "summer");
  SetAnsiCodePage("windows-1251");  // the same bytes are Cyrillic letters here
  // The name matches after SetAnsiCodePage as it did before, and SetValue then rewrites the
  // existing line instead of adding a second one.
  EXPECT_EQ(Header.Value("\xE9t\xE9"), "summer");
  Header.SetValue("\xE9t\xE9", "winter");
  EXPECT_EQ(Header.Lines().size(), 1U);
  // The code page is process-wide state, so the test sets it back before it ends.
  SetAnsiCodePage("windows-1252");
  EXPECT_EQ(Header.Value("\xE9T\xE9"), "winter");
}

}  // namespace
}  // namespace quillon
