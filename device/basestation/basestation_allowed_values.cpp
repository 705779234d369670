/*
 * Builds the list of values that a base station setting may take, fitted to the model's features,
 * region, radio state and the includeAll flag. A public function checks its arguments, takes the
 * model's lock where it reads the model, and passes a lambda to _RunBuilder, which makes an empty
 * array and hands it to the caller once the lambda succeeds. The builders inside read current
 * settings, often ones that sit beside keyPath, and append numbers in the order they are to
 * appear. They take no lock themselves, so whoever calls them must already hold it. An empty list
 * with kMXPStatus_NoError means that there is nothing to offer, while other statuses travel up
 * unchanged and the partial list is dropped.
 */
#include "device/basestation/basestation_allowed_values.h"

#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/time_zone.h"
#include "device/bsref/bs_radios.h"
#include "device/mxp/mxp_product_table.h"

#include <initializer_list>
#include <span>
#include <vector>

#include <string>

namespace {

// Sits in the same array as the real values and marks the border between two groups, so code that
// reads a list must skip it, and 8888 can't serve as a real value.
constexpr int64_t kGroupDivider = 8888;

bool _Append(wb::Array* list, int64_t value) { return list->append(wb::MakeNumber(value)); }

// Stops at the first failed append and leaves the earlier values in the list; _RunBuilder then
// discards that partial list.
MXPStatus _AppendAll(wb::Array* list, std::span<const int64_t> values) {
  for (int64_t value : values) {
    if (!_Append(list, value)) return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

MXPStatus _AppendAll(wb::Array* list, std::initializer_list<int64_t> values) {
  // The span points into the braced list's own storage, which lasts for this call, long enough
  // because the numbers are appended before it returns.
  return _AppendAll(list, std::span<const int64_t>(values.begin(), values.size()));
}

std::string _Sibling(const char* path, const char* code) { return BaseStation::ReplaceLastPathComponent(path, code); }

// The per-mode key of the region limits, or nullptr when the mode has none.
const char* _ModeChannelsKey(int32_t mode) {
  // Modes 5 and 10 share one key. Combined values such as 0xa0006 match no case and give nullptr,
  // which _NonEmptyArray accepts as a key.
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

// Folds a null entry or key, a missing value, a value of another type and an empty array into one
// nullptr result, so the caller needs a single test before it falls back to the band's list.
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
  // raWC is read just for modes that include 5 GHz, so a failed read of it can't spoil the list of
  // a pure 2.4 GHz mode.
  if (BSPhyModeIncludes5GHz(bits)) {
    bool wide = false;
    status = model->GetPropertyBool(_Sibling(keyPath, "raWC").c_str(), &wide, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    bandKey = wide ? "5GHz_wide_channels" : "5GHz_channels";
  }
  // Without includeAll, a mode that lacks 2.4 GHz gets no region channels. This is still a
  // success, and the list keeps whatever the caller had put in it.
  if (!includeAll && !BSPhyModeIncludes24GHz(bits)) return kMXPStatus_NoError;
  const wb::Value* regionsValue = limits->get("regions");
  const wb::Array* regions = regionsValue ? regionsValue->asArray() : nullptr;
  for (size_t i = 0; regions && i < regions->count(); ++i) {
    const wb::Dictionary* entry = regions->at(i)->asDictionary();
    const wb::Number* number = entry && entry->get("region") ? entry->get("region")->asNumber() : nullptr;
    int64_t entryRegion = 0;
    if (!number || !number->exactInt64(&entryRegion)) return kMXPStatus_NoError;  // a malformed entry ends the list
    if (entryRegion != region) continue;
    // The list for the exact mode wins over the list for the band: mode 2 uses "bg_channels" when
    // that has entries and "2_4GHz_channels" otherwise.
    const wb::Array* channels = _NonEmptyArray(entry, _ModeChannelsKey(mode));
    if (!channels) {
      const wb::Value* band = entry->get(bandKey);
      channels = band ? band->asArray() : nullptr;
    }
    if (!channels) return kMXPStatus_NoError;
    // The divider is needed only after earlier entries: a list that holds 1000 becomes 1000, 8888,
    // then the channels, while an empty list starts directly with the first channel.
    if (list->count() > 0 && !_Append(list, kGroupDivider)) return kMXPStatus_DeviceNoMemory;
    for (size_t n = 0; n < channels->count(); ++n) {
      if (!list->append(wb::ValuePtr::retain(channels->at(n)))) return kMXPStatus_DeviceNoMemory;
    }
    // The first entry for the region settles the result, so a later duplicate with the same region
    // number is not looked at.
    return kMXPStatus_NoError;
  }
  return kMXPStatus_NoError;
}

// Three routes lead to the list: a fixed short one for a dual-band path with a radio placeholder,
// the raLC bit mask when the model has no region limits, and the region's own channels when it has
// them.
MXPStatus _BuildChannels(BaseStation* model, const char* keyPath, bool includeAll, wb::Array* list) {
  const bool dualBand = model->HasFeature(MXPCode("sbDB"));
  // A placeholder path names no single radio, so there is no one raMd to read channels for. The
  // answer is 1000 and 2000, or 2000 alone when WDS is in use, and the 3000 entry below is not
  // reached.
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
  // The reads are chained so that the first failure is kept and returned before anything is
  // appended.
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt(_Sibling(keyPath, "wdFl").c_str(), &wdsFlags, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) status = model->GetPropertyIntForCode(MXPCode("raLC"), &mask, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  mask &= 0xFFFF;
  // The 1000 entry needs a model that is not dual-band, has AChS and has no WDS flags set on this
  // radio. It goes in first, so the later steps see a non-empty list and put a divider after it.
  if (!dualBand && model->HasFeature(MXPCode("AChS")) && wdsFlags == 0 && !_Append(list, 1000)) {
    return kMXPStatus_DeviceNoMemory;
  }
  wb::Value* limitsValue = nullptr;
  // A failed syLR read is not an error here: it leaves limits null and the mask decides the
  // channels instead.
  const bool readLimits =
      model->GetPropertyForCode(MXPCode("syLR"), &limitsValue, eWhichValue_Current) == kMXPStatus_NoError;
  const wb::Dictionary* limits = readLimits && limitsValue ? limitsValue->asDictionary() : nullptr;
  if (!limits || limits->count() == 0) {
    // The mask covers 2.4 GHz channel numbers, so without limits a mode that includes 5 GHz gets
    // no channels from it.
    if (!BSPhyModeIncludes5GHz(static_cast<uint32_t>(mode))) {
      if (list->count() > 0 && !_Append(list, kGroupDivider)) return kMXPStatus_DeviceNoMemory;
      // Channel 14 is offered in mode 1 alone; other modes stop at 13 even if the mask has bit 13
      // set.
      const int last = mode == 1 ? 14 : 13;
      for (int channel = 1; channel <= last; ++channel) {
        // Channel n is bit n - 1, so a mask of 0x07FF gives channels 1 to 11.
        if ((mask & (1 << (channel - 1))) != 0 && !_Append(list, channel)) return kMXPStatus_DeviceNoMemory;
      }
    }
  } else {
    status = _AppendRegionChannels(model, keyPath, limits, mode, includeAll, list);
    if (status != kMXPStatus_NoError) return status;
  }
  // 3000 forms a group of its own at the end and is left out when nothing else could be offered.
  if (model->HasFeature(MXPCode("11ac")) && list->count() > 0) {
    if (!_Append(list, kGroupDivider) || !_Append(list, 3000)) return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

// Picks a rate table by the raMd value beside keyPath. The tables keep their own order and are not
// sorted, so 85 comes before 17.
MXPStatus _BuildRates(BaseStation* model, const char* keyPath, wb::Array* list) {
  int32_t product = 0;
  int16_t mode = 0;
  MXPStatus status = model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt16(_Sibling(keyPath, "raMd").c_str(), &mode, eWhichValue_Current);
  }
  if (status != kMXPStatus_NoError) return status;
  // Despite its name, this status serves here as "the setting has no list". It applies to product
  // numbers of 3 and above that lack MCRt; 0 to 2 go on to the tables.
  if (!model->HasFeature(MXPCode("MCRt")) && product >= 3) return kMXPStatus_NoDHCPReservations;
  static const int64_t k5GHz[] = {6, 9, 18, 24, 36};
  static const int64_t k24GHz[] = {1, 2, 85, 17};
  static const int64_t kBasic[] = {1, 2};
  std::vector<int64_t> rates;
  switch (mode) {
    case 4: case 5: case 7: case 8: case 10: rates.assign(std::begin(k5GHz), std::end(k5GHz)); break;
    case 1: case 2: case 6: rates.assign(std::begin(k24GHz), std::end(k24GHz)); break;
    // Mode 3 joins both tables without a divider: 1, 2, 85, 17, 6, 9, 18, 24, 36.
    case 3:
      rates.assign(std::begin(k24GHz), std::end(k24GHz));
      rates.insert(rates.end(), std::begin(k5GHz), std::end(k5GHz));
      break;
    default: rates.assign(std::begin(kBasic), std::end(kBasic)); break;
  }
  return _AppendAll(list, rates);
}

// Runs build on a private list and moves it to the caller only on success, so a half-filled list
// is never seen. If build fails, *outValues is reset so that no earlier list is mistaken for the
// result. The builder runs before this returns, which is why the callers' lambdas may capture
// their locals by reference.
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

// The lock is held for the whole build, so mode, WDS flags and region limits are read under one
// lock. A null outValues is caught later, by _RunBuilder.
MXPStatus AllowedValues_raCh(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll) {
  if (!model || !keyPath) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  return _RunBuilder(outValues, [&](wb::Array* list) { return _BuildChannels(model, keyPath, includeAll, list); });
}

// Ignores includeAll, and unlike AllowedValues_bsMu passes on the failure of _BuildRates to its
// caller.
MXPStatus AllowedValues_raMu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll) {
  (void)includeAll;
  if (!model || !keyPath) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  return _RunBuilder(outValues, [&](wb::Array* list) { return _BuildRates(model, keyPath, list); });
}

namespace {


// A builder that takes the model's lock and runs `build` on a new list.
template <class Build>
MXPStatus _Locked(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, Build build) {
  // The checks must come before the lock, since the next line dereferences model.
  if (!model || !keyPath || !outValues) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  return _RunBuilder(outValues, build);
}

// A fixed list.
MXPStatus _Fixed(wb::Ref<wb::Array>* outValues, std::initializer_list<int64_t> values) {
  // Reads nothing from a model, so its callers need neither a model nor the lock.
  return _RunBuilder(outValues, [&](wb::Array* list) { return _AppendAll(list, values); });
}

// The array reference accepts only literals of four characters plus the terminator, so a feature
// code of the wrong length does not compile.
bool _Has(BaseStation* model, const char (&feature)[5]) { return model->HasFeature(MXPCode(feature)); }

// Index -1 stands for the default radio. The settings that use this path look at that radio
// whatever keyPath names.
std::string _DefaultRadioPath(const char* code) { return BaseStation::RadioPathForIndex(-1) + code; }

// Bit 0 of the path's sibling "hw01".
MXPStatus _HardwareBit0(BaseStation* model, const char* keyPath, bool* outSet) {
  // The result is written even when the read fails, so a caller must test the status before it
  // trusts outSet.
  int32_t flags = 0;
  const MXPStatus status = model->GetPropertyInt(_Sibling(keyPath, "hw01").c_str(), &flags, eWhichValue_Current);
  *outSet = (flags & 1) != 0;
  return status;
}

// With the bit set the list is empty and the call still succeeds; with it clear the list is 1, 2.
MXPStatus _BuildPhoneLine(BaseStation* model, const char* keyPath, wb::Array* list) {
  bool set = false;
  const MXPStatus status = _HardwareBit0(model, keyPath, &set);
  if (status != kMXPStatus_NoError) return status;
  return set ? kMXPStatus_NoError : _AppendAll(list, {1, 2});
}

// Lists the region numbers that syLR describes, in its order. Missing or empty limits give the
// single value 0, but limits without a "regions" array fail with kMXPStatus_Absent, so the two
// cases stay distinct.
MXPStatus _BuildRegions(BaseStation* model, wb::Array* list) {
  wb::Value* value = nullptr;
  const bool read = model->GetPropertyForCode(MXPCode("syLR"), &value, eWhichValue_Current) == kMXPStatus_NoError;
  const wb::Dictionary* limits = read && value ? value->asDictionary() : nullptr;
  if (!limits || limits->count() == 0) return _AppendAll(list, {0});
  const wb::Value* regionsValue = limits->get("regions");
  const wb::Array* regions = regionsValue ? regionsValue->asArray() : nullptr;
  if (!regions) return kMXPStatus_Absent;
  for (size_t i = 0; i < regions->count(); ++i) {
    const wb::Dictionary* entry = regions->at(i)->asDictionary();
    const wb::Number* number = entry && entry->get("region") ? entry->get("region")->asNumber() : nullptr;
    int64_t region = 0;
    // A malformed entry ends the list but keeps what came before: 1, 2, a bad entry, 3 gives 1, 2.
    if (!number || !number->exactInt64(&region)) break;
    if (!_Append(list, region)) return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

// What the radio mode builders need to know, gathered once by _ReadRadioModeInputs. The defaults
// matter: r24, n5r and ch5 are filled in only for a model with wiPL and otherwise keep the values
// given here.
struct RadioModeInputs {
  bool r24 = true;   // 802.11n allowed at 2.4 GHz
  bool n5r = false;  // 802.11n allowed at 5 GHz
  bool ch5 = false;  // the region lists 5 GHz channels
  bool wds = false;  // a radio has WDS flags
  bool h24 = true;   // the radio has a 2.4 GHz mode
  bool n5 = false;   // the radio has a 5 GHz 802.11n (or later) mode
  // Without wiPL the hardware alone decides. With it the region must also allow 802.11n at 5 GHz
  // and list channels there: n5 and n5r true but ch5 false gives false.
  bool r5() const { return n5 && (!wiPL || (n5r && ch5)); }
  bool wiPL = false;
};

// The call also reports a radio bit, which these builders have no use for and drop.
MXPStatus _ReadWDS(BaseStation* model, bool* outWDS) {
  uint32_t bit = 0;
  return model->GetWDSRadioState(outWDS, &bit, eWhichValue_Current);
}

// Fills in from the region first, then from the hardware: by feature flags on a single-band model,
// from both radios for a placeholder path, or from the one radio that keyPath names. On failure
// the struct may be partly filled, so the callers return at once.
MXPStatus _ReadRadioModeInputs(BaseStation* model, const char* keyPath, RadioModeInputs* in) {
  in->wiPL = _Has(model, "wiPL");
  if (in->wiPL) {
    in->r24 = model->IsAllowedInRegion("80211n_2_4GHz");
    in->n5r = model->IsAllowedInRegion("80211n_5GHz");
    // The owning pointer must outlive list, which points into the value it holds.
    wb::ValuePtr channels = model->CopyRegionLimit("5GHz_channels");
    const wb::Array* list = channels ? channels->asArray() : nullptr;
    in->ch5 = list && list->count() > 0;
  }
  if (!_Has(model, "sbDB")) {
    in->h24 = true;
    in->n5 = _Has(model, "802n") || _Has(model, "11ac");
    return _ReadWDS(model, &in->wds);
  }
  // Examines one radio. Any of the bits 0x0E marks it as having a 2.4 GHz mode; then WDS is read
  // and n5 is left as it was. Otherwise the bits 0x70 set n5. So 0x0E gives h24 and no change to
  // n5, 0x70 gives n5 without h24, and 0x7E counts as a 2.4 GHz radio.
  auto examine = [&](const std::string& phymodesPath, bool* outH24) {
    int32_t modes = 0;
    MXPStatus status = model->GetPropertyInt(phymodesPath.c_str(), &modes, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    *outH24 = (modes & 0x0E) != 0;
    if (*outH24) return _ReadWDS(model, &in->wds);
    in->n5 = (modes & 0x70) != 0;
    return kMXPStatus_NoError;
  };
  if (BSStartsWithRadioPlaceholder(keyPath)) {
    // The placeholder route merges the two radios into one answer, so another radio count is
    // refused.
    if (model->GetRadioCount() != 2) return kMXPStatus_MissingOrWrongType;
    bool h24 = false;
    // n5 and wds gather across the passes while h24 is overwritten. With 0x0E on radio 0 and 0x70
    // on radio 1, wds comes from the first pass, n5 ends true and h24 ends false.
    for (int radio = 0; radio < 2; ++radio) {
      const MXPStatus status = examine(BaseStation::RadioPathForIndex(radio) + "phymodes", &h24);
      if (status != kMXPStatus_NoError) return status;
    }
    in->h24 = h24;  // radio 1's
    return kMXPStatus_NoError;
  }
  // Cleared first because examine leaves n5 alone when the radio has a 2.4 GHz mode.
  in->n5 = false;
  return examine(_Sibling(keyPath, "phymodes"), &in->h24);
}

// Puts the 802.11n modes first and the older modes after them. With 802n, RaMS, 802a and
// includeAll, no WDS, no 11ac or wiPL, and both bands present, the result is 6, 7, 8888, 5, 8,
// 8888, 1, 2, 3, 4; without includeAll it stops after 8.
MXPStatus _BuildSingleBandModes(BaseStation* model, const RadioModeInputs& in, bool includeAll, wb::Array* list) {
  const bool n = _Has(model, "802n");
  if (n) {
    if (in.r24 && in.h24) {
      if (!_Append(list, 6)) return kMXPStatus_DeviceNoMemory;
      // WDS takes away 7 but leaves 6. The modes 5, 8, 10 and 4 further down are withheld for it
      // too.
      if (!in.wds && !_Append(list, 7)) return kMXPStatus_DeviceNoMemory;
    }
    if (in.r5() && !in.wds) {
      if (list->count() > 0 && !_Append(list, kGroupDivider)) return kMXPStatus_DeviceNoMemory;
      if (_AppendAll(list, {5, 8}) != kMXPStatus_NoError) return kMXPStatus_DeviceNoMemory;
    }
    // Opens the group of older modes. Without includeAll a non-empty list returns below before
    // those modes, so a divider here would be left dangling.
    if (includeAll && list->count() > 0 && !_Append(list, kGroupDivider)) return kMXPStatus_DeviceNoMemory;
  }
  // Placed outside the 802n block, so 10 depends on 11ac and not on 802n.
  if (_Has(model, "11ac") && in.r5() && !in.wds && !_Append(list, 10)) return kMXPStatus_DeviceNoMemory;
  // Older modes are hidden once there is an 802.11n choice. If region or hardware ruled those out
  // and the list is empty, the code goes on so that the older modes can still be offered.
  if (n && !includeAll && list->count() > 0) return kMXPStatus_NoError;
  if (in.h24) {
    if (!_Append(list, 1)) return kMXPStatus_DeviceNoMemory;
    if (_Has(model, "RaMS") && _AppendAll(list, {2, 3}) != kMXPStatus_NoError) return kMXPStatus_DeviceNoMemory;
  }
  // Mode 4 needs the region's 5 GHz channels but not its permission for 802.11n, so r5() would be
  // too strict a test here.
  if (in.n5 && (!in.wiPL || in.ch5) && _Has(model, "802a") && !in.wds && !_Append(list, 4)) {
    return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

// Offers values that cover both radios at once, or single-radio values when the region closes one
// band. A region that closes 2.4 GHz gives 8, 5, 4; one that closes 5 GHz gives 6, then 7 without
// WDS, then 1, 2, 3 with includeAll.
MXPStatus _BuildDualBandModes(BaseStation* model, const RadioModeInputs& in, bool includeAll, wb::Array* list) {
  // Not the same test as RadioModeInputs::r5(): n5 and wiPL play no part, so a model without wiPL,
  // where n5r and ch5 keep their false defaults, gets the list that starts with 6.
  const bool r5 = in.n5r && in.ch5;
  std::vector<int64_t> values;
  if (!in.r24) {
    // With both bands closed there is nothing to choose, and that is reported as a status rather
    // than as an empty list.
    if (!r5) return kMXPStatus_NoDHCPReservations;
    values = {8, 5, 4};
  } else if (!r5) {
    values = {6};
    if (!in.wds) values.push_back(7);
    if (includeAll) values.insert(values.end(), {1, 2, 3});
  } else {
    if (_Has(model, "11ac")) {
      values = {0xa0006, kGroupDivider, 0xa0007, 0xa0002, 0xa0003, 0xa0001};
      if (includeAll) values.insert(values.end(), {kGroupDivider, 0x50006, 0x50002, 0x40002});
    } else {
      values = {0x50006, kGroupDivider, 0x50002, 0x40002};
    }
    if (includeAll) {
      // The int64_t casts give the braced list one element type to match kGroupDivider; a bare
      // 0x50001 would be an int and the loop would not compile.
      for (int64_t value : {kGroupDivider, int64_t{0x50001}, int64_t{0x50003}, int64_t{0x50007}, kGroupDivider,
                            int64_t{0x40006}, int64_t{0x40001}, int64_t{0x40003}, int64_t{0x40007}, kGroupDivider,
                            int64_t{0x80006}, int64_t{0x80002}, int64_t{0x80001}, int64_t{0x80007}}) {
        // Drops these three values under WDS while their groups and dividers stay: the first group
        // shrinks to 0x50001, 0x50003.
        if (in.wds && (value == 0x50007 || value == 0x40007 || value == 0x80007)) continue;
        values.push_back(value);
      }
    }
  }
  return _AppendAll(list, values);
}

// Chooses between three lists: a short one for no8M models, the two-radio list for a bs8M path on
// a dual-band model, and the per-radio list for the rest.
MXPStatus _BuildRadioModes(BaseStation* model, const char* keyPath, bool includeAll, wb::Array* list) {
  if (_Has(model, "no8M")) {
    // A no8M model without 11ac has no choice to offer, so the list is empty and no radio is read.
    if (!_Has(model, "11ac")) return kMXPStatus_NoError;
    if (BSStartsWithRadioPlaceholder(keyPath)) return _AppendAll(list, {0xa0006});
    RadioModeInputs in;
    const MXPStatus status = _ReadRadioModeInputs(model, keyPath, &in);
    if (status != kMXPStatus_NoError) return status;
    // n5 is tested first, so a radio with both flags is offered 10. On a dual-band model phymodes
    // of 0x70 gives 10, 0x0E gives 6, and neither gives an empty list.
    if (in.n5) return _AppendAll(list, {10});
    return in.h24 ? _AppendAll(list, {6}) : kMXPStatus_NoError;
  }
  RadioModeInputs in;
  const MXPStatus status = _ReadRadioModeInputs(model, keyPath, &in);
  if (status != kMXPStatus_NoError) return status;
  // Both conditions are needed: another code on a dual-band model, such as raMd, concerns one
  // radio and takes the single-band list.
  if (BaseStation::CodeFromPath(keyPath) == MXPCode("bs8M") && _Has(model, "sbDB")) {
    return _BuildDualBandModes(model, in, includeAll, list);
  }
  return _BuildSingleBandModes(model, in, includeAll, list);
}

// Sorts radio modes by the security choices they leave open in _BuildSecurityModes. B is the
// narrowest, with 1, 7 and 12; A adds 5 and 10 and, in some cases, 2, 3 and 8; C also depends on
// the AES- and WPA- features.
enum class ModeClass { A, B, C };

// Values without a case fall to C, among them 1 to 4 and 0x40002. A new radio mode must be added
// here or it gets the choices of class C.
ModeClass _SecurityModeClass(int32_t mode) {
  switch (static_cast<uint32_t>(mode)) {
    case 7: case 8: case 0x80007: return ModeClass::B;
    case 5: case 6: case 9: case 10: case 0x40006: case 0x40007: case 0x50001: case 0x50002: case 0x50003:
    case 0x50006: case 0x50007: case 0x80001: case 0x80002: case 0x80003: case 0x80006: case 0xa0001:
    case 0xa0002: case 0xa0003: case 0xa0006: case 0xa0007: return ModeClass::A;
    default: return ModeClass::C;
  }
}

// Reads the radio's mode and its station and WDS state, reduces them to a few flags, then adds
// groups by the class of the mode. The value 1 comes first in every list.
MXPStatus _BuildSecurityModes(BaseStation* model, const char* keyPath, bool includeAll, wb::Array* list) {
  int32_t product = 0;
  int32_t radioMode = 0;
  int32_t station = 0;
  int32_t wdsFlags = 0;
  bool dynamicWDS = false;
  MXPStatus status = model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt(_Sibling(keyPath, "bs8M").c_str(), &radioMode, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt(_Sibling(keyPath, "raSt").c_str(), &station, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt(_Sibling(keyPath, "wdFl").c_str(), &wdsFlags, eWhichValue_Current);
  }
  // dWDS is read only on models with the DWDS feature; on others the flag stays false and the read
  // can't cause a failure.
  if (status == kMXPStatus_NoError && _Has(model, "DWDS")) {
    status = model->GetPropertyBool(_Sibling(keyPath, "dWDS").c_str(), &dynamicWDS, eWhichValue_Current);
  }
  if (status != kMXPStatus_NoError) return status;
  const bool noLS = _Has(model, "noLS");
  const bool noMM = _Has(model, "noMM");
  const bool tsn = _Has(model, "TSN-");
  const bool client = station == 1;
  const bool dw = dynamicWDS && client;
  // Rules out 10, 11 and 12. It holds when WDS flags are set, for a client with dynamic WDS, and
  // for a client on a model without EnSt.
  const bool restricted = wdsFlags != 0 || dw || (client && !_Has(model, "EnSt"));
  // includeAll brings the older choices back on any product; otherwise they end at product number
  // 107.
  const bool old = includeAll || product < 108;
  std::vector<int64_t> values{1};
  auto add = [&](std::initializer_list<int64_t> more) { values.insert(values.end(), more); };
  switch (_SecurityModeClass(radioMode)) {
    case ModeClass::B:
      add({7});
      if (!restricted) add({12});
      break;
    // Example: product 107 with TSN-, not a client, no WDS and neither noLS nor noMM gives 1,
    // 8888, 8, 8888, 5, 7, 8888, 10, 12.
    case ModeClass::A: {
      if (old && !noLS) {
        bool grouped = false;
        if (client && !dw) {
          add({kGroupDivider, 2, 3});
          grouped = true;
        }
        if (tsn && !dw && !(client && !_Has(model, "grWD"))) {
          // 8 joins the group of 2 and 3 if that was opened, and needs a divider of its own only
          // if it was not.
          if (!grouped) add({kGroupDivider});
          add({8});
        }
      }
      add({kGroupDivider});
      if (!noMM) add({5});
      add({7});
      if (!restricted) {
        add({kGroupDivider});
        if (!noMM) add({10});
        add({12});
      }
      break;
    }
    case ModeClass::C:
      // Unlike class A, 2 and 3 don't require a client here, and 8 is for non-clients only.
      if (old && !noLS && !dw) {
        add({kGroupDivider, 2, 3});
        if (tsn && !client) add({8});
      }
      // Without AES- the list ends in this block: 4 and 9 may be added, but 5, 6, 7 and 10 to 12
      // are not.
      if (!_Has(model, "AES-")) {
        if (_Has(model, "WPA-") && !noLS) {
          add({4});
          // Narrower than restricted: WDS flags alone don't remove 9, just being a client on a
          // model without EnSt.
          if (!(client && !_Has(model, "EnSt"))) add({9});
        }
        break;
      }
      // Example: with AES- and includeAll, not a client, no TSN-, no WDS and neither noLS nor
      // noMM, the list is 1, 8888, 2, 3, 8888, 6, 5, 7, 8888, 11, 10, 12.
      add({kGroupDivider});
      if (includeAll && !noLS) add({6});
      if (!noMM) add({5});
      add({7});
      if (!restricted) {
        add({kGroupDivider});
        if (includeAll && !noLS) add({11});
        if (!noMM) add({10});
        add({12});
      }
      break;
  }
  return _AppendAll(list, values);
}

// The shorter choice that AllowedValues_bsTZ gives without includeAll, returned in this order. The
// strings are time zone database names and must keep that exact spelling.
constexpr const char* kShownTimeZones[] = {
    "Pacific/Pago_Pago", "Pacific/Honolulu", "America/Adak", "America/Juneau", "America/Los_Angeles",
    "America/Vancouver", "America/Denver", "America/Edmonton", "America/Chicago", "America/Winnipeg",
    "America/New_York", "America/Toronto", "America/St_Johns", "America/Halifax", "Atlantic/South_Georgia",
    "Atlantic/Cape_Verde", "GMT", "WET", "Europe/Dublin", "Europe/London", "Europe/Lisbon", "CET",
    "Africa/Johannesburg", "Europe/Berlin", "Europe/Paris", "Europe/Rome", "Europe/Helsinki", "Asia/Jerusalem",
    "Europe/Istanbul", "Europe/Moscow", "Asia/Karachi", "Asia/Dhaka", "Asia/Bangkok", "Asia/Hong_Kong",
    "Asia/Shanghai", "Asia/Singapore", "Asia/Taipei", "Asia/Tokyo", "Asia/Seoul", "Australia/Melbourne",
    "Australia/Sydney", "Pacific/Guadalcanal", "Pacific/Auckland", "Asia/Kamchatka",
};

}  // namespace

// Defines a public function whose list is the same for all models. It ignores model and keyPath,
// so null is accepted for both, and takes no lock. The variadic arguments carry the commas of the
// list into the braces.
#define WB_FIXED_BUILDER(name, ...)                                                                     \
  MXPStatus name(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {         \
    (void)model;                                                                                        \
    (void)keyPath;                                                                                      \
    return _Fixed(outValues, {__VA_ARGS__});                                                            \
  }

// The divider sets 0 apart at the end: 30 to 1800 rise in order, then 8888, then 0.
WB_FIXED_BUILDER(AllowedValues_moID, 30, 60, 120, 300, 600, 900, 1200, 1800, kGroupDivider, 0)
WB_FIXED_BUILDER(AllowedValues_raAu, 1645, 1812)
WB_FIXED_BUILDER(AllowedValues_raKT, 3600, 7200, 14400, 28800, 43200, 86400, 604800, 2592000, 31536000)
WB_FIXED_BUILDER(AllowedValues_bsP1, 1, 2)
WB_FIXED_BUILDER(AllowedValues_bsrT, 0, 1)
WB_FIXED_BUILDER(AllowedValues_bsWM, 0, kGroupDivider, 1, 2, 3)
WB_FIXED_BUILDER(AllowedValues_bsPC, 0, 1, 2)
WB_FIXED_BUILDER(AllowedValues_pdMC, 900, 1800, 3600, 7200, 14400, 28800, kGroupDivider, 0)
WB_FIXED_BUILDER(AllowedValues_bsGA, 0, 1, 2)
WB_FIXED_BUILDER(AllowedValues_bsFM, 0, 1, 2)
WB_FIXED_BUILDER(AllowedValues_bs6C, 0, 1, 2)

#undef WB_FIXED_BUILDER

MXPStatus AllowedValues_SUFq(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  // A model without ChUp gets an empty list and a success status, not an error.
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    return _Has(model, "ChUp") ? _AppendAll(list, {86400, 604800, 2592000}) : kMXPStatus_NoError;
  });
}

// The list comes from the product table alone, so a null model or keyPath is fine and no lock is
// taken.
MXPStatus AllowedValues_syWV(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  (void)model;
  (void)keyPath;
  return _RunBuilder(outValues, [](wb::Array* list) {
    for (uint32_t id : MXPProduct_CopyTableProductIDs()) {
      if (!_Append(list, id)) return kMXPStatus_DeviceNoMemory;
    }
    return kMXPStatus_NoError;
  });
}

MXPStatus AllowedValues_syRe(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) { return _BuildRegions(model, list); });
}

MXPStatus AllowedValues_slvl(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // Here a missing feature is a failure, so _RunBuilder resets *outValues, whereas
    // AllowedValues_SUFq returns an empty list.
    return _Has(model, "SysL") ? _AppendAll(list, {0, 1, 2, 3, 4, 5, 6, 7}) : kMXPStatus_NoDHCPReservations;
  });
}

MXPStatus AllowedValues_raPo(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // Without TxPw the one choice left is 100, so the list is not empty.
    return _Has(model, "TxPw") ? _AppendAll(list, {10, 25, 50, 100}) : _AppendAll(list, {100});
  });
}

MXPStatus AllowedValues_raSt(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // 0 is offered on every model; the features add 1 and 3 after it, independently of each other.
    MXPStatus status = _AppendAll(list, {0});
    if (status == kMXPStatus_NoError && _Has(model, "BSTA")) status = _AppendAll(list, {1});
    if (status == kMXPStatus_NoError && _Has(model, "DisW")) status = _AppendAll(list, {3});
    return status;
  });
}

MXPStatus AllowedValues_waCV(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  (void)model;
  (void)keyPath;
  return includeAll ? _Fixed(outValues, {768, 1024, 2304}) : _Fixed(outValues, {768, 1024});
}

MXPStatus AllowedValues_waIn(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    bool set = false;
    const MXPStatus status = _HardwareBit0(model, keyPath, &set);
    if (status != kMXPStatus_NoError) return status;
    // The hardware bit removes 4, leaving 16 as the sole choice.
    return set ? _AppendAll(list, {16}) : _AppendAll(list, {16, 4});
  });
}

