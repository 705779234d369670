/*
 * Makes device handles that reach a simulated base station without discovery.
 * SimulatedDevice::init loads a fixture into the object's own simulator, starts it, aims a new
 * handle at its address and reads the configuration through that handle. Afterwards stored() and
 * requests() look at the simulator's side of the exchange, while ref is the program's side. initAt
 * makes only the handle and leaves properties null, which own() and aimAt() use to tell the two
 * cases apart.
 */
#include "testing/basestation_sim/simulated_device.h"

#include "device/bsref/bsref_internal.h"

#include "device/mxp/mxp_property_table.h"
#include "device/mxp/mxp_value_codec.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"

namespace wb::testing {

MXPStatus SimDevice_CreateHandle(const std::string& address, const std::string& password, int32_t product,
                                 BSRef* outRef) {
  BSSetDefaultProfileName("Default");  // as the application names it at start; a device with profiles needs it
  Ref<Dictionary> record = Dictionary::create();
  record->set("syVs", String::create("7.9.1"));
  record->set("syWV", Number::create(product));
  record->set("name", String::create("Box"));
  // The record names no service, so the address set on the model below is what aims the handle.
  record->set("services", Array::create());
  MXPStatus status = BSCreateWithRecord(outRef, record.get());
  if (status != kMXPStatus_NoError) return status;
  (*outRef)->model->SetHostAddress(address);
  // The handle is already in *outRef by now, so the caller releases it even when this last step
  // fails.
  return BSSetPropertyCFOrig(*outRef, "bsDP", String::create(password).get());
}

Ref<Dictionary> SimDevice_CopyBrowseRecord(const std::string& address, const SimBrowseRecordFields& fields) {
  Ref<Dictionary> txt = Dictionary::create();
  txt->set("syVs", String::create("7.9.1"));
  txt->set("syWV", Number::create(fields.product));
  txt->set("syNm", String::create(fields.name));
  txt->set("waMA", String::create(fields.wanMAC));
  txt->set("raMA", String::create(fields.radioMAC));
  Ref<Dictionary> record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", String::create(fields.name));
  Ref<Dictionary> service = Dictionary::create();
  service->set("dnsName", String::create(address));
  service->set("domain", String::create(fields.wideArea ? "wavebox.example." : "local."));
  service->set("ifname", String::create("en0"));
  Ref<Array> services = Array::create();
  services->append(service);
  record->set("services", services);
  return record;
}

SimulatedDevice::SimulatedDevice(SimConfig config) : sim(std::move(config)) {}

// The body runs before the members are destroyed, so the handle goes while the simulator still
// exists. ref is still null if init failed before it made a handle.
SimulatedDevice::~SimulatedDevice() { BSRelease(ref); }

MXPStatus SimulatedDevice::init(const char* fixtureName, std::initializer_list<const char*> features) {
  std::vector<MXPPropertyCode> codes;
  for (const char* text : features) {
    MXPPropertyCode code = 0;
    // The features are converted before anything is loaded or started, so a bad one leaves
    // properties null and the simulator untouched.
    if (MXPPropertyCode_FromCString(text, -1, &code) != kMXPStatus_NoError) return kMXPStatus_BadArgument;
    codes.push_back(code);
  }
  properties = SimFixture_CopyWithFeatures(fixtureName, codes);
  if (!properties) return kMXPStatus_CannotOpenFile;
  // Stays 0 when the fixture has no "syWV" or one that is not a number; the handle is then made
  // with product 0.
  int32_t product = 0;
  if (const Value* given = properties->get("syWV"); given && given->asNumber()) {
    product = static_cast<int32_t>(given->asNumber()->int64Value());
  }
  // Each step runs only if the ones before it succeeded, so status keeps the first failure. The
  // address is asked for after start(), and the read needs the finished handle.
  MXPStatus status = sim.loadFixture(*properties);
  if (status == kMXPStatus_NoError) status = sim.start();
  if (status == kMXPStatus_NoError) status = SimDevice_CreateHandle(sim.address(), sim.password(), product, &ref);
  if (status == kMXPStatus_NoError) status = BSReadConfiguration(ref, nullptr, false);
  return status;
}

MXPStatus SimulatedDevice::initAt(const SimTarget& target) {
  // The product the browse record names; the read takes the device's own.
  MXPStatus status = SimDevice_CreateHandle(target.address, target.password, 120, &ref);
  if (status == kMXPStatus_NoError) status = BSReadConfiguration(ref, nullptr, false);
  return status;
}

MXPStatus SimulatedDevice::aimAt(BaseStationSim* other) const {
  // Needs an earlier successful load by init: after initAt there are no properties to serve.
  if (!properties || !ref) return kMXPStatus_BadArgument;
  MXPStatus status = other->loadFixture(*properties);
  if (status == kMXPStatus_NoError) status = other->start();
  // Only the host address changes, and only once the other simulator runs; after a failed load or
  // start the handle still points at its former device. The method can be const because it changes
  // the model behind ref, not ref itself.
  if (status == kMXPStatus_NoError) ref->model->SetHostAddress(other->address());
  return status;
}

ValuePtr SimulatedDevice::stored(const char* code) const {
  MXPPropertyCode value = 0;
  // A code that cannot be parsed gives null, just like a code without a stored value, so a caller
  // cannot tell a misspelt code from a missing value.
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
