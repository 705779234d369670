#pragma once
// Interim: the hardware-address normaliser of the localized names module,
// which the keychain wrapper needs until it lands; written as that module
// will answer. Any thread may call.
#include <optional>
#include <string>

// The six bytes of a hardware-address text as colon-separated hex pairs in
// upper or lower case; nothing when the text is not a 6-byte address.
std::optional<std::string> KeychainNames_NormalizeMACAddress(const char* text, bool upper);
