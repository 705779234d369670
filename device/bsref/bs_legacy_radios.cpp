// The legacy radio settings of devices without "wiPL" and the first radio
// of "WiFi" that the model keeps them in, converted both ways. No I/O.
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_internal.h"

#include <algorithm>
#include <iterator>

namespace {

// Both directions walk this one table, so a code added here is gathered into "WiFi" and also
// carried back to its own property. The count asserted below has to change with it.
constexpr MXPPropertyCode kLegacyRadioCodes[] = {
    MXPCode("raNm"), MXPCode("raCl"), MXPCode("raSk"), MXPCode("raWM"), MXPCode("raEA"), MXPCode("raCr"),
    MXPCode("raWE"), MXPCode("raKT"), MXPCode("raRo"), MXPCode("raCA"), MXPCode("raCh"), MXPCode("raWC"),
    MXPCode("raMu"), MXPCode("raMd"), MXPCode("raPo"), MXPCode("raSt"), MXPCode("rTSN"), MXPCode("mxEn"),
    MXPCode("wdFl"), MXPCode("wdLs"), MXPCode("dWDS"), MXPCode("dwFl"), MXPCode("raFl"), MXPCode("raI1"),
    MXPCode("raAu"), MXPCode("raSe"), MXPCode("raF2"), MXPCode("raI2"), MXPCode("raU2"), MXPCode("raS2"),
    MXPCode("raCi"),
};
static_assert(std::size(kLegacyRadioCodes) == 31);

// These two statuses mean that a setting has no value; the loops skip it for them, while another
// failure ends the loop.
bool _IsNotThere(MXPStatus status) { return status == kMXPStatus_Absent || status == kMXPStatus_NotFound; }

std::string _RadioKey(MXPPropertyCode code) {
  // "wdLs" is the one code whose dictionary key is not its own four characters. Reading and
  // writing both take the key from here, so the two directions agree on it.
  if (code == MXPCode("wdLs")) return "legacywds";
  wb::Ref<wb::String> text = BSCreateStringFromPropertyCode(code);
  return text ? text->str() : std::string();
}

// A null model counts as not using legacy radios, so callers that have only checked ref return
// kMXPStatus_NoError before they would lock it.
bool _UsesLegacyRadios(BaseStation* model) { return model && !model->HasFeature(MXPCode("wiPL")); }

}  // namespace

bool BSIsLegacyRadioCode(MXPPropertyCode code) {
  return std::find(std::begin(kLegacyRadioCodes), std::end(kLegacyRadioCodes), code) != std::end(kLegacyRadioCodes);
}

