// Reads a received run of nl80211 scan dump messages: no message, attribute
// or element may be read past the bytes received, and every element list kept
// ends where its last element does.
#include "host/wifi/nl80211_scan.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's buffer is aligned as the receive buffer is.
  wb::Nl80211ScanElements found;
  int error = 0;
  wb::Nl80211Scan_ReadDumpRun(data, size, &found, &error);
  for (const auto& [bssid, elements] : found) {
    if (bssid.size() != 17) __builtin_trap();
    size_t offset = 0;
    while (offset + 2 <= elements.size()) offset += 2 + size_t(elements[offset + 1]);
    if (offset != elements.size()) __builtin_trap();
  }
  return 0;
}
