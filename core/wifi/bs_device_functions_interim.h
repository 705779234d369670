#pragma once
// Interim: two functions over device records that the device-access layer
// owns and that the Wi-Fi module calls before that layer exists. Built to the
// behaviour that layer will give them; they move there when it lands. Plain
// functions without shared state; any thread may call.
#include "host/values/value.h"

// Both texts are non-empty, both parse as six-byte hardware addresses (hex
// pairs separated by ':', '-' or ' ') and the six bytes are equal.
bool BSSettings_MACAddressStringsEqual(const wb::String* a, const wb::String* b);

// Whether scan record `a` is to be preferred over `b` of the same network
// name: a base station of ours before anything else, then one that is not a
// product 3 or 102, then the 2.4 GHz record.
bool BSUtilities_ShouldPreferScanRecord(const wb::Dictionary* a, const wb::Dictionary* b);
