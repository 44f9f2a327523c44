// The headword language index: five word lists of 260,000 headwords each (1.3 million
// in all, half of each list shared with the next, in mixed case), written as the
// publication writer leaves them beside publications, merged into one language's list
// (read, lower-case, merge, letter index, write); then the merged list opened as the
// browser opens it when its language's button is pressed. Besides the time, the heap
// the open list keeps against its words' UTF-16 size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <string>
#include <vector>

#include "references/HwIndex.h"
#include "storage/WordArchive.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;

constexpr int Lists = 5;
constexpr int WordsPerList = 260000;

const fs::path& Folder() {
  static const fs::path Made = [] {
    std::string Template = (fs::temp_directory_path() / "quillon-hwindex-bench.XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) std::abort();
    return fs::path(Template);
  }();
  return Made;
}

const std::vector<THwSource>& Sources() {
  static const std::vector<THwSource> Made = [] {
    std::vector<THwSource> Result;
    for (int L = 0; L < Lists; ++L) {
      std::vector<WideString> Words;
      Words.reserve(WordsPerList);
      for (int I = 0; I < WordsPerList; ++I) {
        const int Number = L * WordsPerList / 2 + I;
        std::string Word =
            (Number % 3 == 0 ? "Word" : "word") + std::to_string(Number * 7919 % 9999991);
        Words.push_back(Utf8ToWide(Word));
      }
      const std::string Id = "BENCH" + std::to_string(L);
      const std::string Path = (Folder() / (Id + ".swx")).string();
      WriteWordArchive(Path, Words, DefaultWordListPassword);
      Result.push_back({AnsiString(Id), 9, true, Path});
    }
    return Result;
  }();
  return Made;
}

AnsiString Caption(std::int32_t /*Id*/) { return "English"; }

void MergeFiveLists(benchmark::State& State) {
  const auto& All = Sources();
  for (auto _ : State) {
    THwIndex Index((Folder() / "cache").string(), DefaultWordListPassword);
    Index.NeedsUpdate(All, Caption);
    Index.Rebuild(true);
    State.counters["words"] = Index.Languages().front()->HeadwordCount;
  }
}
BENCHMARK(MergeFiveLists)->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenMergedList(benchmark::State& State) {
  THwIndex Index((Folder() / "cache").string(), DefaultWordListPassword);
  Index.NeedsUpdate(Sources(), Caption);
  Index.Rebuild(false);
  std::size_t Utf16 = 0;
  for (auto _ : State) {
    const std::size_t Before = mallinfo2().uordblks;
    TWordList List;
    Index.LoadWords(*Index.Languages().front(), List);
    const std::size_t After = mallinfo2().uordblks;
    Utf16 = 0;
    for (std::size_t I = 0; I < List.Count(); ++I) Utf16 += List[I].size() * 2;
    State.counters["heap/utf16"] = static_cast<double>(After - Before) / static_cast<double>(Utf16);
  }
}
BENCHMARK(OpenMergedList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
