// The record predicates of WiFiUtils: what a scan record and the vendor
// elements in its "IE" data say about the network and the device behind it.
#include "core/log/log.h"
#include "core/wifi/vendor_ie_ids.h"
#include "core/wifi/wifi_device_services.h"
#include "core/wifi/wifi_ie.h"
#include "core/wifi/wifi_utils.h"
#include "host/values/utf8.h"

using wb::Array;
using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

WB_LOG_CATEGORY_EXTERN(wifi_utils);

namespace {

// Masks for the 16-bit flags of the device-info element. They are plain value masks, unlike the
// accessory bits below, which are positions in a byte string.
enum : uint16_t {
  kDeviceInfoFlag_Unconfigured = 0x0002,
  kDeviceInfoFlag_GuestNetwork = 0x0008,
  kDeviceInfoFlag_STAOnly = 0x0080,
  kDeviceInfoFlag_SoftReset = 0x0400,
  kDeviceInfoFlag_Audio = 0x0800,
};

// Bit positions in the accessory element's flags sub-element, counted from the most significant
// bit of the first byte. Bit 0 is mask 0x80 of byte 0; bit 17 is mask 0x40 of byte 2.
enum : int {
  kAccessoryBit_Audio = 0,
  kAccessoryBit_Unconfigured = 1,
  kAccessoryBit_PaxConfigV1 = 2,
  kAccessoryBit_AcclinkOverWiFi = 9,
  kAccessoryBit_MXPConfigV1 = 12,
  kAccessoryBit_Join2_4GHz = 14,
  kAccessoryBit_Join5GHz = 15,
  kAccessoryBit_Kestrel = 17,
  kAccessoryBit_SecureTessel = 20,
  kAccessoryBit_SoftwareTokenAuth = 22,
  kAccessoryBit_JoinWPA3 = 27,
};

// Two separate sets of sub-element ids share this enum, so 1 and 2 each occur twice. Use the
// accessory ids with _AccessorySub and the setup ids with _SetupSub; the compiler won't catch a
// mix-up.
enum : uint8_t {
  kAccessorySub_Flags = 0,
  kAccessorySub_FriendlyName = 1,
  kAccessorySub_Manufacturer = 2,
  kAccessorySub_Model = 3,
  kSetupSub_UniqueIdentifier = 1,
  kSetupSub_SubProductID = 2,
};

// The device-info element's fields: false without the element.
bool _DeviceInfo(const Dictionary* record, uint8_t* outProductID, uint16_t* outFlags) {
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  uint8_t productID = 0;
  uint16_t flags = 0;
  // Parses into locals, so the outputs stay untouched on failure. An element too short to hold its
  // fields counts as absent too, which lets callers fall back to the accessory bits.
  if (!ScanInfo_GetElements(record, &start, &end) ||
      WiFiIE_GetVendorDeviceInfo(start, end, &productID, &flags) != kMXPStatus_NoError) {
    return false;
  }
  // Either output may be null: _DeviceInfoFlag asks only for the flags, scanInfoVantoProductID
  // only for the product.
  if (outProductID) *outProductID = productID;
  if (outFlags) *outFlags = flags;
  return true;
}

// Reports the presence of the element apart from the flag. Callers need the difference: a clear
// flag in a present element is a final no, while a missing element sends them to the accessory
// bits.
bool _DeviceInfoFlag(const Dictionary* record, uint16_t flag, bool* outHasElement = nullptr) {
  uint16_t flags = 0;
  const bool found = _DeviceInfo(record, nullptr, &flags);
  if (outHasElement) *outHasElement = found;
  return found && (flags & flag);
}

// A sub-element of the accessory element; false without one.
bool _AccessorySub(const Dictionary* record, uint8_t id, const uint8_t** outBody,
                   size_t* outLength) {
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* body = nullptr;
  size_t length = 0;
  // Two lookups in a row: first the accessory element among the record's elements, then the
  // sub-element inside its body. The returned body is a borrowed pointer, so the record has to
  // stay alive and unchanged while it is used.
  if (!ScanInfo_GetElements(record, &start, &end) ||
      WiFiIE_FindVendorElement(start, end, kVendorIE_Accessory, &body, &length, nullptr) !=
          kMXPStatus_NoError) {
    return false;
  }
  // The search is bounded by the accessory body, so a top-level element with the same id is never
  // taken for a sub-element.
  return WiFiIE_FindElementByID(body, body + length, id, outBody, outLength) == kMXPStatus_NoError;
}

// A sub-element of the setup element; false without one.
bool _SetupSub(const Dictionary* record, uint8_t id, const uint8_t** outBody, size_t* outLength) {
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* area = nullptr;
  size_t length = 0;
  // Same two steps as _AccessorySub, but the area comes from the setup element's own reader, which
  // hands out the sub-element area.
  if (!ScanInfo_GetElements(record, &start, &end) ||
      WiFiIE_GetVendorSetupElement(start, end, &area, &length) != kMXPStatus_NoError) {
    return false;
  }
  return WiFiIE_FindElementByID(area, area + length, id, outBody, outLength) == kMXPStatus_NoError;
}

// Null for a missing record, a missing key and a value that isn't a string. The result belongs to
// the record and must not outlive it.
const String* _StringField(const Dictionary* record, const char* key) {
  const Value* value = record ? record->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

}  // namespace

const String* WiFiUtils::scanInfoNetworkName(const Dictionary* record) {
  return _StringField(record, kScanInfoKey_SSID);
}
const String* WiFiUtils::scanInfoBSSIDStr(const Dictionary* record) {
  return _StringField(record, kScanInfoKey_BSSID);
}

// The three device texts below come from the accessory element and are new strings, unlike the
// name and BSSID above, which are borrowed from the record.
Ref<String> WiFiUtils::scanInfoFriendlyName(const Dictionary* record) {
  return scanInfoStringFromVantoDeviceIEForType(record, kAccessorySub_FriendlyName);
}
Ref<String> WiFiUtils::scanInfoManufacturerName(const Dictionary* record) {
  return scanInfoStringFromVantoDeviceIEForType(record, kAccessorySub_Manufacturer);
}
Ref<String> WiFiUtils::scanInfoModelName(const Dictionary* record) {
  return scanInfoStringFromVantoDeviceIEForType(record, kAccessorySub_Model);
}

Ref<String> WiFiUtils::scanInfoStringFromVantoDeviceIEForType(const Dictionary* record, int type) {
  const uint8_t* body = nullptr;
  size_t length = 0;
  // The range check must precede the cast: type 257 would otherwise shrink to 1 and return the
  // friendly name.
  if (type < 0 || type > 255 || !_AccessorySub(record, static_cast<uint8_t>(type), &body, &length))
    return nullptr;
  std::string_view text(reinterpret_cast<const char*>(body), length);
  // The bytes come from the air and may be anything. A text that isn't valid UTF-8 is dropped
  // whole, not repaired.
  if (!UTF8_IsValid(text)) return nullptr;
  return wb::MakeString(text);
}

Ref<Data> WiFiUtils::scanInfoWaveboxUniqueIdentifier(const Dictionary* record) {
  const uint8_t* body = nullptr;
  size_t length = 0;
  // Copies the bytes at whatever length the sub-element has; a caller that needs a fixed size has
  // to check it.
  if (!_SetupSub(record, kSetupSub_UniqueIdentifier, &body, &length)) return nullptr;
  return Data::create(body, length);
}

int WiFiUtils::scanInfoSubVantoProductID(const Dictionary* record) {
  const uint8_t* body = nullptr;
  size_t length = 0;
  // The value must be exactly one byte. A longer or empty sub-element gives 0, the same answer as
  // no sub-element.
  if (!_SetupSub(record, kSetupSub_SubProductID, &body, &length) || length != 1) return 0;
  return body[0];
}

// 0 means no product, so an element that carries product 0 looks the same as no element. The
// non-Vanto ignore option and networkIsVantoProductID both build on this.
int WiFiUtils::scanInfoVantoProductID(const Dictionary* record) {
  uint8_t productID = 0;
  return _DeviceInfo(record, &productID, nullptr) ? productID : 0;
}

int WiFiUtils::scanInfoDeviceKind(const Dictionary* record) {
  if (!record) return kWiFiDeviceKind_None;
  // This test must come first, because such a device also passes the next one: accessory bits 0
  // and 2 would otherwise end as a plain certified accessory. The streaming receiver comes last,
  // so a device with bits 0 and 17 is a certified accessory even though it is STA-only and plays
  // audio.
  if (scanInfoIsPaxSonacastDevice(record)) return kWiFiDeviceKind_CertifiedStreamingAccessory;
  if (scanInfoSupportsPaxConfigV1(record) || scanInfoSupportsKestrel(record))
    return kWiFiDeviceKind_CertifiedAccessory;
  if (scanInfoIsSonacastDevice(record)) return kWiFiDeviceKind_StreamingReceiver;
  return kWiFiDeviceKind_Other;
}

bool WiFiUtils::scanInfoIsUnconfigured(const Dictionary* record) {
  bool hasElement = false;
  const bool flag = _DeviceInfoFlag(record, kDeviceInfoFlag_Unconfigured, &hasElement);
  // The device-info element wins whenever it is present. With its flag clear the answer is false,
  // even if accessory bit 1 is set.
  return hasElement ? flag
                    : scanInfoTestBitFromVantoDeviceIEForType(record, kAccessoryBit_Unconfigured);
}

// No accessory bit stands in for this flag, so a record without a device-info element is never a
// guest network. The soft-reset test works the same way.
bool WiFiUtils::scanInfoIsGuestNetwork(const Dictionary* record) {
  return _DeviceInfoFlag(record, kDeviceInfoFlag_GuestNetwork);
}

bool WiFiUtils::scanInfoIsAudioDevice(const Dictionary* record) {
  bool hasElement = false;
  const bool flag = _DeviceInfoFlag(record, kDeviceInfoFlag_Audio, &hasElement);
  return hasElement ? flag : scanInfoTestBitFromVantoDeviceIEForType(record, kAccessoryBit_Audio);
}

bool WiFiUtils::scanInfoIsSTAOnly(const Dictionary* record) {
  bool hasElement = false;
  const bool flag = _DeviceInfoFlag(record, kDeviceInfoFlag_STAOnly, &hasElement);
  // The accessory flags used here have no STA-only bit, so either certification bit implies it.
  // The conditional binds weaker than ||, so both tests belong to the fallback branch.
  return hasElement ? flag : scanInfoSupportsPaxConfigV1(record) || scanInfoSupportsKestrel(record);
}

bool WiFiUtils::scanInfoIsInSoftReset(const Dictionary* record) {
  return _DeviceInfoFlag(record, kDeviceInfoFlag_SoftReset);
}

// This and the bit predicates that follow answer false for a clear bit, for flags too short to
// hold it and for a missing element alike.
bool WiFiUtils::scanInfoSupportsPaxConfigV1(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_PaxConfigV1);
}
bool WiFiUtils::scanInfoSupportsKestrel(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_Kestrel);
}
bool WiFiUtils::scanInfoSupportsMXPConfigV1(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_MXPConfigV1);
}
bool WiFiUtils::scanInfoSupportsSecureTessel(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_SecureTessel);
}
bool WiFiUtils::scanInfoSupportsSoftwareTokenAuth(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_SoftwareTokenAuth);
}
bool WiFiUtils::scanInfoIsAcclinkOverWiFiDevice(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_AcclinkOverWiFi);
}
bool WiFiUtils::scanInfoCanJoin2_4GHzNetworks(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_Join2_4GHz);
}
bool WiFiUtils::scanInfoCanJoin5GHzNetworks(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_Join5GHz);
}
bool WiFiUtils::scanInfoCanJoinWPA3Networks(const Dictionary* r) {
  return scanInfoTestBitFromVantoDeviceIEForType(r, kAccessoryBit_JoinWPA3);
}

