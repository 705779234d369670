#pragma once
// A scanf engine over a text with an explicit end, used for numbers, UUIDs
// and index segments. Plain functions; any thread may call.
//
// A conversion is '%', flags ('&' store a pointer into the input and a
// size_t length instead of a copy, '#' allow an empty field, '*' assign
// nothing), a width (digits, or '.' taking an int argument), a size (hh, h,
// l, ll, j, t, z) and a conversion:
//   d u o x X p b i   integers (x/X/p take "0x", b takes "0b", i picks the
//                     base by prefix); 8 bits with hh, 16 with h, 64 with
//                     l/ll/j/t/z and for p (a uint64_t), else 32
//   s                 a run of non-white-space characters
//   c                 exactly width (default 1) characters, no NUL
//   [set]             the longest run of characters in the set ('^' negates;
//                     a ']' first belongs to it; "a-z" is a range)
//   n                 the input bytes consumed so far, as an int
// A copying 's' or '[' (without '&') must carry a width: it writes at most
// width characters plus a NUL, so its buffer holds width + 1 bytes, and
// without a width it stops the scan. The scan stops at the first failure.
#include <cstdarg>
#include <cstddef>

// Returns the number of values assigned ('*' fields and 'n' not counted).
// `length` may be kSizeCString.
int SNScanFExt(const char* text, size_t length, const char* format, ...);
int VSNScanFExt(const char* text, size_t length, const char* format, va_list args);
