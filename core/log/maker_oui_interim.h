#pragma once
// Interim: the maker's vendor-element identifiers (OUI and type read as one
// big-endian word) that the information-element printer recognises. The
// Wi-Fi module owns the maker's identifiers; these placeholders go when it
// lands.
#include <cstdint>

inline constexpr uint32_t kMakerOUI_First = 0x0AE1B0;
inline constexpr uint32_t kMakerOUI_Second = 0x0AE1B1;
inline constexpr uint32_t kWiFiAllianceOUI = 0x0050F2;
