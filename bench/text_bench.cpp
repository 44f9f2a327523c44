// What a lookup does to every page it prints, on a page shaped like our importer's
// (a style sheet, a few blocks, mostly ASCII text with some accents and IPA): UTF-16 to
// UTF-8 and back, code-page text to UTF-16, the page to readable lines, the page
// flattened, and the unscrambling of a 32 KB block. The conversions run beside ICU
// doing the same alone, the reference they must match. Pages nested 256 to 100,000
// deep, flattened and read as lines, show that their cost grows with their length.

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <string>

#include "articles/HtmlNesting.h"
#include "articles/HtmlText.h"
#include "platform/Text.h"
#include "storage/Scrambling.h"

namespace {

using namespace quillon;

WideString Page() {
  WideString Html =
      u"<html><head><meta charset=\"utf-8\"><style>.hw{font-weight:bold} .pos{font-style:"
      u"italic} .ipa{color:#555} .sense{margin-left:1em}</style></head><body>";
  for (int Entry = 0; Entry < 6; ++Entry) {
    Html +=
        u"<div class=\"hw\">caf\u00E9 <span class=\"ipa\">/k\u00E6\u02C8fe\u026A/</span>"
        u"</div><div class=\"sense\"><i>n.</i> a small restaurant selling light meals "
        u"and drinks; a coffee house &amp; tea room where people meet, talk and read the "
        u"papers.<br>See also: <a href=\"x\">bistro</a>, <a href=\"y\">brasserie</a>.</div>";
  }
  return Html + u"</body></html>";
}

void WideToUtf8Page(benchmark::State& State) {
  const WideString Html = Page();
  for (auto _ : State) benchmark::DoNotOptimize(WideToUtf8(Html));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size() * 2));
}
BENCHMARK(WideToUtf8Page);

void WideToUtf8PageIcu(benchmark::State& State) {
  const WideString Html = Page();
  for (auto _ : State) {
    std::string Out;
    icu::UnicodeString(false, Html.data(), static_cast<int32_t>(Html.size())).toUTF8String(Out);
    benchmark::DoNotOptimize(Out);
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size() * 2));
}
BENCHMARK(WideToUtf8PageIcu);

void Utf8ToWidePage(benchmark::State& State) {
  const std::string Html = WideToUtf8(Page());
  for (auto _ : State) benchmark::DoNotOptimize(Utf8ToWide(Html));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(Utf8ToWidePage);

void AnsiToWideTemplate(benchmark::State& State) {
  const AnsiString Text = WideToAnsi(Page());
  for (auto _ : State) benchmark::DoNotOptimize(AnsiToWide(Text));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Text.size()));
}
BENCHMARK(AnsiToWideTemplate);

void AnsiToWideTemplateIcu(benchmark::State& State) {
  const AnsiString Text = WideToAnsi(Page());
  UErrorCode Status = U_ZERO_ERROR;
  UConverter* Converter = ucnv_open("windows-1252", &Status);
  for (auto _ : State) {
    WideString Out(Text.size() * 2 + 4, u'\0');
    Status = U_ZERO_ERROR;
    ucnv_reset(Converter);
    Out.resize(static_cast<std::size_t>(ucnv_toUChars(Converter, Out.data(),
                                                      static_cast<int32_t>(Out.size()), Text.data(),
                                                      static_cast<int32_t>(Text.size()), &Status)));
    benchmark::DoNotOptimize(Out);
  }
  ucnv_close(Converter);
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Text.size()));
}
BENCHMARK(AnsiToWideTemplateIcu);

void PageToText(benchmark::State& State) {
  const std::string Html = WideToUtf8(Page());
  for (auto _ : State) benchmark::DoNotOptimize(HtmlToText(Html));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(PageToText);

void FlattenPage(benchmark::State& State) {
  const std::string Html = WideToUtf8(Page());
  for (auto _ : State) benchmark::DoNotOptimize(FlattenNesting(Html));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(FlattenPage);

// A page nested Depth deep in divs and bold, a word at each level.
std::string DeepPage(std::int64_t Depth) {
  std::string Html;
  for (std::int64_t I = 0; I < Depth; ++I) Html += "<div><b>w ";
  for (std::int64_t I = 0; I < Depth; ++I) Html += "</b></div>v ";
  return Html;
}

void FlattenDeepPage(benchmark::State& State) {
  const std::string Html = DeepPage(State.range(0));
  for (auto _ : State) benchmark::DoNotOptimize(FlattenNesting(Html));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(FlattenDeepPage)->Arg(256)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void DeepPageToText(benchmark::State& State) {
  const std::string Html = DeepPage(State.range(0));
  for (auto _ : State) benchmark::DoNotOptimize(HtmlToText(Html));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Html.size()));
}
BENCHMARK(DeepPageToText)->Arg(256)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void UnscrambleBlock(benchmark::State& State) {
  std::string Block(32768, 'x');
  for (auto _ : State) {
    ScrambleBytes(Block.data(), Block.size(), 3, StreamKey);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Block.size()));
}
BENCHMARK(UnscrambleBlock);

}  // namespace

BENCHMARK_MAIN();
