#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ContainerTestSupport.h"
#include "GsfSupport.h"
#include "SampleBytes.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "storage/CompoundFile.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::EntryOf;
using test::TStreams;
using test::TTempDir;

constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;

void WriteCompoundFile(const std::string& Path, unsigned SectorSize, const TStreams& Streams,
                       const TStreams& SubStreams) {
  ASSERT_TRUE(test::WriteWithGsf(Path, SectorSize, Streams, SubStreams)) << Path;
}

using test::ReadWithGsf;

class TOpenFile {
 public:
  explicit TOpenFile(const std::string& Path) : FFd(open(Path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(FFd, 0) << Path;
    FFile = std::make_unique<TCompoundFile>(FFd, lseek(FFd, 0, SEEK_END), Path);
  }
  ~TOpenFile() { close(FFd); }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  TCompoundFile& operator*() const { return *FFile; }
  TCompoundFile* operator->() const { return FFile.get(); }

 private:
  int FFd;
  std::unique_ptr<TCompoundFile> FFile;
};

std::string ReadAll(TCompoundFile& File, const TCompoundEntry& Entry) {
  std::string Bytes(static_cast<std::size_t>(Entry.Size), '\0');
  File.Read(Entry, 0, Bytes.data(), Bytes.size());
  return Bytes;
}

// Every stream through TCompoundFile, by "Storage/Name".
TStreams ReadWithReader(TCompoundFile& File) {
  TStreams Result;
  for (const auto& Entry : File.Children()) {
    if (Entry.IsStream) {
      Result[Entry.Name] = ReadAll(File, Entry);
      continue;
    }
    for (const auto& Inner : File.Children(Entry.Index))
      Result[Entry.Name + "/" + Inner.Name] = ReadAll(File, Inner);
  }
  return Result;
}

// Streams on both sides of the mini stream cutoff (4096) and of the sector sizes, and
// one that needs more FAT sectors than the header lists with 512-byte sectors.
TStreams SampleStreams() {
  return {{"Empty", ""},
          {"One", "x"},
          {"Mini", test::RandomBytes(63, 1)},
          {"Below cutoff", test::RandomBytes(4095, 2)},
          {"At cutoff", test::RandomBytes(4096, 3)},
          {"Odd", test::RandomBytes(300001, 4)},
          {"Large", test::RandomBytes(std::size_t{8} * 1024 * 1024 + 17, 5)}};
}

TEST(CompoundFileTest, ReadsEveryStreamAsWrittenWithBothSectorSizes) {
  TTempDir Dir;
  const TStreams Streams = SampleStreams();
  const TStreams Inner = {{"Inner", test::TextBytes(5000)}, {"Tiny", "abc"}};
  TStreams Expected = Streams;
  for (const auto& [Name, Bytes] : Inner) Expected["Sub/" + Name] = Bytes;
  for (const unsigned SectorSize : {512U, 4096U}) {
    SCOPED_TRACE(SectorSize);
    const auto Path = (Dir / ("File" + std::to_string(SectorSize))).string();
    WriteCompoundFile(Path, SectorSize, Streams, Inner);
    EXPECT_TRUE(ReadWithGsf(Path) == Expected);
    TOpenFile File(Path);
    EXPECT_EQ(File->SectorSize(), SectorSize);
    EXPECT_TRUE(ReadWithReader(*File) == Expected);

    // Pieces at random offsets, in random order, each as the stream holds it.
    std::mt19937 Random(SectorSize);
    for (const auto& Entry : File->Children()) {
      if (!Entry.IsStream || Entry.Size == 0) continue;
      const std::string& Whole = Streams.at(Entry.Name);
      for (int I = 0; I < 50; ++I) {
        const std::size_t At = Random() % Whole.size();
        const std::size_t Count = std::min<std::size_t>(Random() % 20000, Whole.size() - At);
        std::string Piece(Count, '\0');
        File->Read(Entry, At, Piece.data(), Count);
        ASSERT_TRUE(Piece == Whole.substr(At, Count)) << Entry.Name << " at " << At;
      }
    }
  }
}

// Publications are written with 4096-byte sectors; libgsf's writer sizes the FAT as if
// the header took 512 bytes and so lists, for most file sizes, one FAT sector past the
// end of the file, which the writer takes out again. Every size must give a file that
// libgsf, olefile (strict) and this reader read the same.
TEST(CompoundFileTest, WrittenPublicationsReadTheSameThroughEveryReader) {
  TTempDir Dir;
  for (const std::size_t Size : {5000, 20000, 70000, 300000, 1500000}) {
    SCOPED_TRACE(Size);
    const auto Path = (Dir / ("Pub" + std::to_string(Size) + ".QLD")).string();
    const TStreams Streams = {{"article.dat", test::RandomBytes(Size, 9)},
                              {"Header.txt", "FormatVersion=131072"}};
    {
      TiStgStreamLoader Writer(Path, true, true);
      for (const auto& [Name, Bytes] : Streams)
        Writer.CreateStream(Utf8ToAnsi(Name))->WriteString(Bytes);
    }
    const std::string File = test::ReadFileBytes(Path);
    EXPECT_EQ(File[30], 12);  // 4096-byte sectors
    EXPECT_EQ(File.size() % 4096, 0U);
    test::TExpectedStreams Expected;
    for (const auto& [Name, Bytes] : Streams) Expected[Name] = {Bytes, false};
    EXPECT_EQ(test::CheckInOtherProcess(Dir.Path(), "ole", Path, 0, Expected), "ok");
    EXPECT_TRUE(ReadWithGsf(Path) == Streams);
    TOpenFile Reader(Path);
    EXPECT_TRUE(ReadWithReader(*Reader) == Streams);
  }
}

// A rewrite copies what it did not change from the old file through this reader,
// sub-storages (which are no streams of a publication) included.
TEST(CompoundFileTest, RewriteKeepsSubStoragesAndUntouchedStreams) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  const TStreams Inner = {{"Inner", test::RandomBytes(9000, 11)}, {"Tiny", "abc"}};
  WriteCompoundFile(Path, 512, {{"Big", test::RandomBytes(70000, 12)}, {"Words.txt", "old"}},
                    Inner);
  {
    TiStgStreamLoader Writer(Path, true, true);
    Writer.OpenStream("Words.txt")->WriteString("new");
  }
  EXPECT_TRUE(ReadWithGsf(Path) == (TStreams{{"Big", test::RandomBytes(70000, 12)},
                                             {"Words.txt", "new"},
                                             {"Sub/Inner", Inner.at("Inner")},
                                             {"Sub/Tiny", "abc"}}));
}

