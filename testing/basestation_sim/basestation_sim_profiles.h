#pragma once
// Capability profiles of the simulated base station: a device fixture of
// testing/fixtures/ with the capabilities that choose how the device is
// read and written, and the login behaviour of the device it describes.
#include "testing/basestation_sim/basestation_sim.h"

#include <span>
#include <string_view>

namespace wb::testing {

enum class SimProfile {
  Legacy,      // product 3, radios as separate properties; no login exchange (-7), password in each header
  Product102,  // product 102: reached without the login exchange
  SingleRadio, // one radio in "WiFi" ("wiPL"), neither "minr" nor "drTY"
  DualBand,    // "wiPL" and "sbDB" with "minr" and "RsIN"
  DirtyType,   // the single-radio device with "drTY" and without "minr"
  Plain,       // the dual-band device with neither "minr" nor "drTY"
  Disks,       // the dual-band device with a built-in, an external and a locked disk
};

struct SimProfileInfo {
  SimProfile profile;
  const char* name;     // as --profile takes it
  const char* fixture;  // the device fixture, without its extension
  int32_t product;      // its "syWV"
  MXPStatus loginRefusal;
  std::span<const MXPPropertyCode> addedFeatures;  // appended to the fixture's "feat"
};

std::span<const SimProfileInfo> SimProfiles();
const SimProfileInfo& SimProfile_Info(SimProfile profile);
const SimProfileInfo* SimProfile_Find(std::string_view name);

// The profile's login behaviour set in `config`.
void SimProfile_Configure(SimProfile profile, SimConfig* config);
// The device's properties: the fixture with the added features in "feat".
Ref<Dictionary> SimProfile_CopyProperties(SimProfile profile);
// A device fixture (its name without the extension) with `features`
// appended to its "feat"; none when it cannot be loaded.
Ref<Dictionary> SimFixture_CopyWithFeatures(const char* fixture, std::span<const MXPPropertyCode> features);
// Loads the properties into the simulator.
MXPStatus SimProfile_Load(SimProfile profile, BaseStationSim* sim);

}  // namespace wb::testing
