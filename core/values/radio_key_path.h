#pragma once
// Key paths of per-radio settings in a device's settings dictionary:
// "WiFi.radios.[n]." followed by a four-character code. Index -1 keeps
// "[*]", which the device model reads as its default radio and writes to
// every radio. The one formatter of these paths; any thread may call.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kRadioKeyPathAnyRadio = "WiFi.radios.[*].";

// "WiFi.radios.[n]." or, for -1, "WiFi.radios.[*].".
std::string RadioKeyPath_Prefix(int radioIndex);
// The prefix and the code's four bytes, most significant first.
std::string RadioKeyPath_ForCode(int radioIndex, uint32_t code);
