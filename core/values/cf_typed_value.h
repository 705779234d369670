#pragma once
// Reads one leaf of nested dictionaries and arrays by key path, converted by
// an optional type: CFDictionaryGetTypedValue(settings, &channel,
// "WiFi.radios.[*].raCh:int", radioIndex). Borrowed results point into the
// root: the caller keeps the root alive and unchanged while using them. No
// shared state: any thread may read.
//
// A path is segments joined by '.', the last one optionally followed by ':'
// and a type that ends the path. A segment is
//   [*]          an array index from the next argument (int)
//   [N]          a literal array index
//   %ks          a key from a NUL-terminated UTF-8 text (const char*)
//   %kt          a key from a text and its length (const char*, int; -1
//                for up to the NUL)
//   %kC %kc      a key from a four-character code (uint32_t)
//   %kO %ko      a key value (wb::Value*)
//   %ki          a key from an integer's unsigned decimal text (int64_t)
//   text         a literal key
//   (empty)      the current value itself (a path beginning with '.' or ':')
// The path's arguments come in the order of its segments, before any the
// type takes.
//
// Types, and what the out pointer must point to:
//   (none)            wb::Value*: the leaf, borrowed
//   int err           int32_t (the low 32 bits of CFGetInt64)
//   int8 int16 int64  int8_t, int16_t, int64_t
//   int*              an integer of the width in bytes (size_t argument:
//                     1, 2, 4 or 8)
//   utf8              char*: a new NUL-terminated copy, freed with free()
//   *utf8             a char buffer whose size is the next argument (size_t)
//   obj               wb::ValuePtr: the leaf, retained
//   bool              bool (from a Boolean only)
//   mac               uint8_t[6], from 6 bytes of data or address text
//   macStr            char[18]: upper-case hex pairs joined by ':'
//   code              uint32_t, from a 4-character ASCII string or a number
//   ipv4              uint32_t, host order, from dotted text
//   vers svers        uint32_t: packed version, source version
//   uuid              uint8_t[16], from 16 bytes of data or UUID text
//   CFStringUUID      wb::String*: a string holding UUID text, borrowed
//   data*             const uint8_t*: the bytes of data of the length given
//                     by the next argument (size_t), borrowed
//   N (digits)        uint8_t[N]: a copy of data of exactly N bytes; an empty
//                     type is 0
//   CFArray CFBoolean CFData CFDate CFDictionary CFNumber CFString
//                     wb::Array*, wb::Boolean*, ... : the leaf, borrowed, when
//                     of that kind (the name may end with '!')
// A null out pointer only validates. Nothing is stored on failure.
//
// Statuses: kMXPStatus_NotFound (empty path, missing key, null root or
// leaf), kMXPStatus_WrongKind (a key into a non-dictionary, an index into a
// non-array, a leaf the type does not take), kMXPStatus_OutOfRange (an index
// past the end or negative), kMXPStatus_UnsupportedFormat (path syntax, a '.'
// after the type, a non-ASCII code), kMXPStatus_BadArgument (a null key
// argument), kMXPStatus_EmptyOrForbidden (an unknown type; text with an
// embedded NUL for "utf8" and "*utf8"), kMXPStatus_Unsupported (an unknown
// "CF" name), kMXPStatus_WrongSize (a length or width that does not fit),
// kMXPStatus_TooLarge (ipv4 text over 63 bytes), kMXPStatus_Malformed (a
// source version of 0), kMXPStatus_NoMemory, and the parsers' own statuses.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdarg>
#include <cstdint>

MXPStatus CFDictionaryGetTypedValue(const wb::Value* root, void* outValue, const char* path, ...);
MXPStatus CFDictionaryGetTypedValueV(const wb::Value* root, void* outValue, const char* path, va_list args);

// A number's exact signed 64-bit value (kMXPStatus_WrongKind without one); a
// string of at most 63 bytes (else kMXPStatus_TooLarge) holding one integer
// as "%lli" scans it (decimal, 0x hex or 0 octal, text after it ignored;
// else, and for one beyond the 64-bit range, kMXPStatus_WrongKind); a Boolean's 1 or 0. Other kinds are
// kMXPStatus_WrongKind, no value kMXPStatus_BadArgument.
MXPStatus CFGetInt64(const wb::Value* value, int64_t* outValue);