// The FAT entry of Sector in File, whose sector size is SectorSize: an offset.
std::size_t FatEntryOf(const std::string& File, std::size_t SectorSize, std::uint32_t Sector) {
  const std::size_t PerSector = SectorSize / 4;
  const std::uint32_t FatSector = ReadLE32(File.data() + 76 + (Sector / PerSector) * 4);
  return (FatSector + 1) * SectorSize + (Sector % PerSector) * 4;
}

void Set32(std::string& File, std::size_t At, std::uint32_t Value) {
  WriteLE32(File.data() + At, Value);
}

// A chain need not run forwards: one whose sectors lie out of order is read in the
// order of the chain.
TEST(CompoundFileTest, ChainOutOfOrderIsReadInChainOrder) {
  TTempDir Dir;
  const auto Path = (Dir / "File").string();
  const std::string Article = test::RandomBytes(std::size_t{512} * 6, 7);
  WriteCompoundFile(Path, 512, {{"article.dat", Article}}, {});
  std::string Bytes = test::ReadFileBytes(Path);
  // Swap the stream's second and fourth sector on the disk and in the chain.
  const std::uint32_t First = ReadLE32(Bytes.data() + EntryOf(Bytes, "article.dat") + 116);
  const auto SectorAt = [&](std::uint32_t S) { return (S + 1) * std::size_t{512}; };
  for (std::size_t I = 0; I < 512; ++I)
    std::swap(Bytes[SectorAt(First + 1) + I], Bytes[SectorAt(First + 3) + I]);
  Set32(Bytes, FatEntryOf(Bytes, 512, First), First + 3);
  Set32(Bytes, FatEntryOf(Bytes, 512, First + 3), First + 2);
  Set32(Bytes, FatEntryOf(Bytes, 512, First + 2), First + 1);
  Set32(Bytes, FatEntryOf(Bytes, 512, First + 1), First + 4);
  test::WriteFileBytes(Path, Bytes);

  TOpenFile File(Path);
  const auto Entry = File->Children().at(0);
  EXPECT_TRUE(ReadAll(*File, Entry) == Article);
  std::string Piece(700, '\0');
  File->Read(Entry, 900, Piece.data(), Piece.size());
  EXPECT_TRUE(Piece == Article.substr(900, 700));
}