MXPStatus AllowedValues_waSD(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  if (!model || !keyPath || !outValues) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  // Returns success before _RunBuilder runs, so *outValues is left as the caller had it rather
  // than set to an empty list. A caller must initialize it to tell the cases apart.
  if (!_Has(model, "SDuW")) return kMXPStatus_NoError;
  return _RunBuilder(outValues, [&](wb::Array* list) {
    MXPStatus status = _AppendAll(list, {0, 2, 3, 5, 6});
    if (status == kMXPStatus_NoError && _Has(model, "gigE")) status = _AppendAll(list, {9});
    if (status == kMXPStatus_NoError && _Has(model, "DisE")) status = _AppendAll(list, {15});
    return status;
  });
}

MXPStatus AllowedValues_6cfg(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  if (!model || !keyPath || !outValues) return kMXPStatus_MissingOrWrongType;
  BaseStation::Locker lock(*model);
  // As in AllowedValues_waSD, a model without the feature succeeds and leaves *outValues
  // untouched.
  if (!_Has(model, "ip6N")) return kMXPStatus_NoError;
  return _RunBuilder(outValues, [&](wb::Array* list) {
    // 0 stands in a group of its own; 1, and 3 and 5 where the features allow them, follow the
    // divider.
    MXPStatus status = _AppendAll(list, {0, kGroupDivider, 1});
    if (status == kMXPStatus_NoError && _Has(model, "ip6G")) status = _AppendAll(list, {3});
    if (status == kMXPStatus_NoError && _Has(model, "i6NR")) status = _AppendAll(list, {5});
    return status;
  });
}

