// quillon-pub end to end: the built tool run on publications made here with the
// project's own writers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "articles/ArticleIndex.h"
#include "index/LocalHeadwordIndex.h"
#include "platform/Endian.h"
#include "storage/CompressedFile.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/SimpleFile.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"
#include "support/TestSupport.h"
#include "support/ToolRun.h"
#include "tools/LyingPublication.h"

namespace quillon {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

using test::TRun;

std::string Quote(const std::string& Arg) { return test::ShellQuote(Arg); }

// Unlike PubBuildTest, no cd is prefixed. The working directory comes only from RunShellCommand's
// FDir argument.
class PubToolTest : public ::testing::Test {
 protected:
  TRun Run(const std::vector<std::string>& Args) {
    std::string Command = Quote(std::string(QUILLON_BIN_DIR) + "/quillon-pub");
    for (const auto& Arg : Args) Command += " " + Quote(Arg);
    return test::RunShellCommand(std::move(Command), FDir.Path());
  }

  std::string Path(const std::string& Name) const { return (FDir / Name).string(); }

  TTempDir FDir;
};

// The article text used by every fixture: long enough for several 64-byte blocks.
std::string ArticleText() {
  std::string Text;
  // Each entry is 11 + digits + 16 bytes: 28 for I < 10 and 29 after, 570 in all. In 64-byte
  // blocks that is eight full blocks and one of 58 bytes.
  for (int I = 0; I < 20; ++I) Text += "<e><hw>word" + std::to_string(I) + "</hw>meaning</e>";
  return Text;
}

// The key is set only when Scrambled, so callers choose per stream. MakeFolder always scrambles
// Header.txt and never Kolofon.htm.
void WriteStream(TStreamLoader& Loader, const AnsiString& Name, const std::string& Bytes,
                 bool Scrambled) {
  std::unique_ptr<TqLStream> Stream = Loader.CreateStream(Name);
  ASSERT_NE(Stream, nullptr) << Name.Bytes();
  if (Scrambled) Stream->SetKey(StreamKey);
  Stream->WriteString(Bytes);
  Loader.FreeStream(Stream);
}

void WriteCompressed(TStreamLoader& Loader, const AnsiString& TableName, const AnsiString& DataName,
                     const std::string& Bytes, bool Scrambled) {
  std::unique_ptr<TqLStream> Table = Loader.CreateStream(TableName);
  std::unique_ptr<TqLStream> Data = Loader.CreateStream(DataName);
  if (Scrambled) {
    Table->SetKey(StreamKey);
    Data->SetKey(StreamKey);
  }
  {
    // Blocks are 64 bytes, so ArticleText spans several of them. The inner block ends File before
    // the loader frees the two streams it points to.
    TCompressedFile File(Table.get(), 64, Data.get());
    File.BeginUpdate(true);
    File.Append(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    File.EndUpdate();
  }
  Loader.FreeStream(Table);
  Loader.FreeStream(Data);
}

// Folder publications: 2.0 product, 2.0 user, early 1.x product.
std::string MakeFolder(const std::string& Path, const std::string& Header, int Generation,
                       bool Scrambled) {
  std::filesystem::create_directory(Path);
  // Generation 20 stores articles compressed in article.cbh/article.dat, and any other value
  // stores a plain Articles.txt.
  TDirectoryStreamLoader Loader(Path, true);
  WriteStream(Loader, "Header.txt", Header, true);
  if (Generation == 20)
    WriteCompressed(Loader, "article.cbh", "article.dat", ArticleText(), Scrambled);
  else
    WriteStream(Loader, "Articles.txt", ArticleText(), Scrambled);
  WriteStream(Loader, "Kolofon.htm", "<p>colophon</p>", false);
  return Path;
}

TEST_F(PubToolTest, FolderPublicationOfGeneration20) {
  // Several lines test the header parsing: a Latin-1 é, quotes, a backslash and a tab, a second
  // name that differs only in case, and a line without "=". info prints every line converted to
  // UTF-8. --json keeps only name=value lines, the first of a case-insensitive pair, with the
  // quotes, backslash and tab escaped.
  const std::string Header =
      "PublicationType=P\r\nFormatVersion=131072\r\nDescription=Caf\xE9 \"quoted\" \\ tab\t\r\n"
      "description=ignored second\r\nno name line\r\nLanguage=29\r\n";
  const std::string Pub = MakeFolder(Path("Sample.QLD"), Header, 20, true);

  const TRun Streams = Run({"streams", Pub});
  EXPECT_EQ(Streams.Status, 0) << Streams.Err;
  // streams prints "size\tname". Kolofon's 15 is the length of "<p>colophon</p>".
  EXPECT_NE(Streams.Out.find(std::to_string(Header.size()) + "\tHeader.txt\n"), std::string::npos)
      << Streams.Out;
  EXPECT_NE(Streams.Out.find("\tarticle.dat\n"), std::string::npos);
  EXPECT_NE(Streams.Out.find("15\tKolofon.htm\n"), std::string::npos);

  const TRun Cat = Run({"cat", Pub, "Header.txt"});
  EXPECT_EQ(Cat.Status, 0) << Cat.Err;
  EXPECT_EQ(Cat.Out, Header);
  // --raw returns the stored scrambled bytes, which match the file on disk and differ from the
  // header text.
  const TRun Raw = Run({"cat", "--raw", Pub, "Header.txt"});
  EXPECT_EQ(Raw.Out, ReadFileBytes(Path("Sample.QLD/Header.txt")));
  EXPECT_NE(Raw.Out, Header);
  EXPECT_EQ(Run({"cat", Pub, "Kolofon.htm"}).Out, "<p>colophon</p>") << "never scrambled";

  const TRun Info = Run({"info", Pub});
  EXPECT_EQ(Info.Status, 0);
  EXPECT_EQ(Info.Out,
            "PublicationType=P\nFormatVersion=131072\nDescription=Caf\xC3\xA9 \"quoted\" \\ "
            "tab\t\ndescription=ignored second\nno name line\nLanguage=29\n");
  const TRun Json = Run({"info", "--json", Pub});
  EXPECT_EQ(Json.Status, 0);
  EXPECT_EQ(Json.Out,
            "{\n  \"PublicationType\": \"P\",\n  \"FormatVersion\": \"131072\",\n"
            "  \"Description\": \"Caf\xC3\xA9 \\\"quoted\\\" \\\\ tab\\t\",\n"
            "  \"Language\": \"29\"\n}\n");

  const std::string Text = ArticleText();
  // In 64-byte blocks, 60..259 touches blocks 0 through 4, and "to the end" is bytes 563..569 of
  // 570. The zero counts must print nothing, even at offset 570.
  const struct {
    const char* Name;
    int Offset;
    int Count;
  } Ranges[] = {{"inside one block", 3, 10},
                {"across blocks", 60, 200},
                {"to the end", static_cast<int>(Text.size()) - 7, 7},
                {"nothing", 5, 0},
                {"nothing at the end", static_cast<int>(Text.size()), 0}};
  for (const auto& R : Ranges) {
    SCOPED_TRACE(R.Name);
    const TRun Piece = Run({"text", Pub, std::to_string(R.Offset), std::to_string(R.Count)});
    EXPECT_EQ(Piece.Status, 0) << Piece.Err;
    EXPECT_EQ(Piece.Out,
              Text.substr(static_cast<std::size_t>(R.Offset), static_cast<std::size_t>(R.Count)));
  }
}

TEST_F(PubToolTest, CompoundFilePublicationOfLater1x) {
  const std::string Pub = Path("Old.DIC");
  {
    TiStgStreamLoader Loader(Pub, true, true);
    // Here 1.x articles are compressed in Articles.cbh/Articles.txt inside a compound file.
    // Words.txt is 14 bytes: two lines of 7.
    WriteStream(Loader, "Header.txt", "PublicationType=P\r\nFormatVersion=65538\r\n", true);
    WriteCompressed(Loader, "Articles.cbh", "Articles.txt", ArticleText(), true);
    WriteStream(Loader, "Words.txt", "word0\r\nword1\r\n", true);
    Loader.Flush();
  }
  const TRun Streams = Run({"streams", Pub});
  EXPECT_EQ(Streams.Status, 0) << Streams.Err;
  EXPECT_NE(Streams.Out.find("14\tWords.txt\n"), std::string::npos) << Streams.Out;
  EXPECT_EQ(Run({"cat", Pub, "Words.txt"}).Out, "word0\r\nword1\r\n");
  EXPECT_EQ(Run({"cat", Pub, "words.TXT"}).Out, "word0\r\nword1\r\n") << "names without case";
  EXPECT_EQ(Run({"info", Pub}).Out, "PublicationType=P\nFormatVersion=65538\n");
  // Bytes 100..249 span blocks 1 to 3 of the compressed text.
  const TRun Piece = Run({"text", Pub, "100", "150"});
  EXPECT_EQ(Piece.Status, 0) << Piece.Err;
  EXPECT_EQ(Piece.Out, ArticleText().substr(100, 150));
}

TEST_F(PubToolTest, DamagedDirectoryEntryIsReportedInsteadOfAnEmptyPublication) {
  const std::string Pub = Path("Damaged.QLD");
  {
    TiStgStreamLoader Loader(Pub, true, true);
    WriteStream(Loader, "Header.txt", "PublicationType=P\r\nFormatVersion=131072\r\n", true);
    WriteCompressed(Loader, "article.cbh", "article.dat", ArticleText(), true);
    Loader.Flush();
  }
  std::string Bytes = ReadFileBytes(Pub);
  // Header.txt's name as UTF-16LE with its two-byte terminator, 22 bytes, is used to find its
  // directory entry in the compound file.
  const std::string Name("H\0e\0a\0d\0e\0r\0.\0t\0x\0t\0\0\0", 22);
  const std::size_t Entry = Bytes.find(Name);
  ASSERT_NE(Entry, std::string::npos);
  // Four bytes 120 bytes into that entry are set to all ones. Both commands must then fail with
  // status 1 and name the file and the stream, printing nothing on stdout.
  Bytes.replace(Entry + 120, 4, "\xFF\xFF\xFF\xFF");
  test::WriteFileBytes(Pub, Bytes);
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"streams", Pub}, {"info", "--json", Pub}}) {
    SCOPED_TRACE(Args[0]);
    const TRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find(Pub), std::string::npos) << Result.Err;
    EXPECT_NE(Result.Err.find("'Header.txt'"), std::string::npos) << Result.Err;
  }
}

