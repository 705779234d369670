// A settings write of three changed settings to the simulated dual-band
// base station on loopback (a minimal restart), side by side: through the
// configuration engine (the write queued on the context's serial queue,
// its reports delivered on the main loop, timed from the request to report
// 13) and through the device handle alone (BSWriteWithMinimalRestart and
// the commit, as the engine calls them). The device is reached through a
// wide-area record, so that the engine's write ends after the device write:
// the waits for the host's network and the device, which run on the
// program's clock, are left out. The difference is what the engine adds.
#include "bench/bench_write_changes.h"
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_write.h"
#include "testing/basestation_sim/simulated_device.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

namespace {

constexpr char kFixture[] = "basestation_dualband";

void _EnsureApplication() {
  static int argc = 1;
  static char name[] = "bsconfiguration_write_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

struct WriteEnd {
  std::atomic<bool> done{false};
  MXPStatus status = 0;  // main thread
};

void _OnProgress(uint32_t selector, MXPStatus status, const wb::Dictionary*, void* refcon) {
  if (selector != eBSConfigurationProgressSelector_Complete) return;
  auto* end = static_cast<WriteEnd*>(refcon);
  end->status = status;
  end->done.store(true, std::memory_order_release);
}

void BM_WriteThroughTheEngine(benchmark::State& state) {
  _EnsureApplication();
  wb::testing::SimulatedDevice device;
  if (device.init(kFixture, {"minr", "RsIN"}) != 0) return state.SkipWithError("no device");
  wb::testing::SimBrowseRecordFields fields;
  fields.product = static_cast<int32_t>(device.properties->get("syWV")->asNumber()->int64Value());
  fields.wideArea = true;
  BSConfigurationContextRef context = nullptr;
  WriteEnd end;
  BSRef ref = nullptr;
  if (BSConfiguration_Create(&context) != 0 || BSConfiguration_SetProgressCallback(context, _OnProgress, &end) != 0 ||
      BSConfiguration_SetTargetBase(context,
                                    wb::testing::SimDevice_CopyBrowseRecord(device.sim.address(), fields).get()) != 0 ||
      BSConfiguration_GetTargetBSRef(context, &ref) != 0 ||
      BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(device.sim.password()).get()) != 0 ||
      BSReadConfiguration(ref, nullptr, true) != 0) {
    BSConfiguration_Release(context);
    return state.SkipWithError("no configuration context");
  }
  int64_t iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool changed = BenchWrite_Change(ref, ++iteration);
    end.done.store(false, std::memory_order_relaxed);
    state.ResumeTiming();
    if (!changed || BSConfiguration_WriteSettingsAsync(context) != 0) {
      state.SkipWithError("write not queued");
      break;
    }
    while (!end.done.load(std::memory_order_acquire)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (end.status != 0) {
      state.SkipWithError(("write failed: " + std::to_string(end.status)).c_str());
      break;
    }
  }
  BSConfiguration_Release(context);
}
BENCHMARK(BM_WriteThroughTheEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteWithMinimalRestartAlone(benchmark::State& state) {
  wb::testing::SimulatedDevice device;
  if (device.init(kFixture, {"minr", "RsIN"}) != 0) return state.SkipWithError("no device");
  int64_t iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool changed = BenchWrite_Change(device.ref, ++iteration);
    state.ResumeTiming();
    bool minimal = false;
    if (!changed || BSWriteWithMinimalRestart(device.ref, &minimal, nullptr) != 0 || !minimal ||
        BSCommitChanges(device.ref) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
}
BENCHMARK(BM_WriteWithMinimalRestartAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
