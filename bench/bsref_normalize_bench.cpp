// BSNormalizeSettings of a settings handle over the dual-band fixture: the
// full preparation, then every setting of the default list conformed to its
// allowed values (once per radio). "Fresh" normalises a newly loaded handle
// each iteration (the loading is not timed); "Again" normalises the same,
// already normalised handle.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <benchmark/benchmark.h>

namespace {

BSRef LoadedHandle() {
  BSRef ref = nullptr;
  if (BSRefCreate(kBSRefFlag_OwnsModel, &ref) != kMXPStatus_NoError) return nullptr;
  if (wb::testing::LoadFixtureIntoModel("basestation_dualband", ref->model, true, nullptr) != kMXPStatus_NoError) {
    BSRelease(ref);
    return nullptr;
  }
  return ref;
}

void BM_NormalizeFresh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BSRef ref = LoadedHandle();
    state.ResumeTiming();
    if (!ref || BSNormalizeSettings(ref) != kMXPStatus_NoError) state.SkipWithError("normalisation failed");
    state.PauseTiming();
    BSRelease(ref);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NormalizeFresh)->Unit(benchmark::kMillisecond);

void BM_NormalizeAgain(benchmark::State& state) {
  BSRef ref = LoadedHandle();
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
