// Parsing text whose size a user or a publication decides: a settings key with N
// values and a publication header with N names, read and then looked up name by name.
// Each case runs for N = 1,000 to 100,000 and reports its complexity: linear is the
// goal (a scan per lookup made 80,000 names cost about half a minute).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/RegistryData.h"
#include "storage/qLDictionaryHeader.h"

using namespace quillon;

namespace {

void RegistryKeyWithManyValues(benchmark::State& State) {
  const auto Count = static_cast<int>(State.range(0));
  std::string Text = "[Software\\Quillon\\Settings]\n";
  for (int I = 0; I < Count; ++I)
    Text += "\"Value" + std::to_string(I) + "\"=\"" + std::to_string(I) + "\"\n";
  for (auto _ : State) {
    const TRegistryData Data = ParseRegistryText(Text, "bench.reg");
    benchmark::DoNotOptimize(Data.FindValue("Software\\Quillon\\Settings", "Value0"));
  }
  State.SetComplexityN(Count);
}
BENCHMARK(RegistryKeyWithManyValues)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void HeaderWithManyNames(benchmark::State& State) {
  const auto Count = static_cast<int>(State.range(0));
  std::string Text;
  for (int I = 0; I < Count; ++I) Text += "Name" + std::to_string(I) + "=x\r\n";
  for (auto _ : State) {
    TqLDictionaryHeader Header;
    Header.LoadFromText(Text);
    // What quillon-pub info --json does, then a lookup of every name.
    benchmark::DoNotOptimize(Header.NamedValues());
    for (int I = 0; I < Count; I += 1)
      benchmark::DoNotOptimize(Header.Value(AnsiString("name" + std::to_string(I))));
  }
  State.SetComplexityN(Count);
}
BENCHMARK(HeaderWithManyNames)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