TEST_F(PubToolTest, UserPublicationStreamsArePlainExceptTheHeader) {
  const std::string Header = "PublicationType=U\r\nFormatVersion=131072\r\n";
  // Scrambled is false, so only Header.txt carries the key. cat must then return article.dat
  // exactly as stored.
  const std::string Pub = MakeFolder(Path("Mine.QLD"), Header, 20, false);
  EXPECT_EQ(Run({"cat", Pub, "article.dat"}).Out, ReadFileBytes(Path("Mine.QLD/article.dat")));
  EXPECT_EQ(Run({"cat", Pub, "Header.txt"}).Out, Header);
  EXPECT_EQ(Run({"text", Pub, "0", "40"}).Out, ArticleText().substr(0, 40));
}

TEST_F(PubToolTest, EarlyPublicationReadsThePlainRecordFile) {
  // Generation 10 writes a plain Articles.txt. A range ending past it fails with status 1 and
  // names that stream.
  const std::string Pub = MakeFolder(Path("Early.QLD"), "FormatVersion=65536\r\n", 10, true);
  EXPECT_EQ(Run({"text", Pub, "10", "30"}).Out, ArticleText().substr(10, 30));
  EXPECT_EQ(Run({"cat", Pub, "Articles.txt"}).Out, ArticleText());
  const TRun Past = Run({"text", Pub, "10", std::to_string(ArticleText().size())});
  EXPECT_EQ(Past.Status, 1);
  EXPECT_NE(Past.Err.find("Articles.txt"), std::string::npos) << Past.Err;
  EXPECT_EQ(Past.Out, "");
}

