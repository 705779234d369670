#pragma once
// UTF-8 validity: well-formed sequences only (no overlong forms, no
// surrogates, nothing above U+10FFFF). Any thread may call.
#include <cstddef>
#include <string_view>

bool UTF8_IsValid(const void* bytes, size_t length);
inline bool UTF8_IsValid(std::string_view text) { return UTF8_IsValid(text.data(), text.size()); }
