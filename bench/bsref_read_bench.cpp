// A full configuration read through a device handle against the simulated
// dual-band base station on loopback: connect, SRP-6a login, the single
// reads, then every property the device supports, decoded into the model.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReadDualBandConfiguration(benchmark::State& state) {
  using wb::testing::SimProfile;
  wb::testing::SimConfig config;
  wb::testing::SimProfile_Configure(SimProfile::DualBand, &config);
  wb::testing::BaseStationSim sim(config);
  if (wb::testing::SimProfile_Load(SimProfile::DualBand, &sim) != 0 || sim.start() != 0) {
    state.SkipWithError("simulator did not start");
    return;
  }
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  record->set("syVs", wb::String::create("7.9.1"));
  record->set("syWV", wb::Number::create(wb::testing::SimProfile_Info(SimProfile::DualBand).product));
  BSRef ref = nullptr;
  if (BSCreateWithRecord(&ref, record.get()) != 0) {
    state.SkipWithError("no handle");
    return;
  }
  ref->model->SetHostAddress(sim.address());
  BSSetPropertyCFByCode(ref, MXPCode("bsDP"), wb::String::create(config.password).get());
  for (auto _ : state) {
    if (const MXPStatus status = BSReadConfiguration(ref, nullptr, true); status != 0) {
      state.SkipWithError(("read failed: " + std::to_string(status)).c_str());
      break;
    }
  }
  state.counters["requested"] = static_cast<double>(ref->model->GetCapabilityList().size());
  state.counters["stored"] = static_cast<double>(sim.propertyCount());
  BSRelease(ref);
}
BENCHMARK(BM_ReadDualBandConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