MXPStatus AllowedValues_bsCC(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    const uint32_t family = model->GetProductFamily();
    // Product families 1 and 4 get an empty list with success.
    if (family == 1 || family == 4) return kMXPStatus_NoError;
    for (int64_t country = 0; country <= 36; ++country) {
      // Puts 37 at the top and then 1 to 36: the pass for 0 yields 37, so 0 itself is not in the
      // list.
      if (!_Append(list, country == 0 ? 37 : country)) return kMXPStatus_DeviceNoMemory;
    }
    return kMXPStatus_NoError;
  });
}

// Follows the same rule as AllowedValues_moMP, applied to the hw01 that sits beside its own path.
MXPStatus AllowedValues_bsTP(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) { return _BuildPhoneLine(model, keyPath, list); });
}

MXPStatus AllowedValues_moMP(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) { return _BuildPhoneLine(model, keyPath, list); });
}

MXPStatus AllowedValues_leAc(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    return _Has(model, "LEDC") ? _AppendAll(list, {1, 2}) : kMXPStatus_NoError;
  });
}

MXPStatus AllowedValues_bsNP(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    return _Has(model, "NTP-") ? _AppendAll(list, {1, 2, 3}) : kMXPStatus_NoError;
  });
}

MXPStatus AllowedValues_bsIC(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    int32_t mode = 0;
    const MXPStatus status = model->GetPropertyInt(_DefaultRadioPath("bsNM").c_str(), &mode, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    // 2 is offered only while bsNM of the default radio is 0 or 3.
    return mode == 0 || mode == 3 ? _AppendAll(list, {6, 7, 2}) : _AppendAll(list, {6, 7});
  });
}

