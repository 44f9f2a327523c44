// Lookups as a user feels them, through quillon-lookup as a process (start-up
// included) and through the collection in process:
// - one process answering 1,000 words read from a pipe (hits, misses and inflected
//   forms of real English words) over 5 publications of 50,000 headwords each;
// - one cold single-word lookup (a whole process) with 5 and with 200 publications;
// - opening 50 publications of 2,000 and of 50,000 headwords: the time must follow
//   the number of publications, not their size; and 200 sample publications opened
//   with the article index each one's first hit makes.
// The publications (2.2, compound files and folders) are written once into
// /tmp/quillon-lookup-bench by the headword index's own writer and reused.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "references/PublicationFixture.h"
#include "references/ReferenceCollection.h"

extern char** environ;

using namespace quillon;
namespace fs = std::filesystem;

namespace {

const fs::path Root = "/tmp/quillon-lookup-bench";

const std::vector<std::string>& EnglishWords() {
  static const std::vector<std::string> Words = [] {
    std::vector<std::string> Result;
    std::ifstream In("/usr/share/dict/american-english");
    for (std::string Line; std::getline(In, Line);) {
      if (!Line.empty()) Result.push_back(Line);
    }
    return Result;
  }();
  return Words;
}

// Count publications of Size headwords each in Folder (made once): the first Size words
// of the list rotated by the publication's number, half compound files, half folders.
fs::path DataFolder(const std::string& Name, int Count, std::size_t Size) {
  fs::path Folder = Root / Name;
  if (fs::exists(Folder / ".complete")) return Folder;
  fs::remove_all(Folder);
  fs::create_directories(Folder);
  const auto& Words = EnglishWords();
  for (int P = 0; P < Count; ++P) {
    test::TFixturePublication Pub;
    Pub.DictionaryID = AnsiString("D" + std::to_string(P));
    Pub.Description = AnsiString("Dictionary " + std::to_string(P));
    for (std::size_t I = 0; I < Size && I < Words.size(); ++I) {
      const std::string& Word = Words[(I + static_cast<std::size_t>(P) * 997) % Words.size()];
      Pub.Words.push_back({Utf8ToWide(Word), static_cast<std::int32_t>(I)});
    }
    const fs::path Path = Folder / ("p" + std::to_string(P) + ".QLD");
    if (P % 2 == 0) {
      test::WriteCompoundPublication(Path, Pub);
    } else {
      test::WriteFolderPublication(Path, Pub);
    }
  }
  std::ofstream(Folder / ".complete").put('\n');
  return Folder;
}

// 1,000 queries: words of the list (hits), inflected forms and words that are in none.
const fs::path& QueryFile() {
  static const fs::path File = [] {
    fs::path Path = Root / "queries.txt";
    std::ofstream Out(Path);
    std::mt19937 Random(11);
    const auto& Words = EnglishWords();
    for (int I = 0; I < 1000; ++I) {
      const std::string& Word = Words[Random() % Words.size()];
      switch (I % 4) {
        case 0:
        case 1:
          Out << Word << '\n';
          break;
        case 2:
          Out << Word << "s\n";
          break;
        default:
          Out << Word << "qx\n";
          break;
      }
    }
    return Path;
  }();
  return File;
}

// Runs quillon-lookup with Args, standard input from Input (or /dev/null), output to
// /dev/null; returns its exit status.
int RunLookup(const std::vector<std::string>& Args, const fs::path& Input) {
  const std::string Program = std::string(QUILLON_BIN_DIR) + "/quillon-lookup";
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const auto& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, Input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&Actions);
  int Raw = 0;
  waitpid(Pid, &Raw, 0);
  return WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
}

void ProcessAnswers1000Words(benchmark::State& State) {
  const fs::path Data = DataFolder("five-large", 5, 50000);
  const fs::path& Queries = QueryFile();
  for (auto _ : State) {
    if (RunLookup({"--data", Data.string(), "--json", "--no-analysis"}, Queries) != 0)
      State.SkipWithError("quillon-lookup failed");
  }
  State.counters["words/s"] = benchmark::Counter(1000.0 * static_cast<double>(State.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(ProcessAnswers1000Words)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColdSingleWordLookup(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const fs::path Data = DataFolder("many-" + std::to_string(Count), Count, 20000);
  for (auto _ : State) {
    if (RunLookup({"--data", Data.string(), "--json", "house"}, "/dev/null") != 0)
      State.SkipWithError("quillon-lookup failed");
  }
}
BENCHMARK(ColdSingleWordLookup)->Arg(5)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening only: 50 publications, small or large.
void OpenCollection(benchmark::State& State) {
  const auto Size = static_cast<std::size_t>(State.range(0));
  const fs::path Data = DataFolder("open-" + std::to_string(Size), 50, Size);
  TErrorHandler Errors;
  for (auto _ : State) {
    TReferenceCollection Collection(Errors, nullptr, nullptr);
    Collection.SetDataPath(Data.string());
    Collection.Load();
    benchmark::DoNotOptimize(Collection.Count());
  }
}
BENCHMARK(OpenCollection)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Opening as a lookup that hits every publication does: 200 publications (links to the
// sample dictionaries of the program folder, or of $QUILLON_SAMPLE_DATA_DIR), each with
// its article index and templates made on first use, and the collection freed.
void OpenWithArticleIndexes(benchmark::State& State) {
  const char* Folder = std::getenv("QUILLON_SAMPLE_DATA_DIR");
  const fs::path Samples =
      Folder != nullptr ? fs::path(Folder) : fs::path(QUILLON_BIN_DIR) / "Data";
  const fs::path Data = Root / "links-200";
  std::vector<fs::path> Publications;
  if (fs::is_directory(Samples)) {
    for (const auto& Entry : fs::directory_iterator(Samples))
      if (Entry.path().extension() == ".qld") Publications.push_back(Entry.path());
  }
  if (Publications.empty()) {
    State.SkipWithError("no sample dictionaries in the program folder");
    return;
  }
  fs::create_directories(Data);
  for (int K = 0; K < 200; ++K) {
    const auto& Target = Publications[static_cast<std::size_t>(K) % Publications.size()];
    const fs::path Link = Data / (Target.stem().string() + "-" + std::to_string(K) + ".qld");
    std::error_code Ignored;
    if (!fs::exists(Link)) fs::create_symlink(Target, Link, Ignored);
  }
  TErrorHandler Errors;
  for (auto _ : State) {
    TReferenceCollection Collection(Errors, nullptr, nullptr);
    Collection.SetDataPath(Data.string());
    Collection.Load();
    for (std::int32_t I = 0; I < Collection.Count(); ++I)
      benchmark::DoNotOptimize(Collection[I].GetArticleIndex());
  }
}
BENCHMARK(OpenWithArticleIndexes)->Unit(benchmark::kMillisecond);

// In process: 1,000 lookups over the five large publications, opened once.
void CollectionAnswers1000Words(benchmark::State& State) {
  const fs::path Data = DataFolder("five-large", 5, 50000);
  std::vector<WideString> Queries;
  std::ifstream In(QueryFile());
  for (std::string Line; std::getline(In, Line);) Queries.push_back(Utf8ToWide(Line));
  TErrorHandler Errors;
  TReferenceCollection Collection(Errors, nullptr, nullptr);
  Collection.SetDataPath(Data.string());
  Collection.Load();
  for (auto _ : State) {
    for (const auto& Word : Queries) benchmark::DoNotOptimize(Collection.Lookup(Word));
  }
  State.counters["words/s"] = benchmark::Counter(1000.0 * static_cast<double>(State.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(CollectionAnswers1000Words)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
