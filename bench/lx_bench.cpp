// The linguistic analysis on the data the build compiled (build/bin/lx): one word
// alone, one word in a sentence of 20 and of 25 words (a word in a 20-word sentence should
// take well under a millisecond), and loading a language (mapping and
// checking its six data files as a fresh kit does). Each reports its median through
// the repetitions; the memory a loaded language maps is reported as a counter.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "linguistics/LXResults.h"
#include "linguistics/kit/LxKit.h"

using namespace quillon;

namespace {

const std::string LxFolder = std::string(QUILLON_BIN_DIR) + "/lx";

bool Ready(benchmark::State& State, const char* Name) {
  if (std::filesystem::exists(LxFolder + "/" + Name + "/" + Name + ".ia")) return true;
  State.SkipWithError("no linguistic data: build the lxdata target");
  return false;
}

const TLxLanguage English{"English", "english"};
const TLxLanguage German{"German", "german"};

void AnalyzeWord(benchmark::State& State, const TLxLanguage& Language, const char* Word) {
  if (!Ready(State, AnsiToUtf8(Language.LinguistXName).c_str())) return;
  const AnsiString Input = Utf8ToAnsi(Word);
  for (auto _ : State) {
    auto Results = AnalyzeForms(Language, LxFolder, Input, {}, -1, DefaultLinguisticKit());
    benchmark::DoNotOptimize(Results.Count());
  }
}
BENCHMARK_CAPTURE(AnalyzeWord, english_went, English, "went")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AnalyzeWord, german_compound, German, "Haustürschlüssel")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void AnalyzeInSentence(benchmark::State& State, const TLxLanguage& Language, const char* Sentence,
                       const char* Word) {
  if (!Ready(State, AnsiToUtf8(Language.LinguistXName).c_str())) return;
  const AnsiString Context = Utf8ToAnsi(Sentence);
  const AnsiString Target = Utf8ToAnsi(Word);
  const auto Position = static_cast<std::int32_t>(Context.find(Target));
  for (auto _ : State) {
    auto Results =
        AnalyzeForms(Language, LxFolder, Target, Context, Position, DefaultLinguisticKit());
    benchmark::DoNotOptimize(Results.Count());
  }
}
BENCHMARK_CAPTURE(AnalyzeInSentence, english_20_words, English,
                  "The children went to the old village and saw the mice that had taken the "
                  "best seats in the barn.",
                  "mice")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
// 25 words each.
BENCHMARK_CAPTURE(AnalyzeInSentence, english_25_words, English,
                  "After the long winter the children of the village went down to the river "
                  "with their dogs and looked the old boats up again.",
                  "boats")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AnalyzeInSentence, german_25_words, German,
                  "Nach dem langen Winter gingen die Kinder des Dorfes mit ihren Hunden zum Fluss "
                  "hinunter und sahen sich die alten Boote am Ufer wieder an.",
                  "Kinder")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// 20 words, most of them inflected forms the full-form lexicon answers.
BENCHMARK_CAPTURE(AnalyzeInSentence, german_20_words_inflected, German,
                  "Die Studentinnen waren gestern länger in den größten Wohnungen der Stadt, "
                  "weil ihre Namen auf den ärmsten Listen noch standen.",
                  "Wohnungen")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void LoadLanguage(benchmark::State& State, const char* Name) {
  if (!Ready(State, Name)) return;
  const std::string Base = LxFolder + "/" + Name + "/" + Name;
  std::uint64_t Mapped = 0;
  for (auto _ : State) {
    // A fresh kit maps and checks every file, as the first analysis of a language does.
    TLxKit Kit;
    Kit.Initialize();
    for (const char* Ext : {".tok", ".clg", ".dct", ".ia", ".npr"}) {
      benchmark::DoNotOptimize(Kit.ReadAutomaton(Base + Ext));
    }
    const TLxHandle Dictionary = Kit.MakeDictionary();
    Kit.LoadDictionary(Dictionary, Base + ".dct");
    benchmark::DoNotOptimize(
        Kit.MakeTagger(Kit.ReadAutomaton(Base + ".clg"), Base + ".hmm", Dictionary));
    Mapped = Kit.MappedBytes();
  }
  State.counters["mapped_MiB"] = static_cast<double>(Mapped) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(LoadLanguage, english, "english")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadLanguage, german, "german")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadLanguage, norwegian, "norwegian")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