bool WiFiUtils::scanInfoTestBitFromVantoDeviceIEForType(const Dictionary* record, int bit) {
  const uint8_t* body = nullptr;
  size_t length = 0;
  // The sign check comes before the conversion to size_t, where a negative bit would become a huge
  // index.
  if (bit < 0 || !_AccessorySub(record, kAccessorySub_Flags, &body, &length)) return false;
  const size_t byte = static_cast<size_t>(bit) / 8;
  // The length check guards the read, since devices send flags of different lengths. Bit 27 means
  // byte 3 and mask 0x80 >> 3 = 0x10; with three bytes of flags the answer is false without a
  // read.
  return byte < length && (body[byte] & (0x80 >> (bit % 8)));
}

// Without a device-info element, accessory bits 0 and 2 are enough, as bit 2 also supplies the
// STA-only half. With one, its STA-only and audio flags have to be set as well.
bool WiFiUtils::scanInfoIsPaxSonacastDevice(const Dictionary* r) {
  return scanInfoSupportsPaxConfigV1(r) && scanInfoIsSonacastDevice(r);
}
bool WiFiUtils::scanInfoIsSonacastDevice(const Dictionary* r) {
  return scanInfoIsSTAOnly(r) && scanInfoIsAudioDevice(r);
}
bool WiFiUtils::scanInfoIsDomokitSecureTessel(const Dictionary* r) {
  return scanInfoSupportsKestrel(r) && scanInfoSupportsSecureTessel(r);
}
// Follows the derived mode, so a network that lists PSK before SAE reads as WPA2 personal and
// gives false here.
bool WiFiUtils::scanInfoIsWPA3(const Dictionary* r) {
  return r && WiFiShim_ScanInfoSecurityMode(r) == kWiFiSecurityMode_WPA3Personal;
}

