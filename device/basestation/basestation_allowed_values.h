#pragma once
// Allowed-values builders over the device model, bound by name in the
// builder table of device/properties/property_procedures.cpp. Each has the
// signature of PropertyAllowedValuesProc: -4 without an out argument, -22
// and no array when the setting has no values on this device, and no array
// after any other failure.
#include "device/properties/property_info.h"

// "raCh" and "bsRC": the channels of the path's radio.
MXPStatus AllowedValues_raCh(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
// "raMu": the multicast rates of the path's radio mode.
MXPStatus AllowedValues_raMu(BaseStation* model, const char* keyPath, wb::Ref<wb::Array>* outValues, bool includeAll);
