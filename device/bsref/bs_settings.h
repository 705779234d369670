#pragma once
// Settings functions of the device handle over plain values: comparisons
// of setting texts. Pure functions without shared state; any thread may call.
#include "host/values/value.h"

// Both texts are non-empty, both parse as six-byte hardware addresses (hex
// pairs separated by ':', '-' or ' ') and the six bytes are equal.
bool BSSettings_MACAddressStringsEqual(const wb::String* a, const wb::String* b);
