// Identity, product, addresses, DNS names and TXT flags of browse records.
#include "device/discovery/bs_utilities.h"

#include "core/platform/localized_strings.h"
#include "core/text/hex_text.h"
#include "core/text/number_text.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities_internal.h"

#include <cstring>
#include <iterator>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

constexpr uint32_t kSonacastProductID = 118;
// BSUtilities_GetMACAddressBytes writes addresses in this order, and
// BSUtilities_RecordHasMACAddress accepts a match on any of the four. A code added here also needs
// kBSUtilities_MaxRecordAddresses raised, or the static_assert below stops the build.
constexpr const char* kAddressCodes[] = {"raMA", "raM2", "waMA", "laMA"};

enum : uint32_t {
  kSystemFlag_Problem = 0x20,
  kSystemFlag_Unconfigured = 0x40,
  kSystemFlag_WANLink = 0x200,
  kSystemFlag_DefaultPassword = 0x2000,
  kSystemFlag_RestoreProfile = 0x20000,
  // Covers bits 15 and 16, which are read together as one field. The value after it is one state
  // of that field, not a flag to be tested alone.
  kSystemFlag_ExtendMask = 0x18000,
  kSystemFlag_NonExtendable = 0x10000,
};

const Value* _BSUtilities_Get(const Dictionary* dictionary, const char* key) {
  return dictionary ? dictionary->get(key) : nullptr;
}

// A missing record, or a "syFl" that is absent or not an integer, reads as no flags set, so each
// flag test built on this answers false. The cast keeps the low 32 bits.
uint32_t _BSUtilities_SystemFlags(const Dictionary* record) {
  int64_t flags = 0;
  return BSUtilities_TXTInteger(record, "syFl", &flags) ? static_cast<uint32_t>(flags) : 0;
}

const Array* _BSUtilities_Services(const Dictionary* record) {
  const Value* services = _BSUtilities_Get(record, "services");
  return services ? services->asArray() : nullptr;
}

enum class ServiceKind { WiredLocal, WiFi, WideArea, Local };

// The kinds overlap: a service in "local." that carries "wifiname" is both WiFi and Local. Without
// a domain string a service is WiFi if it has "wifiname", and otherwise fits no kind.
bool _BSUtilities_ServiceIs(const Dictionary* service, ServiceKind kind) {
  if (!service) return false;
  const String* domain = BSUtilities_GetString(service, "domain");
  // The match is exact and includes the final dot, as DNS-SD domains are written.
  bool local = domain && domain->view() == "local.";
  bool wifi = service->contains("wifiname");
  switch (kind) {
    case ServiceKind::WiredLocal: return local && !wifi;
    case ServiceKind::WiFi: return wifi;
    case ServiceKind::WideArea: return domain && !local && !wifi;
    case ServiceKind::Local: return local;
  }
  return false;
}

// The order of the "services" array decides which of several fitting services is used. Entries
// that are not dictionaries fail the null check in _BSUtilities_ServiceIs and are passed over.
const Dictionary* _BSUtilities_FirstService(const Dictionary* record, ServiceKind kind) {
  const Array* services = _BSUtilities_Services(record);
  if (!services) return nullptr;
  for (const wb::ValuePtr& item : services->items()) {
    const Dictionary* service = item->asDictionary();
    if (_BSUtilities_ServiceIs(service, kind)) return service;
  }
  return nullptr;
}

// The first service of the kind supplies the name. On failure *outName is left untouched, so a
// caller can try one kind after another with the same variable; a null outName just asks whether
// there is a name.
MXPStatus _BSUtilities_ServiceDNSName(const Dictionary* record, ServiceKind kind, const String** outName) {
  const Dictionary* service = _BSUtilities_FirstService(record, kind);
  // No null check is needed on the service, since BSUtilities_GetString gives null for a null
  // dictionary.
  const String* name = BSUtilities_GetString(service, "dnsName");
  if (!name) return kMXPStatus_NotFound;
  if (outName) *outName = name;
  return kMXPStatus_NoError;
}

}  // namespace

