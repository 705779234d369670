// Writes through a device handle against the simulated base station on
// loopback, each from connect and SRP login to the last reply: a
// minimal-restart write of three settings (two device function calls), and
// a full write of the dual-band device's every writable setting in one set
// stream. The device's restart after the full write is waited out outside
// the timing.
#include "bench/bench_write_changes.h"
#include "device/bsref/bsref.h"
#include "testing/basestation_sim/simulated_device.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_MinimalRestartWriteOfThreeSettings(benchmark::State& state) {
  wb::testing::SimulatedDevice device;
  if (device.init("basestation_dualband", {"minr", "RsIN"}) != 0) return state.SkipWithError("no device");
  int64_t iteration = 0;
  for (auto _ : state) {
    bool minimal = false;
    if (!BenchWrite_Change(device.ref, ++iteration) || BSWriteWithMinimalRestart(device.ref, &minimal, nullptr) != 0 ||
        !minimal || BSCommitChanges(device.ref) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
}
BENCHMARK(BM_MinimalRestartWriteOfThreeSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullWrite(benchmark::State& state) {
  wb::testing::SimulatedDevice device;
  if (device.init("basestation_dualband") != 0) return state.SkipWithError("no device");
  int64_t iteration = 0;
  size_t elements = 0;
  for (auto _ : state) {
    if (!BenchWrite_Change(device.ref, ++iteration) || BSWriteWithMinimalRestart(device.ref, nullptr, nullptr) != 0 ||
        BSCommitChanges(device.ref) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    state.PauseTiming();
    const bool back = device.sim.waitForRestart(static_cast<int>(iteration), 10000);
    state.ResumeTiming();
    if (!back) {
      state.SkipWithError("the device did not come back");
      break;
    }
  }
  const auto sets = device.requests(kMXPCommand_SetProperties);
  if (!sets.empty()) elements = sets.back().elements.size();
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_FullWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
