#pragma once
// Helpers shared by the device model's own files and their tests.
#include "device/basestation/basestation.h"
#include "core/values/cf_typed_value.h"
#include "core/values/radio_key_path.h"
#include "device/mxp/mxp_property_table.h"

#include <climits>
#include <cstdint>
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

// Whether `list`, four-character codes each followed by one space (the
// last may stand alone), holds the code.
bool BSCodeListContains(std::string_view list, MXPPropertyCode code);

// The value as a log line may show it: a placeholder for secure settings,
// radio secrets, passwords and the containers that may hold them.
wb::ValuePtr BSLoggableValue(MXPPropertyCode code, const wb::Value* value);

// The radio prefix with the placeholder, the form every radio path starts with.
inline constexpr std::string_view kBSRadioPrefixPlaceholder = kRadioKeyPathAnyRadio;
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

// The stored code beside the derived one: the key path with its last
// component replaced.
inline std::string BSSibling(const char* path, const char* code) {
  return BaseStation::ReplaceLastPathComponent(path, code);
}

// The radio index of a path "WiFi.radios.[n]....", else -1.
inline int BSRadioIndexOfPath(const char* path) {
  const std::string_view text(path ? path : "");
  constexpr std::string_view kPrefix = "WiFi.radios.[";
  if (text.substr(0, kPrefix.size()) != kPrefix) return -1;
  int index = 0;
  size_t i = kPrefix.size();
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) index = index * 10 + (text[i] - '0');
  return i < text.size() && text[i] == ']' ? index : -1;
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

// A number's value as the device's 32-bit word: signed, or unsigned up to
// 0xFFFFFFFF (taken modulo 2^32); -6743 for anything else.
inline MXPStatus BSValueInt32(const wb::Value* value, int32_t* outValue) {
  const wb::Number* number = value ? value->asNumber() : nullptr;
  int64_t exact = 0;
  if (!number || !number->exactInt64(&exact) || exact < INT32_MIN || exact > int64_t{UINT32_MAX}) {
    return kMXPStatus_WrongSize;
  }
  *outValue = static_cast<int32_t>(static_cast<uint32_t>(exact));
  return kMXPStatus_NoError;
}

// The UTF-8 text of a text value; none gives the empty text when allowed.
inline MXPStatus BSValueText(const wb::Value* value, bool noneIsEmpty, std::string* outText) {
  if (!value && noneIsEmpty) {
    outText->clear();
    return kMXPStatus_NoError;
  }
  const wb::String* text = value ? value->asString() : nullptr;
  if (!text) return kMXPStatus_ConversionFailed;
  *outText = text->str();
  return kMXPStatus_NoError;
}

inline wb::Value* BSBooleanValue(bool flag) { return flag ? wb::Boolean::trueValue() : wb::Boolean::falseValue(); }

inline bool BSIsTrue(const wb::Value* value) {
  const wb::Boolean* flag = value ? value->asBoolean() : nullptr;
  return flag && flag->value();
}
