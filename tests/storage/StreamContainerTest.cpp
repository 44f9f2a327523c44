// Behaviour both container forms share: scrambling, lazy raw streams, names, round
// trips checked by another process.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "SampleBytes.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::CountOpenFds;
using test::TTempDir;

// One container form under test. Place gives where its container lives, Make builds a loader
// there, writable or not, and CheckerKind names the form to the checking process.
struct TContainerKind {
  const char* Name;
  // Where the container of a test lives below the test's folder.
  std::function<std::filesystem::path(const TTempDir&)> Place;
  std::function<std::unique_ptr<TStreamLoader>(const std::filesystem::path&, bool Writable)> Make;
  const char* CheckerKind;
};

const TContainerKind Kinds[] = {
    {"folder",
     [](const TTempDir& Dir) {
       // The folder form needs its folder before the loader is built; the compound file form below
       // only names the path.
       std::filesystem::create_directories(Dir / "Pub.QLD");
       return Dir / "Pub.QLD";
     },
     [](const std::filesystem::path& P, bool W) -> std::unique_ptr<TStreamLoader> {
       return std::make_unique<TDirectoryStreamLoader>(P.string(), W);
     },
     "folder"},
    {"compound file", [](const TTempDir& Dir) { return Dir / "Pub.QLD"; },
     [](const std::filesystem::path& P, bool W) -> std::unique_ptr<TStreamLoader> {
       return std::make_unique<TiStgStreamLoader>(P.string(), W, false);
     },
     "ole"},
};

// Creates Name, writes Bytes through the key, and hands the stream back to the loader. A key of 0
// stores the bytes as given, which the raw reads below rely on.
void WriteStream(TStreamLoader& Loader, const AnsiString& Name, const std::string& Bytes,
                 std::uint32_t Key) {
  auto Stream = Loader.CreateStream(Name);
  // ASSERT returns from this helper only; the calling test runs on.
  ASSERT_NE(Stream, nullptr);
  Stream->SetKey(Key);
  Stream->WriteString(Bytes);
  Loader.FreeStream(Stream);
}

std::string ReadStream(TStreamLoader& Loader, const AnsiString& Name, std::uint32_t Key) {
  auto Stream = Loader.OpenStream(Name);
  // The key is set before reading, so the stream descrambles from position 0.
  Stream->SetKey(Key);
  return Stream->ReadToEnd();
}

TEST(StreamContainerTest, TenByteReadAtPositionSixUsesKeyBytesTwoThreeZeroOne) {
  for (const auto& Kind : Kinds) {
    SCOPED_TRACE(Kind.Name);
    TTempDir Dir;
    auto Loader = Kind.Make(Kind.Place(Dir), true);
    // Zeros stored with key 0 and read back with a key yield the key bytes themselves. The stream
    // thus applies the same position rule as ScrambleBytes: from position 6 the bytes are key
    // bytes 2, 3, 0 and 1 in turn.
    WriteStream(*Loader, "Data.bin", std::string(16, '\0'), 0);
    auto Stream = Loader->OpenStream("Data.bin");
    Stream->SetKey(0x44332211U);
    Stream->SetPosition(6);
    std::string Got(10, '?');
    ASSERT_EQ(Stream->Read(Got.data(), 10), 10);
    EXPECT_EQ(Got, "\x33\x44\x11\x22\x33\x44\x11\x22\x33\x44");
  }
}

TEST(StreamContainerTest, KeyedWriteLeavesCallersBufferAndStoresScrambledBytes) {
  for (const auto& Kind : Kinds) {
    SCOPED_TRACE(Kind.Name);
    TTempDir Dir;
    auto Loader = Kind.Make(Kind.Place(Dir), true);
    const std::string Plain = test::TextBytes(37);
    std::string Buffer = Plain;
    {
      auto Stream = Loader->CreateStream("Words.txt");
      Stream->SetKey(StreamKey);
      // The 37 keyed bytes land at positions 3 to 39, after the three written first.
      Stream->WriteString("abc");
      ASSERT_EQ(Stream->Write(Buffer.data(), static_cast<std::int32_t>(Buffer.size())), 37);
      // The caller's buffer keeps its plain bytes; the stream does not scramble in place.
      EXPECT_EQ(Buffer, Plain);
    }
    // Reading with key 0 returns the stored bytes; scrambling those from position 0 with the key
    // must give the plain 40 bytes.
    std::string Raw = ReadStream(*Loader, "Words.txt", 0);
    ASSERT_EQ(Raw.size(), 40U);
    ScrambleBytes(Raw.data(), Raw.size(), 0, StreamKey);
    EXPECT_EQ(Raw, "abc" + Plain);
    EXPECT_EQ(ReadStream(*Loader, "Words.txt", StreamKey), "abc" + Plain);
  }
}