// A record without a channel counts as not 5 GHz. The limit is inclusive: channel 14 is false, 15
// and 36 are true.
bool WiFiUtils::scanInfoIs5GHz(const Dictionary* record) {
  int64_t channel = 0;
  return ScanInfo_GetInteger(record, kScanInfoKey_Channel, &channel) &&
         channel >= kScanInfoFirst5GHzChannel;
}

bool WiFiUtils::scanInfoIsIBSS(const Dictionary* record) {
  int64_t mode = 0;
  return ScanInfo_GetInteger(record, kScanInfoKey_APMode, &mode) && mode == kAPMode_AdHoc;
}

bool WiFiUtils::scanInfoMatchesType(const Dictionary* record, WiFiType type) {
  // The type is a set of band bits, so a value with both set matches either band. A record without
  // a channel is matched as 2.4 GHz.
  return scanInfoIs5GHz(record) ? (type & kWiFiType_5GHz) != 0 : (type & kWiFiType_2_4GHz) != 0;
}

bool WiFiUtils::scanInfoIsDWDSCapableIsDWDSEnabled(const Dictionary* record, bool* outEnabled) {
  const int productID = scanInfoVantoProductID(record);
  // Capable are product 2 and those from 4 up, except 102. Products 0, 1 and 3 fail, and 0 also
  // covers records without a device-info element.
  const bool capable = (productID == 2 || productID > 3) && productID != 102;
  // For an incapable device the output keeps the caller's value, so set it beforehand. A capable
  // product was read from the record itself, which is why the record can be used below without a
  // null check.
  if (capable && outEnabled) {
    const Value* dwds = record->get(kScanInfoKey_DWDS);
    int64_t role = 0;
    *outEnabled = dwds && ScanInfo_GetInteger(dwds->asDictionary(), kScanInfoKey_DWDSRole, &role) &&
                  role != 0;
  }
  return capable;
}