TEST_F(PubToolTest, BadInputIsReportedWithWhatAndWhere) {
  const std::string Pub = MakeFolder(Path("Sample.QLD"), "FormatVersion=131072\r\n", 20, true);
  const std::string Unknown = MakeFolder(Path("Unknown.QLD"), "FormatVersion=abc\r\n", 20, true);
  const std::string NoHeader = Path("NoHeader.QLD");
  std::filesystem::create_directory(NoHeader);
  test::WriteFileBytes(NoHeader + "/Kolofon.htm", "<p>colophon</p>");
  const std::string NotCompound = Path("Junk.DIC");
  test::WriteFileBytes(NotCompound, "this is no compound file");
  // The case "range past the end" asks for the full size from offset 5, which ends 5 bytes beyond
  // the text.
  const std::string Size = std::to_string(ArticleText().size());
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Mentions;
  } Cases[] = {
      {"missing publication", {"streams", Path("Missing.QLD")}, {Path("Missing.QLD")}},
      {"not a compound file", {"info", NotCompound}, {NotCompound}},
      {"no header", {"info", "--json", NoHeader}, {NoHeader, "Header.txt"}},
      {"missing stream", {"cat", Pub, "taglist.txt"}, {Pub, "taglist.txt"}},
      {"range past the end", {"text", Pub, "5", Size}, {Pub, "article.dat", Size}},
      {"offset past the end", {"text", Pub, "2147483647", "1"}, {"article.cbh"}},
      {"unknown format version", {"text", Unknown, "0", "1"}, {Unknown, "FormatVersion 0"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRun Result = Run(C.Args);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    for (const auto& Text : C.Mentions)
      EXPECT_NE(Result.Err.find(Text), std::string::npos) << Result.Err;
  }
}

TEST_F(PubToolTest, NamedPipeAsPublicationIsRefusedInsteadOfWaitedOn) {
  // Opening a FIFO for reading would block until a writer appears, so the tool must refuse it with
  // status 1.
  const test::TFifo Pipe(Path("Pipe.QLD"));
  for (const char* Command : {"streams", "info"}) {
    SCOPED_TRACE(Command);
    const TRun Result = Run({Command, Pipe.Path().string()});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find(Pipe.Path().string()), std::string::npos) << Result.Err;
    EXPECT_NE(Result.Err.find("a named pipe, not a regular file"), std::string::npos) << Result.Err;
  }
}

