#pragma once
// CFLZ: a zlib stream behind the magic "cflz" and the uncompressed length
// (32-bit, big-endian); the container of the device model's settings blobs.
// The blocks returned belong to the caller. No shared state: any thread may
// call.
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest uncompressed length a CFLZ block may claim. Blobs come from
// devices, and the stored length decides the allocation.
inline constexpr size_t kCFLZMaxDecompressedSize = 8u << 20;

// Compresses `length` bytes at zlib level 9. *outBlock (when given) gets the
// whole container and *outLength (when given) its size. Statuses: zlib's own
// (negative) status when it fails, kMXPStatus_TooLarge for input whose length
// does not fit the 32-bit header, kMXPStatus_NoMemory.
MXPStatus CFLZ_Compress(const void* bytes, size_t length, std::vector<uint8_t>* outBlock, size_t* outLength);

// Decompresses a container. Statuses: kMXPStatus_Malformed for fewer than
// 8 bytes, kMXPStatus_BadCFLZMagic, kMXPStatus_TooLarge for a stored length
// above kCFLZMaxDecompressedSize, zlib's status when inflating fails (a
// stored length smaller than the stream inflates to is Z_BUF_ERROR),
// kMXPStatus_WrongSize when the stream ends short of the stored length,
// kMXPStatus_NoMemory. On failure the out-parameters are left untouched.
MXPStatus CFLZ_Decompress(const void* bytes, size_t length, std::vector<uint8_t>* outBlock, size_t* outLength);