TEST(StreamContainerTest, WithoutKeepOpenNoDescriptorOutlivesAnOperation) {
  for (const auto& Kind : Kinds) {
    SCOPED_TRACE(Kind.Name);
    TTempDir Dir;
    const auto Place = Kind.Place(Dir);
    {
      auto Writer = Kind.Make(Place, true);
      WriteStream(*Writer, "Data.bin", "0123456789", StreamKey);
    }
    auto Loader = Kind.Make(Place, false);
    const int Before = CountOpenFds();
    auto Stream = Loader->OpenStream("Data.bin");
    EXPECT_EQ(CountOpenFds(), Before);
    Stream->SetKey(StreamKey);
    char Got[4];
    ASSERT_EQ(Stream->Read(Got, 4), 4);
    EXPECT_EQ(CountOpenFds(), Before);
    // Between operations the stream holds no file open but remembers where it stopped, so the next
    // read continues at "4567".
    EXPECT_FALSE(Stream->IsOpen());
    EXPECT_EQ(Stream->SavedPosition(), 4);
    ASSERT_EQ(Stream->Read(Got, 4), 4);
    EXPECT_EQ(std::string(Got, 4), "4567");
    EXPECT_EQ(Stream->GetSize(), 10);
    // Seeking 1 back from the end of 10 bytes gives 9; the read of 4 there returns the single byte
    // left.
    EXPECT_EQ(Stream->Seek(-1, TSeekOrigin::End), 9);
    EXPECT_EQ(CountOpenFds(), Before);
    // Zero and negative counts read nothing and return 0.
    EXPECT_EQ(Stream->Read(Got, 0), 0);
    EXPECT_EQ(Stream->Read(Got, -3), 0);
    ASSERT_EQ(Stream->Read(Got, 4), 1);
    EXPECT_EQ(Got[0], '9');
    // Kept open on request, released again when that ends.
    Stream->SetKeepOpen(true);
    EXPECT_TRUE(Stream->IsOpen());
    Stream->SetKeepOpen(false);
    EXPECT_EQ(CountOpenFds(), Before);
  }
}

TEST(StreamContainerTest, NamesMayNestButHostileOnesAreRefusedAndNeverOpened) {
  // Names of several segments name streams of sub-storages (sub-folders); none of
  // these leaves the container.
  const char* const Accepted[] = {"plain.gif",       "pictures/a.gif", "Pictures/Deeper/b.gif",
                                  "Header..txt",     "a..b/c",         "...",
                                  "pictures/.hidden"};
  // The refused names cover parent steps, "." segments, leading, trailing or doubled slashes,
  // backslashes, drive-like colons, the empty name and control bytes. They are kept as std::string
  // so the name with an embedded NUL keeps all five bytes.
  const std::string Refused[] = {"../escape",
                                 "..\\escape",
                                 "pictures/../../escape",
                                 "pictures/./a",
                                 "/escape",
                                 "pictures/",
                                 "pictures//a",
                                 "C:file",
                                 "pictures/C:file",
                                 "..",
                                 ".",
                                 "a\\b",
                                 "",
                                 std::string("nul\0x", 5),
                                 "tab\tname",
                                 "del\x7Fname"};
  for (const auto& Kind : Kinds) {
    TTempDir Dir;
    auto Loader = Kind.Make(Kind.Place(Dir), true);
    WriteStream(*Loader, "Header.txt", "x", 0);
    for (const char* Literal : Accepted) {
      const AnsiString Name{std::string(Literal)};
      SCOPED_TRACE(std::string(Kind.Name) + ": " + Name.Bytes());
      EXPECT_FALSE(Loader->StreamExists(Name));
      // Each accepted stream holds its own name as bytes, so a read that reached another stream
      // would show.
      WriteStream(*Loader, Name, Name.Bytes(), 0);
      EXPECT_TRUE(Loader->StreamExists(Name));
      EXPECT_EQ(ReadStream(*Loader, Name, 0), Name.Bytes());
    }
    for (const std::string& Literal : Refused) {
      const AnsiString Name(Literal);
      SCOPED_TRACE(std::string(Kind.Name) + ": " + Literal);
      // Both opening and creating raise 22003, and no file is left behind.
      EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader->OpenStream(Name); }), 22003);
      EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader->CreateStream(Name); }), 22003);
      EXPECT_FALSE(Loader->StreamExists(Name));
      EXPECT_FALSE(Loader->DeleteStream(Name));
    }
    EXPECT_FALSE(std::filesystem::exists(Dir / "escape"));
    EXPECT_FALSE(std::filesystem::exists(Dir.Path().parent_path() / "escape"));
    // Listing gives the streams at the top.
    EXPECT_EQ(Loader->GetStreamNames().size(), 4U);
    // The four listed are Header.txt, plain.gif, Header..txt and "...", while pictures and a..b
    // hold theirs one level down. Deleting without case then removes pictures/a.gif and leaves the
    // stream one storage deeper.
    EXPECT_TRUE(Loader->DeleteStream("PICTURES/A.GIF"));
    EXPECT_FALSE(Loader->StreamExists("pictures/a.gif"));
    EXPECT_TRUE(Loader->StreamExists("pictures/deeper/B.gif"));
  }
}