const String* BSUtilities_GetString(const Dictionary* dictionary, const char* key) {
  const Value* value = _BSUtilities_Get(dictionary, key);
  return value ? value->asString() : nullptr;
}

const Value* BSUtilities_TXTValue(const Dictionary* record, const char* code) {
  const Value* value = nullptr;
  // The two "%ks" take the keys of a nested look-up, "txt" and then the code. Without a type
  // suffix the value itself comes back unconverted, so it may be text, data or a number.
  if (!record || CFDictionaryGetTypedValue(record, &value, "%ks.%ks", "txt", code) != kMXPStatus_NoError) {
    return nullptr;
  }
  return value;
}

// Callers go by the returned bool and treat false as their neutral value, which makes an absent
// code and one of the wrong type look the same.
bool BSUtilities_TXTInteger(const Dictionary* record, const char* code, int64_t* outValue) {
  return record && CFDictionaryGetTypedValue(record, outValue, "%ks.%ks:int64", "txt", code) == kMXPStatus_NoError;
}

bool BSUtilities_ParseAddress(const char* text, uint8_t outAddress[6]) {
  return text && HardwareAddressFromString(text, strlen(text), 6, outAddress) == kMXPStatus_NoError;
}

bool BSUtilities_ValueIsAddress(const Value* value, const uint8_t address[6]) {
  uint8_t bytes[6];
  // The format has no key part, so the conversion applies to the value itself. Text and 6-byte
  // data both end up as the same six bytes, which makes the comparison independent of how the
  // address was written.
  if (!value || CFDictionaryGetTypedValue(value, bytes, ":mac") != kMXPStatus_NoError) return false;
  return memcmp(bytes, address, 6) == 0;
}

bool BSUtilities_IsBrowseRecord(const Dictionary* record) { return record && record->contains("txt"); }

// The presence of "txt" tells the two sorts of record apart: with it the product ID decides,
// without it the dictionary is read as a scan record.
int32_t BSUtilities_GetDeviceKind(const Dictionary* record) {
  return BSUtilities_IsBrowseRecord(record) ? BSUtilities_GetDeviceKindFromBaseStation(record)
                                            : WiFiUtilsBridge_ScanInfoDeviceKind(record);
}

int32_t BSUtilities_GetDeviceKindFromBaseStation(const Dictionary* record) {
  if (!record) return 0;
  // A record without a readable "syWV" has product ID 0 and so gets kind 1, like every product
  // other than 118. Kind 0 is left for a null record.
  return BSUtilities_GetProductIDFromBaseStation(record) == kSonacastProductID ? 2 : 1;
}

uint32_t BSUtilities_GetProductID(const Dictionary* record) {
  return BSUtilities_IsBrowseRecord(record) ? BSUtilities_GetProductIDFromBaseStation(record)
                                            : static_cast<uint32_t>(WiFiUtilsBridge_ScanInfoVantoProductID(record));
}

uint32_t BSUtilities_GetProductIDFromBaseStation(const Dictionary* record) {
  int64_t productID = 0;
  return BSUtilities_TXTInteger(record, "syWV", &productID) ? static_cast<uint32_t>(productID) : 0;
}

bool BSUtilities_IsSonacastProduct(const Dictionary* record) {
  return BSUtilities_GetProductIDFromBaseStation(record) == kSonacastProductID;
}

bool BSUtilities_IsSonacastReceiver(const Dictionary* record) {
  return BSUtilities_GetProductIDFromBaseStation(record) == kSonacastProductID;
}

bool BSUtilities_IsSonacastProductRecord(const Dictionary* record) {
  return BSUtilities_IsSonacastProduct(record) && BSUtilities_IsSonacastReceiver(record);
}

uint32_t BSUtilities_GetSubProductID(const Dictionary* record) {
  int64_t subProductID = 0;
  return BSUtilities_TXTInteger(record, "suID", &subProductID) ? static_cast<uint32_t>(subProductID) : 0;
}

Ref<String> BSUtilities_CopyProductName(const Dictionary* record) {
  return ProductName_CopyLong(BSUtilities_GetProductIDFromBaseStation(record),
                              BSUtilities_GetDeviceKindFromBaseStation(record));
}

