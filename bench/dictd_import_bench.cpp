// Import speed of the installed dictd databases (Debian packages dict-gcide, dict-wn,
// dict-freedict-*): read, inflate, format, and hand to a sink that only counts. Reports
// bytes of source article text per second of wall time (bytes_per_second) and of the
// process's CPU time (cpu_MB_per_s, which a busy shared machine does not dilute); the
// goal is 20 MB/s or better.

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "publishing/DictdImporter.h"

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

}  // namespace

BENCHMARK_MAIN();
