// Settings functions over a handle: default names, the shared disk's server
// name, and the time zone and region taken from the host.
#include "core/text/name_text.h"
#include "device/basestation/time_zone.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_internal.h"
#include "device/properties/property_info.h"

#include <QLocale>

#include <atomic>

namespace {

// Null for a null handle as well as for one without a model, so callers need a single test.
BaseStation* _Model(BSRef ref) { return ref ? ref->model : nullptr; }

std::string _HostCountryCode() {
  const QLocale locale = QLocale::system();
  // Without a territory there is no code to give; callers take the empty string as "country
  // unknown".
  if (locale.territory() == QLocale::AnyTerritory) return std::string();
  return QLocale::territoryToCode(locale.territory()).toStdString();
}

// Null selects the host's locale. It is atomic because the source may be replaced while another
// thread reads it.
std::atomic<BSLocaleCountrySource> g_countrySource{nullptr};

// Whether a change of the code is pending.
bool _HasPendingChange(BaseStation* model, MXPPropertyCode code) {
  // Only the status matters and the value is dropped. Any failure to read a new value counts as no
  // pending change.
  wb::ValuePtr pending;
  return model->GetPropertyCF(BSSettings_CreateStringFromCode(code)->str().c_str(), &pending,
                              eWhichValue_New) == kMXPStatus_NoError;
}

}  // namespace

bool BSCopyDefaultName(BSRef ref, std::string* outName) {
  BaseStation* model = _Model(ref);
  if (!model || !outName) return false;
  // Held over both reads, so the product number and the address come from the same state of the
  // model.
  BaseStation::Locker lock(*model);
  int32_t product = 0;
  if (model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current) !=
      kMXPStatus_NoError)
    return false;
  wb::ValuePtr mac;
  if (model->GetPropertyForCodeLocked(MXPCode("raMA"), &mac, eWhichValue_Current) !=
      kMXPStatus_NoError)
    return false;
  return BSSettings_FormatDefaultName(static_cast<uint32_t>(product),
                                      mac ? mac->asString() : nullptr, outName);
}

bool BSSettings_CopyDiskPasswordServerName(BSRef ref, const char* deviceName,
                                           std::string* outName) {
  if (!outName) return false;
  char label[kDNSLabelBufferSize] = {};
  DNSLabel_FromName(deviceName ? deviceName : "", label);
  // A name can be present and still leave no usable label. "Mary's Box!" gives "Marys-Box", but
  // "***" gives nothing and falls back to the default name, such as "Base-Station-334441".
  if (label[0] == '\0') {
    std::string defaultName;
    if (!BSCopyDefaultName(ref, &defaultName)) return false;
    DNSLabel_FromName(defaultName.c_str(), label);
    if (label[0] == '\0') return false;
  }
  *outName = label;
  return true;
}

void BSSettings_SetLocaleCountrySource(BSLocaleCountrySource source) {
  g_countrySource.store(source);
}

std::string BSSettings_CopyLocaleCountryCode() {
  // Loaded once, so the pointer tested is the pointer called even if the source is replaced in
  // between.
  const BSLocaleCountrySource source = g_countrySource.load();
  return source ? source() : _HostCountryCode();
}

MXPStatus BSSettings_SetTimeZoneFromSystem(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_BadArgument;
  // Spans the pending check and the set, so a change made under the lock by another thread can't
  // slip in between and be overwritten.
  BaseStation::Locker lock(*model);
  // A device without "RTCl" and a change already pending both count as success with nothing set;
  // kMXPStatus_NoError therefore doesn't prove that the host's zone was applied.
  if (!model->HasFeature(MXPCode("RTCl")) || _HasPendingChange(model, MXPCode("bsTZ")))
    return kMXPStatus_NoError;
  const std::string name = TimeZone_CopySystemName();
  if (name.empty()) {
    WB_LOG(basestation_api, kLogLevelError, "### No time-zone name from the host\n");
    return kMXPStatus_NotFound;
  }
  return model->SetPropertyStringForCode(MXPCode("bsTZ"), name.c_str(), eWhichValue_Current);
}

bool BSSettings_MatchAllowedRegion(const wb::Array* allowed, int32_t tableIndex,
                                   int32_t* outRegion) {
  if (!allowed || !outRegion) return false;
  for (const wb::ValuePtr& item : *allowed) {
    const wb::Number* number = item ? item->asNumber() : nullptr;
    int64_t value = 0;
    // An entry that isn't an exact integer ends the search with false, even if a later one would
    // match. A match found before it still wins.
    if (!number || !number->exactInt64(&value)) return false;
    // Maps the device's value to a table index: 50 is index 0, 51 is index 1, others stand for
    // themselves. The caller gets the device's value back, not the index: index 1 against {50, 51}
    // yields 51. With {0, 50} and index 0, the first match, 0, wins.
    const int64_t index = value == 51 ? 1 : value == 50 ? 0 : value;
    if (index == tableIndex) {
      *outRegion = static_cast<int32_t>(value);
      return true;
    }
  }
  return false;
}

bool BSSettings_GetRegionForCountry(BSRef ref, const char* countryCode, int32_t* outRegion) {
  if (!countryCode || !outRegion) return false;
  // The index is stored before the allowed values are checked, so on a false return the output may
  // already hold it. Callers must go by the return value.
  const int32_t index = BSSettings_LookupCountry(countryCode);
  *outRegion = index;
  wb::Ref<wb::Array> allowed;
  if (BSSettings_CopyAllowedValuesForKey(ref, "syRe", false, &allowed) != kMXPStatus_NoError)
    return false;
  return BSSettings_MatchAllowedRegion(allowed.get(), index, outRegion);
}

// Zero means no model or no known country, or a region that really is 0; -1 means that the country
// is known but no allowed region was matched.
int32_t BSSettings_GetRegionFromLocale(BSRef ref) {
  if (!_Model(ref)) return 0;
  const std::string country = BSSettings_CopyLocaleCountryCode();
  if (country.empty()) return 0;
  int32_t region = 0;
  return BSSettings_GetRegionForCountry(ref, country.c_str(), &region) ? region : -1;
}

MXPStatus BSSettings_SetRegionFromLocale(BSRef ref, bool fallBackToZero) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_BadArgument;
  BaseStation::Locker lock(*model);
  if (_HasPendingChange(model, MXPCode("syRe"))) return kMXPStatus_NoError;
  int32_t region = BSSettings_GetRegionFromLocale(ref);
  // Only an unmatched country gets here. An unknown one has already become region 0 and is set
  // whatever fallBackToZero says.
  if (region < 0) {
    if (!fallBackToZero) return kMXPStatus_NotFound;
    region = 0;
  }
  return model->SetPropertyIntForCode(MXPCode("syRe"), region, eWhichValue_Current);
}
