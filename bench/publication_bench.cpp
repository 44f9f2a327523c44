// A whole 2.2 publication of 500,000 real headwords (BenchWords.h), each with a short
// article of its own, as a compound file of product type on disk: writing it through
// the publication writer, opening it as a reader does (container, header, headword
// streams, the key list read by the first lookup), and exact and accent-folded searches
// through the scrambled streams of the open file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWords.h"
#include "index/AccentTranslator.h"
#include "index/LocalHeadwordIndex.h"
#include "publishing/PublicationWriter.h"
#include "storage/qLDictionaryHeader.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/StreamLoader.h"
#include "storage/qLStream.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
using bench::ThreadSeconds;
using bench::Words;

// Makes one temporary folder per process with mkdtemp on the first call and returns the same path
// ever after. Every path below depends on it, so a failed mkdtemp aborts.
const fs::path& Folder() {
  static const fs::path Made = [] {
    std::string Template = (fs::temp_directory_path() / "quillon-pub-bench.XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) std::abort();
    return fs::path(Template);
  }();
  return Made;
}

std::string PublicationPath() { return (Folder() / "bench.qld").string(); }

// Each word gets its own article, holding the word once in a headword div and once in a sense div.
// The headword then points to that article's number. Nothing is readable on disk until Commit
// returns.
void WritePublication() {
  TPublicationWriter Writer(PublicationPath(), {});
  Writer.Header().SetDescription("Benchmark");
  for (const WideString& Word : Words()) {
    WideString Text = u"<div class=\"hw\">";
    Text += Word;
    Text += u"</div><div class=\"sense\">1. a sense of ";
    Text += Word;
    Text += u", as used in ordinary speech</div>";
    const std::int32_t Article = Writer.AddArticle(Text);
    Writer.AddHeadword(Word, Article);
  }
  Writer.Commit();
}

// Writes the publication at most once per process, and only when no file is at the path yet.
// TimeOpen and the searches can then run alone or after TimeWrite, whose last iteration already
// left a file there.
void EnsureWritten() {
  static const bool Done = [] {
    if (!fs::exists(PublicationPath())) WritePublication();
    return true;
  }();
  (void)Done;
}

// An opened publication as a reader holds it.
struct TOpened {
  std::unique_ptr<TLocalStreamLoader> Loader;
  std::unique_ptr<TqLDictionaryHeader> Header;
  std::unique_ptr<TFixedIndexOwner> Owner;
  std::unique_ptr<TqLStream> Data;
  std::unique_ptr<TqLStream> Index;
  std::unique_ptr<TLocalHeadwordIndex> Headwords;

  // The header is read first because its format version builds Owner and its publication type
  // decides whether each headword stream gets StreamKey. LoadKeyHash reads the key list that a
  // reader's first lookup would read.
  TOpened() {
    Loader = OpenPublicationForReading(PublicationPath());
    Header = ReadDictionaryHeader(*Loader);
    Owner = std::make_unique<TFixedIndexOwner>(Header->GetFormatVersion());
    const AnsiString Type = Header->GetPublicationType();
    Data = Loader->OpenStream("headword.dat");
    Index = Loader->OpenStream("headword.idx");
    if (IsStreamScrambled("headword.dat", Type)) Data->SetKey(StreamKey);
    if (IsStreamScrambled("headword.idx", Type)) Index->SetKey(StreamKey);
    Headwords = std::make_unique<TLocalHeadwordIndex>(*Owner, Data.get(), Index.get());
    Headwords->LoadKeyHash();
  }
  // Headwords goes before Data and Index because it was given raw pointers to both. The remaining
  // members then go in reverse declaration order: Owner, Header, Loader.
  ~TOpened() {
    Headwords.reset();
    Data.reset();
    Index.reset();
  }
  TOpened(const TOpened&) = delete;
  TOpened& operator=(const TOpened&) = delete;
};

// Calling Words() here keeps loading the word list out of the loop. Cpu sums thread CPU time over
// the iterations and is averaged into cpu_s, while the reported time is wall time, disk writes
// included. file_MB is in decimal megabytes.
void TimeWrite(benchmark::State& State) {
  Words();
  double Cpu = 0;
  for (auto _ : State) {
    const double Start = ThreadSeconds();
    WritePublication();
    Cpu += ThreadSeconds() - Start;
  }
  State.counters["headwords"] = static_cast<double>(Words().size());
  State.counters["cpu_s"] = Cpu / static_cast<double>(State.iterations());
  State.counters["file_MB"] = static_cast<double>(fs::file_size(PublicationPath())) / 1e6;
}
BENCHMARK(TimeWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

void TimeOpen(benchmark::State& State) {
  EnsureWritten();
  for (auto _ : State) {
    TOpened Opened;
    benchmark::DoNotOptimize(Opened.Headwords->FindGroupOffset(u"open"));
  }
}
BENCHMARK(TimeOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Texts are taken in turn, so with 2,000 texts iteration 2,001 starts again at the first. Only
// Search is timed, not building its item.
void SearchWords(benchmark::State& State, const std::vector<WideString>& Texts) {
  EnsureWritten();
  TOpened Opened;
  std::size_t Next = 0;
  std::int64_t Hits = 0;
  std::vector<double> Times;
  for (auto _ : State) {
    TSearchItem20 Item(Texts[Next++ % Texts.size()]);
    const double Start = ThreadSeconds();
    Hits += Opened.Headwords->Search(Item);
    Times.push_back(ThreadSeconds() - Start);
  }
  // The total is expected to reach at least one hit per search.
  if (Hits < State.iterations()) State.SkipWithError("a search missed");
  std::sort(Times.begin(), Times.end());
  if (!Times.empty()) {
    // Times is sorted: with 1,000 searches the median is Times[500] and p90 is Times[900].
    State.counters["median_us"] = Times[Times.size() / 2] * 1e6;
    State.counters["p90_us"] = Times[Times.size() * 9 / 10] * 1e6;
  }
}

void TimeSearchExact(benchmark::State& State) {
  // Needs Words() to hold at least 2,000 entries.
  std::vector<WideString> Sample(Words().begin(), Words().begin() + 2000);
  SearchWords(State, Sample);
}
BENCHMARK(TimeSearchExact)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Accented headwords looked up without their accents ("ecole" for "école").
void TimeSearchFolded(benchmark::State& State) {
  // Keeps words that folding changes, leaves out those with an apostrophe, and stops at 2,000.
  std::vector<WideString> Folded;
  for (const auto& Word : Words()) {
    WideString Plain = FoldAccentsW(Word);
    if (Plain != Word && Word.find(u'\'') == WideString::npos) Folded.push_back(std::move(Plain));
    if (Folded.size() == 2000) break;
  }
  SearchWords(State, Folded);
}
BENCHMARK(TimeSearchFolded)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Declared first in main, so it is destroyed last and removes the folder with the publication
// after Shutdown. If no benchmark made the folder, Folder() makes it here just before removal.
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
