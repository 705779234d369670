#pragma once
// Builds property-list values from a format string and its arguments, in one
// language for whole nested structures: "{%kO=%i%kO=%s}" makes a dictionary
// of two entries. CFCreateWithFormat returns a new value the caller owns;
// CFSetWithFormat adds to a mutable container the caller holds. Containers
// made here are mutable. No shared state: any thread may build, but a
// container passed in must not be used by another thread meanwhile.
//
// The language, read character by character:
//   '{' '['   open a new dictionary / array (added like any value, then current)
//   '}' ']'   close the innermost open container (either closes either kind)
//   text=     a literal key (runs to '='); needs a current dictionary
//   text; or text at the end   a literal string value; ';' alone adds ""
//   (inside literal text the brackets and '%' are ordinary characters)
//   %[#...][l...][.N|.*]c   a conversion; '*' takes an int precision
//
// Value conversions and the arguments they take, in order:
//   %b  int                      Boolean (non-zero is true)
//   %i  int; %lli long long      a number
//   %s  const char* (UTF-8)      a string; the precision limits the bytes; a
//                                null text adds nothing and drops the key
//   %C  uint32_t                 a four-character string (Mac Roman bytes)
//   %D %d  const void*, int      data; null with a length is refused
//   %O %o  wb::Value*            the value itself; null adds nothing
//   %#O wb::Value*               a deep copy with mutable containers and leaves
//   %##O wb::Value* (dictionary) its pairs stored into the current dictionary
//   %T  six ints                 a date from year, month, day, hour, minute,
//                                second in the current time zone
//   %U  const uint8_t* (16)      the UUID's text
//   %a  const void*              the printf engine's address text: "%##a"
//                                with two '#', else "%.*a" with the precision
//                                (4 IPv4, 6 and 8 hardware, 16 IPv6)
//   %@  wb::Value**              receives the current array, else the current
//                                dictionary (borrowed)
// Key conversions, each followed by '=':
//   %ks const char* (precision limits it)   %kC uint32_t   %kO %ko wb::Value*
//   %kU const uint8_t* (16)                 %ki int64_t (unsigned decimal text)
//
// Statuses: kMXPStatus_BadArgument (no format, a null pointer where one is
// needed, "%##O" without a current dictionary or with a key pending),
// kMXPStatus_WrongKind (a container that is not a mutable dictionary or
// array, "%##O" of another kind), kMXPStatus_Malformed (a value in a
// dictionary without a key, a key outside a dictionary or while another is
// pending, a closing bracket with nothing open), kMXPStatus_WrongSize (a
// negative precision), kMXPStatus_UnsupportedFormat (an unknown conversion or
// key kind, a precision where none is taken, a key without its '='),
// kMXPStatus_NoMemory (a value that cannot be made: also text that is not
// UTF-8, a date out of the calendar's range), kMXPStatus_ConversionFailed
// ("%a" made no address text: no precision of 4, 6, 8 or 16, an unknown
// socket address family).
#include "host/status.h"
#include "host/values/value.h"

#include <cstdarg>

// Builds a new value: the first value the format adds. On failure *outValue
// is left alone and everything built is released; with no outValue the value
// is built and released.
MXPStatus CFCreateWithFormat(wb::ValuePtr* outValue, const char* format, ...);

// Adds to `container`, a mutable dictionary or array, which is the current
// container when the format starts. Values added before a failure stay.
MXPStatus CFSetWithFormat(wb::Value* container, const char* format, ...);
MXPStatus CFSetWithFormatV(wb::Value* container, const char* format, va_list args);

// The engine: adds to `container` when given, else builds at the top level;
// *outValue (when given) receives the first value added, on success only.
MXPStatus CFBuildWithFormatV(wb::Value* container, wb::ValuePtr* outValue, const char* format, va_list args);
