// Change-log file names as a folder may hold them, and as the writer makes
// them from a device's name and MAC address (the input's two lines): a name
// is read only from its own characters, a listed MAC address has six
// colon-separated pairs of hex digits, a written name is one plain file name
// within the limit, an address without 12 hex digits makes no name, and a
// file written for any non-empty name and an address with 12 hex digits is
// listed under that name and address.
#include "core/platform/config_change_logs_internal.h"

#include "core/text/hex_text.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool _IsListedAddress(const std::string& text) {
  if (text.size() != 17) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 3 == 2 ? text[i] != ':' : HexDigit_Value(text[i]) < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ConfigChangeLogFileName parsed;
  if (ConfigChangeLogs_ParseFileName(input, &parsed)) {
    if (!_IsListedAddress(parsed.macAddress) || parsed.device.size() >= input.size()) __builtin_trap();
  }

  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view name = input.substr(0, newline);
  const std::string_view address = input.substr(newline + 1);
  const std::string fileName = ConfigChangeLogs_FileName(name, address);
  std::string digits;
  for (char c : address) {
    if (HexDigit_Value(c) >= 0) digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (digits.size() != 12) {
    if (!fileName.empty()) __builtin_trap();
    return 0;
  }
  if (fileName.size() > 255 || fileName[0] == '.' ||
      fileName.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    __builtin_trap();
  }
  if (name.empty()) return 0;
  if (!ConfigChangeLogs_ParseFileName(fileName, &parsed)) __builtin_trap();
  // The name comes back as written: whole, or cut where it would not fit.
  if (parsed.device.size() > name.size() || (name.size() < 200 && parsed.device.size() != name.size())) __builtin_trap();
  for (size_t i = 1; i < parsed.device.size(); ++i) {
    const char expected = name[i] == '/' || name[i] == '\0' ? '_' : name[i];
    if (parsed.device[i] != expected) __builtin_trap();
  }
  for (size_t i = 0; i < 12; ++i) {
    if (parsed.macAddress[i + i / 2] != digits[i]) __builtin_trap();
  }
  return 0;
}