// Reads with GetPropertyForCodeLocked and takes no lock itself;
// BSSynthesizeWiFiFromLegacyProperties holds the lock around its whole loop.
MXPStatus BSSetDictionaryFromProperty(BSRef ref, wb::Dictionary* radio, MXPPropertyCode code) {
  if (!ref || !ref->model || !radio) return kMXPStatus_BadArgument;
  BaseStation* model = ref->model;
  wb::ValuePtr value;
  MXPStatus status = model->GetPropertyForCodeLocked(code, &value, eWhichValue_Current);
  // An absent value is not returned yet, because four of the codes get a default below.
  if (status != kMXPStatus_NoError && !_IsNotThere(status)) return status;
  if (!value) {
    switch (code) {
      case MXPCode("rTSN"): value = wb::Boolean::get(false); break;
      case MXPCode("raF2"):
      case MXPCode("raSt"): value = wb::Number::create(0); break;
      case MXPCode("wdLs"): {
        // "legacywds" is always present: the model's form of an empty list.
        status = model->ConvertFromDevice(code, wb::Data::create(nullptr, 0).get(), &value);
        if (status != kMXPStatus_NoError) return status;
        break;
      }
      // A read can succeed and still give no value. That becomes kMXPStatus_NotFound, so the
      // caller skips the setting and no null is stored.
      default: return _IsNotThere(status) ? status : kMXPStatus_NotFound;
    }
  }
  return radio->set(_RadioKey(code), value) ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

MXPStatus BSSetPropertyFromDictionary(BSRef ref, const wb::Dictionary* radio, MXPPropertyCode code) {
  if (!ref || !ref->model || !radio) return kMXPStatus_BadArgument;
  wb::Value* value = radio->get(_RadioKey(code));
  if (!value) return kMXPStatus_NotFound;
  return ref->model->SetPropertyForCode(code, value, eWhichValue_Current);
}

MXPStatus BSSynthesizeWiFiFromLegacyProperties(BSRef ref) {
  if (!ref || !_UsesLegacyRadios(ref->model)) return kMXPStatus_NoError;
  // Held from the first read to the final write, so the radio is put together from one state of
  // the model.
  BaseStation::Locker lock(*ref->model);
  wb::Ref<wb::Dictionary> radio = wb::Dictionary::create();
  for (MXPPropertyCode code : kLegacyRadioCodes) {
    const MXPStatus status = BSSetDictionaryFromProperty(ref, radio.get(), code);
    if (status == kMXPStatus_NoError || _IsNotThere(status)) continue;  // a setting without value is left out
    WB_LOG(basestation_api, kLogLevelError, "### radio settings cannot be gathered (code='%C'): %d\n", code, status);
    return status;
  }
  wb::Ref<wb::Array> radios = wb::Array::create();
  radios->append(radio);
  wb::Ref<wb::Dictionary> wifi = wb::Dictionary::create();
  wifi->set("radios", radios);
  // Stored as the original value, which is what BSSyncLegacyPropertiesFromWiFi later compares the
  // current "WiFi" with to find edited settings.
  return ref->model->SetPropertyForCode(MXPCode("WiFi"), wifi.get(), eWhichValue_Original);
}

namespace {

// The first radio of a "WiFi" value, or none.
const wb::Dictionary* _FirstRadio(const wb::Value* wifi) {
  const wb::Dictionary* settings = wifi ? wifi->asDictionary() : nullptr;
  const wb::Value* radios = settings ? settings->get("radios") : nullptr;
  const wb::Value* first = radios && radios->asArray() ? radios->asArray()->at(0) : nullptr;
  return first ? first->asDictionary() : nullptr;
}

// The pointer test also makes two missing values equal; a value on one side only is a difference.
bool _SameValue(const wb::Value* a, const wb::Value* b) { return a == b || (a && b && a->equals(*b)); }

}  // namespace

// A radio setting changed in "WiFi" goes to its separate property. One
// changed by its code alone (a by-code edit, a top-level path) is carried
// into "WiFi" instead, so that this synchronisation before a write does not
// put the device's value back over it, and "WiFi" shows it too.
MXPStatus BSSyncLegacyPropertiesFromWiFi(BSRef ref) {
  if (!ref || !_UsesLegacyRadios(ref->model)) return kMXPStatus_NoError;
  BaseStation* model = ref->model;
  BaseStation::Locker lock(*model);
  wb::ValuePtr wifi, originalWiFi;
  MXPStatus status = model->GetPropertyForCodeLocked(MXPCode("WiFi"), &wifi, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!_FirstRadio(wifi.get())) return kMXPStatus_NotFound;
  // Without an original, each setting present in the current radio counts as edited in "WiFi" and
  // goes to its property.
  if (model->GetPropertyForCodeLocked(MXPCode("WiFi"), &originalWiFi, eWhichValue_Original) != kMXPStatus_NoError) {
    originalWiFi.reset();
  }
  const wb::Dictionary* originalRadio = _FirstRadio(originalWiFi.get());
  wb::ValuePtr carried;  // "WiFi" with the by-code edits, made on the first one
  for (MXPPropertyCode code : kLegacyRadioCodes) {
    const std::string key = _RadioKey(code);
    // Looked up again in each round, because the first by-code edit replaces wifi with the copy as
    // the source.
    const wb::Dictionary* radio = _FirstRadio(carried ? carried.get() : wifi.get());
    const bool editedInWiFi = !_SameValue(radio->get(key), originalRadio ? originalRadio->get(key) : nullptr);
    wb::ValuePtr pending;
    MXPStatus read = kMXPStatus_Absent;
    // An edit made in "WiFi" wins: the property's own pending value is then not even read. With
    // "A" in the original, "B" in "WiFi" and "C" set by code, the property becomes "B".
    if (!editedInWiFi) {
      BaseStation::RawAccess raw(*model);  // the stored value, not what an accessor derives from it
      read = model->GetPropertyForCodeLocked(code, &pending, eWhichValue_New);
    }
    if (read == kMXPStatus_NoError && pending) {
      // The value read from the model stays as it is. The copy has mutable containers, which is
      // what makes the const_cast on the next line valid.
      if (!carried) carried = wb::ValueDeepCopy(wifi.get(), wb::Mutability::MutableContainers);
      wb::Dictionary* target = carried ? const_cast<wb::Dictionary*>(_FirstRadio(carried.get())) : nullptr;
      if (!target || !target->set(key, pending)) return kMXPStatus_NoMemory;
      continue;
    }
    // Also reached for settings changed nowhere, which are set to the value "WiFi" already has. If
    // this fails, properties set in earlier rounds stay set and the carried edits are not written
    // to "WiFi".
    status = BSSetPropertyFromDictionary(ref, radio, code);
    if (status == kMXPStatus_NoError || _IsNotThere(status)) continue;
    WB_LOG(basestation_api, kLogLevelError, "### radio setting cannot be kept (code='%C'): %d\n", code, status);
    return status;
  }
  return carried ? model->SetPropertyForCode(MXPCode("WiFi"), carried.get(), eWhichValue_Current) : kMXPStatus_NoError;
}

MXPStatus BSRebuildWiFiAfterProfileSwitch(BSRef ref) {
  if (!ref || !_UsesLegacyRadios(ref->model)) return kMXPStatus_NoError;
  // BSSynthesizeWiFiFromLegacyProperties takes the same lock again while this one is held, so the
  // lock has to allow nesting on one thread. Holding it here joins the reset and the rebuild into
  // one step.
  BaseStation::Locker lock(*ref->model);
  const MXPStatus status = ref->model->SetPropertyForCode(MXPCode("WiFi"), nullptr, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  return BSSynthesizeWiFiFromLegacyProperties(ref);
}
