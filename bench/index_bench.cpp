// The 2.2 headword index on 500,000 real headwords (the English, German and French word
// lists of /usr/share/dict, combined and suffixed until there are enough distinct
// words), written through the index's own writer into memory streams: writing it,
// opening it (the first lookup reads the key list), exact searches that hit and miss,
// a search that reaches an accented headword through accent folding, and listing every
// headword. Searches are measured per starting letter, so a slow part of the alphabet
// shows. The first lookup of a process is measured three ways: scanning headword.idx,
// through a key directory in a temporary cache folder (its header checked, one window
// of slots and one record read), and building that directory.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchWords.h"
#include "index/AccentTranslator.h"
#include "index/KeyDirectoryFile.h"
#include "index/LocalHeadwordIndex.h"
#include "platform/Stream.h"

using namespace quillon;

namespace {

using bench::HeadwordCount;
using bench::ThreadSeconds;
using bench::Words;

struct TStreams {
  TMemoryStream Data;
  TMemoryStream Index;
};

TFixedIndexOwner& Owner() {
  static TFixedIndexOwner Made(FormatVersion22);
  return Made;
}

void Write(TStreams& Streams) {
  TLocalHeadwordIndex Index(Owner(), &Streams.Data, &Streams.Index);
  Index.BeginLoad(true);
  const auto& All = Words();
  for (std::size_t I = 0; I < All.size(); ++I)
    Index.AddHeadword(All[I], static_cast<std::int32_t>(I), 0);
  Index.EndLoad();
}

const TStreams& Written() {
  static const TStreams* Made = [] {
    auto* S = new TStreams;
    Write(*S);
    return S;
  }();
  return *Made;
}

// Fresh streams over the written bytes, as a publication opens them.
struct TOpened {
  TMemoryStream Data;
  TMemoryStream Index;
  TLocalHeadwordIndex Headwords;
  TOpened()
      : Data(Written().Data.Bytes()),
        Index(Written().Index.Bytes()),
        Headwords(Owner(), &Data, &Index) {}
};

// Sample words whose first letter is Letter (a to z, case ignored).
std::vector<WideString> Sample(char16_t Letter, std::size_t Count) {
  std::vector<WideString> Found;
  for (const auto& Word : Words()) {
    if (LowerCaseW(Word.substr(0, 1)) == std::u16string(1, Letter)) Found.push_back(Word);
    if (Found.size() == Count) break;
  }
  return Found;
}

void WriteIndex(benchmark::State& State) {
  Words();
  for (auto _ : State) {
    TStreams Streams;
    Write(Streams);
    benchmark::DoNotOptimize(Streams.Index.Bytes().size());
  }
  State.counters["headwords"] = static_cast<double>(Words().size());
}
BENCHMARK(WriteIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenIndex(benchmark::State& State) {
  Written();
  for (auto _ : State) {
    TOpened Opened;
    benchmark::DoNotOptimize(Opened.Headwords.FindGroupOffset(u"open"));
  }
  State.counters["index bytes"] = static_cast<double>(Written().Index.Bytes().size());
  State.counters["data bytes"] = static_cast<double>(Written().Data.Bytes().size());
}
BENCHMARK(OpenIndex)->Unit(benchmark::kMillisecond)->Iterations(10);

// Besides the mean, each search is timed on its own (thread CPU time, so other
// processes on the machine do not count) and the median and 90th percentile reported.
void SearchWords(benchmark::State& State, const std::vector<WideString>& Texts, bool MustHit) {
  TOpened Opened;
  Opened.Headwords.FindGroupOffset(u"warm");
  std::size_t Next = 0;
  std::int64_t Hits = 0;
  std::vector<double> Times;
  for (auto _ : State) {
    TSearchItem20 Item(Texts[Next++ % Texts.size()]);
    const double Start = ThreadSeconds();
    Hits += Opened.Headwords.Search(Item);
    Times.push_back(ThreadSeconds() - Start);
  }
  if (MustHit && Hits < State.iterations()) State.SkipWithError("a search missed");
  std::sort(Times.begin(), Times.end());
  if (!Times.empty()) {
    State.counters["median_us"] = Times[Times.size() / 2] * 1e6;
    State.counters["p90_us"] = Times[Times.size() * 9 / 10] * 1e6;
  }
}

void SearchHit(benchmark::State& State) {
  const auto Letter = static_cast<char16_t>(State.range(0));
  SearchWords(State, Sample(Letter, 2000), true);
}
BENCHMARK(SearchHit)
    ->Arg('a')
    ->Arg('e')
    ->Arg('k')
    ->Arg('m')
    ->Arg('s')
    ->Arg('v')
    ->Arg('z')
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void SearchMiss(benchmark::State& State) {
  std::vector<WideString> Missing;
  for (const auto& Word : Sample(static_cast<char16_t>(State.range(0)), 2000))
    Missing.push_back(Word + u"qqx");
  SearchWords(State, Missing, false);
}
BENCHMARK(SearchMiss)
    ->Arg('a')
    ->Arg('m')
    ->Arg('z')
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Accented headwords looked up without their accents ("ecole" for "école").
void SearchFolded(benchmark::State& State) {
  std::vector<WideString> Folded;
  for (const auto& Word : Words()) {
    WideString Plain = FoldAccentsW(Word);
    if (Plain != Word && Plain.find(u'\'') == WideString::npos &&
        Word.find(u'\'') == WideString::npos)
      Folded.push_back(std::move(Plain));
    if (Folded.size() == 2000) break;
  }
  SearchWords(State, Folded, true);
}
BENCHMARK(SearchFolded)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// A cache folder and a publication file to name the directory after, removed at exit.
struct TCacheFolder {
  std::filesystem::path Root;
  TCacheFolder() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "quillon-bench-XXXXXX").string();
    Root = ::mkdtemp(Template.data());
    std::ofstream(Root / "pub.qld") << "publication";
  }
  ~TCacheFolder() {
    std::error_code Error;
    std::filesystem::remove_all(Root, Error);
  }
  std::string Publication() const { return (Root / "pub.qld").string(); }
  std::filesystem::path Keys() const { return Root / "keys"; }
};