Ref<String> BSUtilities_CopyLocalizedString(const char* key, const char* table) {
  return LocString_FromTable(key, table);
}

const Value* BSUtilities_GetName(const Dictionary* record) { return _BSUtilities_Get(record, "name"); }

const Value* BSUtilities_GetNetworkName(const Dictionary* record) {
  if (!record) return nullptr;
  // Once a record has "services", the name comes from its first Wi-Fi service and "raNm" is not a
  // fallback: a record seen just over a wire gives null here, while
  // BSUtilities_GetAdvertisedNetworkName still returns its "raNm".
  if (!record->contains("services")) return BSUtilities_TXTValue(record, "raNm");
  return _BSUtilities_Get(_BSUtilities_FirstService(record, ServiceKind::WiFi), "wifiname");
}

const Value* BSUtilities_GetAdvertisedNetworkName(const Dictionary* record) {
  return BSUtilities_TXTValue(record, "raNm");
}

uint32_t BSUtilities_GetRadioStationType(const Dictionary* record) {
  int64_t type = 0;
  return BSUtilities_TXTInteger(record, "raSt", &type) ? static_cast<uint32_t>(type) : 0;
}

const Value* BSUtilities_GetFirmwareVersion(const Dictionary* record) { return BSUtilities_TXTValue(record, "syVs"); }

const Value* BSUtilities_GetSourceVersion(const Dictionary* record) { return BSUtilities_TXTValue(record, "srcv"); }

bool BSUtilities_IsFirmware731OrLater(const Dictionary* record) {
  if (!record) return true;
  uint32_t version = 0;
  // The version is looked up under "txt" first and then at the top level, so both browse records
  // and flat dictionaries work. An unreadable version counts as new enough.
  if (CFDictionaryGetTypedValue(record, &version, "%ks.%ks:vers", "txt", "syVs") != kMXPStatus_NoError &&
      CFDictionaryGetTypedValue(record, &version, "%ks:vers", "syVs") != kMXPStatus_NoError) {
    return true;
  }
  constexpr NumVersion k731 = NumVersion_Make(7, 3, 1, kNumVersionStage_Final, 0);
  // The build number does not count above 7.3.1 final: 7.3.1 final build 3 is older.
  return version == k731 || (version >> 8) > (k731 >> 8);
}

bool BSUtilities_HasConnectionTypes(const Dictionary* record) {
  return BSUtilities_IsBrowseRecord(record) && record->contains("connectionTypes");
}

const Value* BSUtilities_GetRadioMACAddress(const Dictionary* record) { return BSUtilities_TXTValue(record, "raMA"); }

const Value* BSUtilities_GetSecondRadioMACAddress(const Dictionary* record) {
  return BSUtilities_TXTValue(record, "raM2");
}

const Value* BSUtilities_GetWANMACAddress(const Dictionary* record) { return BSUtilities_TXTValue(record, "waMA"); }

bool BSUtilities_HasTwoRadioMACs(const Dictionary* record) {
  // This tests presence; the two values are neither parsed nor compared with each other.
  return BSUtilities_GetRadioMACAddress(record) && BSUtilities_GetSecondRadioMACAddress(record);
}

size_t BSUtilities_GetMACAddressBytes(const Dictionary* record,
                                      uint8_t outAddresses[kBSUtilities_MaxRecordAddresses][6]) {
  static_assert(std::size(kAddressCodes) == kBSUtilities_MaxRecordAddresses);
  size_t count = 0;
  if (!record) return 0;
  for (const char* code : kAddressCodes) {
    const Value* value = BSUtilities_TXTValue(record, code);
    // The count moves on only after a successful conversion, so a slot is reused when a code
    // fails. With "raMA" and "waMA" readable and "raM2" and "laMA" absent, they land in slots 0
    // and 1 and the result is 2. A slot number therefore does not tell which code it came from.
    if (value && CFDictionaryGetTypedValue(value, outAddresses[count], ":mac") == kMXPStatus_NoError) ++count;
  }
  return count;
}

