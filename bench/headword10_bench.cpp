// The 1.x headword index on a 1.2 publication of 200,000 real headwords (the first
// 200,000 of BenchWords.h), each with a short article of its own, written by the
// publication writer as a product compound file on disk (scrambled Words.txt) and read
// through its open streams. Measured: the first lookup of a fresh index that misses (the
// bisection finds nothing and the headwords it cannot reach are asked), the same through
// Contains (what counting hits asks), a first lookup that hits, and lookups that hit and
// miss on an index that has looked up before. Besides the time, the memory the index
// keeps after its first miss (heap in use, as malloc counts it) against the size of its
// own streams.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWords.h"
#include "articles/IndexedPublication.h"
#include "index/HeadwordIndex10.h"
#include "publishing/PublicationWriter.h"
#include "storage/PublicationFormat.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
using bench::ThreadSeconds;

constexpr std::size_t PublicationHeadwords = 200000;

const fs::path& Folder() {
  static const fs::path Made = [] {
    std::string Template = (fs::temp_directory_path() / "quillon-hw10-bench.XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) std::abort();
    return fs::path(Template);
  }();
  return Made;
}

std::string PublicationPath() { return (Folder() / "bench.dic").string(); }

const std::vector<WideString>& Headwords() {
  static const std::vector<WideString> Taken = [] {
    const auto& All = bench::Words();
    return std::vector<WideString>(
        All.begin(),
        All.begin() + static_cast<std::ptrdiff_t>(std::min(PublicationHeadwords, All.size())));
  }();
  return Taken;
}

void EnsureWritten() {
  static const bool Done = [] {
    TPublicationOptions Options;
    Options.FormatVersion = FormatVersion12;
    TPublicationWriter Writer(PublicationPath(), Options);
    Writer.Header().SetDescription("Benchmark");
    for (const WideString& Word : Headwords()) {
      WideString Text = u"<b>";
      Text += Word;
      Text += u"</b> a sense of ";
      Text += Word;
      Writer.AddHeadword(Word, Writer.AddArticle(Text));
    }
    Writer.Commit();
    return true;
  }();
  (void)Done;
}

// The publication opened once, as a reference keeps it; each measurement makes fresh
// indexes over its open streams.
TIndexedPublication& Publication() {
  EnsureWritten();
  static TIndexedPublication Opened(PublicationPath());
  return Opened;
}

std::unique_ptr<THeadwordIndex10> FreshIndex() {
  auto& Pub = Publication();
  return std::make_unique<THeadwordIndex10>(Pub, Pub.Stream(AnsiString("HWHeader.bin")),
                                            Pub.Stream(AnsiString("Words.txt")),
                                            Pub.Stream(AnsiString("WAHeader.bin")));
}

double IndexStreamBytes() {
  auto& Pub = Publication();
  double Bytes = 0;
  for (const AnsiString& Name :
       {AnsiString("HWHeader.bin"), AnsiString("Words.txt"), AnsiString("WAHeader.bin")})
    Bytes += static_cast<double>(Pub.Stream(Name)->GetSize());
  return Bytes;
}

// Words the publication lacks, spread over the alphabet as its headwords are.
std::vector<WideString> Missing(std::size_t Count) {
  std::vector<WideString> Made;
  for (std::size_t I = 0; I < Count; ++I)
    Made.push_back(Headwords()[I * 97 % Headwords().size()] + u"qqx");
  return Made;
}

std::vector<WideString> Present(std::size_t Count) {
  std::vector<WideString> Made;
  for (std::size_t I = 0; I < Count; ++I) Made.push_back(Headwords()[I * 89 % Headwords().size()]);
  return Made;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void ReportTimes(benchmark::State& State, std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  if (Times.empty()) return;
  State.counters["median_us"] = Times[Times.size() / 2] * 1e6;
  State.counters["p90_us"] = Times[Times.size() * 9 / 10] * 1e6;
  State.counters["max_us"] = Times.back() * 1e6;
}

// The first lookup of a fresh index (or its second, after a first that missed).
// Contains asks as counting hits does; Search as a lookup does. Kept: heap still in use
// by the index after it, less before it.
void FirstLookup(benchmark::State& State, const std::vector<WideString>& Texts, bool Contains,
                 bool AfterAMiss = false) {
  Publication();
  std::size_t Next = 0;
  std::vector<double> Times;
  double Kept = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TSearchItem Item(Texts[Next++ % Texts.size()]);
    const std::size_t Before = HeapInUse();
    auto Index = FreshIndex();
    if (AfterAMiss) {
      TSearchItem Miss(u"firstqqx");
      Index->Search(Miss);
    }
    State.ResumeTiming();
    const double Start = ThreadSeconds();
    if (Contains)
      benchmark::DoNotOptimize(Index->Contains(Item));
    else
      benchmark::DoNotOptimize(Index->Search(Item));
    Times.push_back(ThreadSeconds() - Start);
    State.PauseTiming();
    Kept = std::max(Kept, static_cast<double>(HeapInUse() - Before));
    State.counters["table_KB"] = static_cast<double>(Index->WordTableBytes()) / 1024;
    Index.reset();
    State.ResumeTiming();
  }
  ReportTimes(State, Times);
  State.counters["kept_KB"] = Kept / 1024;
  State.counters["index_KB"] = IndexStreamBytes() / 1024;
}

void FirstMiss(benchmark::State& State) { FirstLookup(State, Missing(64), false); }
BENCHMARK(FirstMiss)->Unit(benchmark::kMillisecond)->Iterations(20);

void FirstContainsMiss(benchmark::State& State) { FirstLookup(State, Missing(64), true); }
BENCHMARK(FirstContainsMiss)->Unit(benchmark::kMillisecond)->Iterations(20);

// The second miss makes the table from what the first filed.
void SecondMiss(benchmark::State& State) { FirstLookup(State, Missing(64), false, true); }
BENCHMARK(SecondMiss)->Unit(benchmark::kMillisecond)->Iterations(20);

void FirstHit(benchmark::State& State) { FirstLookup(State, Present(64), false); }
BENCHMARK(FirstHit)->Unit(benchmark::kMillisecond)->Iterations(20);

// Lookups on an index that has missed twice (its table is made).
void LaterLookups(benchmark::State& State, const std::vector<WideString>& Texts, bool MustHit) {
  auto Index = FreshIndex();
  for (const char16_t* Text : {u"warmqqx", u"warmerqqx"}) {
    TSearchItem Warm(Text);
    Index->Search(Warm);
  }
  std::size_t Next = 0;
  std::int64_t Hits = 0;
  std::vector<double> Times;
  for (auto _ : State) {
    TSearchItem Item(Texts[Next++ % Texts.size()]);
    const double Start = ThreadSeconds();
    Hits += Index->Search(Item) > 0 ? 1 : 0;
    Times.push_back(ThreadSeconds() - Start);
  }
  if (MustHit && Hits < State.iterations()) State.SkipWithError("a search missed");
  if (!MustHit && Hits > 0) State.SkipWithError("a search hit");
  ReportTimes(State, Times);
}

void LaterHit(benchmark::State& State) { LaterLookups(State, Present(2000), true); }
BENCHMARK(LaterHit)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void LaterMiss(benchmark::State& State) { LaterLookups(State, Missing(2000), false); }
BENCHMARK(LaterMiss)->Unit(benchmark::kMicrosecond)->Iterations(2000);

struct TCleanup {
  ~TCleanup() {
    std::error_code Error;
    fs::remove_all(Folder(), Error);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const TCleanup Cleanup;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
