#pragma once
// Any property-list value as a short C text, for logs, TXT records and
// settings panes. The text goes into the caller's buffer. Any thread may
// call; dates use the current time zone.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <string_view>

// Renders `value` into buffer[0, size) and returns `buffer`, or a constant ""
// when size is 0. No value: ""; a string: its UTF-8 text, cut on a character
// boundary; an integer "%lld" (an unsigned one beyond that range "%llu"); a
// real "%f"; "true" / "false"; data: lower-case hex pairs, as many whole pairs
// as fit; a date: "YYYY-MM-DD hh:mm:ss.000000 AM" on the 12-hour clock (all
// fields 0 and "12 ... AM" when it has no calendar date); a dictionary "{}";
// an array "[]".
const char* CFObjectGetCString(const wb::Value* value, char* buffer, size_t size);

// CFObjectGetCString of dictionary[key]. A missing key (or no dictionary)
// leaves the buffer as it was and reports kMXPStatus_NotFound through
// *outStatus (when given); else 0.
const char* CFDictionaryGetCString(const wb::Value* dictionary, std::string_view key, char* buffer, size_t size,
                                   MXPStatus* outStatus);