bool WiFiUtils::networkIsSecureSecModeIsEnterprise(const Dictionary* record, int* outMode,
                                                   bool* outEnterprise) {
  const int mode = WiFiShim_ScanInfoSecurityMode(record);
  if (outMode) *outMode = mode;
  if (outEnterprise) *outEnterprise = WiFiSecurityMode_IsEnterprise(mode);
  // Secure means any mode but open, so WEP (3) counts. A missing record has mode 1 and is neither
  // secure nor enterprise.
  return mode != kWiFiSecurityMode_Open;
}

bool WiFiUtils::networkIsVantoProductID(const Dictionary* record, int* outProductID) {
  const int productID = scanInfoVantoProductID(record);
  if (outProductID) *outProductID = productID;
  return productID != 0;
}

Ref<String> WiFiUtils::getNetworkPassword(const Dictionary* record) {
  Ref<String> password;
  // Folds each failure into null: no name, no stored password and a service error look alike to
  // the caller. Use WiFiShim_KeychainPasswordCopy directly where the reason matters.
  if (WiFiShim_KeychainPasswordCopy(record, &password) != kMXPStatus_NoError) return nullptr;
  return password;
}

Ref<Array> WiFiUtils::copyFilteredNetworksIgnoreOptions(const Array* records, uint32_t options) {
  auto kept = Array::create();
  for (const auto& item : records ? records->items() : std::span<const wb::ValuePtr>()) {
    const Dictionary* record = item->asDictionary();
    // Entries that aren't dictionaries are dropped whatever the options. The kept ones are the
    // caller's own items in their old order, not copies.
    if (record && !networkShouldBeIgnored(record, options)) kept->append(item);
  }
  return kept;
}

