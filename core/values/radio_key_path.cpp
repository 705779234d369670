/*
 * Builds key-path text from a radio index and a packed code.
 */
#include "core/values/radio_key_path.h"

std::string RadioKeyPath_Prefix(int radioIndex) {
  if (radioIndex == -1) return std::string(kRadioKeyPathAnyRadio);
  return "WiFi.radios.[" + std::to_string(radioIndex) + "].";
}

std::string RadioKeyPath_ForCode(int radioIndex, uint32_t code) {
  const char text[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  // The length is needed because `text` has no terminator; 0x41424344 appends "ABCD".
  return RadioKeyPath_Prefix(radioIndex).append(text, sizeof(text));
}
