#pragma once
// Interim until the scan records of the Wi-Fi utilities exist: the product
// ID and device kind of a scan record, from the maker's information elements.
// Until then no scan record names a product: product ID 0, device kind 1
// (other) for any record, 0 for none.
#include "host/values/value.h"

#include <cstdint>

uint32_t ScanRecord_GetProductID_interim(const wb::Dictionary* scanRecord);
int32_t ScanRecord_GetDeviceKind_interim(const wb::Dictionary* scanRecord);
