#pragma once
// Radios and wireless modes over plain values: which settings are kept per
// radio, the key paths of a radio's settings, the bands of an 802.11 mode
// value and the wireless mode number of a radio's security settings. Pure
// functions; any thread may call.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>

// Whether the setting is stored in or derived from each radio.
bool BSIsRadioPropertyCode(MXPPropertyCode code);

// "WiFi.radios.[n]." (index -1 keeps "[*]", the device's default radio);
// buffers below 17 bytes, or too small for the text, are left untouched.
char* BSBuildRadioKeyPrefix(char* buffer, size_t size, int radioIndex);
// The prefix and the code; buffers below 21 bytes are left untouched.
char* BSBuildRadioKeyPath(char* buffer, size_t size, int radioIndex, MXPPropertyCode code);

// An 802.11 mode value is one band's mode, or above 0xFFFF a combined value
// whose low half is the 2.4 GHz mode and whose high half the 5 GHz mode.
bool BSPhyModeIncludes5GHz(uint32_t value);
bool BSPhyModeIncludes24GHz(uint32_t value);

// The wireless mode number (1 to 12, 0 for an unknown "raWM") from "raWM"
// and "raEA" (both required) and "rTSN" (false when absent). -6705 for
// missing arguments; a failed read of a required key is returned.
MXPStatus BSGetWirelessModeFromSettings(const wb::Dictionary* settings, int32_t* outMode);
