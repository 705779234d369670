/*
 * Gives fixed answers that depend only on whether a record exists.
 */
#include "device/discovery/bs_utilities_scan_interim.h"

uint32_t ScanRecord_GetProductID_interim(const wb::Dictionary* scanRecord) { return 0; }

int32_t ScanRecord_GetDeviceKind_interim(const wb::Dictionary* scanRecord) { return scanRecord ? 1 : 0; }