bool BSUtilities_RecordHasMACAddress(const Dictionary* record, const char* macText) {
  uint8_t address[6];
  // The text is parsed once, before the loop; text that is not an address matches no record.
  if (!record || !BSUtilities_ParseAddress(macText, address)) return false;
  for (const char* code : kAddressCodes) {
    if (BSUtilities_ValueIsAddress(BSUtilities_TXTValue(record, code), address)) return true;
  }
  return false;
}

// Entries that are not dictionaries simply do not match, and of several matching records the
// lowest index wins.
int32_t BSUtilities_IndexOfRecordWithMACAddress(const Array* records, const char* macText) {
  if (!records) return -1;
  for (size_t index = 0; index < records->count(); ++index) {
    if (BSUtilities_RecordHasMACAddress(records->at(index)->asDictionary(), macText)) return static_cast<int32_t>(index);
  }
  return -1;
}

bool BSUtilities_RecordMatchesScanBSSID(const Dictionary* record, const Dictionary* scanRecord) {
  const String* bssid = BSUtilities_GetString(scanRecord, "BSSID");
  return bssid && BSUtilities_RecordHasMACAddress(record, bssid->str().c_str());
}

// The test runs one way: the "raMA" of recordA is looked for among all four addresses of recordB.
// Swapping the arguments can change the answer.
bool BSUtilities_RecordsShareRadioMAC(const Dictionary* recordA, const Dictionary* recordB) {
  // Room for 17 characters, six pairs of hex digits with five separators, and the terminating
  // null.
  char address[18];
  if (!recordA || CFDictionaryGetTypedValue(recordA, address, "%ks.%ks:macStr", "txt", "raMA") != kMXPStatus_NoError) {
    return false;
  }
  return BSUtilities_RecordHasMACAddress(recordB, address);
}

bool BSUtilities_IsPlaceholderMACAddress(const Value* value) {
  uint8_t placeholder[6];
  return BSUtilities_ParseAddress(kBSUtilities_PlaceholderMACAddress, placeholder) &&
         BSUtilities_ValueIsAddress(value, placeholder);
}

MXPStatus BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(const Dictionary* record, Ref<Array>* outKeys) {
  if (!record || !outKeys) return kMXPStatus_BadArgument;
  Ref<Array> keys = Array::create();
  for (const char* code : {"waMA", "raMA", "laMA", "raM2"}) {
    // These codes are read from the top level of the record, unlike the other address accessors,
    // which look under "txt".
    Value* value = record->get(code);
    // The array takes its own reference, so the keys outlive the borrowed record.
    if (value && !BSUtilities_IsPlaceholderMACAddress(value)) keys->append(wb::ValuePtr::retain(value));
  }
  // *outKeys is assigned on success alone; a caller's earlier array survives a failure.
  if (keys->empty()) return kMXPStatus_NotFound;
  *outKeys = keys;
  return kMXPStatus_NoError;
}

MXPStatus BSUtilities_GetWiFiServiceDNSName(const Dictionary* record, const String** outName,
                                            const String** outWiFiName) {
  const Dictionary* service = _BSUtilities_FirstService(record, ServiceKind::WiFi);
  const String* name = BSUtilities_GetString(service, "dnsName");
  if (!name) return kMXPStatus_NotFound;
  if (outName) *outName = name;
  // This can set null although the call succeeds: a service counts as Wi-Fi when the "wifiname"
  // key exists, whatever its type, but the name is returned only if it is a string.
  if (outWiFiName) *outWiFiName = BSUtilities_GetString(service, "wifiname");
  return kMXPStatus_NoError;
}

MXPStatus BSUtilities_GetLocalWiredServiceDNSName(const Dictionary* record, const String** outName) {
  return _BSUtilities_ServiceDNSName(record, ServiceKind::WiredLocal, outName);
}

MXPStatus BSUtilities_GetWideAreaServiceDNSName(const Dictionary* record, const String** outName) {
  return _BSUtilities_ServiceDNSName(record, ServiceKind::WideArea, outName);
}

