/*
 * Packs bytes into a headed zlib container and unpacks them again. Both public calls hand _Run a
 * transform, which fills a block local to that call. _Run turns an allocation failure into a
 * status, reports failures to the log and moves the block to the caller only at the end.
 */
#include "core/values/cflz.h"

#include "core/log/log.h"

#include <zlib.h>

#include <cstring>
#include <new>

WB_LOG_CATEGORY_DEFINE(cflz, "CFLZ", kLogLevelOff, 0);

constexpr uint8_t kMagic[4] = {'c', 'f', 'l', 'z'};
constexpr size_t kHeaderSize = 8;

static MXPStatus _Compress(const uint8_t* bytes, size_t length, std::vector<uint8_t>* block) {
  if (length > UINT32_MAX) return kMXPStatus_TooLarge;
  uLongf compressedSize = compressBound(static_cast<uLong>(length));
  block->resize(kHeaderSize + compressedSize);
  uint8_t* p = block->data();
  std::memcpy(p, kMagic, sizeof(kMagic));
  // Most significant byte first: a length of 1000 is stored as 00 00 03 e8.
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  int z = compress2(p + kHeaderSize, &compressedSize, bytes, static_cast<uLong>(length), Z_BEST_COMPRESSION);
  if (z != Z_OK) return z;
  // The block was sized for zlib's worst case; compress2 has since replaced compressedSize with
  // the real size.
  block->resize(kHeaderSize + compressedSize);
  return kMXPStatus_NoError;
}

static MXPStatus _Decompress(const uint8_t* bytes, size_t length, std::vector<uint8_t>* block) {
  if (length < kHeaderSize) return kMXPStatus_Malformed;
  if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return kMXPStatus_BadCFLZMagic;
  size_t storedLength = (size_t{bytes[4]} << 24) | (size_t{bytes[5]} << 16) | (size_t{bytes[6]} << 8) | bytes[7];
  // Has to come before the resize, which would otherwise allocate whatever the header claims.
  if (storedLength > kCFLZMaxDecompressedSize) return kMXPStatus_TooLarge;
  block->resize(storedLength);
  uLongf produced = static_cast<uLongf>(storedLength);
  int z = uncompress(block->data(), &produced, bytes + kHeaderSize, static_cast<uLong>(length - kHeaderSize));
  if (z != Z_OK) return z;
  // uncompress reports success when the stream ends early, for example with 1000 bytes where 1001
  // were stored.
  if (produced != storedLength) return kMXPStatus_WrongSize;
  return kMXPStatus_NoError;
}

using Transform = MXPStatus (*)(const uint8_t*, size_t, std::vector<uint8_t>*);

// Runs one direction; the out-parameters change only on success.
static MXPStatus _Run(Transform transform, const char* what, const void* bytes, size_t length,
               std::vector<uint8_t>* outBlock, size_t* outLength) {
  std::vector<uint8_t> block;
  MXPStatus status;
  try {
    // A null pointer is accepted only with length zero, as empty input.
    status = bytes || length == 0 ? transform(static_cast<const uint8_t*>(bytes), length, &block)
                                  : kMXPStatus_BadArgument;
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(cflz, kLogLevelError, "### %s %zu bytes failed: %d\n", what, length, status);
    return status;
  }
  // Read before the move below takes the contents away.
  if (outLength) *outLength = block.size();
  if (outBlock) *outBlock = std::move(block);
  return kMXPStatus_NoError;
}

MXPStatus CFLZ_Compress(const void* bytes, size_t length, std::vector<uint8_t>* outBlock, size_t* outLength) {
  return _Run(_Compress, "compress", bytes, length, outBlock, outLength);
}

MXPStatus CFLZ_Decompress(const void* bytes, size_t length, std::vector<uint8_t>* outBlock, size_t* outLength) {
  return _Run(_Decompress, "decompress", bytes, length, outBlock, outLength);
}
