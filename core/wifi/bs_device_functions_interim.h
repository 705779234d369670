#pragma once
// Interim: the Wi-Fi module's own copies of two rules that the device-access
// layer owns (MAC texts compared as six bytes; which of two scan records of
// one network to keep), built to that layer's behaviour. The Wi-Fi module sits
// below that layer, so it cannot call it; these go once that layer registers
// its functions with this module at start-up. Plain functions without shared
// state; any thread may call.
#include "host/values/value.h"

// Both texts are non-empty, both parse as six-byte hardware addresses (hex
// pairs separated by ':', '-' or ' ') and the six bytes are equal.
bool WiFiMACAddressStringsEqual_interim(const wb::String* a, const wb::String* b);

// Whether scan record `a` is to be preferred over `b` of the same network
// name: a base station of ours before anything else, then one that is not a
// product 3 or 102, then the 2.4 GHz record.
bool WiFiShouldPreferScanRecord_interim(const wb::Dictionary* a, const wb::Dictionary* b);
