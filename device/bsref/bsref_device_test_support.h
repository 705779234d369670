#pragma once
// Device handles aimed at simulated base stations, for the end-to-end tests
// of reading and writing a device: the simulators of the tests' own, or one
// started by hand and named by the environment.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/basestation_sim_target.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace wb::testing {

struct DeviceHandle {
  BSRef ref = nullptr;
  DeviceHandle() = default;
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  ~DeviceHandle() { BSRelease(ref); }
};

// The simulator started by hand that the environment names, if any.
inline std::optional<SimTarget> External() {
  std::string error;
  auto target = SimTargetFromEnvironment(&error);
  EXPECT_EQ(error, "");
  return target;
}

#define SKIP_WITH_EXTERNAL_SIMULATOR(why)                                               \
  do {                                                                                  \
    if (::wb::testing::External()) GTEST_SKIP() << why << ": not the one started by hand"; \
  } while (0)

// The text at a key path by its value choice, or "<status>" when it cannot be
// read, "<no text>" when it is no text.
inline std::string Text(BSRef ref, const char* path, int which = eWhichValue_Current) {
  ValuePtr value;
  const MXPStatus status = which == eWhichValue_Original ? BSCopyPropertyCFOrig(ref, path, &value)
                           : which == eWhichValue_New    ? BSCopyPropertyCFNew(ref, path, &value)
                                                         : BSCopyPropertyCF(ref, path, &value);
  if (status != kMXPStatus_NoError) return "<" + std::to_string(status) + ">";
  return value && value->asString() ? value->asString()->str() : "<no text>";
}

// The configuration of the profile's device with `faults`.
inline SimConfig ProfileConfig(SimProfile profile, SimFault faults = SimFault::None) {
  SimConfig config;
  SimProfile_Configure(profile, &config);
  config.faults = faults;
  return config;
}

// A started simulator serving the profile's device.
inline std::unique_ptr<BaseStationSim> StartProfile(SimProfile profile, SimConfig config) {
  auto sim = std::make_unique<BaseStationSim>(std::move(config));
  EXPECT_EQ(SimProfile_Load(profile, sim.get()), kMXPStatus_NoError);
  EXPECT_EQ(sim->start(), kMXPStatus_NoError);
  return sim;
}
inline std::unique_ptr<BaseStationSim> StartProfile(SimProfile profile) {
  return StartProfile(profile, ProfileConfig(profile));
}

// A device handle as discovery makes it, aimed at `address` with the device password.
inline void OpenDeviceHandle(DeviceHandle* handle, const std::string& address, const std::string& password,
                             int32_t product) {
  ASSERT_EQ(SimDevice_CreateHandle(address, password, product, &handle->ref), kMXPStatus_NoError);
}

inline void OpenDeviceHandle(DeviceHandle* handle, const BaseStationSim& sim, SimProfile profile) {
  OpenDeviceHandle(handle, sim.address(), SimConfig().password, SimProfile_Info(profile).product);
}

}  // namespace wb::testing
