/*
 * Turns a profile into simulator state from a table row: a fixture name, feature codes to add and
 * the status a login exchange is refused with. The two halves are applied separately.
 * SimProfile_Configure writes the login refusal into a SimConfig, while SimProfile_Load builds a
 * changed copy of the fixture's properties and hands it to a simulator. A caller that wants the
 * whole profile needs both calls.
 */
#include "testing/basestation_sim/basestation_sim_profiles.h"

#include "host/byte_order.h"
#include "testing/fixtures/device_fixtures.h"

namespace wb::testing {
namespace {

constexpr MXPPropertyCode kMinimalRestart[] = {MXPCode("minr"), MXPCode("RsIN")};
constexpr MXPPropertyCode kDirtyType[] = {MXPCode("drTY")};

// Rows may share a fixture and differ in the added codes: "dualband" and "plain" both read
// basestation_dualband, but just the first gains "minr" and "RsIN". The spans point at the
// constant arrays above, so those must keep static storage.
const SimProfileInfo kProfiles[] = {
    {SimProfile::Legacy, "legacy", "basestation_legacy", 3, kMXPStatus_LoginExchangeRefused, {}},
    {SimProfile::Product102, "product102", "basestation_product102", 102, 0, {}},
    {SimProfile::SingleRadio, "wipl", "basestation_wipl", 106, 0, {}},
    {SimProfile::DualBand, "dualband", "basestation_dualband", 108, 0, kMinimalRestart},
    {SimProfile::DirtyType, "drty", "basestation_wipl", 106, 0, kDirtyType},
    {SimProfile::Plain, "plain", "basestation_dualband", 108, 0, {}},
    {SimProfile::Disks, "disks", "basestation_disks", 108, 0, kMinimalRestart},
};

}  // namespace

std::span<const SimProfileInfo> SimProfiles() { return kProfiles; }

// A value without a row falls back to the first one, Legacy, so a new enumerator needs its own row
// here.
const SimProfileInfo& SimProfile_Info(SimProfile profile) {
  for (const SimProfileInfo& info : kProfiles) {
    if (info.profile == profile) return info;
  }
  return kProfiles[0];
}

const SimProfileInfo* SimProfile_Find(std::string_view name) {
  for (const SimProfileInfo& info : kProfiles) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

void SimProfile_Configure(SimProfile profile, SimConfig* config) {
  config->loginRefusal = SimProfile_Info(profile).loginRefusal;
}

// Works on a deep copy, so the loaded fixture keeps its own "feat" and containers.
Ref<Dictionary> SimFixture_CopyWithFeatures(const char* fixture, std::span<const MXPPropertyCode> features) {
  Ref<Dictionary> loaded = LoadDeviceFixture(fixture);
  if (!loaded) return nullptr;
  ValuePtr copy = ValueDeepCopy(loaded.get(), Mutability::MutableContainers);
  Dictionary* properties = copy->asDictionary();
  const Value* feat = properties->get("feat");
  // A missing "feat", or one that is not data, counts as empty; the added codes then make up the
  // whole list.
  std::vector<uint8_t> words = feat && feat->asData() ? feat->asData()->vector() : std::vector<uint8_t>();
  for (MXPPropertyCode code : features) {
    uint8_t bytes[4];
    // Codes are stored as four big-endian bytes each, without separators: adding "minr" and "RsIN"
    // lengthens "feat" by 8 bytes.
    ByteOrder_WriteBig32(bytes, code);
    words.insert(words.end(), bytes, bytes + 4);
  }
  properties->set("feat", Data::create(std::move(words)));
  // `properties` is a plain pointer into `copy`; the extra reference keeps the dictionary alive
  // once `copy` goes out of scope.
  return Ref<Dictionary>::retain(properties);
}

Ref<Dictionary> SimProfile_CopyProperties(SimProfile profile) {
  const SimProfileInfo& info = SimProfile_Info(profile);
  return SimFixture_CopyWithFeatures(info.fixture, info.addedFeatures);
}

MXPStatus SimProfile_Load(SimProfile profile, BaseStationSim* sim) {
  Ref<Dictionary> properties = SimProfile_CopyProperties(profile);
  return properties ? sim->loadFixture(*properties) : kMXPStatus_CannotOpenFile;
}

}  // namespace wb::testing
