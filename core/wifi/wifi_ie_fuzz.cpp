// Walks arbitrary bytes as the "IE" data of a scan record through every
// element walker and record predicate.
#include "core/wifi/vendor_ie_ids.h"
#include "core/wifi/wifi_ie.h"
#include "core/wifi/wifi_utils.h"

#include <cstddef>
#include <cstdint>

// Statuses and predicate results are mostly dropped: a run fails only by a trap, a crash or a
// sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* body = nullptr;
  size_t length = 0;
  // The first input byte also serves as the ID to look for, so a complete first element always
  // matches and the loop gets past its first call. Each success moves next on by at least two
  // bytes, which bounds the loop.
  const uint8_t* next = data;
  // Every element in turn, as a caller that walks them all would.
  while (WiFiIE_FindElement(next, end, size ? data[0] : 0, &body, &length, &next) ==
         kMXPStatus_NoError) {
    // Ending exactly at end is valid; one byte more stops the run.
    if (next > end || body + length > end) __builtin_trap();
  }
  for (uint32_t vendor : {kVendorIE_DeviceInfo, kVendorIE_Setup, kVendorIE_Accessory}) {
    if (WiFiIE_FindVendorElement(data, end, vendor, &body, &length, &next) == kMXPStatus_NoError &&
        body + length > end) {
      __builtin_trap();
    }
  }
  // Both getters get the same raw bytes, so their size checks meet bodies of any length.
  uint8_t product = 0;
  uint16_t flags = 0;
  WiFiIE_GetVendorDeviceInfo(data, end, &product, &flags);
  WiFiIE_GetVendorSetupElement(data, end, &body, &length);

  // Only the element data is set, so the calls below also run with the record's other keys absent.
  auto record = wb::Dictionary::create();
  record->set(kScanInfoKey_IE, wb::MakeData(data, size));
  WiFiUtils::scanInfoDeviceKind(record.get());
  WiFiUtils::scanInfoIsUnconfigured(record.get());
  WiFiUtils::scanInfoIsInSoftReset(record.get());
  WiFiUtils::scanInfoFriendlyName(record.get());
  WiFiUtils::scanInfoModelName(record.get());
  WiFiUtils::scanInfoWaveboxUniqueIdentifier(record.get());
  WiFiUtils::scanInfoSubVantoProductID(record.get());
  WiFiUtils::scanInfoCanJoinWPA3Networks(record.get());
  WiFiUtils::networkShouldBeIgnored(record.get(), 0x3FF);
  wb::Ref<wb::Data> area;
  WiFiUtils_ScanInfoCopySetupElement(record.get(), &area);
  return 0;
}