// A long chain is followed several FAT entries at a time; a chain that leaves its run
// at any place within such a step, or at a FAT sector's end, is still followed entry by
// entry. Each case swaps two neighbouring sectors of the stream (on the disk and in the
// chain), so that the chain breaks off after Break sectors in order.
TEST(CompoundFileTest, ChainBreakingAnywhereInARunIsFollowed) {
  TTempDir Dir;
  const auto Path = (Dir / "File").string();
  // 512-byte sectors: a FAT sector maps 128, so a 300-sector stream crosses two.
  const std::string Article = test::RandomBytes(std::size_t{512} * 300, 8);
  WriteCompoundFile(Path, 512, {{"article.dat", Article}}, {});
  const std::string Written = test::ReadFileBytes(Path);
  const std::uint32_t First = ReadLE32(Written.data() + EntryOf(Written, "article.dat") + 116);
  const auto SectorAt = [](std::uint32_t S) { return (S + 1) * std::size_t{512}; };
  for (const std::uint32_t Break :
       {1U, 2U, 7U, 8U, 9U, 15U, 16U, 17U, 100U, 126U, 127U, 128U, 130U, 297U}) {
    SCOPED_TRACE(Break);
    std::string Bytes = Written;
    // The chain runs ..., A - 1, B, A, B + 1, ... with A = First + Break, B = A + 1.
    const std::uint32_t A = First + Break;
    const std::uint32_t B = A + 1;
    for (std::size_t I = 0; I < 512; ++I) std::swap(Bytes[SectorAt(A) + I], Bytes[SectorAt(B) + I]);
    Set32(Bytes, FatEntryOf(Bytes, 512, A - 1), B);
    Set32(Bytes, FatEntryOf(Bytes, 512, B), A);
    Set32(Bytes, FatEntryOf(Bytes, 512, A), B + 1);
    test::WriteFileBytes(Path, Bytes);

    TOpenFile File(Path);
    const auto Entry = File->Children().at(0);
    // Reads starting before, at and after the break, then the whole stream.
    for (const std::size_t At : {std::size_t{Break} * 512 - 100, std::size_t{Break} * 512 + 3}) {
      std::string Piece(std::min<std::size_t>(2000, Article.size() - At), '\0');
      File->Read(Entry, At, Piece.data(), Piece.size());
      EXPECT_TRUE(Piece == Article.substr(At, Piece.size())) << At;
    }
    EXPECT_TRUE(ReadAll(*File, Entry) == Article);
  }
}

