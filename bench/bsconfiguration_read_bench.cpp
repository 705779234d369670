// A full read of the simulated dual-band base station on loopback, side by
// side: through the configuration engine (the read request queued on the
// context's serial queue, its reports delivered on the main loop, timed
// from the request to report 17) and through the device handle alone
// (BSReadConfiguration, as the engine calls it). The difference is what the
// engine adds to a read.
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_read.h"
#include "testing/basestation_sim/simulated_device.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

constexpr char kFixture[] = "basestation_dualband";

void _EnsureApplication() {
  static int argc = 1;
  static char name[] = "bsconfiguration_read_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

struct ReadEnd {
  std::atomic<bool> done{false};
  MXPStatus status = 0;  // main thread
};

void _OnProgress(uint32_t selector, MXPStatus status, const wb::Dictionary*, void* refcon) {
  if (selector != eBSConfigurationProgressSelector_ReadComplete) return;
  auto* end = static_cast<ReadEnd*>(refcon);
  end->status = status;
  end->done.store(true, std::memory_order_release);
}

void BM_ReadThroughTheEngine(benchmark::State& state) {
  _EnsureApplication();
  wb::testing::SimulatedDevice device;
  if (device.init(kFixture) != 0) return state.SkipWithError("no device");
  wb::testing::SimBrowseRecordFields fields;
  fields.product = static_cast<int32_t>(device.properties->get("syWV")->asNumber()->int64Value());
  BSConfigurationContextRef context = nullptr;
  ReadEnd end;
  BSRef ref = nullptr;
  if (BSConfiguration_Create(&context) != 0 || BSConfiguration_SetProgressCallback(context, _OnProgress, &end) != 0 ||
      BSConfiguration_SetTargetBase(context,
                                    wb::testing::SimDevice_CopyBrowseRecord(device.sim.address(), fields).get()) != 0 ||
      BSConfiguration_GetTargetBSRef(context, &ref) != 0 ||
      BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(device.sim.password()).get()) != 0) {
    BSConfiguration_Release(context);
    return state.SkipWithError("no configuration context");
  }
  for (auto _ : state) {
    end.done.store(false, std::memory_order_relaxed);
    if (BSConfiguration_ReadPropertiesAsync(context, nullptr) != 0) {
      state.SkipWithError("read not queued");
      break;
    }
    while (!end.done.load(std::memory_order_acquire)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (end.status != 0) {
      state.SkipWithError(("read failed: " + std::to_string(end.status)).c_str());
      break;
    }
  }
  BSConfiguration_Release(context);
}
BENCHMARK(BM_ReadThroughTheEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadConfigurationAlone(benchmark::State& state) {
  wb::testing::SimulatedDevice device;
  if (device.init(kFixture) != 0) return state.SkipWithError("no device");
  for (auto _ : state) {
    if (const MXPStatus status = BSReadConfiguration(device.ref, nullptr, true); status != 0) {
      state.SkipWithError(("read failed: " + std::to_string(status)).c_str());
      break;
    }
  }
}
BENCHMARK(BM_ReadConfigurationAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
