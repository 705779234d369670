// Validation of every property of the default list on a settings handle over
// the dual-band fixture, as before every write and while the user edits:
// "Validate" collects the pairs, "CopyErrors" also builds the validation
// error dictionaries.
#include "bench/fixture_handle.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_ValidateAllProperties(benchmark::State& state) {
  BSRef ref = LoadedFixtureHandle("basestation_dualband");
  if (!ref) {
    state.SkipWithError("fixture did not load");
    return;
  }
  std::vector<BSPropertyProblem> problems;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BSValidateProperties(ref, nullptr, 0, &problems));
    benchmark::DoNotOptimize(problems.data());
  }
  state.counters["pairs"] = static_cast<double>(problems.size());
  BSRelease(ref);
}
BENCHMARK(BM_ValidateAllProperties)->Unit(benchmark::kMillisecond);

void BM_CopyAllValidationErrors(benchmark::State& state) {
  BSRef ref = LoadedFixtureHandle("basestation_dualband");
  if (!ref) {
    state.SkipWithError("fixture did not load");
    return;
  }
  for (auto _ : state) {
    wb::Ref<wb::Array> errors;
    benchmark::DoNotOptimize(BSCopyAllValidationErrors(ref, &errors));
    benchmark::DoNotOptimize(errors.get());
  }
  BSRelease(ref);
}
BENCHMARK(BM_CopyAllValidationErrors)->Unit(benchmark::kMillisecond);

}  // namespace
