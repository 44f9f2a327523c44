/*
 * Checks TParallelCompress. Blocks come back from Next in submission order, each equal byte for
 * byte to what a single TCompress makes of it. Clear drops queued blocks, and the pipeline stays
 * usable afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/Compress.h"
#include "storage/ParallelCompress.h"
#include "storage/SampleBytes.h"

namespace quillon {
namespace {

using test::RandomBytes;
using test::TextBytes;

TEST(ParallelCompressTest, BlocksComeBackInOrderAsTheWritingThreadWouldCompressThem) {
  std::vector<std::string> Blocks;
  Blocks.reserve(40);
  // Every third block is random and does not compress; the rest are text of growing sizes: 1097,
  // 2094 and so on.
  for (int I = 0; I < 40; ++I)
    Blocks.push_back(I % 3 == 0 ? RandomBytes(4096, I) : TextBytes(100 + 997 * I));
  TCompress Alone;
  TParallelCompress Pipeline(3, 6);
  std::size_t Taken = 0;
  std::string Packed;
  std::string Expected;
  // With Wait false, Next reports no block when none is ready yet; with Wait true it waits, and it
  // gives false once nothing is pending.
  const auto Take = [&](bool Wait) {
    if (!Pipeline.Next(Packed, Wait)) return false;
    // Each result is checked against the block at the same index, so any reordering shows as a
    // mismatch.
    Alone.Compress(Blocks[Taken].data(), static_cast<std::int32_t>(Blocks[Taken].size()), Expected);
    EXPECT_EQ(Packed, Expected) << "block " << Taken;
    ++Taken;
    return true;
  };
  for (const std::string& Block : Blocks) {
    while (Pipeline.Full()) Take(true);
    EXPECT_LE(Pipeline.Pending(), 5U);
    Pipeline.Submit(Block);
    while (Take(false)) {
    }
  }
  while (Take(true)) {
  }
  EXPECT_EQ(Taken, Blocks.size());
  EXPECT_EQ(Pipeline.Pending(), 0U);
  EXPECT_FALSE(Pipeline.Next(Packed, true));
}

TEST(ParallelCompressTest, ClearDropsPendingBlocksAndTheWorkersGoOn) {
  TParallelCompress Pipeline(2, 8);
  for (int I = 0; I < 8; ++I) Pipeline.Submit(TextBytes(32768));
  Pipeline.Clear();
  EXPECT_EQ(Pipeline.Pending(), 0U);
  const std::string Block = TextBytes(5000);
  Pipeline.Submit(Block);
  std::string Packed;
  ASSERT_TRUE(Pipeline.Next(Packed, true));
  std::string Expected;
  TCompress().Compress(Block.data(), 5000, Expected);
  EXPECT_EQ(Packed, Expected);
  // Blocks still pending when the pipeline goes are dropped; none is left running.
  for (int I = 0; I < 8; ++I) Pipeline.Submit(TextBytes(32768));
}

}  // namespace
}  // namespace quillon
