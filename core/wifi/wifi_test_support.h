/*
 * Builds byte vectors shaped like 802.11 information elements and wraps them, with other fields,
 * into scan record dictionaries. IE writes the id and length header; VendorIE puts a vendor id in
 * front of a body, and the device info, setup and accessory builders go through it. A test fills a
 * ScanRecordFields, usually with elements joined by Cat, and MakeRecord turns it into the
 * dictionary.
 */
#pragma once
// Builders of information elements and scan records for the Wi-Fi tests.
// Test code only.
#include "core/wifi/vendor_ie_ids.h"
#include "core/wifi/wifi_scan_info.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/values/value.h"
#include "host/wifi/wifi_service_sim.h"
#include "testing/fixtures/simulated_wifi_environment.h"

#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The length takes one byte, so a body must stay within 255 bytes; 256 would be written as 0.
inline Bytes IE(uint8_t id, const Bytes& body) {
  Bytes out = {id, static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The id goes out most significant byte first: 0x01020304 becomes 01 02 03 04. These four bytes
// count towards the element length, which leaves 251 for the body.
inline Bytes VendorIE(uint32_t vendorID, const Bytes& body) {
  Bytes head = {uint8_t(vendorID >> 24), uint8_t(vendorID >> 16), uint8_t(vendorID >> 8),
                uint8_t(vendorID)};
  return IE(kIEElementID_Vendor, Cat({head, body}));
}

inline Bytes DeviceInfoIE(uint8_t productID, uint16_t flags) {
  return VendorIE(kVendorIE_DeviceInfo, {productID, uint8_t(flags >> 8), uint8_t(flags)});
}

inline Bytes SetupIE(const Bytes& subElements, uint8_t type = 0, uint8_t version = 1) {
  return VendorIE(kVendorIE_Setup, Cat({{type, version}, subElements}));
}

// Accessory element whose flags sub-element has the given bits set (bit 0 is
// the most significant bit of the first byte).
inline Bytes AccessoryIE(std::initializer_list<int> bits, size_t flagBytes,
                         const Bytes& more = {}) {
  Bytes flags(flagBytes, 0);
  // Bit 10 lands in flags[1] as 0x80 >> 2 = 0x20. Each bit must be below flagBytes * 8, since the
  // index is not checked.
  for (int bit : bits) flags[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  return VendorIE(kVendorIE_Accessory, Cat({IE(0, flags), more}));
}

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct ScanRecordFields {
  std::string ssid = "Net";
  std::string bssid = "02:00:00:00:00:01";
  int channel = 6;
  bool privacy = false;
  Bytes ie;
  // False leaves the key out of the record; true with an empty ie stores a data value of zero
  // length.
  bool hasIE = true;
  std::vector<int> rsnAKMs;
  int rsnCipher = -1;  // -1: no RSN element
  std::vector<int> wpaAKMs;
  int wpaCipher = -1;  // -1: no WPA element
  int apMode = 2;
};

inline wb::Ref<wb::Array> NumberArray(const std::vector<int>& values) {
  auto array = wb::Array::create();
  for (int v : values) array->append(wb::MakeNumber(v));
  return array;
}

inline wb::Ref<wb::Dictionary> MakeRecord(const ScanRecordFields& fields) {
  auto record = wb::Dictionary::create();
  record->set(kScanInfoKey_SSID, wb::MakeString(fields.ssid));
  record->set(kScanInfoKey_BSSID, wb::MakeString(fields.bssid));
  record->set(kScanInfoKey_Channel, wb::MakeNumber(fields.channel));
  // The two values differ only in 0x0010, the privacy bit.
  record->set(kScanInfoKey_Capabilities, wb::MakeNumber(fields.privacy ? 0x0411 : 0x0401));
  record->set(kScanInfoKey_APMode, wb::MakeNumber(fields.apMode));
  if (fields.hasIE) record->set(kScanInfoKey_IE, wb::MakeData(fields.ie.data(), fields.ie.size()));
  // The cipher decides whether the dictionary exists, so AKMs given without a cipher do not reach
  // the record.
  if (fields.rsnCipher >= 0) {
    auto rsn = wb::Dictionary::create();
    rsn->set(kScanInfoKey_RSNGroupCipher, wb::MakeNumber(fields.rsnCipher));
    rsn->set(kScanInfoKey_RSNAuthSelectors, NumberArray(fields.rsnAKMs));
    record->set(kScanInfoKey_RSN, rsn);
  }
  if (fields.wpaCipher >= 0) {
    auto wpa = wb::Dictionary::create();
    wpa->set(kScanInfoKey_WPAGroupCipher, wb::MakeNumber(fields.wpaCipher));
    wpa->set(kScanInfoKey_WPAAuthSelectors, NumberArray(fields.wpaAKMs));
    record->set(kScanInfoKey_WPA, wpa);
  }
  return record;
}
