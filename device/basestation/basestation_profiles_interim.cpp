// Interim profile loading for Prepare: it loads nothing. The profile list
// operations of the device model (decoding the device's "Prof" and making
// sure of a first profile) replace it.
#include "device/basestation/basestation.h"

MXPStatus BaseStation::LoadProfiles() { return kMXPStatus_NoError; }
