#pragma once
// The texts of the assistant's pages and fronts: keys looked up in the
// assistant's current string table, and keys that carry a product's key
// suffix in place of their "%@". Any thread.
#include "host/values/value.h"

#include <string>
#include <string_view>

// The text of `key` in the current string table; the key itself without one.
std::string AssistantText_Localized(const std::string& key);
// The key with its first "%@" replaced by `suffix` (".WaveboxHub", or "").
std::string AssistantText_KeyWithSuffix(std::string_view key, const char* suffix);
