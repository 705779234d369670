#pragma once
// Range lists: the text form of port and channel ranges, "1-5,7" or
// "7 1-5". Items are separated by ',' and/or white space; an item is a
// decimal number or two joined by '-' (white space allowed around it). Each
// parsed item is a dictionary {"begin": n, "end": m} with begin <= end. No
// shared state: any thread may call.
#include "host/status.h"
#include "host/values/value.h"

// Parses `text` into a new array of range dictionaries in *outArray (when
// given; without it the text is only checked). Statuses:
// kMXPStatus_BadArgument for no text, kMXPStatus_Malformed for an item that
// does not begin with a digit or a '-' without a number after it,
// kMXPStatus_OutOfRange for a number above 4294967295, kMXPStatus_NoMemory.
MXPStatus RangeList_CreateArrayFromString(const char* text, wb::ValuePtr* outArray);

// 0 when both lists have as many ranges, each of the same span (end - begin)
// as its counterpart: kMXPStatus_CountMismatch for other counts,
// kMXPStatus_OutOfRange for another span. Parse statuses pass through.
MXPStatus RangeList_CompareSpans(const char* text, const char* otherText);

// kMXPStatus_InUse when a range of `text` shares a number with a range of
// `otherText` (which is parsed first), else 0. kMXPStatus_BadArgument for
// either missing; parse statuses pass through.
MXPStatus RangeList_CheckOverlap(const char* text, const char* otherText);

// As RangeList_CheckOverlap against an array of {"begin", "end"}
// dictionaries; statuses of reading an entry's numbers pass through, and a
// value that is not an array is kMXPStatus_WrongKind.
MXPStatus RangeList_CheckOverlapWithArray(const char* text, const wb::Value* ranges);
