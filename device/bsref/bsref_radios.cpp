// Radios, wireless modes, the key display and the grouping of scan results.
#include "device/bsref/bsref_radios.h"

#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_internal.h"
#include "host/crypto/secure_zero.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kKeyDataMax = 32;  // a pre-shared key; the display holds 64 digits

BaseStation* _Model(BSRef ref) { return ref ? ref->model : nullptr; }

// The string copies the prefix out of the local buffer before that goes away. Callers pass -1
// where no particular radio is meant.
std::string _Prefix(int radioIndex) {
  char prefix[32] = {};
  return BSBuildRadioKeyPrefix(prefix, sizeof(prefix), radioIndex);
}

// The security modes for which a key can exist. Mode 13 counts as one, but the callers return
// success for it without any key text.
bool _IsKeyMode(int32_t mode) { return (mode >= 4 && mode <= 7) || mode == 13; }

// The key data at the path as lower-case hex digits.
MXPStatus _CopyKeyDigits(BaseStation* model, const std::string& keyPath,
                         wb::Ref<wb::String>* outText) {
  wb::ValuePtr key;
  MXPStatus status = model->GetPropertyCF(keyPath.c_str(), &key, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* bytes = key ? key->asData() : nullptr;
  if (!bytes) return kMXPStatus_WrongKind;
  // An empty key counts as no key, so the caller gets kMXPStatus_NotFound and not an empty text.
  if (bytes->size() == 0) return kMXPStatus_NotFound;
  // This check protects the fixed array below: 32 bytes give 64 digits, and the 65th place is for
  // the terminating zero.
  if (bytes->size() > kKeyDataMax) {
    WB_LOG(basestation_api, kLogLevelError,
           "### Key data of %zu bytes at %s is longer than a key\n", bytes->size(),
           keyPath.c_str());
    return kMXPStatus_TooLarge;
  }
  std::array<char, kKeyDataMax * 2 + 1> digits{};
  for (size_t i = 0; i < bytes->size(); ++i) {
    // Each call writes two digits and a zero, and the next call overwrites that zero. The bytes
    // 0x0a 0xf3 become "0af3"; for a full key the last zero lands at index 64.
    std::snprintf(&digits[i * 2], 3, "%02x", bytes->bytes()[i]);
  }
  *outText = wb::String::create(std::string_view(digits.data(), bytes->size() * 2));
  // The digits are the key itself, so the stack copy is wiped once the string has been made, even
  // if making it failed.
  HostSecureZero(digits.data(), digits.size());
  return *outText ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

// Networks 1 to 3: the radio's own key.
MXPStatus _CopyRadioKey(BaseStation* model, const std::string& prefix,
                        wb::Ref<wb::String>* outText) {
  int32_t mode = 0;
  MXPStatus status = model->GetPropertyInt((prefix + "bsSM").c_str(), &mode, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // A radio without a key mode is reported as having no key before any secret is read.
  if (!_IsKeyMode(mode)) return kMXPStatus_NotFound;
  std::string passphrase;
  status = model->GetPropertyString((prefix + "bsSK").c_str(), &passphrase, eWhichValue_Current);
  const bool empty = passphrase.empty();
  // The passphrase is needed just to see whether there is one. Wiping comes before the status
  // check so that the early returns below do not leave it in this buffer.
  HostSecureZero(passphrase.data(), passphrase.size());
  if (status != kMXPStatus_NoError) return status;
  if (empty) return kMXPStatus_NotFound;
  // Success with outText still null: callers have to expect a missing text together with
  // kMXPStatus_NoError.
  if (mode == 13) return kMXPStatus_NoError;
  return _CopyKeyDigits(model, prefix + "raWE", outText);
}

// Network 4: the key of the radio's guest record.
MXPStatus _CopyGuestKey(BaseStation* model, const std::string& prefix,
                        wb::Ref<wb::String>* outText) {
  // The conditions run from the general to the particular: the device has the feature, the guest
  // network is on, its mode uses a key. The first that does not hold gives kMXPStatus_NotFound,
  // while a failed read passes its own status on.
  if (!model->HasFeature(MXPCode("GstN"))) return kMXPStatus_NotFound;
  bool enabled = false;
  MXPStatus status =
      model->GetPropertyBool((prefix + "bsGE").c_str(), &enabled, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!enabled) return kMXPStatus_NotFound;
  int32_t mode = 0;
  status = model->GetPropertyInt((prefix + "bsGS").c_str(), &mode, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!_IsKeyMode(mode)) return kMXPStatus_NotFound;
  if (mode == 13) return kMXPStatus_NoError;
  std::string keyPath;
  // With the bare prefix, raWE would be the radio's own key, the one _CopyRadioKey shows, so the
  // path is first turned into that of the guest record.
  status = model->NormalizeVAPPath((prefix + "raWE").c_str(), "raWE", &keyPath);
  if (status != kMXPStatus_NoError) return status;
  return _CopyKeyDigits(model, keyPath, outText);
}

// Flattens one dictionary: {"a": [r1, r2], "b": 5} appends r1 and r2 and passes over "b". The
// records are deep copies with mutable containers, so changing the results does not touch the
// model. False means that an append failed; what was added before stays in out.
bool _AppendArrayValues(const wb::Dictionary* entry, wb::Array* out) {
  for (const auto& pair : *entry) {
    const wb::Array* list = pair.value ? pair.value->asArray() : nullptr;
    for (size_t i = 0; list && i < list->count(); ++i) {
      if (!out->append(wb::ValueDeepCopy(list->at(i), wb::Mutability::MutableContainers)))
        return false;
    }
  }
  return true;
}

// The hex text of a record's unique identifier; empty without one.
std::string _DeviceIdentifier(const wb::Dictionary* record) {
  wb::Ref<wb::Data> identifier = WiFiUtilsBridge_ScanInfoWaveboxUniqueIdentifier(record);
  std::string text;
  for (size_t i = 0; identifier && i < identifier->size(); ++i) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", identifier->bytes()[i]);
    text += pair;
  }
  return text;
}

// Takes the name from the first record of the 2.4 GHz list, or of the 5 GHz list if that gives
// none; the guest list is not consulted. A list exists just because a record was put in it, so
// index 0 is there. The string still belongs to the record.
const wb::String* _GroupSSID(const wb::Dictionary* group) {
  for (const char* band : {kBSScanBand_24GHz, kBSScanBand_5GHz}) {
    const wb::Value* list = group->get(band);
    const wb::Array* records = list ? list->asArray() : nullptr;
    const wb::Value* first = records ? records->at(0) : nullptr;
    if (const wb::String* ssid =
            WiFiUtilsBridge_ScanInfoNetworkName(first ? first->asDictionary() : nullptr)) {
      return ssid;
    }
  }
  return nullptr;
}

}  // namespace

// With fewer than two radios the answer is 0, the same as for a missing handle. Other functions
// here call this while they hold the lock on the same model, so the Locker has to allow the same
// thread to enter twice.
int BSGet5GHzRadioIndex(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return 0;
  BaseStation::Locker lock(*model);
  return model->GetRadioCount() < 2 ? 0 : model->Get5GHzRadioIndex();
}

int BSGet24GHzRadioIndex(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return 0;
  BaseStation::Locker lock(*model);
  return model->GetRadioCount() < 2 ? 0 : model->Get24GHzRadioIndex();
}

// One of the two extra modes counts at most: wirelessMode24 for network mode 10, routerMode for
// the modes without a case of their own. So (10, 3, 0) gives 6, (10, 0, 3) gives 1 and (0, 0, 3)
// gives 2.
int32_t BSNetworkModeSummaryForModes(int32_t networkMode, int32_t wirelessMode24,
                                     int32_t routerMode) {
  switch (networkMode) {
    case 1:
      return 5;
    case 3:
      return 8;
    case 10:
      return wirelessMode24 == 3 ? 6 : 1;
    case 20:
      return 7;
    default:
      return routerMode == 3 ? 2 : 1;
  }
}

int32_t BSGetNetworkModeSummary(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return 1;
  BaseStation::Locker lock(*model);
  int32_t networkMode = 0;
  if (model->GetPropertyInt((_Prefix(-1) + "bsNM").c_str(), &networkMode, eWhichValue_Current) !=
      kMXPStatus_NoError) {
    return 1;
  }
  int32_t wirelessMode = 0;
  int32_t routerMode = 0;
  // Reads just the mode that the summary will look at; the other stays 0. A read that fails also
  // counts as 0, which leads to the summary 1.
  if (networkMode == 10) {
    const std::string path = _Prefix(BSGet24GHzRadioIndex(ref)) + "bsWM";
    if (model->GetPropertyInt(path.c_str(), &wirelessMode, eWhichValue_Current) !=
        kMXPStatus_NoError)
      wirelessMode = 0;
  } else if (model->GetPropertyIntForCode(MXPCode("bsRM"), &routerMode, eWhichValue_Current) !=
             kMXPStatus_NoError) {
    routerMode = 0;
  }
  return BSNetworkModeSummaryForModes(networkMode, wirelessMode, routerMode);
}

bool BSIsWirelessClientMode(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model && model->IsWirelessClientMode();
}

int32_t BSSettings_GetDefaultWirelessModeCode(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return -1;
  BaseStation::Locker lock(*model);
  // The order matters for a device with both features: "11ac" has to be asked first, or such a
  // device would get 0x50006.
  if (model->HasFeature(MXPCode("11ac"))) return 0xa0006;
  if (model->HasFeature(MXPCode("sbDB"))) return 0x50006;
  int32_t mode = 0;
  if (model->GetPropertyInt((_Prefix(-1) + "bs8M").c_str(), &mode, eWhichValue_Current) !=
      kMXPStatus_NoError) {
    return -1;
  }
  // Without either feature the present mode decides: 4, 5, 8 and 10 give 0x50003, and any other,
  // such as 2, gives 6. The result -1 is kept for a missing handle or a mode that cannot be read.
  return mode == 4 || mode == 5 || mode == 8 || mode == 10 ? 0x50003 : 6;
}

MXPStatus BSCopyWirelessPasswordDisplayString(BSRef ref, int network, bool* outFlag,
                                              wb::Ref<wb::String>* outText) {
  BaseStation* model = _Model(ref);
  if (!model || !outText || network < kBSWirelessNetwork_Main ||
      network > kBSWirelessNetwork_Guest) {
    return kMXPStatus_BadArgument;
  }
  // Cleared before anything is read, so a null text after success can come only from mode 13 and
  // not from an earlier call.
  outText->reset();
  BaseStation::Locker lock(*model);
  MXPStatus status = kMXPStatus_NoError;
  switch (network) {
    case kBSWirelessNetwork_Main:
      status = _CopyRadioKey(model, _Prefix(-1), outText);
      break;
    case kBSWirelessNetwork_24GHz:
      status = _CopyRadioKey(model, _Prefix(BSGet24GHzRadioIndex(ref)), outText);
      break;
    case kBSWirelessNetwork_5GHz: {
      // The 5 GHz network has a key of its own to show only while bs5N is set; otherwise the
      // answer is kMXPStatus_NotFound.
      bool separate = false;
      status = model->GetPropertyBoolForCode(MXPCode("bs5N"), &separate, eWhichValue_Current);
      if (status == kMXPStatus_NoError && !separate) status = kMXPStatus_NotFound;
      if (status == kMXPStatus_NoError)
        status = _CopyRadioKey(model, _Prefix(BSGet5GHzRadioIndex(ref)), outText);
      break;
    }
    // The range check at the top leaves only the guest network for this branch. Its record is
    // looked up under the 2.4 GHz radio.
    default:
      status = _CopyGuestKey(model, _Prefix(BSGet24GHzRadioIndex(ref)), outText);
      break;
  }
  if (status != kMXPStatus_NoError) {
    outText->reset();
    return status;
  }
  // Written on success only; after a failure the caller's flag keeps its old value.
  if (outFlag) *outFlag = false;
  return kMXPStatus_NoError;
}

// Looks for the key "psk" at the top level and in each entry of "ssids". Its presence is enough;
// the value is not examined.
bool BSSettings_HasPSK(const wb::Dictionary* wireless) {
  if (!wireless) return false;
  if (wireless->contains("psk")) return true;
  const wb::Value* ssids = wireless->get("ssids");
  const wb::Array* list = ssids ? ssids->asArray() : nullptr;
  for (size_t i = 0; list && i < list->count(); ++i) {
    const wb::Dictionary* entry = list->at(i) ? list->at(i)->asDictionary() : nullptr;
    if (entry && entry->contains("psk")) return true;
  }
  return false;
}

MXPStatus BSSettings_CopyWirelessScanResults(BSRef ref, wb::Ref<wb::Array>* outResults) {
  BaseStation* model = _Model(ref);
  if (!model || !outResults) return kMXPStatus_BadArgument;
  // The array is handed out before the scan is read, so after a failure the caller holds an empty
  // or partly filled array rather than an old one.
  wb::Ref<wb::Array> results = wb::Array::create();
  *outResults = results;
  wb::ValuePtr scan;
  MXPStatus status = model->GetPropertyCF("raSR", &scan, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const wb::Dictionary* settings = scan ? scan->asDictionary() : nullptr;
  const wb::Value* entries = settings ? settings->get("scan_results") : nullptr;
  if (!entries) return kMXPStatus_Absent;
  bool copied = true;
  // "scan_results" may be one dictionary of record lists or an array of such dictionaries; both
  // end up as one flat list. A value of another type gives an empty list and success.
  if (const wb::Dictionary* single = entries->asDictionary()) {
    copied = _AppendArrayValues(single, results.get());
  } else if (const wb::Array* list = entries->asArray()) {
    for (size_t i = 0; copied && i < list->count(); ++i) {
      const wb::Dictionary* entry = list->at(i) ? list->at(i)->asDictionary() : nullptr;
      if (entry) copied = _AppendArrayValues(entry, results.get());
    }
  }
  return copied ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

MXPStatus BSSettings_GetScanBandKey(const wb::Dictionary* record, const char** outKey) {
  if (!outKey) return kMXPStatus_BadArgument;
  const wb::Value* channelValue = record ? record->get(kScanInfoKey_Channel) : nullptr;
  const wb::Number* channel = channelValue ? channelValue->asNumber() : nullptr;
  // The channel is required even of guest records, although their key does not depend on it.
  if (!channel || !channel->isInteger()) return kMXPStatus_BadArgument;
  // The guest test comes before the channel: a guest network on channel 6 is filed as guest, not
  // under 2.4 GHz. For the rest, channel 14 is the last of 2.4 GHz and 15 already counts as 5 GHz.
  if (WiFiUtilsBridge_ScanInfoIsGuestNetwork(record)) {
    *outKey = kBSScanBand_Guest;
  } else {
    *outKey = channel->int64Value() < 15 ? kBSScanBand_24GHz : kBSScanBand_5GHz;
  }
  return kMXPStatus_NoError;
}

MXPStatus BSSettings_GroupScanResultsByDevice(const wb::Array* records, wb::Array* others,
                                              wb::Dictionary* groups) {
  // The outputs are emptied before the arguments are checked, so even a refused call leaves no old
  // results behind.
  if (others) others->removeAll();
  if (groups) groups->removeAll();
  if (!records || !others || !groups) return kMXPStatus_BadArgument;
  wb::Ref<wb::Dictionary> byDevice = wb::Dictionary::create();
  if (!byDevice) return kMXPStatus_NoMemory;
  for (const wb::ValuePtr& item : *records) {
    const wb::Dictionary* record = item ? item->asDictionary() : nullptr;
    // An item that is no dictionary ends the whole call. Groups is still empty then, but others
    // may already hold earlier records.
    if (!record) return kMXPStatus_NotFound;
    const std::string identifier = _DeviceIdentifier(record);
    if (identifier.empty()) {
      // Without an identifier a record cannot be tied to a device: it goes to others, unless it is
      // a guest network, which is dropped.
      if (!WiFiUtilsBridge_ScanInfoIsGuestNetwork(record)) others->append(item);
      continue;
    }
    const char* band = nullptr;
    // A record with an identifier but no usable channel is left out of both outputs.
    if (BSSettings_GetScanBandKey(record, &band) != kMXPStatus_NoError) continue;
    wb::Value* groupValue = byDevice->get(identifier);
    if (!groupValue) {
      byDevice->set(identifier, wb::Dictionary::create());
      // Fetched again after the insertion to get a pointer to the value that the dictionary now
      // holds; the band lists below are made the same way.
      groupValue = byDevice->get(identifier);
    }
    wb::Dictionary* group = groupValue->asDictionary();
    wb::Value* list = group->get(band);
    if (!list) {
      group->set(band, wb::Array::create());
      list = group->get(band);
    }
    list->asArray()->append(item);
  }
  for (const auto& entry : *byDevice) {
    const wb::Dictionary* group = entry.value->asDictionary();
    const wb::String* ssid = _GroupSSID(group);
    // A group needs a name and records in at least two bands. A device seen as "Home" on 2.4 and 5
    // GHz becomes groups["Home"]; seen on 5 GHz alone, its records go to others.
    if (ssid && group->count() >= 2) {
      groups->set(ssid->view(), entry.value);
      continue;
    }
    for (const auto& band : *group) {
      for (const wb::ValuePtr& record : *band.value->asArray()) others->append(record);
    }
  }
  return kMXPStatus_NoError;
}

const wb::Dictionary* BSSettings_FindNetworkGroupForSSID(const wb::Dictionary* groups,
                                                         const wb::String* ssid) {
  if (!groups || !ssid) return nullptr;
  // The quick way: groups are keyed by the name _GroupSSID chose.
  if (const wb::Value* named = groups->get(ssid->view())) return named->asDictionary();
  // A device can use different names per band. If 2.4 GHz is "Home" and 5 GHz "Home 5G", the
  // group's key is "Home", and "Home 5G" is found only by going through the records. The result
  // still belongs to groups.
  for (const auto& entry : *groups) {
    const wb::Dictionary* group = entry.value ? entry.value->asDictionary() : nullptr;
    for (size_t b = 0; group && b < group->count(); ++b) {
      const wb::Array* list = group->entries()[b].value->asArray();
      for (size_t i = 0; list && i < list->count(); ++i) {
        const wb::String* name = WiFiUtilsBridge_ScanInfoNetworkName(list->at(i)->asDictionary());
        if (name && name->view() == ssid->view()) return group;
      }
    }
  }
  return nullptr;
}

MXPStatus BSSettings_CopyBaseNetworksBySSIDs(const wb::Array* scanRecords,
                                             const wb::Array* baseRecords,
                                             wb::Ref<wb::Dictionary>* outNetworks) {
  if (!scanRecords || !baseRecords || !outNetworks) return kMXPStatus_BadArgument;
  if (scanRecords->empty() || baseRecords->empty()) return kMXPStatus_NotFound;
  wb::Ref<wb::Dictionary> networks = wb::Dictionary::create();
  if (!networks) return kMXPStatus_NoMemory;
  for (const wb::ValuePtr& item : *scanRecords) {
    const wb::Dictionary* record = item ? item->asDictionary() : nullptr;
    wb::Ref<wb::Data> identifier = WiFiUtilsBridge_ScanInfoWaveboxUniqueIdentifier(record);
    if (!identifier || identifier->size() == 0) continue;
    const wb::Ref<wb::String> mac = BSSettings_CreateMACStringFromData(identifier.get());
    for (const wb::ValuePtr& baseItem : *baseRecords) {
      const wb::Dictionary* base = baseItem ? baseItem->asDictionary() : nullptr;
      const wb::Value* baseMACValue = base ? base->get("raMA") : nullptr;
      const wb::String* baseMAC = baseMACValue ? baseMACValue->asString() : nullptr;
      if (!baseMAC) return kMXPStatus_NoMemory;
      if (!BSSettings_MACAddressStringsEqual(mac.get(), baseMAC)) continue;
      // The key is the address as the base record spells it, not the text built from the scan, so
      // callers can look it up with their own raMA.
      wb::Value* list = networks->get(baseMAC->view());
      if (!list) {
        networks->set(baseMAC->view(), wb::Array::create());
        list = networks->get(baseMAC->view());
      }
      if (const wb::String* ssid = WiFiUtilsBridge_ScanInfoNetworkName(record)) {
        // The list shares the string with the scan record instead of copying it. A record without
        // a name adds nothing, but its base station still has an entry.
        list->asArray()->append(wb::ValuePtr::retain(const_cast<wb::String*>(ssid)));
      }
      // The first base record with the address takes the network; later ones with the same address
      // are not tried.
      break;
    }
  }
  // Without a single match outNetworks is left as it was.
  if (networks->empty()) return kMXPStatus_NotFound;
  *outNetworks = networks;
  return kMXPStatus_NoError;
}

wb::Ref<wb::String> BSSettings_CreateMACStringFromData(const wb::Value* data) {
  const wb::Data* bytes = data ? data->asData() : nullptr;
  // Needs at least six bytes and uses the first six. The text is 17 characters and a zero, in
  // upper case: 00 11 22 aa bb cc gives "00:11:22:AA:BB:CC".
  if (!bytes || bytes->size() < 6) return nullptr;
  char text[18];
  const uint8_t* b = bytes->bytes();
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                b[5]);
  return wb::String::create(text);
}

MXPStatus BSConformSettingToAllowedValues(BSRef ref, const char* path) {
  BaseStation* model = _Model(ref);
  if (!model || !path) return kMXPStatus_BadArgument;
  return model->ConformPathToAllowedValues(path);
}

MXPStatus BSConformPropertyToAllowedValues(BSRef ref, MXPPropertyCode code) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_BadArgument;
  BaseStation::Locker lock(*model);
  // A radio setting exists once per radio, so the path of each one is conformed in turn. The first
  // failure stops the loop, and the radios before it stay conformed.
  if (BSIsRadioPropertyCode(code)) {
    const int count = model->GetRadioCount();
    for (int index = 0; index < count; ++index) {
      char path[32] = {};
      MXPStatus status = BSConformSettingToAllowedValues(
          ref, BSBuildRadioKeyPath(path, sizeof(path), index, code));
      if (status != kMXPStatus_NoError) return status;
    }
    return kMXPStatus_NoError;
  }
  // Codes that the model counts as radio codes but the check above does not are left as they are,
  // with success. All others are top-level settings whose path is the code's own text.
  if (BaseStation::IsRadioCode(code)) return kMXPStatus_NoError;
  const wb::Ref<wb::String> text = BSSettings_CreateStringFromCode(code);
  return text ? BSConformSettingToAllowedValues(ref, text->str().c_str()) : kMXPStatus_BadArgument;
}