MXPStatus AllowedValues_bsRM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    int32_t mode = 0;
    const MXPStatus status = model->GetPropertyInt(_DefaultRadioPath("bsNM").c_str(), &mode, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    std::vector<int64_t> values{0};
    // 1 is dropped only when the mode is 0 and the guest network is on: without includeAll that
    // leaves 0, 3, and otherwise the list is 0, 1, 3.
    if (mode != 0 || !model->IsGuestNetworkEnabled()) values.push_back(1);
    if (includeAll) values.push_back(2);
    values.push_back(3);
    return _AppendAll(list, values);
  });
}

MXPStatus AllowedValues_bsNM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    int32_t product = 0;
    const MXPStatus status = model->GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    const uint32_t family = MXPProduct_GetProductFamily(static_cast<uint32_t>(product));
    std::vector<int64_t> values{0};
    if (_Has(model, "WDS-") && includeAll) values.push_back(10);
    // Outside includeAll, 1 is limited to product families 10 and 4, even when the model has BSTA.
    // With every feature present and includeAll the list is 0, 10, 1, 20, 8888, 3.
    if (_Has(model, "BSTA") && (includeAll || family == 10 || family == 4)) values.push_back(1);
    if (_Has(model, "DWDS")) values.push_back(20);
    if (_Has(model, "DisW")) values.insert(values.end(), {kGroupDivider, 3});
    return _AppendAll(list, values);
  });
}

