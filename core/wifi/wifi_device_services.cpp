/*
 * Routes two Wi-Fi rules through replaceable function pointers held in process-wide atomics.
 * Registration stores the pointers, and each call loads its own and either forwards the arguments
 * or uses the local fallback.
 */
#include "core/wifi/wifi_device_services.h"

#include "core/text/hex_text.h"

#include <atomic>
#include <cstring>

namespace {

using MACEqualFunction = bool (*)(const wb::String*, const wb::String*);
using PreferFunction = bool (*)(const wb::Dictionary*, const wb::Dictionary*);

std::atomic<MACEqualFunction> gMACAddressStringsEqual{nullptr};
std::atomic<PreferFunction> gShouldPreferScanRecord{nullptr};

constexpr int kMACAddressBytes = 6;

bool _ParseMACAddress(const wb::String* text, uint8_t bytes[kMACAddressBytes]) {
  return text && !text->empty() &&
         HardwareAddressFromString(text->str().c_str(), text->size(), kMACAddressBytes, bytes) ==
             kMXPStatus_NoError;
}

// A text that fails to parse is unequal even to itself, and memcmp runs only once both buffers are
// filled.
bool _SameMACAddress(const wb::String* a, const wb::String* b) {
  uint8_t first[kMACAddressBytes];
  uint8_t second[kMACAddressBytes];
  return _ParseMACAddress(a, first) && _ParseMACAddress(b, second) &&
         std::memcmp(first, second, kMACAddressBytes) == 0;
}

}  // namespace

// The two stores are separate, so a call made during registration could meet one new rule and one
// old one.
void WiFiDeviceServices_Register(const WiFiDeviceServices* services) {
  gMACAddressStringsEqual.store(services ? services->macAddressStringsEqual : nullptr);
  gShouldPreferScanRecord.store(services ? services->shouldPreferScanRecord : nullptr);
}

bool WiFiDeviceServices_MACAddressStringsEqual(const wb::String* a, const wb::String* b) {
  // Loaded once into a local, so a clear between the test and the call cannot turn the pointer
  // null.
  if (MACEqualFunction equal = gMACAddressStringsEqual.load()) return equal(a, b);
  return _SameMACAddress(a, b);
}

bool WiFiDeviceServices_ShouldPreferScanRecord(const wb::Dictionary* a, const wb::Dictionary* b) {
  if (PreferFunction prefer = gShouldPreferScanRecord.load()) return prefer(a, b);
  return false;
}
