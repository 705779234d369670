#pragma once
// Splits a string into the pieces between occurrences of a separator. The
// array returned is new, mutable and the caller's. Any thread may call.
#include "host/values/value.h"

// The pieces in order, empty ones included ("a,,b" at "," gives three). A
// string without the separator, and any string split by an empty separator,
// gives one piece: the whole string. No string gives an empty array; null
// only when memory runs out.
wb::Ref<wb::Array> CFStringCreateArraySplitBy(const wb::String* string, const wb::String* separator);