MXPStatus BSUtilities_GetLocalServiceDNSName(const Dictionary* record, const String** outName) {
  return _BSUtilities_ServiceDNSName(record, ServiceKind::Local, outName);
}

MXPStatus BSUtilities_GetDNSNameForConnection(const Dictionary* record, uint32_t selector, const String** outName) {
  switch (selector) {
    case kBSConnection_Any:
      // Each attempt that fails leaves *outName alone, so the next starts clean. A record with
      // both a wired local and a wide-area name gives the wired local one.
      if (BSUtilities_GetLocalWiredServiceDNSName(record, outName) == kMXPStatus_NoError) return kMXPStatus_NoError;
      if (BSUtilities_GetWiFiServiceDNSName(record, outName, nullptr) == kMXPStatus_NoError) return kMXPStatus_NoError;
      return BSUtilities_GetWideAreaServiceDNSName(record, outName);
    case kBSConnection_WideArea: return BSUtilities_GetWideAreaServiceDNSName(record, outName);
    case kBSConnection_WiFi: return BSUtilities_GetWiFiServiceDNSName(record, outName, nullptr);
    case kBSConnection_WiredLocal: return BSUtilities_GetLocalWiredServiceDNSName(record, outName);
    case kBSConnection_AnyLocal: return BSUtilities_GetLocalServiceDNSName(record, outName);
  }
  return kMXPStatus_NotFound;
}

bool BSUtilities_HasWiFiService(const Dictionary* record) {
  return _BSUtilities_FirstService(record, ServiceKind::WiFi) != nullptr;
}

bool BSUtilities_HasLocalWiredService(const Dictionary* record) {
  return _BSUtilities_FirstService(record, ServiceKind::WiredLocal) != nullptr;
}

bool BSUtilities_IsWideAreaOnly(const Dictionary* record) {
  // A wide-area service must really be there: an empty list, or one whose services have no domain,
  // gives false. One service outside "local." without "wifiname" gives true, and adding a wired
  // local or Wi-Fi service turns it false.
  return _BSUtilities_Services(record) && !BSUtilities_HasLocalWiredService(record) &&
         !BSUtilities_HasWiFiService(record) && _BSUtilities_FirstService(record, ServiceKind::WideArea);
}

bool BSUtilities_IsSeenOnWiFiNetwork(const Dictionary* record, const char* networkName) {
  // The name of the first Wi-Fi service is the one compared, byte for byte and with case.
  const String* seen = BSUtilities_GetString(_BSUtilities_FirstService(record, ServiceKind::WiFi), "wifiname");
  return seen && networkName && seen->view() == networkName;
}

bool BSUtilities_HasProblemFlag(const Dictionary* record) {
  return (_BSUtilities_SystemFlags(record) & kSystemFlag_Problem) != 0;
}

bool BSUtilities_IsUnconfigured(const Dictionary* record) {
  return (_BSUtilities_SystemFlags(record) & kSystemFlag_Unconfigured) != 0;
}

bool BSUtilities_HasWANLink(const Dictionary* record) {
  return (_BSUtilities_SystemFlags(record) & kSystemFlag_WANLink) != 0;
}

bool BSUtilities_UsesDefaultPassword(const Dictionary* record) {
  return (_BSUtilities_SystemFlags(record) & kSystemFlag_DefaultPassword) != 0;
}

bool BSUtilities_HasRestoreProfile(const Dictionary* record) {
  return (_BSUtilities_SystemFlags(record) & kSystemFlag_RestoreProfile) != 0;
}

bool BSUtilities_IsNonExtendable(const Dictionary* record) {
  // The whole field must equal 0x10000. Flags of 0x10000 give true, but 0x18000 gives false
  // because bit 15 is set as well, so a plain bit test would not do.
  return (_BSUtilities_SystemFlags(record) & kSystemFlag_ExtendMask) == kSystemFlag_NonExtendable;
}

bool BSUtilities_HasHailnetSeed(const Dictionary* record) {
  int64_t seed = 0;
  // A seed that is present but zero counts as none.
  return BSUtilities_TXTInteger(record, "hlSd", &seed) && seed != 0;
}
