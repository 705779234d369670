#pragma once
// Shared by the accessor files of bs_utilities.h and their tests.
#include "host/values/value.h"

#include <cstdint>

// The string at `key` of a dictionary (may be null), borrowed; null when absent or not a string.
const wb::String* BSUtilities_GetString(const wb::Dictionary* dictionary, const char* key);
// The record's "txt" value of a code ("syWV"), borrowed; null when absent.
const wb::Value* BSUtilities_TXTValue(const wb::Dictionary* record, const char* code);
// The record's "txt" integer of a code; false when absent or not an integer.
bool BSUtilities_TXTInteger(const wb::Dictionary* record, const char* code, int64_t* outValue);
// Whether a value (address text or 6 bytes of data) denotes `address`.
bool BSUtilities_ValueIsAddress(const wb::Value* value, const uint8_t address[6]);
// Address text to 6 bytes; false when it does not parse.
bool BSUtilities_ParseAddress(const char* text, uint8_t outAddress[6]);