// Small reads are served from the blocks of earlier ones: interleaved over streams,
// regular and mini, across sector ends and at the end of the file, each gives the
// stream's bytes.
TEST(CompoundFileTest, SmallReadsInterleavedOverStreamsReadTheStreams) {
  TTempDir Dir;
  const TStreams Streams = {{"Mini", test::RandomBytes(3000, 21)},
                            {"Index", test::RandomBytes(50000, 22)},
                            {"Data", test::RandomBytes(70001, 23)}};
  for (const unsigned SectorSize : {512U, 4096U}) {
    SCOPED_TRACE(SectorSize);
    const auto Path = (Dir / ("File" + std::to_string(SectorSize))).string();
    WriteCompoundFile(Path, SectorSize, Streams, {});
    TOpenFile File(Path);
    const auto Entries = File->Children();
    std::mt19937 Random(SectorSize);
    std::map<std::string, std::size_t> Last;  // by stream
    for (int I = 0; I < 3000; ++I) {
      const auto& Entry = Entries[Random() % Entries.size()];
      const std::string& Whole = Streams.at(Entry.Name);
      // Every other read near the stream's last one, as a search by halves ends.
      const std::size_t Count = 1 + Random() % 40;
      std::size_t At = Random() % (Whole.size() - Count + 1);
      if (I % 2 == 0) At = std::min(Whole.size() - Count, Last[Entry.Name] + Random() % 600);
      Last[Entry.Name] = At > 300 ? At - 300 : 0;
      std::string Piece(Count, '\0');
      File->Read(Entry, At, Piece.data(), Count);
      ASSERT_TRUE(Piece == Whole.substr(At, Count)) << Entry.Name << " at " << At;
    }
    for (const auto& Entry : Entries) {
      const std::string& Whole = Streams.at(Entry.Name);
      std::string Last(7, '\0');
      File->Read(Entry, Whole.size() - 7, Last.data(), Last.size());
      EXPECT_TRUE(Last == Whole.substr(Whole.size() - 7)) << Entry.Name;
    }
  }
}

