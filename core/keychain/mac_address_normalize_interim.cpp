/*
 * Parses a hardware-address text into six bytes and prints them again, so that different spellings
 * of one address give the same string.
 */
#include "core/keychain/mac_address_normalize_interim.h"

#include "core/text/hex_text.h"

#include <cctype>
#include <cstring>

std::optional<std::string> KeychainNames_NormalizeMACAddress(const char* text, bool upper) {
  if (!text) return std::nullopt;
  uint8_t bytes[6];
  if (HardwareAddressFromString(text, std::strlen(text), 6, bytes) != 0) return std::nullopt;
  // Each byte takes two digits and a separator, and the last separator's place holds the
  // terminator: 17 + 1 = 18.
  char buffer[3 * 6];
  std::string normalized = HardwareAddressToCString(bytes, 6, buffer);
  if (!upper) {
    for (char& c : normalized) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return normalized;
}