TEST(StreamContainerTest, NamesAreMatchedWithoutCase) {
  for (const auto& Kind : Kinds) {
    SCOPED_TRACE(Kind.Name);
    TTempDir Dir;
    auto Loader = Kind.Make(Kind.Place(Dir), true);
    WriteStream(*Loader, "Header.txt", "first", 0);
    EXPECT_TRUE(Loader->StreamExists("HEADER.TXT"));
    EXPECT_EQ(ReadStream(*Loader, "header.TXT", 0), "first");
    // Creating under another case replaces the stream rather than adding a second.
    WriteStream(*Loader, "HEADER.txt", "second", 0);
    const auto List = Loader->GetStreamNames();
    ASSERT_EQ(List.size(), 1U);
    // A single entry of 6 bytes, the length of "second", shows that the first stream was replaced.
    EXPECT_EQ(List[0].Size, 6);
    EXPECT_EQ(ReadStream(*Loader, "Header.txt", 0), "second");
    EXPECT_FALSE(Loader->StreamExists("Words.txt"));
    // A missing stream raises 22105, the same code a missing container path raises in the folder
    // loader's tests.
    EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader->OpenStream("Words.txt"); }), 22105);
  }
}

TEST(StreamContainerTest, DeleteAndListStreams) {
  for (const auto& Kind : Kinds) {
    SCOPED_TRACE(Kind.Name);
    TTempDir Dir;
    const auto Place = Kind.Place(Dir);
    auto Loader = Kind.Make(Place, true);
    WriteStream(*Loader, "a.txt", "1", 0);
    WriteStream(*Loader, "b.txt", "22", 0);
    EXPECT_TRUE(Loader->DeleteStream("A.TXT"));
    // A second delete of the same stream reports false.
    EXPECT_FALSE(Loader->DeleteStream("a.txt"));
    const auto List = Loader->GetStreamNames();
    ASSERT_EQ(List.size(), 1U);
    EXPECT_EQ(List[0].Name, "b.txt");
    EXPECT_EQ(List[0].Size, 2);
    // The writable loader goes before a read-only one opens the same container.
    Loader.reset();
    auto Reader = Kind.Make(Place, false);
    // A loader built with false refuses to delete, and the stream stays.
    EXPECT_FALSE(Reader->DeleteStream("b.txt"));
    EXPECT_TRUE(Reader->StreamExists("b.txt"));
  }
}

TEST(StreamContainerTest, WrittenStreamsReadBackByteExactInAnotherProcess) {
  for (const auto& Kind : Kinds) {
    SCOPED_TRACE(Kind.Name);
    TTempDir Dir;
    const auto Place = Kind.Place(Dir);
    // Small streams and large ones (a compound file keeps them in different places).
    const test::TExpectedStreams Expected = {
        {"Header.txt", {"Name=Test\r\nFormatVersion=131072\r\n", true}},
        {"article.dat", {test::RandomBytes(70000, 1), true}},
        {"article.idx", {test::RandomBytes(5000, 2), false}},
        {"Logo.pic", {test::RandomBytes(100, 3), false}},
        {"Empty.txt", {"", true}},
    };
    {
      // Streams marked true are written scrambled and the others plain; both readers use the same
      // choice.
      auto Writer = Kind.Make(Place, true);
      for (const auto& [Name, Entry] : Expected)
        WriteStream(*Writer, AnsiString(Name), Entry.first, Entry.second ? StreamKey : 0);
      // Flushed, and the writer dropped at the block's end, before the other process reads the
      // container.
      Writer->Flush();
    }
    // The check in another process must report "ok"; a second reader in this process then reads
    // each stream back through the same key choice.
    EXPECT_EQ(test::CheckInOtherProcess(Dir.Path(), Kind.CheckerKind, Place, StreamKey, Expected),
              "ok");
    auto Reader = Kind.Make(Place, false);
    for (const auto& [Name, Entry] : Expected) {
      SCOPED_TRACE(Name);
      EXPECT_EQ(ReadStream(*Reader, AnsiString(Name), Entry.second ? StreamKey : 0), Entry.first);
    }
  }
}

}  // namespace
}  // namespace quillon
