// Reading article text from the compressed record file: a 100 MB byte space of
// dictionary-like entries in 32768-byte blocks, read sequentially and in random
// article-sized ranges. The explode-alone case expands the same blocks without the
// file around them, so the ratio shows what the file costs on top of decompression.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "storage/Compress.h"
#include "storage/CompressedFile.h"

using namespace quillon;

namespace {

constexpr std::int32_t ByteSpaceSize = 100 * 1000 * 1000;
constexpr std::int32_t BlockSize = 32768;

// Headword entries with parts of speech, senses and examples drawn from a small
// vocabulary: they compress about as well as real article text.
std::string MakeArticles(std::int32_t Size) {
  static const char* const Words[] = {
      "house",   "water",  "light",   "to run",  "quickly", "the",      "a",       "of",
      "and",     "with",   "garden",  "window",  "bright",  "dark",     "river",   "stone",
      "to hold", "letter", "evening", "morning", "small",   "large",    "country", "city",
      "friend",  "table",  "to open", "to read", "old",     "language", "word",    "bread"};
  static const char* const Parts[] = {"noun", "verb", "adjective", "adverb"};
  std::mt19937 Random(2024);
  std::string Text;
  Text.reserve(static_cast<std::size_t>(Size) + 4096);
  auto Word = [&] { return Words[Random() % 32]; };
  while (Text.size() < static_cast<std::size_t>(Size)) {
    Text += "<hw>";
    Text += Word();
    Text += "</hw> <pos>";
    Text += Parts[Random() % 4];
    Text += "</pos>";
    const int Senses = 1 + static_cast<int>(Random() % 4);
    for (int S = 1; S <= Senses; ++S) {
      Text += " <sn>" + std::to_string(S) + "</sn> ";
      for (int W = 0; W < 6 + static_cast<int>(Random() % 10); ++W) {
        Text += Word();
        Text += ' ';
      }
      Text += "<ex><i>";
      for (int W = 0; W < 4; ++W) {
        Text += Word();
        Text += ' ';
      }
      Text += "</i></ex>;";
    }
    Text += "\r\n";
  }
  Text.resize(static_cast<std::size_t>(Size));
  return Text;
}

// Built once for all cases.
struct TFixture {
  TMemoryStream Index;
  TMemoryStream Data;
  std::vector<std::string> Blocks;  // the compressed blocks, for explode alone

  TFixture() {
    const std::string Articles = MakeArticles(ByteSpaceSize);
    TCompressedFile File(&Index, BlockSize, &Data);
    File.BeginUpdate(true);
    File.Append(Articles.data(), ByteSpaceSize);
    File.EndUpdate();
    const std::int32_t Count = (ByteSpaceSize + BlockSize - 1) / BlockSize;
    for (std::int32_t Block = 0; Block < Count; ++Block) {
      const TBlockPlace Place = File.GetBlockOffset(Block);
      Blocks.push_back(Data.Bytes().substr(static_cast<std::size_t>(Place.Offset),
                                           static_cast<std::size_t>(Place.Length)));
    }
  }
};

TFixture& Fixture() {
  static TFixture Instance;
  return Instance;
}

void SequentialRead(benchmark::State& State) {
  auto& F = Fixture();
  TCompressedFile File(&F.Index, &F.Data);
  std::string Buffer(65536, '\0');
  for (auto _ : State) {
    for (std::int32_t Offset = 0; Offset < ByteSpaceSize; Offset += 65536) {
      const std::int32_t Count = std::min(65536, ByteSpaceSize - Offset);
      File.Read(Buffer.data(), Offset, Count);
    }
    benchmark::DoNotOptimize(Buffer.data());
  }
  State.SetBytesProcessed(State.iterations() * ByteSpaceSize);
  State.counters["ratio"] = static_cast<double>(F.Data.GetSize()) / ByteSpaceSize;
}

void ExplodeAlone(benchmark::State& State) {
  auto& F = Fixture();
  TCompress Compressor;
  std::string Buffer(BlockSize, '\0');
  for (auto _ : State) {
    for (const auto& Block : F.Blocks)
      Compressor.ExpandInto(Block.data(), static_cast<std::int32_t>(Block.size()), Buffer.data(),
                            BlockSize);
    benchmark::DoNotOptimize(Buffer.data());
  }
  State.SetBytesProcessed(State.iterations() * ByteSpaceSize);
}

void RandomRanges(benchmark::State& State) {
  constexpr int Ranges = 100000;
  constexpr std::int32_t RangeSize = 200;
  auto& F = Fixture();
  TCompressedFile File(&F.Index, &F.Data);
  std::mt19937 Random(7);
  std::vector<std::int32_t> Offsets(Ranges);
  for (auto& Offset : Offsets)
    Offset = static_cast<std::int32_t>(Random() % (ByteSpaceSize - RangeSize));
  std::string Buffer(RangeSize, '\0');
  const auto CallsBefore = File.Compressor().ExpandCalls();
  for (auto _ : State) {
    for (const std::int32_t Offset : Offsets) File.Read(Buffer.data(), Offset, RangeSize);
    benchmark::DoNotOptimize(Buffer.data());
  }
  const double Done = static_cast<double>(State.iterations()) * Ranges;
  State.SetItemsProcessed(State.iterations() * Ranges);
  // 200-byte ranges touch two 32768-byte blocks 0.6 % of the time.
  State.counters["expands/range"] =
      static_cast<double>(File.Compressor().ExpandCalls() - CallsBefore) / Done;
}

}  // namespace

BENCHMARK(SequentialRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ExplodeAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(RandomRanges)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
