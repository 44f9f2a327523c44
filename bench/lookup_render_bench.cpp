// One lookup answered with its articles, as quillon-lookup answers it, in process: the
// search across the five sample dictionaries the main build imports into bin/Data
// (QUILLON_SAMPLE_DATA_DIR names another folder), every hit's record and both pages
// rendered through the publication's templates, and the JSON line. A lookup drops the
// articles of the one before, so every iteration renders its pages anew. The goal is
// under 5 ms per lookup. The same lookup as readable text and as the self-contained
// HTML document, and the lookup without articles, for comparison.
//
// Measured 2026-12-13 on the shared 2-CPU machine (load about 11, so wall time runs
// 2.5 times the CPU time), the sample dictionaries imported with our templates, CPU
// time per lookup: "house" (8 hits in 4 dictionaries) 1.2 ms as JSON with articles,
// 1.3 ms as text, 1.4 ms as the HTML document; "run" (45 hits, 219 kB of JSON) 6.2 ms,
// most of it expanding compressed blocks (each read expands its blocks afresh).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HtmlDocument.h"
#include "answers/LookupOutput.h"
#include "answers/RenderPool.h"
#include "engine/Engine.h"
#include "platform/RegistryStore.h"

namespace {

using namespace quillon;
namespace fs = std::filesystem;

fs::path SampleData() {
  if (const char* Folder = std::getenv("QUILLON_SAMPLE_DATA_DIR")) return Folder;
  return fs::path(QUILLON_BIN_DIR) / "Data";
}

// An engine over the sample dictionaries, with settings of its own in a temporary
// folder; nullptr (and State skipped) when there are none.
class TSampleEngine {
 public:
  explicit TSampleEngine(benchmark::State& State) {
    std::string Template = (fs::temp_directory_path() / "quillon-render-bench-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) {
      State.SkipWithError("no temporary folder");
      return;
    }
    FTemp = Template;
    const fs::path Data = SampleData();
    std::error_code Error;
    if (!fs::is_directory(Data, Error) || fs::is_empty(Data, Error)) {
      State.SkipWithError(("no sample dictionaries in " + Data.string() +
                           " (the main build imports them; QUILLON_SAMPLE_DATA_DIR names "
                           "another folder)")
                              .c_str());
      return;
    }
    TEngineOptions Options = TEngineOptions::ForTool(fs::path(QUILLON_BIN_DIR) / "quillon-lookup");
    Options.UseDataFolder = true;
    Options.DataFolders = {Data.string()};
    Options.MakeSettings = [this](TErrorHandler& Errors) {
      return std::make_unique<TQuillonSettings>(
          "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(FTemp / "settings.reg"),
          fs::path(QUILLON_BIN_DIR) / "quillon-lookup", Errors);
    };
    FEngine = std::make_unique<TEngine>(std::move(Options));
    if (!FEngine->CreateSettings() || !FEngine->Start()) {
      State.SkipWithError("the engine does not start");
      FEngine.reset();
    }
  }
  ~TSampleEngine() {
    FEngine.reset();
    std::error_code Ignored;
    if (!FTemp.empty()) fs::remove_all(FTemp, Ignored);
  }
  TSampleEngine(const TSampleEngine&) = delete;
  TSampleEngine& operator=(const TSampleEngine&) = delete;
  TEngine* operator->() const { return FEngine.get(); }
  explicit operator bool() const { return FEngine != nullptr; }

 private:
  fs::path FTemp;
  std::unique_ptr<TEngine> FEngine;
};

// SearchOnly: the JSON line without articles, the lookup's own share.
enum class TOutput { SearchOnly, Json, Text, Html };

// Pooled: the articles of different dictionaries rendered side by side, as the tool
// does.
void LookupWithArticles(benchmark::State& State, const std::string& Word, TOutput Output,
                        bool Pooled = false) {
  TSampleEngine Engine(State);
  if (!Engine) return;
  TLookupService& Lookups = *Engine->Lookups();
  const TPageLinks Links = lookup::MonikerLinks(*Engine->Moniker(), Engine->Errors());
  lookup::TReadOptions Read;
  Read.Records = Output == TOutput::Json;
  Read.ShortPages = Output == TOutput::Json;
  Read.FullPages = Output != TOutput::SearchOnly;
  Read.Readable = Output == TOutput::Text;
  lookup::TRenderPool Pool(Pooled ? lookup::TRenderPool::HelpersForMachine() : 0);
  std::size_t Bytes = 0;
  std::size_t Hits = 0;
  std::int32_t Dictionaries = 0;
  TLookupRequest Request;
  Request.Word = Utf8ToWide(Word);
  Request.CursorPos = -1;
  Request.Caller = TLookupCaller::Tool;
  Request.MaxHits = 0;
  for (auto _ : State) {
    const std::shared_ptr<TLookupResults> Results = Lookups.Lookup(Request);
    Dictionaries = Results->DictionaryCount();
    const lookup::TAnswer Answer =
        lookup::ReadAnswer(*Results, Word, Results->LookupId(), Read, Engine->Errors(), &Pool);
    std::string Out;
    switch (Output) {
      case TOutput::SearchOnly:
      case TOutput::Json:
        Out = lookup::JsonLine(Answer);
        break;
      case TOutput::Text:
        Out = lookup::TextAnswer(Answer);
        break;
      case TOutput::Html:
        Out = lookup::HtmlDocument({Answer}, Links);
        break;
    }
    Bytes = Out.size();
    Hits = 0;
    for (const auto& Result : Answer.Results) Hits += Result.Hits.size();
    benchmark::DoNotOptimize(Out);
  }
  State.counters["dictionaries"] = static_cast<double>(Dictionaries);
  State.counters["hits"] = static_cast<double>(Hits);
  State.counters["bytes"] = static_cast<double>(Bytes);
}

BENCHMARK_CAPTURE(LookupWithArticles, search_only_house, std::string("house"), TOutput::SearchOnly)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupWithArticles, json_house, std::string("house"), TOutput::Json)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupWithArticles, json_run, std::string("run"), TOutput::Json)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupWithArticles, text_house, std::string("house"), TOutput::Text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupWithArticles, json_run_pooled, std::string("run"), TOutput::Json, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LookupWithArticles, text_house_pooled, std::string("house"), TOutput::Text, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LookupWithArticles, html_house, std::string("house"), TOutput::Html)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
