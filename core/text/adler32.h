#pragma once
// Adler-32 checksums and cryptographic random bytes. Plain functions without
// shared state; any thread may call.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

// A new Adler-32 checksum starts from this value.
inline constexpr uint32_t kAdler32_Initial = 1;

// Adds `length` bytes to the running checksum `adler` and returns the new
// value. The sums are reduced modulo 65,521 after each block of `blockSize`
// bytes: 0 means 5,552 and -1 means 5,000. Larger blocks could overflow the
// 32-bit sums, so any block above 5,552 (or below -1) is reduced to 5,552;
// the result never depends on the block size.
uint32_t Adler32_Update(uint32_t adler, int blockSize, const void* data, size_t length);

// The checksum of two runs of bytes one after the other, from `first` (the
// checksum of the first run, from any start) and `second` (that of the second
// run of `secondLength` bytes, taken from kAdler32_Initial), so that parts of
// a long input can be summed apart.
uint32_t Adler32_Combine(uint32_t first, uint32_t second, size_t secondLength);

// Fills `buffer` from the system's cryptographic random generator, four bytes
// per 32-bit draw, most significant byte first. Returns 0, or the system's
// error number when the generator cannot be read.
MXPStatus RandomBytes(void* buffer, size_t length);
