#pragma once
// The property value codec: a property's wire bytes to a property-list value
// and back, by the code's type in the protocol's property table, and the
// decoding of text values from DNS-SD TXT records. Plain functions without
// shared state; any thread may call. Nothing is returned on failure.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes to a new value. A code without a row, and types 1, 9 and 11, give
// data. A fixed-size type with the wrong size gives its zero value; type 10
// gives kMXPStatus_CommandHasNoValue; invalid UTF-8 kMXPStatus_Malformed.
MXPStatus MXPPropertyValue_CreateCFFromBytes(MXPPropertyCode code, const void* bytes, size_t length, bool bigEndian,
                                             wb::ValuePtr* outValue);

// A value to its wire bytes. kMXPStatus_WrongKind for a value of the wrong
// kind, kMXPStatus_OutOfRange for a number that does not fit, the parser's
// status for address text that does not parse.
MXPStatus MXPPropertyValue_CopyBytesFromCF(MXPPropertyCode code, const wb::Value& value, bool bigEndian,
                                           std::vector<uint8_t>* outBytes);

// A TXT record value (`length` bytes, not terminated) to a new value.
// kMXPStatus_Absent for a code without a row, kMXPStatus_Unsupported for
// types that have no text form, kMXPStatus_Malformed for text that does not
// read as the type.
MXPStatus MXPPropertyValue_CreateCFFromText(MXPPropertyCode code, const char* text, size_t length,
                                            wb::ValuePtr* outValue);
