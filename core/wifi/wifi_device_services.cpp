#include "core/wifi/wifi_device_services.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace {

using MACEqualFunction = bool (*)(const wb::String*, const wb::String*);
using PreferFunction = bool (*)(const wb::Dictionary*, const wb::Dictionary*);

std::atomic<MACEqualFunction> gMACAddressStringsEqual{nullptr};
std::atomic<PreferFunction> gShouldPreferScanRecord{nullptr};

bool _SameTextIgnoringCase(const wb::String* a, const wb::String* b) {
  if (!a || !b || a->empty() || a->size() != b->size()) return false;
  const std::string& first = a->str();
  const std::string& second = b->str();
  return std::equal(first.begin(), first.end(), second.begin(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

void WiFiDeviceServices_Register(const WiFiDeviceServices* services) {
  gMACAddressStringsEqual.store(services ? services->macAddressStringsEqual : nullptr);
  gShouldPreferScanRecord.store(services ? services->shouldPreferScanRecord : nullptr);
}

bool WiFiDeviceServices_MACAddressStringsEqual(const wb::String* a, const wb::String* b) {
  if (MACEqualFunction equal = gMACAddressStringsEqual.load()) return equal(a, b);
  return _SameTextIgnoringCase(a, b);
}

bool WiFiDeviceServices_ShouldPreferScanRecord(const wb::Dictionary* a, const wb::Dictionary* b) {
  if (PreferFunction prefer = gShouldPreferScanRecord.load()) return prefer(a, b);
  return false;
}
