#include "device/basestation/basestation_allowed_values.h"

#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/bsref/bs_radios.h"

#include <string>

namespace {

constexpr int64_t kGroupDivider = 8888;

bool _Append(wb::Array* list, int64_t value) { return list->append(wb::MakeNumber(value)); }

std::string _Sibling(const char* path, const char* code) { return BaseStation::ReplaceLastPathComponent(path, code); }

// The per-mode key of the region limits, or nullptr when the mode has none.
const char* _ModeChannelsKey(int32_t mode) {
  switch (mode) {
    case 1: return "b_only_channels";
    case 2: return "bg_channels";
    case 3: return "g_only_channels";
    case 4: return "a_only_channels";
    case 5:
    case 10: return "an_channels";
    case 6: return "bgn_channels";
    case 7: return "2_4GHz_n_only_channels";
    case 8: return "5GHz_n_only_channels";
    default: return nullptr;
  }
}

const wb::Array* _NonEmptyArray(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = key && entry ? entry->get(key) : nullptr;
  const wb::Array* list = value ? value->asArray() : nullptr;
  return list && list->count() > 0 ? list : nullptr;
}

// The channels of the device's region for the mode (steps 5 and 6).
MXPStatus _AppendRegionChannels(BaseStation* model, const char* keyPath, const wb::Dictionary* limits, int32_t mode,
                                bool includeAll, wb::Array* list) {
  int32_t region = 0;
  MXPStatus status = model->GetPropertyIntForCode(MXPCode("syRe"), &region, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const auto bits = static_cast<uint32_t>(mode);
  const char* bandKey = "2_4GHz_channels";
  if (BSPhyModeIncludes5GHz(bits)) {
    bool wide = false;
    status = model->GetPropertyBool(_Sibling(keyPath, "raWC").c_str(), &wide, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    bandKey = wide ? "5GHz_wide_channels" : "5GHz_channels";
  }
  if (!includeAll && !BSPhyModeIncludes24GHz(bits)) return kMXPStatus_NoError;
  const wb::Value* regionsValue = limits->get("regions");
  const wb::Array* regions = regionsValue ? regionsValue->asArray() : nullptr;
  for (size_t i = 0; regions && i < regions->count(); ++i) {
    const wb::Dictionary* entry = regions->at(i)->asDictionary();
    const wb::Number* number = entry && entry->get("region") ? entry->get("region")->asNumber() : nullptr;
    int64_t entryRegion = 0;
    if (!number || !number->exactInt64(&entryRegion)) return kMXPStatus_NoError;  // a malformed entry ends the list
    if (entryRegion != region) continue;
    const wb::Array* channels = _NonEmptyArray(entry, _ModeChannelsKey(mode));
    if (!channels) {
      const wb::Value* band = entry->get(bandKey);
      channels = band ? band->asArray() : nullptr;
    }
    if (!channels) return kMXPStatus_NoError;
    if (list->count() > 0 && !_Append(list, kGroupDivider)) return kMXPStatus_DeviceNoMemory;
    for (size_t n = 0; n < channels->count(); ++n) {
      if (!list->append(wb::ValuePtr::retain(channels->at(n)))) return kMXPStatus_DeviceNoMemory;
    }
    return kMXPStatus_NoError;
  }
  return kMXPStatus_NoError;
}

MXPStatus _BuildChannels(BaseStation* model, const char* keyPath, bool includeAll, wb::Array* list) {
  const bool dualBand = model->HasFeature(MXPCode("sbDB"));
  if (dualBand && BSStartsWithRadioPlaceholder(keyPath)) {
    bool wds = false;
    uint32_t bit = 0;
    MXPStatus status = model->GetWDSRadioState(&wds, &bit, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    if (!wds && !_Append(list, 1000)) return kMXPStatus_DeviceNoMemory;
    return _Append(list, 2000) ? kMXPStatus_NoError : kMXPStatus_DeviceNoMemory;
  }
  int32_t mode = 0;
  int32_t wdsFlags = 0;
  int32_t mask = 0;
  MXPStatus status = model->GetPropertyInt(_Sibling(keyPath, "raMd").c_str(), &mode, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt(_Sibling(keyPath, "wdFl").c_str(), &wdsFlags, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) status = model->GetPropertyIntForCode(MXPCode("raLC"), &mask, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  mask &= 0xFFFF;
  if (!dualBand && model->HasFeature(MXPCode("AChS")) && wdsFlags == 0 && !_Append(list, 1000)) {
    return kMXPStatus_DeviceNoMemory;
  }
  wb::Value* limitsValue = nullptr;
  const bool readLimits =
      model->GetPropertyForCode(MXPCode("syLR"), &limitsValue, eWhichValue_Current) == kMXPStatus_NoError;
  const wb::Dictionary* limits = readLimits && limitsValue ? limitsValue->asDictionary() : nullptr;
  if (!limits || limits->count() == 0) {
    if (!BSPhyModeIncludes5GHz(static_cast<uint32_t>(mode))) {
      if (list->count() > 0 && !_Append(list, kGroupDivider)) return kMXPStatus_DeviceNoMemory;
      const int last = mode == 1 ? 14 : 13;
      for (int channel = 1; channel <= last; ++channel) {
        if ((mask & (1 << (channel - 1))) != 0 && !_Append(list, channel)) return kMXPStatus_DeviceNoMemory;
      }
    }
  } else {
    status = _AppendRegionChannels(model, keyPath, limits, mode, includeAll, list);
    if (status != kMXPStatus_NoError) return status;
  }
  if (model->HasFeature(MXPCode("11ac")) && list->count() > 0) {
    if (!_Append(list, kGroupDivider) || !_Append(list, 3000)) return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

MXPStatus _BuildRates(BaseStation* model, const char* keyPath, wb::Array* list) {
  int32_t product = 0;
  int16_t mode = 0;
  MXPStatus status = model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt16(_Sibling(keyPath, "raMd").c_str(), &mode, eWhichValue_Current);
  }
  if (status != kMXPStatus_NoError) return status;
  if (!model->HasFeature(MXPCode("MCRt")) && product >= 3) return kMXPStatus_NoDHCPReservations;
  static const int64_t k5GHz[] = {6, 9, 18, 24, 36};
  static const int64_t k24GHz[] = {1, 2, 85, 17};
  static const int64_t kBasic[] = {1, 2};
  std::vector<int64_t> rates;
  switch (mode) {
    case 4: case 5: case 7: case 8: case 10: rates.assign(std::begin(k5GHz), std::end(k5GHz)); break;
    case 1: case 2: case 6: rates.assign(std::begin(k24GHz), std::end(k24GHz)); break;
    case 3:
      rates.assign(std::begin(k24GHz), std::end(k24GHz));
      rates.insert(rates.end(), std::begin(k5GHz), std::end(k5GHz));
      break;
    default: rates.assign(std::begin(kBasic), std::end(kBasic)); break;
  }
  for (int64_t rate : rates) {
    if (!_Append(list, rate)) return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

template <class Build>
MXPStatus _RunBuilder(wb::Ref<wb::Array>* outValues, Build build) {
  if (!outValues) return kMXPStatus_MissingOrWrongType;
  wb::Ref<wb::Array> list = wb::Array::create();
  if (!list) return kMXPStatus_DeviceNoMemory;
  const MXPStatus status = build(list.get());
  if (status != kMXPStatus_NoError) {
    outValues->reset();
    return status;
  }
  *outValues = std::move(list);
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus AllowedValues_raCh(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll) {
  if (!model || !keyPath) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  return _RunBuilder(outValues, [&](wb::Array* list) { return _BuildChannels(model, keyPath, includeAll, list); });
}

MXPStatus AllowedValues_raMu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll) {
  (void)includeAll;
  if (!model || !keyPath) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  return _RunBuilder(outValues, [&](wb::Array* list) { return _BuildRates(model, keyPath, list); });
}
