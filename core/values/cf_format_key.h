#pragma once
// Dictionary keys made from the arguments of the value builder's format
// language and of the typed key-path getter: four-character codes and
// integers as text. The texts live in the caller's buffer. Plain functions;
// any thread may call.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Holds the longest key text made here: a UUID (36 characters).
inline constexpr size_t kCFFormatKeyTextSize = 40;

// The code's four bytes, most significant first, each one character of the
// Mac Roman encoding (ASCII below 128), as UTF-8.
std::string_view CFFormatKey_FourCharCode(uint32_t code, char (&buffer)[kCFFormatKeyTextSize]);

// Decimal digits of `value`.
std::string_view CFFormatKey_Unsigned(uint64_t value, char (&buffer)[kCFFormatKeyTextSize]);
