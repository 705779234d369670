#pragma once
// Stores plain C values into mutable dictionaries, and merges dictionaries.
// Values stored are new and owned by the dictionary. No shared state; the
// caller keeps other threads off the dictionary meanwhile.
//
// Every setter returns kMXPStatus_BadArgument for no dictionary and
// kMXPStatus_WrongKind for an immutable one.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A string from `length` bytes of UTF-8 (-1: up to the NUL).
// kMXPStatus_ConversionFailed for no text or bytes that are not UTF-8.
MXPStatus CFDictionarySetCString(wb::Dictionary* dictionary, std::string_view key, const char* utf8,
                                 ptrdiff_t length);

// New data from the bytes. kMXPStatus_ConversionFailed for no bytes with a
// length.
MXPStatus CFDictionarySetData(wb::Dictionary* dictionary, std::string_view key, const void* bytes, size_t length);

// CFNumberCreateInt64 of the value.
MXPStatus CFDictionarySetInt64(wb::Dictionary* dictionary, std::string_view key, int64_t value);

// A number holding the value. Numbers keep their value exactly whatever its
// size, and the encoders write it in the fewest bytes.
wb::Ref<wb::Number> CFNumberCreateInt64(int64_t value);

// Stores every pair of `source` (none: nothing) into `destination`,
// replacing the values of keys it already has.
MXPStatus CFDictionaryMergeDictionary(wb::Dictionary* destination, const wb::Dictionary* source);
