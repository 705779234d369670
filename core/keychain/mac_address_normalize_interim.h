#pragma once
// Interim: the keychain wrapper's hardware-address normaliser until the
// localized names module provides MACAddressString_Normalize, which replaces
// it (same answers). Any thread may call.
#include <optional>
#include <string>

// The six bytes of a hardware-address text as colon-separated hex pairs in
// upper or lower case; nothing when the text is not a 6-byte address.
std::optional<std::string> KeychainNames_NormalizeMACAddress(const char* text, bool upper);
