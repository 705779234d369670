#pragma once
// CFB0: the compact binary encoding of one property-list value that base
// stations read and write ("CFB0", one tagged object, "END!"). Encoding
// returns new data the caller owns; decoding returns a new value with
// mutable containers and immutable leaves. No shared state: any thread may
// encode or decode. Dates are packed as calendar fields of the current time
// zone, so a change of TZ while another thread converts is not supported.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Containers nested deeper than this are refused on reading and writing
// (kMXPStatus_Malformed), so that device bytes cannot exhaust the stack.
inline constexpr int kCFLBinaryMaxDepth = 256;

// Encodes `value` into a new Data value in *outData. On failure *outData is
// left untouched: kMXPStatus_Unsupported for a value that cannot be encoded
// (a date outside the calendar range), kMXPStatus_Malformed for nesting
// deeper than kCFLBinaryMaxDepth, kMXPStatus_NoMemory.
MXPStatus CFLBinary_CreateData(const wb::Value& value, wb::ValuePtr* outData);

// Appends one encoded object (no magic, no trailer). On failure the buffer
// keeps its old contents.
MXPStatus CFLBinary_AppendObject(std::vector<uint8_t>* buffer, const wb::Value& value);

// Appends an integer object in the fewest of 1, 2, 4 or 8 bytes.
void CFLBinary_AppendInteger(std::vector<uint8_t>* buffer, uint64_t value);

// Decodes a whole encoded value (magic, object, trailer; bytes after the
// trailer are ignored). On failure *outValue is left untouched and nothing
// built survives. Statuses: kMXPStatus_WrongSize (too short for the magic or
// the trailer, an integer or date cut short), kMXPStatus_BadMagic,
// kMXPStatus_Malformed (no object, nesting too deep, an integer tag claiming
// more than 8 bytes), kMXPStatus_Underrun, kMXPStatus_NotFound (a string
// without its terminator), kMXPStatus_WrongKind, kMXPStatus_Unsupported
// (unknown tag), kMXPStatus_NoMemory.
MXPStatus CFLBinary_CreateObject(const uint8_t* bytes, size_t length, wb::ValuePtr* outValue);

// Reads one object at *position, never past `end`, and advances *position
// past it. An end marker yields status 0 and a null *outValue.
MXPStatus CFLBinary_ReadObject(const uint8_t** position, const uint8_t* end, wb::ValuePtr* outValue);
