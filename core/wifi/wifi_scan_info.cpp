/*
 * Reads typed fields out of a scan record and derives a security mode from them. The integer and
 * element getters report absent or wrongly typed values as false, and the other functions build on
 * them. The mode comes from the privacy bit first, then from the RSN and WPA suite dictionaries
 * together; the setup copy passes the record's raw elements to the vendor walker.
 */
#include "core/wifi/wifi_scan_info.h"

#include "core/wifi/wifi_ie.h"

using wb::Array;
using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

// The privacy bit of the 802.11 capability field; the cipher and key management numbers below are
// suite types of the same standard.
constexpr int64_t kCapabilityPrivacy = 0x0010;
constexpr int64_t kCipherWEP104 = 5;
constexpr int64_t kAKM_PSK = 2;
constexpr int64_t kAKM_SAE = 8;

// A suite dictionary that is present and not empty.
const Dictionary* _Suites(const Dictionary* record, const char* key) {
  const Value* value = record->get(key);
  const Dictionary* suites = value ? value->asDictionary() : nullptr;
  return suites && !suites->empty() ? suites : nullptr;
}

const Array* _Selectors(const Dictionary* suites, const char* key) {
  const Value* value = suites->get(key);
  return value ? value->asArray() : nullptr;
}

// An entry that is null or not a number simply does not match, so odd list entries are passed
// over.
bool _IsSelector(const Value* value, int64_t selector) {
  const wb::Number* number = value ? value->asNumber() : nullptr;
  int64_t found = 0;
  return number && number->exactInt64(&found) && found == selector;
}

}  // namespace

bool WiFiSecurityMode_IsEnterprise(int mode) { return mode >= 9 && mode <= 12; }

bool WiFiSecurityMode_IsLegacy(int mode) {
  return mode == 2 || mode == 3 || mode == 4 || mode == 6 || mode == 8 || mode == 9 || mode == 11;
}

// On false outValue is left alone, so callers set a default first.
bool ScanInfo_GetInteger(const Dictionary* scanRecord, const char* key, int64_t* outValue) {
  const Value* value = scanRecord ? scanRecord->get(key) : nullptr;
  const wb::Number* number = value ? value->asNumber() : nullptr;
  if (!number) return false;
  *outValue = number->int64Value();
  return true;
}

// The range points into the record's own data, so the record must stay alive and unchanged while
// it is in use.
bool ScanInfo_GetElements(const Dictionary* scanRecord, const uint8_t** outStart,
                          const uint8_t** outEnd) {
  const Value* value = scanRecord ? scanRecord->get(kScanInfoKey_IE) : nullptr;
  const Data* data = value ? value->asData() : nullptr;
  if (!data) return false;
  *outStart = data->bytes();
  *outEnd = data->bytes() + data->size();
  return true;
}

int WiFiShim_ScanInfoSecurityMode(const Dictionary* scanRecord) {
  int64_t capabilities = 0;
  // A missing capability field leaves 0 and reads as open; the suites are not consulted then, even
  // if present.
  if (!ScanInfo_GetInteger(scanRecord, kScanInfoKey_Capabilities, &capabilities) ||
      !(capabilities & kCapabilityPrivacy)) {
    return kWiFiSecurityMode_Open;
  }
  const Dictionary* rsn = _Suites(scanRecord, kScanInfoKey_RSN);
  const Dictionary* wpa = _Suites(scanRecord, kScanInfoKey_WPA);
  bool wepGroupCipher = false;
  bool rsnIsPSK = false;
  // Privacy without any suites means WEP.
  int mode = kWiFiSecurityMode_WEP;
  if (rsn) {
    int64_t cipher = 0;
    if (ScanInfo_GetInteger(rsn, kScanInfoKey_RSNGroupCipher, &cipher) && cipher == kCipherWEP104) {
      // This flag overrides the mode at both later checks, so the mode set beside it is never the
      // result.
      wepGroupCipher = true;
      mode = kWiFiSecurityMode_WPA2Enterprise;
    } else {
      // Stands when the list is absent or names neither SAE nor PSK.
      mode = kWiFiSecurityMode_WPA2Enterprise;
      const Array* selectors = _Selectors(rsn, kScanInfoKey_RSNAuthSelectors);
      // The first known selector wins, so the order of the list matters: 8 before 2 gives WPA3
      // Personal, 2 before 8 gives WPA2 Personal.
      for (const auto& selector :
           selectors ? selectors->items() : std::span<const wb::ValuePtr>()) {
        if (_IsSelector(selector.get(), kAKM_SAE)) {
          mode = kWiFiSecurityMode_WPA3Personal;
          break;
        }
        if (_IsSelector(selector.get(), kAKM_PSK)) {
          mode = kWiFiSecurityMode_WPA2Personal;
          rsnIsPSK = true;
          break;
        }
      }
    }
  }
  if (!wpa) return wepGroupCipher ? kWiFiSecurityMode_WEPGroupCipher : mode;

  // From here on WPA suites are present. A WEP-104 group cipher on either side decides before any
  // key management is looked at.
  int64_t wpaCipher = 0;
  if (ScanInfo_GetInteger(wpa, kScanInfoKey_WPAGroupCipher, &wpaCipher) &&
      wpaCipher == kCipherWEP104) {
    return kWiFiSecurityMode_WEPGroupCipher;
  }
  if (wepGroupCipher) return kWiFiSecurityMode_WEPGroupCipher;
  bool wpaHasPSK = false;
  const Array* selectors = _Selectors(wpa, kScanInfoKey_WPAAuthSelectors);
  // Unlike the RSN list, the order does not matter here: PSK anywhere in the list counts.
  for (const auto& selector : selectors ? selectors->items() : std::span<const wb::ValuePtr>()) {
    wpaHasPSK = wpaHasPSK || _IsSelector(selector.get(), kAKM_PSK);
  }
  // PSK on the WPA side is enough for a personal mode; of RSN only its presence counts.
  if (wpaHasPSK) return rsn ? kWiFiSecurityMode_WPAWPA2Personal : kWiFiSecurityMode_WPAPersonal;
  if (!rsn) return kWiFiSecurityMode_WPAEnterprise;
  // WPA has no PSK here, so the RSN list decides: selector 2 found first gives the mixed personal
  // mode, anything else the mixed enterprise one.
  return rsnIsPSK ? kWiFiSecurityMode_WPAWPA2Personal : kWiFiSecurityMode_WPAWPA2Enterprise;
}

MXPStatus WiFiUtils_ScanInfoCopySetupElement(const Dictionary* scanRecord, Ref<Data>* outArea) {
  if (!scanRecord || !outArea) return kMXPStatus_BadArgument;
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  if (!ScanInfo_GetElements(scanRecord, &start, &end)) return kMXPStatus_NotFound;
  // Present but empty element data has a status of its own, apart from the not found of an absent
  // field.
  if (start == end) return kMXPStatus_NoMemory;
  const uint8_t* area = nullptr;
  size_t length = 0;
  MXPStatus status = WiFiIE_GetVendorSetupElement(start, end, &area, &length);
  // The walker's status passes through unchanged and outArea keeps its old value.
  if (status != kMXPStatus_NoError) return status;
  if (length == 0) return kMXPStatus_NoMemory;
  *outArea = Data::create(area, length);
  return kMXPStatus_NoError;
}
