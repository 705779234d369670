#include "device/bsref/bs_settings.h"

#include "core/text/hex_text.h"

#include <cstring>

namespace {

constexpr int kMACAddressBytes = 6;

bool _BSSettings_ParseMAC(const wb::String* text, uint8_t bytes[kMACAddressBytes]) {
  return text && !text->empty() &&
         HardwareAddressFromString(text->str().c_str(), text->size(), kMACAddressBytes, bytes) ==
             kMXPStatus_NoError;
}

}  // namespace

bool BSSettings_MACAddressStringsEqual(const wb::String* a, const wb::String* b) {
  uint8_t first[kMACAddressBytes];
  uint8_t second[kMACAddressBytes];
  return _BSSettings_ParseMAC(a, first) && _BSSettings_ParseMAC(b, second) &&
         std::memcmp(first, second, kMACAddressBytes) == 0;
}