TEST_F(PubToolTest, UsageErrorsExitWithTwo) {
  const std::string Pub = Path("Any.QLD");
  // Each case is a usage error with exit 2 and a "quillon-pub: " prefix. The cases are no command,
  // an unknown one, a missing or extra argument, an unknown option, and numbers that are not plain
  // decimal or fall outside 0..2147483647 (-1, 2147483648, 0x10, " 1", "").
  const std::vector<std::string> Cases[] = {
      {},
      {"frobnicate", Pub},
      {"streams"},
      {"cat", Pub},
      {"info", "--pretty", Pub},
      {"streams", "--json", Pub},
      {"text", Pub, "-1", "5"},
      {"text", Pub, "0", "2147483648"},
      {"text", Pub, "0x10", "5"},
      {"text", Pub, " 1", "5"},
      {"text", Pub, "1", ""},
      {"text", Pub, "1", "2", "3"},
  };
  for (const auto& Args : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Args));
    const TRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_NE(Result.Err.find("quillon-pub: "), std::string::npos) << Result.Err;
  }
  const TRun Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("text PUB OFFSET COUNT"), std::string::npos);
}

struct TFixtureEntry {
  std::string Headword;  // UTF-8
  std::int32_t Article;
  std::string Text;  // UTF-8
};

// "Polish" and "polish" are homographs that differ only in case, Café and £ are non-ASCII, and
// articles are numbered from 1.
const std::vector<TFixtureEntry> FixtureEntries = {
    {"apple", 1, "<b>apple</b> a fruit"},
    {"Caf\xC3\xA9", 2, "caf\xC3\xA9 au lait \xC2\xA3"},
    {"Polish", 3, "of Poland"},
    {"polish", 4, "to make shine"},
};