MXPStatus AllowedValues_bsAT(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // tACL swaps 1 for 3; the two are not offered together.
    MXPStatus status = _AppendAll(list, {0, _Has(model, "tACL") ? 3 : 1});
    if (status == kMXPStatus_NoError && includeAll) status = _AppendAll(list, {2});
    return status;
  });
}

MXPStatus AllowedValues_bsGS(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // bs8M is read only if 5 is still possible, so on a noMM model a failure of that read can't
    // fail the call.
    bool offerPersonal = !_Has(model, "noMM");
    if (offerPersonal) {
      int32_t mode = 0;
      const MXPStatus status = model->GetPropertyInt(_DefaultRadioPath("bs8M").c_str(), &mode, eWhichValue_Current);
      if (status != kMXPStatus_NoError) return status;
      // These are the same modes that _SecurityModeClass puts in class B, where 5 is not offered
      // either; keep the two in step.
      offerPersonal = mode != 7 && mode != 8 && mode != 0x80007;
    }
    return offerPersonal ? _AppendAll(list, {1, 5, 7}) : _AppendAll(list, {1, 7});
  });
}

MXPStatus AllowedValues_bs6M(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // Client mode is settled before bsIC is read and leaves the single value 2, whatever
    // includeAll says.
    if (model->IsWirelessClientMode()) return _AppendAll(list, {2});
    int32_t connection = 0;
    const MXPStatus status = model->GetPropertyIntForCode(MXPCode("bsIC"), &connection, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    // Connection 2 without PPE6 loses the value 0, but includeAll keeps it.
    if (!includeAll && connection == 2 && !_Has(model, "PPE6")) return _AppendAll(list, {1});
    return _AppendAll(list, {0, 1});
  });
}

