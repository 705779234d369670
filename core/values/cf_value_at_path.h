#pragma once
// Sets or removes one value in nested dictionaries and arrays by a dotted
// path, making the dictionaries on the way that are missing:
// CFSetValueAtPath(settings, "WiFi.radios.[0].raNm", name). No shared state;
// the caller keeps other threads off the root meanwhile.
#include "host/status.h"
#include "host/values/value.h"

// Every segment but the last is a key into a dictionary (a missing one gets a
// new mutable dictionary, stored and entered) or "[n]", an index into an
// array. The last segment is, in a dictionary, the key to set to `value`
// (retained) or, with no value, to remove; in an array, "[n]" replaces or
// (with no value) removes element n, and an empty last segment (the path
// ends in '.') appends the value or, with no value, removes the element at
// the path's last index from that array.
//
// Statuses: kMXPStatus_BadArgument (no root or path), kMXPStatus_WrongKind (a
// key into a non-dictionary, an index into a non-array, a change to an
// immutable container), kMXPStatus_OutOfRange (an index outside its array),
// kMXPStatus_UnsupportedFormat (an index segment of another form, an empty
// last key, a last key into an array), kMXPStatus_ConversionFailed (a key
// that is not UTF-8), kMXPStatus_NoMemory. Dictionaries made before a
// failure stay.
MXPStatus CFSetValueAtPath(wb::Value* root, const char* path, wb::Value* value);
