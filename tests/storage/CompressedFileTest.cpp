/*
 * Tests a block-compressed byte space that lives in two memory streams. The table stream holds a
 * 24-byte header (block size, size and two dates) and then one little-endian 32-bit data offset
 * per block. The data stream holds the compressed blocks. Most tests write through WriteAll, which
 * calls BeginUpdate, Append and EndUpdate in that order. They then open a second TCompressedFile
 * on the same streams and read back through ReadRange, while the compressor's ExpandCalls and
 * ExpandedBytes counters, taken before and after a read, show how many blocks a read expands and
 * how far. Damaged tables and data are built by hand, and Raised captures the code and places of
 * the file exception they cause.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/Endian.h"
#include "storage/CompressedFile.h"
#include "storage/SampleBytes.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::RandomBytes;
using test::TextBytes;
using testing::Contains;

// A block-table stream and a data stream, as a publication holds them.
struct TStreams {
  TMemoryStream Index;
  TMemoryStream Data;

  TStreams() = default;
  // Seeds both streams with given bytes, so hand-built or damaged tables and data can be opened as
  // they are.
  TStreams(const std::string& IndexBytes, const std::string& DataBytes)
      : Index(IndexBytes), Data(DataBytes) {}
};

// Writes Bytes with our writer, appending in pieces of Piece bytes.
void WriteAll(TStreams& Streams, const std::string& Bytes, std::int32_t BlockSize,
              std::size_t Piece = 1000, std::int32_t Workers = 0) {
  // The constructor that takes a block size starts a new byte space. The two-stream constructor
  // used by the tests opens an existing one and takes the block size from the table.
  TCompressedFile File(&Streams.Index, BlockSize, &Streams.Data);
  File.SetCompressionWorkers(Workers);
  // BeginUpdate(true) starts from an empty byte space, as the Clear test shows, so any earlier
  // contents of the streams are dropped.
  File.BeginUpdate(true);
  for (std::size_t At = 0; At < Bytes.size(); At += Piece) {
    const std::string Part = Bytes.substr(At, Piece);
    // Append returns the offset at which the piece lands, so each piece must follow the previous
    // one: with Piece 23 the third call returns 46.
    EXPECT_EQ(File.Append(Part.data(), static_cast<std::int32_t>(Part.size())),
              static_cast<std::int32_t>(At));
  }
  // Until EndUpdate the bytes of a partial last block are not readable, so callers reopen or read
  // only after this.
  File.EndUpdate();
}

std::string ReadRange(TCompressedFile& File, std::int32_t Offset, std::int32_t Count) {
  std::string Bytes(static_cast<std::size_t>(Count), '\0');
  // A short read fails the caller's test here. A raised exception passes through to the caller.
  EXPECT_EQ(File.Read(Bytes.data(), Offset, Count), Count);
  return Bytes;
}

// The code and places of the file exception Body raises.
struct TRaised {
  int Code = 0;
  std::vector<std::string> Places;
};
// Code 0 with no places means Body returned normally, which tests use to check that nothing was
// raised. Exceptions of other types propagate.
TRaised Raised(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const EqlFileException& Error) {
    return {Error.Code(), Error.Places()};
  }
  return {};
}

// The date fields at offsets 8 and 16 stay zero. Callers append one offset per block after the 24
// bytes.
std::string HeaderBytes(std::int32_t BlockSize, std::int32_t Size) {
  std::string Header(24, '\0');
  WriteLE32(Header.data(), static_cast<std::uint32_t>(BlockSize));
  WriteLE32(Header.data() + 4, static_cast<std::uint32_t>(Size));
  return Header;
}

TEST(CompressedFileTest, RoundTripsManySizesAndRanges) {
  constexpr std::int32_t BlockSize = 64;
  // The sizes are empty, one byte, one short of a block, exactly a block, one past it, and five
  // blocks plus 17 bytes.
  for (const std::size_t Size : {0, 1, 63, 64, 65, 5 * 64 + 17}) {
    for (const bool Text : {true, false}) {
      SCOPED_TRACE(std::to_string(Size) + (Text ? " text" : " binary"));
      const std::string Plain = Text ? TextBytes(Size) : RandomBytes(Size, 3);
      TStreams Streams;
      WriteAll(Streams, Plain, BlockSize, 23);
      TCompressedFile File(&Streams.Index, &Streams.Data);
      ASSERT_EQ(File.GetSize(), static_cast<std::int32_t>(Size));
      EXPECT_EQ(File.BlockSize(), BlockSize);
      // There is one entry per started block: 337 bytes give (337+63)/64 = 6 entries, so 48 bytes,
      // and size 0 leaves the bare 24-byte header.
      EXPECT_EQ(Streams.Index.GetSize(), 24 + 4 * static_cast<std::int64_t>((Size + 63) / 64));
      EXPECT_EQ(ReadRange(File, 0, static_cast<std::int32_t>(Size)), Plain);
      // Steps of 7 and 29 vary both where a read starts inside a block and how many block
      // boundaries it crosses.
      for (std::size_t Offset = 0; Offset < Size; Offset += 7) {
        for (std::size_t Count = 1; Offset + Count <= Size; Count += 29)
          ASSERT_EQ(
              ReadRange(File, static_cast<std::int32_t>(Offset), static_cast<std::int32_t>(Count)),
              Plain.substr(Offset, Count))
              << Offset << "+" << Count;
      }
    }
  }
}

TEST(CompressedFileTest, ReadOverABlockBoundaryExpandsOnlyTheTwoBlocksItTouches) {
  const std::string Plain = TextBytes(100000);
  TStreams Streams;
  // 100000 bytes in 32768-byte blocks make four blocks, the last holding 1696 bytes.
  WriteAll(Streams, Plain, 32768, 5000);
  TCompressedFile File(&Streams.Index, &Streams.Data);
  EXPECT_EQ(ReadRange(File, 0, 100000), Plain);
  const auto Before = File.Compressor().ExpandCalls();
  // The range 32700+100 takes 68 bytes from the end of block 0 and 32 from the start of block 1.
  const std::string Range = ReadRange(File, 32700, 100);
  EXPECT_EQ(File.Compressor().ExpandCalls() - Before, 2U);
  EXPECT_EQ(Range, Plain.substr(32700, 68) + Plain.substr(32768, 32));
  // Parts of the block read last come from its expanded bytes; another block expands.
  EXPECT_EQ(ReadRange(File, 32770, 20), Plain.substr(32770, 20));
  EXPECT_EQ(File.Compressor().ExpandCalls() - Before, 2U);
  EXPECT_EQ(ReadRange(File, 10, 20), Plain.substr(10, 20));
  // The count reaching 3 shows that block 0, expanded before block 1, was not kept once block 1
  // was expanded.
  EXPECT_EQ(File.Compressor().ExpandCalls() - Before, 3U);
}

TEST(CompressedFileTest, ReadsExpandABlockOnlyAsFarAsTheyReachAndGoOnFromThere) {
  // Bytes that do not compress, so the expansion advances in small steps.
  constexpr std::int32_t BlockSize = 32768;
  // The data makes three full blocks and a last block of 10000 bytes.
  const std::string Plain = RandomBytes(3 * BlockSize + 10000, 5);
  TStreams Streams;
  WriteAll(Streams, Plain, BlockSize, 7000);
  TCompressedFile File(&Streams.Index, &Streams.Data);
  struct TCase {
    std::int32_t Offset;
    std::int32_t Count;
    std::uint64_t Calls;  // explode runs the read adds
    std::uint64_t Least;  // bytes they write out at least
    std::uint64_t Most;   // and at most
  };
  // The cases run in order, and each depends on what earlier reads left held. For {60000, 10000},
  // the read goes from 27232 in block 1 to 4464 in block 2. Block 1 is not held, so it expands
  // from its start to its end (32768 bytes) and block 2 at least to 4464, giving at least 37232
  // bytes, above the 36768 bound. For 20000+10, the bounds subtract the largest and smallest
  // prefix the first read can have left.
  const TCase Cases[] = {
      {0, 10, 1, 10, BlockSize / 2},  // the start of a block
      {2, 5, 0, 0, 0},                // inside the expanded prefix
      // Past it the expansion goes on from where it stopped (at 10 to 528 bytes), and
      // at the block's end (from 20010 to 20528) it reaches all of it.
      {20000, 10, 1, 20010 - 528, 20528 - 10},
      {32760, 8, 1, BlockSize - 20528, BlockSize - 20010},
      {10, 20, 0, 0, 0},  // the whole block is held
      {60000, 10000, 2, BlockSize + 4000,
       std::uint64_t{BlockSize} * 3 / 2},           // end of one, start of next
      {3 * BlockSize + 9990, 10, 1, 10000, 10000},  // the end of the last block
      {BlockSize, 2 * BlockSize, 2, std::uint64_t{2} * BlockSize,
       std::uint64_t{2} * BlockSize},  // whole blocks
      // A whole block expanded in between: the part held is expanded again from its start.
      {3000, 10, 1, 3010, 3528},
      {BlockSize, BlockSize, 1, BlockSize, BlockSize},
      {5000, 10, 1, 5010, 5528},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Offset) + "+" + std::to_string(C.Count));
    // The counters are taken before each case, so every expectation is about what that one read
    // adds.
    const auto Calls = File.Compressor().ExpandCalls();
    const auto Bytes = File.Compressor().ExpandedBytes();
    EXPECT_EQ(ReadRange(File, C.Offset, C.Count),
              Plain.substr(static_cast<std::size_t>(C.Offset), static_cast<std::size_t>(C.Count)));
    EXPECT_EQ(File.Compressor().ExpandCalls() - Calls, C.Calls);
    // These are ranges rather than exact counts, since an expansion may write beyond the last byte
    // wanted, as the margins in the cases allow.
    EXPECT_GE(File.Compressor().ExpandedBytes() - Bytes, C.Least);
    EXPECT_LE(File.Compressor().ExpandedBytes() - Bytes, C.Most);
  }
}

TEST(CompressedFileTest, AfterReleasingItsBuffersAReadExpandsAfreshWithTheSameBytes) {
  constexpr std::int32_t BlockSize = 32768;
  // The data makes two full blocks and a last block of 100 bytes.
  const std::string Plain = RandomBytes(2 * BlockSize + 100, 9);
  TStreams Streams;
  WriteAll(Streams, Plain, BlockSize, 7000);
  TCompressedFile File(&Streams.Index, &Streams.Data);
  EXPECT_EQ(ReadRange(File, 0, 10), Plain.substr(0, 10));
  File.ReleaseReadBuffers();
  // The prefix held before is gone: the expansion starts again at the block's start
  // rather than going on from a state that no longer has its bytes.
  const auto Bytes = File.Compressor().ExpandedBytes();
  EXPECT_EQ(ReadRange(File, 20000, 10), Plain.substr(20000, 10));
  EXPECT_GE(File.Compressor().ExpandedBytes() - Bytes, 20010U);
  // A second release straight after the first must leave the file readable, and the next read,
  // across blocks 0 and 1, must still return the right bytes.
  File.ReleaseReadBuffers();
  File.ReleaseReadBuffers();
  EXPECT_EQ(ReadRange(File, BlockSize - 5, 10), Plain.substr(BlockSize - 5, 10));
}

TEST(CompressedFileTest, AShortBlockRaisesOnceAReadReachesItsEnd) {
  // Block 0 of two holds 30000 bytes where 32768 belong.
  constexpr std::int32_t BlockSize = 32768;
  const std::string Plain = RandomBytes(std::size_t{2} * BlockSize, 9);
  TCompress Compressor;
  std::string Block0, Block1;
  // Block 0 is compressed from only 30000 bytes, while the header built below claims 65536 bytes
  // in 32768-byte blocks.
  Compressor.Compress(Plain.data(), 30000, Block0);
  Compressor.Compress(Plain.data() + BlockSize, BlockSize, Block1);
  std::string Table = HeaderBytes(BlockSize, 2 * BlockSize);
  // Block 0's entry is offset 0 and block 1's is the length of block 0, so block 1 follows block 0
  // directly in the data.
  AppendLE32(Table, 0);
  AppendLE32(Table, static_cast<std::uint32_t>(Block0.size()));
  TStreams Streams(Table, Block0 + Block1);
  TCompressedFile File(&Streams.Index, &Streams.Data);
  // Its start is read without expanding (and checking) the rest.
  EXPECT_EQ(ReadRange(File, 0, 10), Plain.substr(0, 10));
  // First the block's last 8 bytes are read, then the whole block. Both must raise, so one failed
  // read does not let a later read of the same block succeed.
  for (const std::int32_t Offset : {BlockSize - 8, 0}) {
    SCOPED_TRACE(Offset);
    std::string Out(BlockSize, '\0');
    const TRaised Error =
        Raised([&] { File.Read(Out.data(), Offset, Offset == 0 ? BlockSize : 8); });
    EXPECT_EQ(Error.Code, ErrorCode::InvalidBlock);
    EXPECT_THAT(Error.Places, Contains("TCompressedFile.Read"));
  }
}

TEST(CompressedFileTest, AppendingContinuesInsideThePartialLastBlock) {
  const std::string First = TextBytes(40000);
  TStreams Streams;
  // 40000 bytes in one piece give a full block 0 and a block 1 of 7232 bytes.
  WriteAll(Streams, First, 32768, 40000);
  // Only the entries are kept, because the header changes with the size and the update date.
  const std::string TableBefore = Streams.Index.Bytes().substr(24);
  const std::int64_t DataBefore = Streams.Data.GetSize();

  TCompressedFile File(&Streams.Index, &Streams.Data);
  const TBlockPlace Block1 = File.GetBlockOffset(1);
  // Block 1 ends exactly at the end of the data stream.
  EXPECT_EQ(Block1.Offset + Block1.Length, DataBefore);
  // BeginUpdate(false) keeps the contents and expands the partial last block so that appends
  // continue inside it.
  File.BeginUpdate(false);
  EXPECT_EQ(File.Compressor().ExpandCalls(), 1U);  // block 1 (7232 bytes) reloaded
  const std::string More = RandomBytes(10, 1);
  EXPECT_EQ(File.Append(More.data(), 10), 40000);
  File.EndUpdate();

  // The 10 bytes go into block 1, so no entry is added and block 1's entry keeps its offset.
  EXPECT_EQ(Streams.Index.Bytes().substr(24), TableBefore);
  EXPECT_EQ(File.GetBlockOffset(1).Offset, Block1.Offset);
  TCompressedFile Again(&Streams.Index, &Streams.Data);
  EXPECT_EQ(Again.GetSize(), 40010);
  EXPECT_EQ(ReadRange(Again, 0, 40010), First + More);
}

TEST(CompressedFileTest, AFullBlockIsWrittenAtOnceAndNotAgainAtEndUpdate) {
  TStreams Streams;
  // This is a new byte space with 4096-byte blocks. BeginUpdate(false) on it has nothing to keep.
  TCompressedFile File(&Streams.Index, 4096, &Streams.Data);
  File.BeginUpdate(false);
  const std::string Plain = TextBytes(4096);
  EXPECT_EQ(File.Append(Plain.data(), 4096), 0);
  const std::int64_t Written = Streams.Data.GetSize();
  EXPECT_GT(Written, 0);
  // The 24-byte header plus one entry: the full block is written during Append, before EndUpdate.
  EXPECT_EQ(Streams.Index.GetSize(), 28);
  File.EndUpdate();
  // EndUpdate adds no data and no entry, since no bytes follow the full block.
  EXPECT_EQ(Streams.Data.GetSize(), Written);
  EXPECT_EQ(Streams.Index.GetSize(), 28);
  EXPECT_EQ(ReadRange(File, 0, 4096), Plain);
}

TEST(CompressedFileTest, ReadsWhileUpdatingSeeOnlyWrittenBlocks) {
  TStreams Streams;
  // In 64-byte blocks, Append writes block 0 at once and keeps bytes 64 to 99 buffered.
  TCompressedFile File(&Streams.Index, 64, &Streams.Data);
  File.BeginUpdate(true);
  const std::string Plain = TextBytes(100);
  File.Append(Plain.data(), 100);
  // GetSize counts the buffered bytes, but a read reaching them raises InvalidOffset until
  // EndUpdate writes them.
  EXPECT_EQ(File.GetSize(), 100);
  EXPECT_EQ(ReadRange(File, 0, 64), Plain.substr(0, 64));
  std::string Out(10, '\0');
  EXPECT_EQ(Raised([&] { File.Read(Out.data(), 60, 10); }).Code, ErrorCode::InvalidOffset);
  File.EndUpdate();
  EXPECT_EQ(ReadRange(File, 60, 40), Plain.substr(60));
}

// The streams without the header's two dates, which differ from run to run.
std::string Comparable(const TStreams& Streams) {
  std::string Index = Streams.Index.Bytes();
  // The 16 bytes at offset 8 are zeroed. A table shorter than the header is compared as it is.
  if (Index.size() >= 24) Index.replace(8, 16, 16, '\0');
  return Index + "|" + Streams.Data.Bytes();
}

TEST(CompressedFileTest, WorkersWriteTheSameBytesAsTheWritingThread) {
  const struct {
    const char* Name;
    std::string Plain;
    std::int32_t BlockSize;
    std::size_t Piece;
  } Cases[] = {
      {"empty", "", 64, 10},
      {"less than a block", TextBytes(50), 64, 7},
      {"whole blocks only", TextBytes(std::size_t{64} * 40), 64, 64},
      {"many small blocks and a partial one", TextBytes(std::size_t{64} * 300 + 5), 64, 23},
      {"binary, one append larger than many blocks", RandomBytes(std::size_t{64} * 50 + 1, 9), 64,
       100000},
      {"publication block size", TextBytes(300000), 32768, 4096},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStreams Alone;
    WriteAll(Alone, C.Plain, C.BlockSize, C.Piece, 0);
    // With 1 and 3 workers, each result is compared with the single-thread one written with 0
    // workers.
    for (const std::int32_t Workers : {1, 3}) {
      TStreams Parallel;
      WriteAll(Parallel, C.Plain, C.BlockSize, C.Piece, Workers);
      EXPECT_EQ(Comparable(Parallel), Comparable(Alone)) << Workers << " workers";
    }
  }
}

TEST(CompressedFileTest, WorkersContinueAPartialBlockAndReadWhatTheyHold) {
  const std::string First = TextBytes(40000);
  // More holds 149223 bytes.
  const std::string More = TextBytes(150000).substr(777);
  std::string Expected[2];
  for (const std::int32_t Workers : {0, 2}) {
    SCOPED_TRACE(std::to_string(Workers) + " workers");
    TStreams Streams;
    WriteAll(Streams, First, 4096, 40000, Workers);
    TCompressedFile File(&Streams.Index, &Streams.Data);
    // The reopened file has its own worker setting, so it is set again before BeginUpdate.
    File.SetCompressionWorkers(Workers);
    File.BeginUpdate(false);
    EXPECT_EQ(File.Append(More.data(), static_cast<std::int32_t>(More.size())), 40000);
    // Blocks handed to the workers are readable before the update ends.
    const std::int32_t Written = (40000 + static_cast<std::int32_t>(More.size())) / 4096 * 4096;
    EXPECT_EQ(ReadRange(File, Written - 5000, 5000), (First + More).substr(Written - 5000, 5000));
    File.EndUpdate();
    EXPECT_EQ(ReadRange(File, 0, File.GetSize()), First + More);
    // Slot 0 holds the 0-worker streams and slot 1 the 2-worker streams.
    Expected[Workers == 0 ? 0 : 1] = Comparable(Streams);
  }
  EXPECT_EQ(Expected[1], Expected[0]);
}

TEST(CompressedFileTest, HeaderHoldsCreationAndUpdateTimes) {
  TStreams Streams;
  // The current time as a day count: seconds since 1970 divided by 86400, plus 25569, on the scale
  // that Created() is compared against.
  const double Now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
  WriteAll(Streams, TextBytes(10), 64);
  TCompressedFile File(&Streams.Index, &Streams.Data);
  // Local time lies within a day of UTC.
  EXPECT_NEAR(File.Created(), Now, 1.0);
  EXPECT_GE(File.Updated(), File.Created());
  // Updated() is stored as a little-endian double at offset 16 of the table.
  EXPECT_EQ(ReadLEDouble(Streams.Index.Bytes().data() + 16), File.Updated());
}

TEST(CompressedFileTest, ClearAndRewriteEmptyTheByteSpace) {
  for (const bool UseClear : {true, false}) {
    SCOPED_TRACE(UseClear ? "Clear" : "BeginUpdate(true)");
    TStreams Streams;
    WriteAll(Streams, TextBytes(300), 64);
    TCompressedFile File(&Streams.Index, &Streams.Data);
    EXPECT_EQ(ReadRange(File, 0, 10), TextBytes(300).substr(0, 10));
    if (UseClear) {
      File.Clear();
      // Clear leaves no update open, so a BeginUpdate follows before appending.
      EXPECT_EQ(File.UpdateCount(), 0);
      File.BeginUpdate(false);
    } else {
      File.BeginUpdate(true);
    }
    const std::string Plain = RandomBytes(70, 9);
    EXPECT_EQ(File.Append(Plain.data(), 70), 0);
    File.EndUpdate();
    // 70 bytes in 64-byte blocks give two entries: 24 + 8.
    EXPECT_EQ(Streams.Index.GetSize(), 24 + 8);
    EXPECT_EQ(ReadRange(File, 0, 10), Plain.substr(0, 10)) << "the block read before is stale";
    TCompressedFile Again(&Streams.Index, &Streams.Data);
    EXPECT_EQ(ReadRange(Again, 0, 70), Plain);
  }
}

TEST(CompressedFileTest, ClearWorksOnADamagedLastBlock) {
  TStreams Streams;
  // 100 bytes give block 0 and a block 1 of 36 bytes, which ends the data.
  WriteAll(Streams, TextBytes(100), 64);
  std::string Data = Streams.Data.Bytes();
  // Flipping the data's last byte damages block 1 only.
  Data.back() = static_cast<char>(Data.back() ^ 0x5A);
  TStreams Damaged(Streams.Index.Bytes(), Data);
  TCompressedFile File(&Damaged.Index, &Damaged.Data);
  char Byte;
  // Byte 99 lies in the damaged block 1.
  ASSERT_EQ(Raised([&] { File.Read(&Byte, 99, 1); }).Code, ErrorCode::InvalidBlock);
  File.Clear();
  EXPECT_EQ(File.GetSize(), 0);
  // Clear empties the data stream itself as well as the size.
  EXPECT_EQ(Damaged.Data.GetSize(), 0);
}

TEST(CompressedFileTest, MisuseRaisesWithCodeAndPlace) {
  TStreams Streams;
  WriteAll(Streams, TextBytes(100), 64);
  TCompressedFile File(&Streams.Index, &Streams.Data);
  std::string Out(200, '\0');

  // The file was opened without BeginUpdate, so Append is refused.
  const TRaised NotUpdating = Raised([&] { File.Append("x", 1); });
  EXPECT_EQ(NotUpdating.Code, ErrorCode::ReadOnly);
  EXPECT_THAT(NotUpdating.Places, Contains("TCompressedFile.Append"));

  struct TCase {
    const char* Name;
    std::int32_t Offset;
    std::int32_t Count;
  };
  // Reading 95+6 ends at 101 and starting at 100 is at the end. INT32_MAX makes offset plus count
  // exceed the 32-bit range.
  const TCase Cases[] = {
      {"negative offset", -1, 10},     {"negative count", 0, -1},    {"past the end", 95, 6},
      {"starting at the end", 100, 1}, {"huge count", 1, INT32_MAX},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRaised Error = Raised([&] { File.Read(Out.data(), C.Offset, C.Count); });
    EXPECT_EQ(Error.Code, ErrorCode::InvalidOffset);
    EXPECT_THAT(Error.Places, Contains("TCompressedFile.Read"));
  }
  // A zero count at the end offset is accepted and returns 0.
  EXPECT_EQ(File.Read(Out.data(), 100, 0), 0);
  // 100 bytes in 64-byte blocks have blocks 0 and 1 only. Places holds exactly the one entry.
  EXPECT_EQ(Raised([&] { File.GetBlockOffset(2); }).Places,
            std::vector<std::string>{"TCompressedFile.GetBlockOffset"});
}

TEST(CompressedFileTest, HeaderOnlyTableIsAnEmptyByteSpace) {
  // The table is just the header with size 0, and the data is empty.
  TStreams Streams(HeaderBytes(32768, 0), "");
  TCompressedFile File(&Streams.Index, &Streams.Data);
  EXPECT_EQ(File.GetSize(), 0);
  char Byte;
  EXPECT_EQ(Raised([&] { File.Read(&Byte, 0, 1); }).Code, ErrorCode::InvalidOffset);
  EXPECT_EQ(Raised([&] { File.GetBlockOffset(0); }).Code, ErrorCode::InvalidOffset);
}

TEST(CompressedFileTest, WithoutStreamsNothingIsRead) {
  // Without streams a read returns 0 rather than raising.
  TCompressedFile File(nullptr, nullptr);
  char Byte;
  EXPECT_EQ(File.GetSize(), 0);
  EXPECT_EQ(File.Read(&Byte, 0, 1), 0);
  EXPECT_EQ(Raised([&] { File.BeginUpdate(true); }).Code, ErrorCode::ReadOnly);
  // A refused BeginUpdate leaves the update count at 0.
  EXPECT_EQ(File.UpdateCount(), 0);
}

// A byte space of two 64-byte blocks whose block 0 holds FirstLength bytes.
TStreams TwoBlocks(std::int32_t FirstLength) {
  TCompress Compressor;
  const std::string Plain = TextBytes(200);
  std::string Block0, Block1;
  // Block 0 is compressed from the first FirstLength of 200 text bytes, so 200 is the most it can
  // take. Block 1 is compressed from bytes 64 to 127.
  Compressor.Compress(Plain.data(), FirstLength, Block0);
  Compressor.Compress(Plain.data() + 64, 64, Block1);
  std::string Table = HeaderBytes(64, 128);
  AppendLE32(Table, 0);
  AppendLE32(Table, static_cast<std::uint32_t>(Block0.size()));
  return TStreams(Table, Block0 + Block1);
}

TEST(CompressedFileTest, BlocksOfTheWrongSizeRaiseBlockErrors) {
  // Read whole or up to its end, so that the block is expanded to its end.
  for (const std::int32_t FirstLength : {60, 65, 200}) {
    for (const std::int32_t Offset : {0, 54}) {
      SCOPED_TRACE(std::to_string(FirstLength) + " from " + std::to_string(Offset));
      TStreams Streams = TwoBlocks(FirstLength);
      TCompressedFile File(&Streams.Index, &Streams.Data);
      std::string Out(128, '\0');
      // The count 64 - Offset makes each read end at byte 64, the end of block 0.
      const TRaised Error = Raised([&] { File.Read(Out.data(), Offset, 64 - Offset); });
      EXPECT_EQ(Error.Code, ErrorCode::InvalidBlock);
      EXPECT_THAT(Error.Places, Contains("TCompressedFile.Read"));
    }
  }
  // With exactly 64 bytes both blocks read back.
  TStreams Whole = TwoBlocks(64);
  TCompressedFile File(&Whole.Index, &Whole.Data);
  EXPECT_EQ(ReadRange(File, 0, 128), TextBytes(200).substr(0, 128));
}

TEST(CompressedFileTest, DamagedFilesRaiseFileErrors) {
  TStreams Good;
  WriteAll(Good, TextBytes(300), 64);  // five blocks
  const std::string Table = Good.Index.Bytes();
  const std::string Data = Good.Data.Bytes();
  // Bytes is taken by value, so each case edits its own copy of the table or data.
  auto SetLE32 = [](std::string Bytes, std::size_t At, std::int64_t Value) {
    WriteLE32(Bytes.data() + At, static_cast<std::uint32_t>(Value));
    return Bytes;
  };
  struct TCase {
    const char* Name;
    std::string Table;
    std::string Data;
    int Code;
  };
  std::string Garbage = Data;
  // Overwrites bytes 2 to 19 of the data, which starts with block 0.
  for (std::size_t I = 2; I < 20; ++I) Garbage[I] = static_cast<char>(0xFF);
  // Offset 24 is the entry of block 0, 24+8 that of block 2 and 24+16 that of block 4. 384 bytes
  // need six entries where five exist. Setting block 0's entry to the data size minus 1 puts it
  // past block 1's entry. With empty data every offset lies past the data. A header of 20 bytes
  // makes the stream raise, recorded as -2.
  const TCase Cases[] = {
      {"block size zero", SetLE32(Table, 0, 0), Data, ErrorCode::InvalidOffset},
      {"block size negative", SetLE32(Table, 0, -64), Data, ErrorCode::InvalidOffset},
      {"block size above 16 MiB", SetLE32(Table, 0, 16 * 1024 * 1024 + 1), Data,
       ErrorCode::InvalidOffset},
      {"size negative", SetLE32(Table, 4, -1), Data, ErrorCode::InvalidOffset},
      {"size beyond the table", SetLE32(Table, 4, std::int64_t{6} * 64), Data,
       ErrorCode::InvalidOffset},
      {"truncated table", Table.substr(0, Table.size() - 2), Data, ErrorCode::InvalidOffset},
      {"header cut short", Table.substr(0, 20), Data, -2},
      {"offset past the data", SetLE32(Table, 24 + 8, 1 << 20), Data, ErrorCode::InvalidOffset},
      {"last offset past the data", SetLE32(Table, 24 + 16, 1 << 20), Data,
       ErrorCode::InvalidOffset},
      {"negative offset", SetLE32(Table, 24, -5), Data, ErrorCode::InvalidOffset},
      {"offsets going backwards", SetLE32(Table, 24, static_cast<std::int64_t>(Data.size()) - 1),
       Data, ErrorCode::InvalidOffset},
      {"data cut short", Table, Data.substr(0, Data.size() - 3), ErrorCode::InvalidBlock},
      {"garbage block", Table, Garbage, ErrorCode::InvalidBlock},
      {"empty data", Table, "", ErrorCode::InvalidOffset},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Code = 0;
    // The try spans opening and reading, so a case passes whether the constructor or Read raises.
    try {
      TStreams Streams(C.Table, C.Data);
      TCompressedFile File(&Streams.Index, &Streams.Data);
      std::string Out(300, '\0');
      File.Read(Out.data(), 0, 300);
    } catch (const EqlFileException& Error) {
      Code = Error.Code();
    } catch (const EStreamError&) {
      Code = -2;
    }
    EXPECT_EQ(Code, C.Code);
  }
}

// A table claiming blocks of 16 MiB and a size of 2 GB takes 512 bytes; trusted, it
// let a locator within that size have a reader allocate hundreds of MB for a record no
// block could fill. A size is now held against what the data can expand to.
TEST(CompressedFileTest, ASizeTheDataCannotHoldIsRefusedOnOpening) {
  TStreams Good;
  WriteAll(Good, TextBytes(300), 64);
  const std::string Data = Good.Data.Bytes();
  // Most is the largest size the data's length can expand to.
  const std::int64_t Most = TCompress::MaxExpandedSize(static_cast<std::int32_t>(Data.size()));
  constexpr std::int32_t Huge = 16 * 1024 * 1024;
  // Every entry at the data's start, as many as Size needs.
  auto Table = [](std::int32_t BlockSize, std::int64_t Size) {
    std::string Bytes = HeaderBytes(BlockSize, static_cast<std::int32_t>(Size));
    for (std::int64_t Block = 0; Block < (Size + BlockSize - 1) / BlockSize; ++Block)
      AppendLE32(Bytes, 0);
    return Bytes;
  };
  const struct {
    const char* Name;
    std::string Table;
    bool Opens;
  } Cases[] = {
      {"2 GB in 16 MiB blocks", Table(Huge, 0x7FFFFFFF), false},
      {"one byte more than the data can hold", Table(Huge, Most + 1), false},
      {"as much as the data can hold", Table(Huge, Most), true},
      {"in small blocks, one byte more", Table(64, Most + 1), false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStreams Streams(C.Table, Data);
    // The body only constructs the file, so the check is about opening. Code 0 means it opened.
    const TRaised Error = Raised([&] { TCompressedFile File(&Streams.Index, &Streams.Data); });
    if (C.Opens) {
      EXPECT_EQ(Error.Code, 0);
    } else {
      EXPECT_EQ(Error.Code, ErrorCode::InvalidOffset);
      EXPECT_THAT(Error.Places, Contains("TCompressedFile.Create"));
    }
  }
}

}  // namespace
}  // namespace quillon