// A publication of FormatVersion Version with FixtureEntries (plus Extra, for 2.2): the
// 2.x indexes written by the index classes themselves, the 1.x streams by hand.
void MakeIndexed(const std::string& Path, std::int32_t Version, bool Compound, bool AlwaysHit,
                 const std::vector<TFixtureEntry>& Entries) {
  // A compound file or a folder receives the same streams through the same TLocalStreamLoader
  // calls.
  std::unique_ptr<TLocalStreamLoader> Loader;
  if (Compound) {
    Loader = std::make_unique<TiStgStreamLoader>(Path, true, true);
  } else {
    std::filesystem::create_directory(Path);
    Loader = std::make_unique<TDirectoryStreamLoader>(Path, true);
  }
  const AnsiString Type = "P";
  const auto Create = [&](const AnsiString& Name) {
    std::unique_ptr<TqLStream> Stream = Loader->CreateStream(Name);
    // IsStreamScrambled decides per name for a product publication, so scrambling follows the
    // rules a reader applies.
    if (IsStreamScrambled(Name, Type)) Stream->SetKey(StreamKey);
    return Stream;
  };
  const auto Write = [&](const AnsiString& Name, const std::string& Bytes) {
    auto Stream = Create(Name);
    Stream->WriteString(Bytes);
    Loader->FreeStream(Stream);
  };
  // AlwaysHit selects whether a search that misses still returns an entry;
  // SearchModesAndTheNoHitEntry sets it.
  Write("Header.txt", "PublicationType=P\r\nFormatVersion=" + std::to_string(Version) +
                          "\r\nDescription=Fixture\r\nSortLangID=1033\r\nAlwaysHit=" +
                          (AlwaysHit ? "1" : "0") + "\r\n");
  if (Version >= FormatVersion20) {
    // taglist.txt is written only for 2.0 and 2.1. TTagTranslator is loaded with the same "b=2"
    // mapping either way.
    if (Version < FormatVersion22) Write("taglist.txt", "b=2\r\n");
    auto Table = Create("article.cbh");
    auto Data = Create("article.dat");
    auto ArtInfo = Create("article.idx");
    {
      // The inner blocks end the index objects, which finish their writing, before the loop below
      // frees the streams.
      TCompressedFile Records(Table.get(), 64, Data.get());
      TTagTranslator Tags;
      Tags.LoadFromString("b=2\r\n");
      TArticleIndex20 Articles("Fixture", &Records, ArtInfo.get(), Version, &Tags);
      Articles.BeginUpdate(true);
      for (const auto& Entry : Entries) Articles.AddArticle(Entry.Article, Utf8ToWide(Entry.Text));
      Articles.EndUpdate();
    }
    auto HeadwordData = Create("headword.dat");
    auto HeadwordIdx = Create("headword.idx");
    {
      TFixedIndexOwner Owner(Version);
      TLocalHeadwordIndex Headwords(Owner, HeadwordData.get(), HeadwordIdx.get());
      Headwords.BeginLoad(true);
      for (const auto& Entry : Entries)
        Headwords.AddHeadword(Utf8ToWide(Entry.Headword), Entry.Article, 0);
      Headwords.EndLoad();
    }
    for (auto* Stream : {&Table, &Data, &ArtInfo, &HeadwordData, &HeadwordIdx})
      Loader->FreeStream(*Stream);
  } else {
    // Words.txt in collation order, one headword per article.
    std::string Words;
    std::string Header;
    std::string Lists;
    std::string Texts;
    std::string Offsets;
    for (const auto& Entry : Entries) {
      const std::string Word = Utf8ToAnsi(Entry.Headword).Bytes();
      const std::string Text = Utf8ToAnsi(Entry.Text).Bytes();
      if (Version >= FormatVersion12) {
        // For 1.2, HWHeader holds the word offset and list offset for each entry, and WAHeader
        // holds a count byte 1 plus the article number. ArtID holds the text offset. For apple
        // these are 0, 0, [1, 1] and 0.
        AppendLE32(Header, static_cast<std::uint32_t>(Words.size()));
        AppendLE32(Header, static_cast<std::uint32_t>(Lists.size()));
        Lists.push_back('\x01');
        AppendLE32(Lists, static_cast<std::uint32_t>(Entry.Article));
        AppendLE32(Offsets, static_cast<std::uint32_t>(Texts.size()));
      } else {
        // For 1.0, Articles.bin holds four values per entry: 0, text offset, text length and word
        // offset.
        AppendLE32(Header, 0);
        AppendLE32(Header, static_cast<std::uint32_t>(Texts.size()));
        AppendLE32(Header, static_cast<std::uint32_t>(Text.size()));
        AppendLE32(Header, static_cast<std::uint32_t>(Words.size()));
      }
      Words += Word + "\r\n";
      Texts += Text;
    }
    Write("Words.txt", Words);
    if (Version >= FormatVersion12) {
      Write("HWHeader.bin", Header);
      Write("WAHeader.bin", Lists);
      Write("ArtID.bin", Offsets);
      WriteCompressed(*Loader, "Articles.cbh", "Articles.txt", Texts, true);
    } else {
      Write("Articles.bin", Header);
      Write("Articles.txt", Texts);
    }
  }
  Loader->Flush();
}

