#pragma once
// The binary property-list format ("bplist00"): a reader that treats its
// input as hostile and a writer that stores equal leaves once. Both are plain
// functions with no shared state; any thread may call them. The reader returns
// an owning reference to a new value; the writer appends nothing on failure.
//
// Layout: the header "bplist00", the objects, a table of object offsets and a
// 32-byte trailer (offset size, object reference size, object count, top
// object, offset-table offset). UID objects read as the one-key dictionary
// {"CF$UID": integer} that XML keyed archives use; the writer writes such a
// dictionary as a dictionary.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <span>
#include <vector>

namespace wb {

// Containers nest at most this deep, in reading and in writing.
inline constexpr int kPropertyListMaxDepth = 256;

// True when the bytes start with "bplist00".
bool PropertyList_IsBinary(std::span<const uint8_t> bytes);

// Decodes one binary property list into *out, with containers (and strings
// and data) made with the given mutability. Statuses:
//   kMXPStatus_BadArgument  out is null
//   kMXPStatus_BadMagic     no "bplist00" header, or a trailer whose sizes,
//                           object count, top object or offset table do not
//                           fit the input
//   kMXPStatus_Underrun     the input ends inside the header and trailer, or
//                           an object (its length, count, bytes or references)
//                           runs past the object area
//   kMXPStatus_Malformed    an object offset outside the object area, a
//                           reference past the object count, a reference
//                           cycle, or a marker with no value here (null, fill,
//                           sets, unknown markers, odd integer or real sizes)
//   kMXPStatus_NotUTF8      a lone UTF-16 surrogate, or a byte of 0x80 or more
//                           in an ASCII string
//   kMXPStatus_OutOfRange   a 16-byte integer outside the signed and unsigned
//                           64-bit ranges
//   kMXPStatus_WrongKind    a dictionary key that is not a string
//   kMXPStatus_TooLarge     nesting deeper than kPropertyListMaxDepth, or
//                           shared containers that expand to more than
//                           65536 + 8 x (input size) references in all (each
//                           array item counts one, each dictionary entry two)
// *out is left unchanged on failure.
MXPStatus PropertyList_ReadBinary(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out);

// Encodes the value as a binary property list into *out (replacing its
// contents). Statuses:
//   kMXPStatus_BadArgument  out is null, or a container that contains itself
//   kMXPStatus_WrongKind    a dictionary key that is not a string
//   kMXPStatus_NotUTF8      a string that is not valid UTF-8
//   kMXPStatus_TooLarge     nesting deeper than kPropertyListMaxDepth, or more
//                           than 2^32 - 1 objects
// *out is left unchanged on failure.
MXPStatus PropertyList_WriteBinary(const Value& value, std::vector<uint8_t>* out);

}  // namespace wb
