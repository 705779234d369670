#pragma once
// Helpers shared by the device model's own files and their tests.
#include "device/basestation/basestation.h"
#include "core/values/cf_typed_value.h"
#include "device/mxp/mxp_property_table.h"

#include <cstring>
#include <string>
#include <string_view>

// The four characters of a code.
inline std::string BSCodeText(MXPPropertyCode code) {
  char text[5];
  MXPPropertyCode_ToCString(code, text);
  return std::string(text, 4);
}

// The code of exactly four characters, else 0.
inline MXPPropertyCode BSCodeFromText(std::string_view text) {
  if (text.size() != 4) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The radio prefix with the placeholder, the form every radio path starts with.
inline constexpr std::string_view kBSRadioPrefixPlaceholder = "WiFi.radios.[*].";
inline constexpr std::string_view kBSVAPsPlaceholder = "vaps.[*]";

// The prefix's star replaced by the index (no change when the path does not
// start with the placeholder prefix).
inline std::string BSResolveRadioStar(std::string_view path, int index) {
  std::string out(path);
  if (path.substr(0, kBSRadioPrefixPlaceholder.size()) == kBSRadioPrefixPlaceholder) {
    out.replace(13, 1, std::to_string(index));
  }
  return out;
}

inline bool BSStartsWithRadioPlaceholder(const char* path) {
  return std::strncmp(path, kBSRadioPrefixPlaceholder.data(), kBSRadioPrefixPlaceholder.size()) == 0;
}

// The leaf at a path inside `root`. The typed getter's grammar takes
// arguments for '%' and '*' segments and a type after ':'; model paths carry
// none, so such characters are refused rather than read as arguments.
inline MXPStatus BSGetAtPath(const wb::Value* root, const std::string& rest, wb::Value** outLeaf) {
  if (rest.find_first_of("%:*") != std::string::npos) return kMXPStatus_UnsupportedFormat;
  return CFDictionaryGetTypedValue(root, outLeaf, rest.c_str());
}
