#include "testing/basestation_sim/simulated_device.h"

#include "device/bsref/bsref_internal.h"

#include "device/mxp/mxp_property_table.h"
#include "device/mxp/mxp_value_codec.h"
#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/fixtures/device_fixtures.h"

namespace wb::testing {

SimulatedDevice::SimulatedDevice(SimConfig config) : sim(std::move(config)) {}

SimulatedDevice::~SimulatedDevice() { BSRelease(ref); }

MXPStatus SimulatedDevice::init(const char* fixtureName, std::initializer_list<const char*> features) {
  Ref<Dictionary> fixture = LoadDeviceFixture(fixtureName);
  if (!fixture) return kMXPStatus_CannotOpenFile;
  std::vector<uint8_t> feat;
  if (const Value* given = fixture->get("feat"); given && given->asData()) feat = given->asData()->vector();
  for (const char* code : features) feat.insert(feat.end(), code, code + 4);
  Ref<Data> featData = Data::create(feat.data(), feat.size());
  MXPStatus status = sim.loadFixture(*fixture);
  if (status == kMXPStatus_NoError) status = sim.setProperty(MXPCode("feat"), *featData);
  if (status == kMXPStatus_NoError) status = sim.start();
  if (status != kMXPStatus_NoError) return status;
  Ref<Dictionary> record = Dictionary::create();
  record->set("syVs", String::create("7.9.1"));
  record->set("syWV", ValuePtr::retain(fixture->get("syWV")));
  status = BSCreateWithRecord(&ref, record.get());
  if (status != kMXPStatus_NoError) return status;
  ref->model->SetHostAddress(sim.address());
  status = BSSetPropertyCFOrig(ref, "bsDP", String::create(sim.password()).get());
  if (status == kMXPStatus_NoError) status = LoadFixtureIntoModel(fixtureName, ref->model, false, nullptr);
  if (status == kMXPStatus_NoError) {
    status = ref->model->SetPropertyFromDevice(MXPCode("feat"), featData.get(), eWhichValue_Original);
  }
  if (status == kMXPStatus_NoError) status = ref->model->Prepare(true);
  if (status == kMXPStatus_NoError) status = BSSynthesizeWiFiFromLegacyProperties(ref);
  if (status == kMXPStatus_NoError) ref->model->SetReadSettingsDone();
  return status;
}

ValuePtr SimulatedDevice::stored(const char* code) const {
  MXPPropertyCode value = 0;
  if (MXPPropertyCode_FromCString(code, -1, &value) != kMXPStatus_NoError) return nullptr;
  const std::vector<uint8_t> bytes = sim.propertyBytes(value);
  ValuePtr decoded;
  if (!bytes.empty()) MXPPropertyValue_CreateCFFromBytes(value, bytes.data(), bytes.size(), true, &decoded);
  return decoded;
}

std::vector<SimRequest> SimulatedDevice::requests(uint32_t command) const {
  std::vector<SimRequest> found;
  for (SimRequest& request : sim.requests()) {
    if (request.command == command) found.push_back(std::move(request));
  }
  return found;
}

}  // namespace wb::testing
