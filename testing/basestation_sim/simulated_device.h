#pragma once
// A simulated base station serving a device fixture, with capabilities added
// to its "feat", and a device handle aimed at it whose model holds what a
// read of the device gives: the fixture's values as original values, the
// model prepared, "WiFi" gathered from the legacy radio settings. For tests
// and benchmarks of the device operations of a handle.
#include "device/bsref/bsref.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <initializer_list>
#include <vector>

namespace wb::testing {

struct SimulatedDevice {
  explicit SimulatedDevice(SimConfig config = {});
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // Starts the simulator and makes the handle; the first failing status.
  MXPStatus init(const char* fixture, std::initializer_list<const char*> features = {});
  // The device's stored value of a code, decoded; null when it has none.
  ValuePtr stored(const char* code) const;
  // The requests of one command the device received, oldest first.
  std::vector<SimRequest> requests(uint32_t command) const;

  BaseStationSim sim;
  BSRef ref = nullptr;
};

}  // namespace wb::testing
