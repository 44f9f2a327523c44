// One word with very many hits (each its own article), as a user meets it:
// - the viewer's result stack (offscreen) showing 2,000, 8,000 and 20,000 hits of one
//   dictionary, from the lookup to the rows on screen, with the widgets it made; one
//   text widget per hit took 1.3 s and 120 MB for 2,000 hits and 17 s for 8,000;
// - quillon-lookup answering --json --articles and text for 100,000 hits as a process,
//   with its peak resident memory (the answer held whole took 268 MB there, and 2.7 GB
//   for a million such hits).
// The publications are written once into /tmp/quillon-many-hits-bench by our writer.
//
// Measured 2026-12-13 on the shared 2-CPU machine (load about 15): the stack shows
// 2,000 / 8,000 / 20,000 hits in 1.2 / 2.6 / 4.9 ms of CPU time, lookup included,
// making 12 rows (114 widgets) each time; quillon-lookup answers 100,000 hits with
// their articles (27 MB of JSON) at 20 MB peak and as text at 21 MB, where the answer
// held whole took 268 and 136 MB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/LookupService.h"
#include "platform/RegistryStore.h"
#include "publishing/PublicationWriter.h"
#include "references/Language.h"
#include "references/ReferenceCollection.h"
#include "ui/ReferenceViewer.h"
#include "ui/ViewerCollection2.h"

extern char** environ;

using namespace quillon;
namespace fs = std::filesystem;

namespace {

const fs::path Root = "/tmp/quillon-many-hits-bench";

// A folder of one publication with Count articles under "house"; written once.
fs::path Publication(int Count) {
  fs::path Data = Root / std::to_string(Count);
  const fs::path Path = Data / "many.qld";
  std::error_code Error;
  if (fs::exists(Path, Error)) return Data;
  fs::create_directories(Data);
  TPublicationOptions Options;
  Options.Container = TPublicationContainer::Folder;
  TPublicationWriter Writer(Path.string(), Options);
  Writer.Header().SetDictionaryID("MANY");
  Writer.Header().SetDescription("Many");
  Writer.Header().SetLanguage(9);
  for (int I = 1; I <= Count; ++I) {
    const std::string Text =
        "<p>sense " + std::to_string(I) + " of the house, a building for people to live in</p>";
    Writer.AddHeadword(u"house", Writer.AddArticle(WideString(Text.begin(), Text.end())));
  }
  Writer.Commit();
  return Data;
}

QApplication& Application() {
  static int Argc = 1;
  static char Name[] = "many_hits_bench";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(Argc, Argv);
  }();
  return *App;
}

void ViewerShowsHits(benchmark::State& State) {
  const auto Count = static_cast<int>(State.range(0));
  const fs::path Data = Publication(Count);
  Application();
  TErrorHandler Errors;
  const fs::path Settings = Root / ("settings-" + std::to_string(getpid()));
  TQuillonSettings Store("Software\\Quillon\\Settings\\",
                         std::make_unique<TRegistryStore>(Settings / "settings.reg"),
                         Settings / "quillon", Errors);
  Store.Set(Setting::MaxHits, 0);  // every hit
  TLanguageCollection Languages;
  Languages.LoadFromText("[Languages]\r\n09=English\r\n");
  TReferenceCollection Collection(Errors, &Store, nullptr);
  Collection.SetDataPath(Data.string());
  Collection.SetLanguages(&Languages);
  Collection.Load();
  TLookupService Lookups(Collection, &Store, Errors);
  TViewerCollection2 Stack(nullptr, &Errors, &Store);
  Stack.resize(300, 0);
  std::size_t Rows = 0;
  qsizetype Widgets = 0;
  for (auto _ : State) {
    Stack.Results = Lookups.Lookup(TLookupRequest::Typed(u"house"));
    Stack.Rebuild();
    Rows = Stack.Panels().front()->Items().size();
    Widgets = Stack.findChildren<QWidget*>().size();
    Stack.Results.reset();
  }
  State.counters["rows made"] = static_cast<double>(Rows);
  State.counters["widgets"] = static_cast<double>(Widgets);
  std::error_code Ignored;
  fs::remove_all(Settings, Ignored);
}

// The tool on 100,000 hits: wall time per answer, and the peak resident memory as
// /usr/bin/time sees it (a child spawned from this process would count this process's
// pages as its own until it runs the tool).
void ToolAnswersHits(benchmark::State& State, std::vector<std::string> Mode) {
  const fs::path Data = Publication(100000);
  const fs::path Peak = Root / ("peak-" + std::to_string(getpid()));
  std::vector<std::string> Args = {"/usr/bin/time",
                                   "-f",
                                   "%M",
                                   "-o",
                                   Peak.string(),
                                   std::string(QUILLON_BIN_DIR) + "/quillon-lookup",
                                   "--data",
                                   Data.string(),
                                   "--no-analysis",
                                   "--no-key-cache"};
  Args.insert(Args.end(), Mode.begin(), Mode.end());
  Args.emplace_back("house");
  std::vector<char*> Argv;
  Argv.reserve(Args.size() + 1);
  for (auto& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  long PeakKb = 0;
  for (auto _ : State) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t Pid = 0;
    if (posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ) != 0) {
      State.SkipWithError("quillon-lookup does not start");
      return;
    }
    posix_spawn_file_actions_destroy(&Actions);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    std::ifstream Report(Peak);
    long Kb = 0;
    if (!(Report >> Kb) || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      State.SkipWithError("quillon-lookup failed (or /usr/bin/time is missing)");
      return;
    }
    PeakKb = std::max(PeakKb, Kb);
  }
  State.counters["peak MB"] = static_cast<double>(PeakKb) / 1024.0;
  std::error_code Ignored;
  fs::remove(Peak, Ignored);
}

BENCHMARK(ViewerShowsHits)->Arg(2000)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ToolAnswersHits, json_articles, std::vector<std::string>{"--json", "--articles"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(ToolAnswersHits, text, std::vector<std::string>{"--text"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
