#pragma once
// A simulated base station serving a device fixture, with capabilities added
// to its "feat", and a device handle that has read it through
// BSReadConfiguration, as the program reads a device. For tests and
// benchmarks of the device operations of a handle; the handle may instead
// read a simulator started by hand (SimTargetFromEnvironment).
#include "device/bsref/bsref.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_target.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace wb::testing {

// A device handle as discovery makes it (a browse record with the product),
// aimed at `address`, with `password` as its original device password.
MXPStatus SimDevice_CreateHandle(const std::string& address, const std::string& password, int32_t product,
                                 BSRef* outRef);

// What a browse record made by SimDevice_CopyBrowseRecord names.
struct SimBrowseRecordFields {
  std::string name = "Box";
  int32_t product = 120;
  std::string wanMAC = "02:10:00:00:00:00";
  std::string radioMAC = "02:10:00:00:00:01";
  bool wideArea = false;  // its one service is in a wide-area domain, else wired in "local."
};

// A browse record as discovery makes it of the device at `address`
// ("host:port"): its identity at the top level and in "txt", and one
// service whose DNS name is the address, so that a handle made from the
// record (BSCreateWithRecord) reaches the device without DNS-SD.
Ref<Dictionary> SimDevice_CopyBrowseRecord(const std::string& address, const SimBrowseRecordFields& fields = {});

struct SimulatedDevice {
  explicit SimulatedDevice(SimConfig config = {});
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // Starts the simulator, makes the handle and reads the device into it;
  // the first failing status.
  MXPStatus init(const char* fixture, std::initializer_list<const char*> features = {});
  // No simulator of its own: the handle reads the device started by hand.
  MXPStatus initAt(const SimTarget& target);
  // Whether the device is this object's simulator, whose store and requests can be looked at.
  bool own() const { return bool(properties); }
  // Starts `other` serving what this device's simulator serves, and aims
  // the handle at it: its faults then meet a handle that has read a device.
  MXPStatus aimAt(BaseStationSim* other) const;
  // The device's stored value of a code, decoded; null when it has none.
  ValuePtr stored(const char* code) const;
  // The requests of one command the device received, oldest first.
  std::vector<SimRequest> requests(uint32_t command) const;

  BaseStationSim sim;
  Ref<Dictionary> properties;  // what the simulator serves; none for a device started by hand
  BSRef ref = nullptr;
};

}  // namespace wb::testing
