// The article view showing pages: one shaped like our importer's, and hostile ones
// nested deep (divs and bold 100,000 deep; tables 1,000 deep), which took the view
// 8.7 s at 16,000 levels and minutes at 100,000 before pages were flattened; beside
// them a page of as many lines not nested, what the flattened page costs at least.
// Each page is prepared, parsed by QTextDocument and laid out at 400 pixels, on Qt's
// offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "ui/qlHTMLViewer.h"

namespace {

using namespace quillon;

WideString Repeat(const WideString& Text, int Count) {
  WideString Out;
  for (int I = 0; I < Count; ++I) Out += Text;
  return Out;
}

WideString Page(std::int64_t Kind) {
  switch (Kind) {
    case 1:
      return Repeat(u"<div><b>w ", 100000) + Repeat(u"</b></div>v ", 100000);
    case 2:
      return Repeat(u"<table><tr><td>w ", 1000) + Repeat(u"</td></tr></table>v ", 1000);
    case 3:
      return Repeat(u"<div>w </div>", 100000) + Repeat(u"<div>v </div>", 100000);
    default:
      return u"<style>.hw{font-weight:bold}</style>" +
             Repeat(
                 u"<div class=\"hw\">caf\u00E9 <span>/k\u00E6\u02C8fe\u026A/</span></div>"
                 u"<div><i>n.</i> a small restaurant selling light meals and drinks.<br>See "
                 u"also: <a href=\"../WORD/bistro\">bistro</a>.</div>",
                 6);
  }
}

void ShowPage(benchmark::State& State) {
  const WideString Html = Page(State.range(0));
  TqlHTMLViewer View;
  View.resize(400, 300);
  for (auto _ : State) {
    View.LoadHtml(Html);
    benchmark::DoNotOptimize(View.DocumentHeight());
  }
  const char* const Labels[] = {"article", "100,000 deep", "tables 1,000 deep",
                                "200,000 lines, not nested"};
  State.SetLabel(Labels[State.range(0)]);
}
BENCHMARK(ShowPage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int Argc, char** Argv) {
  benchmark::Initialize(&Argc, Argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication App(Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