TEST_F(PubToolTest, ReadCommandsOnEveryGenerationAndContainer) {
  // 1.0 numbers articles like headwords, from 0.
  std::vector<TFixtureEntry> Early = FixtureEntries;
  for (std::size_t I = 0; I < Early.size(); ++I) Early[I].Article = static_cast<std::int32_t>(I);
  std::vector<TFixtureEntry> Wide = FixtureEntries;
  // The extra entry with a four-byte UTF-8 character is added only for 2.2 (131074).
  Wide.push_back({"\xF0\x9F\x98\x80 smile", 5, "<b>\xF0\x9F\x98\x80</b> \xE2\x82\xAC"});
  const std::int32_t Versions[] = {65536, 65538, 131072, 131073, 131074};
  for (const std::int32_t Version : Versions) {
    for (const bool Compound : {false, true}) {
      SCOPED_TRACE(std::to_string(Version) + (Compound ? " compound" : " folder"));
      const auto& Entries = Version == 65536 ? Early : (Version == 131074 ? Wide : FixtureEntries);
      const std::string Pub = Path(std::to_string(Version) + (Compound ? ".qld" : "-dir"));
      MakeIndexed(Pub, Version, Compound, false, Entries);

      std::string Listed;
      for (const auto& Entry : Entries)
        Listed += Entry.Headword + "\t" + std::to_string(Entry.Article) + "\n";
      const TRun Headwords = Run({"headwords", Pub});
      EXPECT_EQ(Headwords.Status, 0) << Headwords.Err;
      // 1.x headwords come back in file order, so the output is compared whole. For 2.x only the
      // total size and each line's presence are checked.
      if (Version < 131072) {
        EXPECT_EQ(Headwords.Out, Listed);
      } else {
        EXPECT_EQ(Headwords.Out.size(), Listed.size()) << Headwords.Out;
      }
      for (const auto& Entry : Entries) {
        SCOPED_TRACE(Entry.Headword);
        EXPECT_NE(Headwords.Out.find(Entry.Headword + "\t" + std::to_string(Entry.Article) + "\n"),
                  std::string::npos);
        const TRun Found = Run({"search", Pub, Entry.Headword});
        EXPECT_EQ(Found.Status, 0) << Found.Err;
        EXPECT_NE(Found.Out.find(Entry.Headword + "\t" + std::to_string(Entry.Article) + "\n"),
                  std::string::npos)
            << Found.Out;
        const TRun Article = Run({"article", Pub, std::to_string(Entry.Article)});
        EXPECT_EQ(Article.Status, 0) << Article.Err;
        EXPECT_EQ(Article.Out, Entry.Text);
      }
      const std::string Polish =
          Version == 65536 ? "Polish\t2\npolish\t3\n" : "Polish\t3\npolish\t4\n";
      EXPECT_EQ(Run({"search", Pub, "POLISH"}).Out, Polish) << "both homographs";
      const TRun Miss = Run({"search", Pub, "pear"});
      EXPECT_EQ(Miss.Status, 0) << Miss.Err;
      EXPECT_EQ(Miss.Out, "");
      const TRun Json = Run({"search", "--json", Pub, "apple"});
      EXPECT_EQ(Json.Out, std::string("[\n  {\n    \"text\": \"apple\",\n    \"article\": ") +
                              (Version == 65536 ? "0" : "1") + "\n  }\n]\n");
      const TRun Missing = Run({"article", Pub, "77"});
      EXPECT_EQ(Missing.Status, 1);
      // "Fixture" is both the name given to TArticleIndex20 and the Description in the header.
      EXPECT_NE(Missing.Err.find("Article # 77 was not found in Fixture."), std::string::npos)
          << Missing.Err;
    }
  }
}