void FirstLookup(benchmark::State& State) {
  const bool Directory = State.range(0) != 0;
  const auto Texts = Sample(u'h', 200);
  TCacheFolder Cache;
  if (Directory) {
    TOpened Builder;
    Builder.Headwords.SetKeyDirectory(
        std::make_unique<TKeyDirectoryFile>(Cache.Keys(), Cache.Publication(), FormatVersion22));
    Builder.Headwords.FindGroupOffset(u"warm");
  }
  TOpened Streams;
  std::size_t Next = 0;
  for (auto _ : State) {
    // A new process's index over the open streams: nothing read yet.
    TLocalHeadwordIndex Headwords(Owner(), &Streams.Data, &Streams.Index);
    if (Directory)
      Headwords.SetKeyDirectory(
          std::make_unique<TKeyDirectoryFile>(Cache.Keys(), Cache.Publication(), FormatVersion22));
    TSearchItem20 Item(Texts[Next++ % Texts.size()]);
    benchmark::DoNotOptimize(Headwords.Search(Item));
  }
  State.SetLabel(Directory ? "key directory" : "scan of headword.idx");
}
BENCHMARK(FirstLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BuildKeyDirectory(benchmark::State& State) {
  TCacheFolder Cache;
  TOpened Streams;
  for (auto _ : State) {
    TLocalHeadwordIndex Headwords(Owner(), &Streams.Data, &Streams.Index);
    Headwords.SetKeyDirectory(
        std::make_unique<TKeyDirectoryFile>(Cache.Keys(), Cache.Publication(), FormatVersion22));
    std::filesystem::remove_all(Cache.Keys());
    benchmark::DoNotOptimize(Headwords.FindGroupOffset(u"open"));
  }
}
BENCHMARK(BuildKeyDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

void ListAllHeadwords(benchmark::State& State) {
  TOpened Opened;
  for (auto _ : State) {
    std::vector<TSearchHit> All;
    All.reserve(HeadwordCount);
    Opened.Headwords.GetHeadwords(All, 0, static_cast<std::int32_t>(HeadwordCount));
    if (All.size() != Words().size()) State.SkipWithError("headwords lost");
  }
}
BENCHMARK(ListAllHeadwords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
