#pragma once
// Interim: the two look-ups the keychain wrapper needs from the localized
// names module until it lands, written as that module will answer them. Any
// thread may call.
#include <optional>
#include <string>

// The six bytes of a hardware-address text as colon-separated hex pairs in
// upper or lower case; nothing when the text is not a 6-byte address.
std::optional<std::string> KeychainNames_NormalizeMACAddress(const char* text, bool upper);
// The "WaveboxSettings" text of `key`: the key itself while the table lacks it.
std::string KeychainNames_LocalizedSetting(const char* key);