// The publication's own numbers claimed a 400 MB record within 16 MiB blocks, and
// article and render allocated it before the first block failed. A size beyond what the
// data can hold is refused on opening; a record within it is read a piece at a time, so
// it fails at its first block. Either way the damage is reported with the publication's
// name and the tool stays small: under 64 MB, or under AddressSanitizer within 64 MB of
// what the same command takes on the sound publication.
TEST_F(PubToolTest, LyingRecordLengthsAreRefusedWithoutAllocatingThem) {
  const std::string Beyond = Path("Beyond.qld");
  const std::string Within = Path("Within.qld");
  const std::string Sound = Path("Sound.qld");
  test::WriteLyingPublication(Beyond, test::TLie::BeyondTheData);
  test::WriteLyingPublication(Within, test::TLie::WithinTheData);
  test::WriteLyingPublication(Sound, test::TLie::None);
  // Beyond claims almost 2 GB of text, yet the whole file must stay under 64 KB.
  ASSERT_LT(std::filesystem::file_size(Beyond), 64U * 1024);
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    const char* Mention;
  } Cases[] = {
      {"article, size beyond the data", {"article", Beyond, "1"}, "2147483647"},
      {"render, size beyond the data", {"render", Beyond, "1"}, "2147483647"},
      {"text, size beyond the data", {"text", Beyond, "0", "400000000"}, "2147483647"},
      {"search, size beyond the data", {"search", Beyond, test::LyingHeadword(3)}, "2147483647"},
      {"article, record within the data", {"article", Within, "1"}, "damaged"},
      {"render, record within the data", {"render", Within, "1"}, "damaged"},
      {"text, record within the data", {"text", Within, "0", "100000000"}, "damaged"},
  };
  const auto Measure = [&](std::vector<std::string> Args) {
    Args.insert(Args.begin(), std::string(QUILLON_BIN_DIR) + "/quillon-pub");
    // XDG_CONFIG_HOME points into FDir, so any configuration looked up there comes from the
    // temporary folder. RunMeasured reports the peak memory in KiB.
    return test::RunMeasured(Args, FDir.Path(), {"XDG_CONFIG_HOME=" + Path("config")});
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const test::TMeasuredRun Result = Measure(C.Args);
    EXPECT_EQ(Result.Status, 1) << Result.Err;
    EXPECT_EQ(Result.Out, "");
    EXPECT_NE(Result.Err.find(C.Args[1]), std::string::npos) << Result.Err;
    EXPECT_NE(Result.Err.find(C.Mention), std::string::npos) << Result.Err;
    // Under AddressSanitizer the same command on the sound publication is measured and added to
    // the limit, because instrumentation inflates every run.
    long Allowance = 0;
    if (test::AddressSanitized) {
      std::vector<std::string> OnSound = C.Args;
      OnSound[1] = Sound;
      Allowance = Measure(OnSound).PeakKiB;
    }
    // 64L * 1024 KiB is 64 MB, far below the 400 MB or roughly 200 MB the lying locators claim.
    EXPECT_LT(Result.PeakKiB, 64L * 1024 + Allowance) << Result.Err;
  }
}

TEST_F(PubToolTest, SearchModesAndTheNoHitEntry) {
  const std::string Pub = Path("Always.qld");
  // AlwaysHit is 1, so a miss prints the query with article -255 rather than nothing.
  MakeIndexed(Pub, 131074, true, true, FixtureEntries);
  EXPECT_EQ(Run({"search", Pub, "pear"}).Out, "pear\t-255\n");
  EXPECT_EQ(Run({"search", "--json", Pub, "pear"}).Out,
            "[\n  {\n    \"text\": \"pear\",\n    \"article\": -255\n  }\n]\n");
  EXPECT_EQ(Run({"search", Pub, "CAF\xC3\x89"}).Out, "Caf\xC3\xA9\t2\n") << "mode 0 ignores case";
  // Mode 0 ignores case but in 2.2 keeps the accent, so "cafe" misses. Mode 2 is exact, yet "Cafe"
  // still finds Café through its folded second comparison.
  EXPECT_EQ(Run({"search", Pub, "cafe"}).Out, "cafe\t-255\n") << "folded, case counts in 2.2";
  EXPECT_EQ(Run({"search", "--mode", "2", Pub, "polish"}).Out, "polish\t4\n") << "exact";
  EXPECT_EQ(Run({"search", "--mode", "2", Pub, "Cafe"}).Out, "Caf\xC3\xA9\t2\n")
      << "the folded second comparison";
  const std::string Old = Path("Old.qld");
  MakeIndexed(Old, 65538, true, true, FixtureEntries);
  // A 1.2 publication with AlwaysHit gives the same -255 entry on a miss.
  EXPECT_EQ(Run({"search", Old, "pear"}).Out, "pear\t-255\n");
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"search", "--mode", "x", Pub, "a"},
        {"search", "--mode", "65536", Pub, "a"},
        {"article", Pub, "1x"},
        {"article", Pub},
        {"headwords", "--raw", Pub}}) {
    SCOPED_TRACE(::testing::PrintToString(Args));
    EXPECT_EQ(Run(Args).Status, 2);
  }
}

}  // namespace
}  // namespace quillon