MXPStatus AllowedValues_bsTZ(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  (void)model;
  (void)keyPath;
  if (!outValues) return kMXPStatus_MissingOrWrongType;
  // The full set arrives as a finished array, so it goes to the caller directly and not through
  // _RunBuilder.
  if (includeAll) {
    wb::Ref<wb::Array> names = TimeZone_CopyKnownNames();
    if (!names) return kMXPStatus_DeviceNoMemory;
    *outValues = std::move(names);
    return kMXPStatus_NoError;
  }
  return _RunBuilder(outValues, [](wb::Array* list) {
    for (const char* name : kShownTimeZones) {
      if (!list->append(wb::MakeString(name))) return kMXPStatus_DeviceNoMemory;
    }
    return kMXPStatus_NoError;
  });
}

MXPStatus AllowedValues_bsMu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool) {
  return _Locked(model, keyPath, outValues, [&](wb::Array* list) {
    // A dual-band model gets a fixed list and no rate is read. On the others the status of
    // _BuildRates is dropped, so a case that makes AllowedValues_raMu fail gives a success here.
    if (_Has(model, "sbDB")) return _AppendAll(list, {1000, 2000, 3000});
    // A rate list that cannot be made leaves the menu empty; the setting itself still reads.
    (void)_BuildRates(model, keyPath, list);
    return kMXPStatus_NoError;
  });
}

// Handles paths that end in bs8M as well as raMd: _BuildRadioModes looks at the last code to
// choose the list.
MXPStatus AllowedValues_raMd(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  return _Locked(model, keyPath, outValues,
                 [&](wb::Array* list) { return _BuildRadioModes(model, keyPath, includeAll, list); });
}

// keyPath must lie beside the radio's bs8M, raSt and wdFl, because the builder swaps its last
// component to read them, and a failed read of one fails the call.
MXPStatus AllowedValues_bsSM(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues,
                             bool includeAll) {
  return _Locked(model, keyPath, outValues,
                 [&](wb::Array* list) { return _BuildSecurityModes(model, keyPath, includeAll, list); });
}
