/*
 * Compares two hardware address texts by their parsed bytes and ranks two scan records by product,
 * then by channel. Both rules work only on their arguments and on local buffers.
 */
#include "core/wifi/bs_device_functions_interim.h"

#include "core/text/hex_text.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils.h"

#include <cstring>

namespace {

constexpr int kMACAddressBytes = 6;

// The null and empty tests come first, since the text is dereferenced for the parser.
bool _ParseMAC(const wb::String* text, uint8_t bytes[kMACAddressBytes]) {
  return text && !text->empty() &&
         HardwareAddressFromString(text->str().c_str(), text->size(), kMACAddressBytes, bytes) ==
             kMXPStatus_NoError;
}

bool _IsOldProduct(int productID) { return productID == 3 || productID == 102; }

}  // namespace

bool WiFiMACAddressStringsEqual_interim(const wb::String* a, const wb::String* b) {
  uint8_t first[kMACAddressBytes];
  uint8_t second[kMACAddressBytes];
  return _ParseMAC(a, first) && _ParseMAC(b, second) &&
         std::memcmp(first, second, kMACAddressBytes) == 0;
}

bool WiFiShouldPreferScanRecord_interim(const wb::Dictionary* a, const wb::Dictionary* b) {
  const int productA = WiFiUtils::scanInfoVantoProductID(a);
  const int productB = WiFiUtils::scanInfoVantoProductID(b);
  // Decided before the old-product test, so a record with product 3 still wins over one with
  // product 0.
  if (productA != 0 && productB == 0) return true;
  if (productA == 0 || _IsOldProduct(productA)) return false;
  if (productB == 0 || _IsOldProduct(productB)) return true;
  // A record without a channel keeps 0 and so passes the test against 14.
  int64_t channelA = 0;
  int64_t channelB = 0;
  ScanInfo_GetInteger(a, kScanInfoKey_Channel, &channelA);
  ScanInfo_GetInteger(b, kScanInfoKey_Channel, &channelB);
  if (channelA > 14) return false;
  // With neither record on 5 GHz the answer is false in both argument orders, so there is no
  // preference.
  return channelB >= kScanInfoFirst5GHzChannel;
}
