#pragma once
// Device handles aimed at simulated base stations, for the end-to-end tests
// of reading and writing a device.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wb::testing {

struct DeviceHandle {
  BSRef ref = nullptr;
  DeviceHandle() = default;
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  ~DeviceHandle() { BSRelease(ref); }
};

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

// A device handle as discovery makes it (a browse record with the
// product), aimed at `address` with the device password.
inline void OpenDeviceHandle(DeviceHandle* handle, const std::string& address, const std::string& password,
                             int32_t product) {
  BSSetDefaultProfileName("Default");  // as the application names it at start; a device with profiles needs it
  Ref<Dictionary> record = Dictionary::create();
  record->set("syVs", String::create("7.9.1"));
  record->set("syWV", Number::create(product));
  record->set("name", String::create("Box"));
  record->set("services", Array::create());
  ASSERT_EQ(BSCreateWithRecord(&handle->ref, record.get()), kMXPStatus_NoError);
  handle->ref->model->SetHostAddress(address);
  ASSERT_EQ(BSSetPropertyCFByCode(handle->ref, MXPCode("bsDP"), String::create(password).get()), kMXPStatus_NoError);
}

inline void OpenDeviceHandle(DeviceHandle* handle, const BaseStationSim& sim, SimProfile profile) {
  OpenDeviceHandle(handle, sim.address(), SimConfig().password, SimProfile_Info(profile).product);
}

}  // namespace wb::testing