// The first matching test supplies the reason and ends the chain; the security tests run only when
// none of the earlier ones matched. With options 0 nothing is ignored.
bool WiFiUtils::networkShouldBeIgnored(const Dictionary* record, uint32_t options) {
  const char* reason = nullptr;
  const int mode = WiFiShim_ScanInfoSecurityMode(record);
  if ((options & kWiFiIgnore_NonVanto) && scanInfoVantoProductID(record) == 0) {
    reason = "Ignoring this non-Vanto network:%@ (%@)\n";
  } else if ((options & kWiFiIgnore_IBSS) && scanInfoIsIBSS(record)) {
    reason = "Ignoring this IBSS network:%@ (%@)\n";
  } else if ((options & kWiFiIgnore_Unconfigured) && scanInfoIsUnconfigured(record)) {
    reason = "Ignoring this unconfigured network:%@ (%@)\n";
  } else if ((options & kWiFiIgnore_GuestNetwork) && scanInfoIsGuestNetwork(record)) {
    reason = "Ignoring this guest network:%@ (%@)\n";
  } else if ((options & kWiFiIgnore_DWDSIncapable) &&
             !scanInfoIsDWDSCapableIsDWDSEnabled(record, nullptr)) {
    reason = "Ignoring this DWDS Incapable network:%@ (%@)\n";
  } else if ((options & kWiFiIgnore_5GHz) && scanInfoIs5GHz(record)) {
    reason = "Ignoring this 5GHz network:%@ (%@)\n";
  } else if (mode == kWiFiSecurityMode_Open) {
    // Open networks end in this branch even when the option is off, so the enterprise, legacy and
    // WPA3 tests never see them.
    if (options & kWiFiIgnore_Unsecured) reason = "Ignoring this unsecured network:%@ (%@)\n";
  } else if (WiFiSecurityMode_IsEnterprise(mode) && (options & kWiFiIgnore_Enterprise)) {
    reason = "Ignoring this Enterprise network:%@ (%@)\n";
  } else if (WiFiSecurityMode_IsLegacy(mode) && (options & kWiFiIgnore_LegacySecurity)) {
    // Mode 9 is both enterprise and legacy. With both options set the enterprise branch takes it;
    // with the legacy option alone that branch's condition fails and the network is caught here.
    reason = "Ignoring this legacy Sec Mode network:%@ (%@)\n";
  } else if (mode == kWiFiSecurityMode_WPA3Personal && (options & kWiFiIgnore_WPA3)) {
    reason = "Ignoring this legacy Sec Mode network:%@ (%@)\n";
  }
  if (!reason) return false;
  // The reason is the format string itself, so each one must keep exactly two %@, for the name and
  // the BSSID in that order.
  WB_LOG(wifi_utils, kLogLevelTrace, reason, scanInfoNetworkName(record), scanInfoBSSIDStr(record));
  return true;
}

int WiFiUtils::barsForRSSI(int rssi) {
  // Values from 0 up are taken as a 0 to 100 scale and moved into the negative range: 30 becomes
  // -70.
  if (rssi >= 0) rssi -= 100;
  // The bands that result are below -99 for 0 bars, -99 to -90 for 1, -89 to -83 for 2, -82 to -71
  // for 3 and -70 up for 4.
  if (rssi < -99) return 0;
  if (rssi < -89) return 1;
  if (rssi < -82) return 2;
  if (rssi < -70) return 3;
  return 4;
}

bool WiFiUtils::stringArrayContainsBSSID(const Array* strings, const String* bssid) {
  for (const auto& item : strings ? strings->items() : std::span<const wb::ValuePtr>()) {
    // Equality is the device layer's registered rule, or the byte comparison until one is
    // registered, so the answer for the same list can change with a registration.
    if (WiFiDeviceServices_MACAddressStringsEqual(item->asString(), bssid)) return true;
  }
  return false;
}
