#pragma once
// The wireless network modes of the setting "bsNM", as the panes and the
// tab rules compare them.
#include <cstdint>

inline constexpr int64_t kNetworkMode_Create = 0;        // creates a wireless network
inline constexpr int64_t kNetworkMode_Join = 1;          // joins another network: the device routes nothing
inline constexpr int64_t kNetworkMode_WirelessOff = 3;   // the radios are off
inline constexpr int64_t kNetworkMode_Extend = 20;       // extends a wireless network
