// Change-log file names as a folder may hold them, and as the writer makes
// them from a device's name and MAC address (the input's two lines): a name
// is read only from its own characters, a listed MAC address has six
// colon-separated pairs, and a file written for a name without parentheses
// and a 12-character address is listed under that name and address.
#include "core/platform/config_change_logs_internal.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool _IsListedAddress(const std::string& text) {
  if (text.size() != 17) return false;
  for (size_t i = 2; i < text.size(); i += 3) {
    if (text[i] != ':') return false;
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
  std::string address(input.substr(newline + 1));
  const std::string fileName = ConfigChangeLogs_FileName(name, address);
  std::erase(address, ':');
  if (name.empty() || name.find_first_of("()") != std::string_view::npos || address.size() != 12 ||
      address.find_first_of("()") != std::string::npos) {
    return 0;
  }
  if (!ConfigChangeLogs_ParseFileName(fileName, &parsed) || parsed.device.size() != name.size()) __builtin_trap();
  for (size_t i = 0; i < 12; ++i) {
    const char expected = address[i] == '/' || address[i] == '\0'
                              ? '_'
                              : static_cast<char>(std::toupper(static_cast<unsigned char>(address[i])));
    if (parsed.macAddress[i + i / 2] != expected) __builtin_trap();
  }
  return 0;
}
