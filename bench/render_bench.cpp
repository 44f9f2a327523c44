// Rendering articles as the viewer gets them: 10,000 articles of the sample dictionaries
// (the dictd imports in the build's bin/Data, 2,000 spread over each of five), each read
// through its publication's article index and rendered through the publication's
// templates, in the full and in the short form; then the same articles asked again,
// which the article's cache answers. Time per article is measured one by one; the
// counters give the median and the 90th percentile in µs (goal: median under 200 µs
// per article and form; a second rendering close to free).
//
// Publications imported before imports carried our templates get the same templates
// from the build (DictdTemplates.h), so the figures are those of an import made now.
// Without sample dictionaries every benchmark skips with a message saying where it
// looked. Results: bench/RENDER-RESULTS.md.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "articles/IndexedPublication.h"
#include "publishing/DictdTemplates.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

constexpr std::size_t TotalArticles = 10000;

const std::string DataFolder = std::string(QUILLON_BIN_DIR) + "/Data";

struct TSample {
  std::vector<std::unique_ptr<TIndexedPublication>> Publications;
  // Publication and article number, TotalArticles of them.
  std::vector<std::pair<TIndexedPublication*, std::int32_t>> Articles;
};

// The sample dictionaries and the articles to render, once for every benchmark.
const TSample& Sample() {
  static const TSample Made = [] {
    TSample Result;
    std::vector<fs::path> Paths;
    std::error_code Error;
    for (fs::directory_iterator It(DataFolder, Error), End; !Error && It != End;
         It.increment(Error)) {
      if (It->path().extension() == ".qld") Paths.push_back(It->path());
    }
    std::sort(Paths.begin(), Paths.end());
    if (Paths.empty()) return Result;
    const std::size_t PerPublication = TotalArticles / Paths.size();
    for (const fs::path& Path : Paths) {
      auto Pub = std::make_unique<TIndexedPublication>(Path.string());
      Pub->LoadTemplates({});
      if (Pub->ArticleIndex().LongTemplate() == nullptr) {
        TArticleTemplates Ours;
        Ours.Long = DictdTemplate("LongArt.tpl");
        Ours.Short = DictdTemplate("ShortArt.tpl");
        Pub->ArticleIndex().SetTemplates(Ours, 0, {});
      }
      std::set<std::int32_t> Numbers;
      for (const TSearchHit& Hit : Pub->AllHeadwords()) Numbers.insert(Hit.ArticleNumber);
      const std::vector<std::int32_t> All(Numbers.begin(), Numbers.end());
      const std::size_t Step = std::max<std::size_t>(1, All.size() / PerPublication);
      std::size_t Taken = 0;
      for (std::size_t I = 0; I < All.size() && Taken < PerPublication; I += Step, ++Taken)
        Result.Articles.emplace_back(Pub.get(), All[I]);
      Result.Publications.push_back(std::move(Pub));
    }
    return Result;
  }();
  return Made;
}

double Percentile(std::vector<double> Values, double Fraction) {
  if (Values.empty()) return 0;
  const auto At = static_cast<std::size_t>(Fraction * static_cast<double>(Values.size() - 1));
  std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(At), Values.end());
  return Values[At];
}

bool Ready(benchmark::State& State) {
  if (!Sample().Articles.empty()) return true;
  State.SkipWithError(("no sample dictionaries in " + DataFolder +
                       " (a build with QUILLON_SAMPLE_DATA=ON imports them)")
                          .c_str());
  return false;
}

void Report(benchmark::State& State, const std::vector<double>& Micros, std::size_t Bytes) {
  State.counters["median_us"] = Percentile(Micros, 0.5);
  State.counters["p90_us"] = Percentile(Micros, 0.9);
  State.counters["articles"] = static_cast<double>(Micros.size());
  State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
}

WideString Page(TBaseArticle& Article, bool Short) {
  return Short ? Article.GetShortHtml() : Article.GetFullHtml();
}

// Takes article Number of Pub and its page, timed; the time goes into Micros until it
// holds Limit figures. Returns the article, still held.
TArticleRef TimedPage(TIndexedPublication& Pub, std::int32_t Number, bool Short,
                      std::vector<double>& Micros, std::size_t Limit, std::size_t& Bytes) {
  const auto Start = std::chrono::steady_clock::now();
  TArticleRef Article = Pub.ArticleIndex().GetArticle(Number);
  const WideString Html = Page(*Article, Short);
  const auto Stop = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(Html.data());
  Bytes += Html.size() * 2;
  if (Micros.size() < Limit)
    Micros.push_back(std::chrono::duration<double, std::micro>(Stop - Start).count());
  return Article;
}

// A fresh article per iteration: the record is read and the template runs.
void FirstRendering(benchmark::State& State, bool Short) {
  if (!Ready(State)) return;
  const auto& Articles = Sample().Articles;
  std::vector<double> Micros;
  Micros.reserve(Articles.size());
  std::size_t Next = 0;
  std::size_t Bytes = 0;
  for (auto _ : State) {
    auto [Pub, Number] = Articles[Next];
    TArticleRef Article = TimedPage(*Pub, Number, Short, Micros, Articles.size(), Bytes);
    // Not timed: the next round over the same article must render it again.
    State.PauseTiming();
    Article = TArticleRef();
    Pub->ArticleIndex().ClearArticles();
    State.ResumeTiming();
    Next = (Next + 1) % Articles.size();
  }
  Report(State, Micros, Bytes);
}

// The same articles again while they are held: the cached page comes back.
void SecondRendering(benchmark::State& State, bool Short) {
  if (!Ready(State)) return;
  const auto& Articles = Sample().Articles;
  std::vector<TArticleRef> Held;
  Held.reserve(Articles.size());
  for (const auto& [Pub, Number] : Articles) {
    Held.push_back(Pub->ArticleIndex().GetArticle(Number));
    (void)Page(*Held.back(), Short);
  }
  std::vector<double> Micros;
  Micros.reserve(Articles.size());
  std::size_t Next = 0;
  std::size_t Bytes = 0;
  for (auto _ : State) {
    auto [Pub, Number] = Articles[Next];
    (void)TimedPage(*Pub, Number, Short, Micros, Articles.size(), Bytes);
    Next = (Next + 1) % Articles.size();
  }
  Report(State, Micros, Bytes);
  Held.clear();
  for (const auto& Pub : Sample().Publications) Pub->ArticleIndex().ClearArticles();
}

BENCHMARK_CAPTURE(FirstRendering, full, false)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TotalArticles);
BENCHMARK_CAPTURE(FirstRendering, short, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TotalArticles);
BENCHMARK_CAPTURE(SecondRendering, full, false)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TotalArticles);
BENCHMARK_CAPTURE(SecondRendering, short, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TotalArticles);

}  // namespace

BENCHMARK_MAIN();
