// Import speed of the installed dictd databases (Debian packages dict-gcide, dict-wn,
// dict-freedict-*): read, inflate, format, and hand to a sink that only counts. Reports
// bytes of source article text per second of wall time (bytes_per_second) and of the
// process's CPU time (cpu_MB_per_s, which a busy shared machine does not dilute); the
// goal is 20 MB/s or better. The Publication runs import each database all the way into
// a 2.2 compound publication on disk, through the publication writer, once with the
// article text compressed on the importing thread (workers:0) and once with the
// default number of compression workers. There idle_MB_per_s is the speed the run would
// reach on an idle machine with all its processors: source bytes over the larger of the
// importing thread's CPU time and the process's CPU time shared by the processors.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "publishing/DictdBuild.h"
#include "publishing/DictdImporter.h"
#include "storage/ParallelCompress.h"

namespace {

using namespace quillon;

class TCountingSink final : public TImportSink {
 public:
  void SetDescription(const std::string& /*Description*/) override {}
  void SetInformation(const std::string& /*Information*/) override {}
  void SetSourceUrl(const std::string& /*Url*/) override {}
  void SetLanguages(const std::string& /*Source*/, const std::string& /*Target*/) override {}
  void AddEntry(const std::vector<std::string>& Headwords, const std::string& Html) override {
    Entries += 1;
    HeadwordCount += Headwords.size();
    HtmlBytes += Html.size();
  }
  std::size_t Entries = 0;
  std::size_t HeadwordCount = 0;
  std::size_t HtmlBytes = 0;
};

void ImportDatabase(benchmark::State& State, const std::string& Name) {
  const std::string Index = "/usr/share/dictd/" + Name + ".index";
  if (!std::filesystem::exists(Index)) {
    State.SkipWithError(("not installed: " + Index).c_str());
    return;
  }
  std::uint64_t Bytes = 0;
  TCountingSink Sink;
  const std::clock_t CpuStart = std::clock();
  for (auto _ : State) {
    TDictdDatabase Database(Index, [](const TDictdWarning&) {});
    TDictdImporter Importer(Database, Sink);
    Bytes += Importer.Run({}).SourceBytes;
  }
  const double CpuSeconds =
      static_cast<double>(std::clock() - CpuStart) / static_cast<double>(CLOCKS_PER_SEC);
  State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
  State.counters["cpu_MB_per_s"] = static_cast<double>(Bytes) / 1e6 / CpuSeconds;
  State.counters["entries"] = static_cast<double>(Sink.Entries) / State.iterations();
  State.counters["html_ratio"] = static_cast<double>(Sink.HtmlBytes) / static_cast<double>(Bytes);
}

BENCHMARK_CAPTURE(ImportDatabase, gcide, std::string("gcide"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(ImportDatabase, wn, std::string("wn"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(ImportDatabase, freedict_eng_deu, std::string("freedict-eng-deu"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

double CpuSeconds(clockid_t Clock) {
  timespec Now{};
  clock_gettime(Clock, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

void ImportToPublication(benchmark::State& State, const std::string& Name) {
  const std::string Index = "/usr/share/dictd/" + Name + ".index";
  if (!std::filesystem::exists(Index)) {
    State.SkipWithError(("not installed: " + Index).c_str());
    return;
  }
  std::string Folder = (std::filesystem::temp_directory_path() / "quillon-import.XXXXXX").string();
  if (::mkdtemp(Folder.data()) == nullptr) {
    State.SkipWithError("no temporary folder");
    return;
  }
  const std::string Out = Folder + "/" + Name + ".qld";
  TDictdBuildOptions Options;
  Options.Publication.CompressionWorkers =
      State.range(0) == 0 ? 0 : TParallelCompress::DefaultWorkers();
  std::uint64_t Bytes = 0;
  const double ThreadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double ProcessStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : State)
    Bytes += BuildFromDictd(Index, Out, Options, [](const TDictdWarning&) {}).SourceBytes;
  const double ThreadCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ThreadStart;
  const double ProcessCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - ProcessStart;
  const double Processors = std::max(1U, std::thread::hardware_concurrency());
  const double MB = static_cast<double>(Bytes) / 1e6;
  State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
  State.counters["workers"] = Options.Publication.CompressionWorkers;
  State.counters["cpu_MB_per_s"] = MB / ProcessCpu;
  State.counters["idle_MB_per_s"] = MB / std::max(ThreadCpu, ProcessCpu / Processors);
  State.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(Out)) / 1e6;
  std::error_code Error;
  std::filesystem::remove_all(Folder, Error);
}

// Argument 0: compress on the importing thread; 1: the default workers.
#define QUILLON_IMPORT_BENCH(Label, Name)             \
  BENCHMARK_CAPTURE(ImportToPublication, Label, Name) \
      ->ArgName("workers")                            \
      ->Arg(0)                                        \
      ->Arg(1)                                        \
      ->Unit(benchmark::kMillisecond)                 \
      ->UseRealTime()                                 \
      ->Iterations(1)

QUILLON_IMPORT_BENCH(gcide, std::string("gcide"));
QUILLON_IMPORT_BENCH(wn, std::string("wn"));
QUILLON_IMPORT_BENCH(freedict_eng_deu, std::string("freedict-eng-deu"));
QUILLON_IMPORT_BENCH(freedict_deu_eng, std::string("freedict-deu-eng"));
QUILLON_IMPORT_BENCH(freedict_fra_eng, std::string("freedict-fra-eng"));

}  // namespace

BENCHMARK_MAIN();
