#pragma once
// The XML property-list format: a reader that treats its input as hostile and
// a writer that emits the canonical form (UTF-8, tab indentation, no DOCTYPE).
// Both are plain functions with no shared state; any thread may call them.
// The reader returns an owning reference in *out; the writer fills *out only
// on success.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wb {

// Deepest nesting of dictionaries and arrays that the reader accepts and the
// writer writes (the top container is at depth 1).
inline constexpr size_t kXMLPlistMaxDepth = 256;

// Parses one `<plist>` document and builds its value with the mutability
// asked for. A DOCTYPE line is accepted, but not one with an internal subset
// (declarations in brackets). The document must be UTF-8 (or declared
// US-ASCII or ISO-8859-1). Attributes are ignored.
// Statuses:
//   kMXPStatus_BadArgument        out is null.
//   kMXPStatus_Malformed          not well-formed XML, truncated, an unknown
//                                 element, a key without a value or a value
//                                 without a key, a duplicate key, text where
//                                 none belongs, anything after </plist>,
//                                 nesting deeper than kXMLPlistMaxDepth, a
//                                 DTD internal subset, an entity reference
//                                 other than the five predefined ones, a tag
//                                 with more than 16 attributes.
//   kMXPStatus_UnsupportedFormat  another encoding, known or not (UTF-16
//                                 among them), or the text of an integer,
//                                 real, date or data element that does not
//                                 parse.
//   kMXPStatus_OutOfRange         an integer outside [-2^63, 2^64 - 1], a real
//                                 beyond the double range, a date outside the
//                                 years 1 to 9999.
//   kMXPStatus_NotUTF8            text that has no UTF-8 form.
MXPStatus PropertyList_ReadXML(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out);

// Writes `value` as an XML property-list document. Dates are written in whole
// seconds (the fraction is dropped, rounding towards the past).
// Statuses:
//   kMXPStatus_BadArgument        out is null.
//   kMXPStatus_Unsupported        a dictionary key that is not a string, a
//                                 string holding a character XML cannot carry
//                                 (NUL and most other control characters),
//                                 nesting deeper than kXMLPlistMaxDepth (a
//                                 container that holds itself among them).
//   kMXPStatus_NotUTF8            a string that is not valid UTF-8.
//   kMXPStatus_OutOfRange         a date outside the years 1 to 9999, or NaN.
MXPStatus PropertyList_WriteXML(const Value& value, std::vector<uint8_t>* out);

}  // namespace wb
