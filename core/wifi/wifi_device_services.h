#pragma once
// Two rules the Wi-Fi module applies but the device-access layer above it
// owns: whether two MAC texts denote one address, and which of two scan
// records of one network to keep. That layer registers its functions at
// start-up; until then (or after a clear) the module compares MAC texts by
// their six bytes (any separator, either case; a text that does not parse
// matches nothing) and keeps the record it met first.
// Register before the Wi-Fi module is used; any thread may call the rules.
#include "host/values/value.h"

struct WiFiDeviceServices {
  bool (*macAddressStringsEqual)(const wb::String* a, const wb::String* b) = nullptr;
  // Whether scan record `a` is to be kept over `b` of the same network name.
  bool (*shouldPreferScanRecord)(const wb::Dictionary* a, const wb::Dictionary* b) = nullptr;
};

// Null, or a null field, restores that rule's fallback.
void WiFiDeviceServices_Register(const WiFiDeviceServices* services);

bool WiFiDeviceServices_MACAddressStringsEqual(const wb::String* a, const wb::String* b);
bool WiFiDeviceServices_ShouldPreferScanRecord(const wb::Dictionary* a, const wb::Dictionary* b);