TEST(CompoundFileTest, DamagedFilesRaiseInvalidFormatNamingTheFile) {
  TTempDir Dir;
  struct TCase {
    const char* Name;
    const char* Mention;  // in the message
    std::function<void(std::string& File, std::size_t SectorSize)> Damage;
  };
  // Header.txt lives in the mini stream over four mini sectors, article.dat in regular
  // sectors; the root entry (the first) describes the mini stream.
  const auto Start = [](const std::string& File, const char* Name) {
    return ReadLE32(File.data() + EntryOf(File, Name) + 116);
  };
  const TCase Cases[] = {
      {"cut inside the header", "header lies outside", [](auto& F, auto) { F.resize(300); }},
      {"cut inside the data", "past the end of the file",
       [](auto& F, auto) { F.resize(F.size() / 2); }},
      {"no signature", "signature", [](auto& F, auto) { F[0] = 'M'; }},
      {"big-endian byte order", "byte order", [](auto& F, auto) { std::swap(F[28], F[29]); }},
      {"sector shift 10", "sector size", [](auto& F, auto) { F[30] = 10; }},
      {"mini sector shift 7", "mini sector size", [](auto& F, auto) { F[32] = 7; }},
      {"mini cutoff 512", "cutoff", [](auto& F, auto) { Set32(F, 56, 512); }},
      {"FAT larger than the file", "FAT is larger",
       [](auto& F, auto) { Set32(F, 44, 0x00FFFFFF); }},
      {"FAT sector past the end", "FAT names a sector past",
       [](auto& F, auto) { Set32(F, 76, 0x00FFFFFF); }},
      {"directory past the end", "directory chain names a sector past",
       [](auto& F, auto) { Set32(F, 48, 0x00FFFFFF); }},
      {"directory chain loops", "directory chain loops",
       [](auto& F, auto S) {
         Set32(F, FatEntryOf(F, S, ReadLE32(F.data() + 48)), ReadLE32(F.data() + 48));
       }},
      {"child outside the directory", "outside the directory",
       [](auto& F, auto) { Set32(F, EntryOf(F, "Root Entry") + 76, 0x1000); }},
      {"sibling pointing at itself", "tree loops",
       [](auto& F, auto S) {
         const std::size_t At = EntryOf(F, "Header.txt");
         const std::size_t Directory = (ReadLE32(F.data() + 48) + 1) * S;
         Set32(F, At + 72, static_cast<std::uint32_t>((At - Directory) / 128));
       }},
      {"entry of no known type", "no known type",
       [](auto& F, auto) { F[EntryOf(F, "Header.txt") + 66] = 7; }},
      {"stream larger than the file", "'article.dat' states",
       [](auto& F, auto) { Set32(F, EntryOf(F, "article.dat") + 120, 0x7FFFFFF0); }},
      {"stream starting past the end", "'article.dat' starts past the end of the file",
       [](auto& F, auto) { Set32(F, EntryOf(F, "article.dat") + 116, 0x00FFFFFF); }},
      {"chain loops", "'article.dat' loops",
       [&](auto& F, auto S) {
         Set32(F, FatEntryOf(F, S, Start(F, "article.dat") + 1), Start(F, "article.dat"));
       }},
      {"chain runs on into an earlier run", "'article.dat' loops",
       [&](auto& F, auto S) {
         // start, start + 2, start + 3, start + 1, then on into start + 2 again: with
         // 4096-byte sectors the stream's five sectors end there
         const std::uint32_t First = Start(F, "article.dat");
         Set32(F, FatEntryOf(F, S, First), First + 2);
         Set32(F, FatEntryOf(F, S, First + 3), First + 1);
       }},
      {"chain ends early", "'article.dat' ends early",
       [&](auto& F, auto S) { Set32(F, FatEntryOf(F, S, Start(F, "article.dat")), EndOfChain); }},
      {"chain runs into a free sector", "'article.dat' is broken",
       [&](auto& F, auto S) { Set32(F, FatEntryOf(F, S, Start(F, "article.dat")), 0xFFFFFFFF); }},
      {"chain leaves the file", "'article.dat' names a sector past the end of the file",
       [&](auto& F, auto S) { Set32(F, FatEntryOf(F, S, Start(F, "article.dat")), 0x00FFFFFF); }},
      {"mini stream larger than the file", "mini stream is larger",
       [](auto& F, auto) { Set32(F, EntryOf(F, "Root Entry") + 120, 0x7FFFFFF0); }},
      {"small stream starting past the mini stream",
       "'Header.txt' starts past the end of the mini stream",
       [](auto& F, auto) { Set32(F, EntryOf(F, "Header.txt") + 116, 0x10000); }},
      {"mini FAT past the end", "mini FAT chain names",
       [](auto& F, auto) { Set32(F, 60, 0x00FFFFFF); }},
      {"mini chain leaves the mini stream",
       "'Header.txt' names a sector past the end of the mini stream",
       [&](auto& F, auto S) {
         const std::uint32_t MiniFat = ReadLE32(F.data() + 60);
         Set32(F, (MiniFat + 1) * S + Start(F, "Header.txt") * 4, 0x10000);
       }},
      {"mini chain loops", "'Header.txt' loops",
       [&](auto& F, auto S) {
         const std::uint32_t MiniFat = ReadLE32(F.data() + 60);
         Set32(F, (MiniFat + 1) * S + (Start(F, "Header.txt") + 1) * 4, Start(F, "Header.txt"));
       }},
  };
  for (const unsigned SectorSize : {512U, 4096U}) {
    const auto Good = (Dir / "Good").string();
    WriteCompoundFile(
        Good, SectorSize,
        {{"Header.txt", test::TextBytes(200)}, {"article.dat", test::RandomBytes(20000, 3)}}, {});
    const std::string Bytes = test::ReadFileBytes(Good);
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + ", sectors of " + std::to_string(SectorSize));
      std::string Damaged = Bytes;
      C.Damage(Damaged, SectorSize);
      ASSERT_NE(Damaged, Bytes);
      const auto Path = (Dir / "Bad").string();
      test::WriteFileBytes(Path, Damaged);
      try {
        TOpenFile File(Path);
        ReadWithReader(*File);
        ADD_FAILURE() << "read without an error";
      } catch (const EqlFileException& Error) {
        EXPECT_EQ(Error.Code(), 22003);
        EXPECT_NE(Error.Message().find(Path), std::string::npos) << Error.Message();
        EXPECT_NE(Error.Message().find(C.Mention), std::string::npos) << Error.Message();
      }
    }
  }
}

}  // namespace
}  // namespace quillon
