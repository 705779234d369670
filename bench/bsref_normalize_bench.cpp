// BSNormalizeSettings of a settings handle over the dual-band fixture: the
// full preparation, then every setting of the default list conformed to its
// allowed values (once per radio). "Fresh" normalises a newly loaded handle
// each iteration (the loading is not timed); "Again" normalises the same,
// already normalised handle.
#include "bench/fixture_handle.h"

#include <benchmark/benchmark.h>

namespace {

void BM_NormalizeFresh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BSRef ref = LoadedFixtureHandle("basestation_dualband");
    state.ResumeTiming();
    if (!ref || BSNormalizeSettings(ref) != kMXPStatus_NoError) state.SkipWithError("normalisation failed");
    state.PauseTiming();
    BSRelease(ref);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NormalizeFresh)->Unit(benchmark::kMillisecond);

void BM_NormalizeAgain(benchmark::State& state) {
  BSRef ref = LoadedFixtureHandle("basestation_dualband");
  if (!ref || BSNormalizeSettings(ref) != kMXPStatus_NoError) {
    state.SkipWithError("normalisation failed");
    BSRelease(ref);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(BSNormalizeSettings(ref));
  BSRelease(ref);
}
BENCHMARK(BM_NormalizeAgain)->Unit(benchmark::kMillisecond);

}  // namespace
