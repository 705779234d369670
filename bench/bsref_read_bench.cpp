// A full configuration read through a device handle against the simulated
// dual-band base station on loopback: connect, SRP-6a login, the single
// reads, then every property the device supports, decoded into the model
// (112 codes, most of them with a value).
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/simulated_device.h"

#include <benchmark/benchmark.h>

namespace {

wb::ValuePtr _SampleValue(uint32_t type) {
  switch (type) {
    case kMXPPropertyType_UTF8: return wb::MakeString("a typical setting value");
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_UInt16:
    case kMXPPropertyType_UInt32: return wb::MakeNumber(1);
    case kMXPPropertyType_Boolean: return wb::MakeBoolean(true);
    case kMXPPropertyType_IPv4: return wb::MakeString("10.0.1.1");
    case kMXPPropertyType_HardwareAddress: return wb::MakeString("00:1B:63:AB:CD:EF");
    case kMXPPropertyType_IPv6: return wb::MakeString("fe80::21b:63ff:feab:cdef");
    default: return nullptr;
  }
}

void BM_ReadDualBandConfiguration(benchmark::State& state) {
  using wb::testing::SimProfile;
  wb::testing::SimConfig config;
  wb::testing::SimProfile_Configure(SimProfile::DualBand, &config);
  wb::testing::BaseStationSim sim(config);
  if (wb::testing::SimProfile_Load(SimProfile::DualBand, &sim) != 0 || sim.start() != 0) {
    state.SkipWithError("simulator did not start");
    return;
  }
  BSRef ref = nullptr;
  if (wb::testing::SimDevice_CreateHandle(sim.address(), config.password,
                                          wb::testing::SimProfile_Info(SimProfile::DualBand).product, &ref) != 0) {
    BSRelease(ref);
    state.SkipWithError("no handle");
    return;
  }
  // The fixture holds the settings the tests look at; a device answers every
  // code it supports. A first read finds them; the plain ones the fixture
  // lacks get a typical value.
  if (BSReadConfiguration(ref, nullptr, true) != 0) {
    state.SkipWithError("first read failed");
    return;
  }
  for (const BSSupportedCode& row : ref->model->GetCapabilityList()) {
    if (!sim.propertyBytes(row.code).empty() || BaseStation::HasDeviceForm(row.code)) continue;
    if (wb::ValuePtr value = _SampleValue(row.type)) sim.setProperty(row.code, *value);
  }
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
