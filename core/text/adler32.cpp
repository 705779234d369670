#include "core/text/adler32.h"

#include "core/log/log.h"

#include <cerrno>
#include <sys/random.h>

WB_LOG_CATEGORY_DEFINE(random_bytes, "random_bytes", kLogLevelOff, 0);

static constexpr uint32_t kAdlerModulus = 65521;
// The longest block whose sums cannot overflow 32 bits before reduction.
static constexpr int kAdlerMaxBlock = 5552;

uint32_t Adler32_Update(uint32_t adler, int blockSize, const void* data, size_t length) {
  if (blockSize == 0) blockSize = kAdlerMaxBlock;
  else if (blockSize == -1) blockSize = 5000;
  else if (blockSize < 0 || blockSize > kAdlerMaxBlock) blockSize = kAdlerMaxBlock;

  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    size_t block = length < (size_t)blockSize ? length : (size_t)blockSize;
    length -= block;
    for (size_t i = 0; i < block; ++i) {
      a += bytes[i];
      b += a;
    }
    bytes += block;
    a %= kAdlerModulus;
    b %= kAdlerModulus;
  }
  return (b << 16) | a;
}

static MXPStatus _RandomBytes_Draw(uint32_t* out) {
  uint8_t* dst = reinterpret_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < sizeof(*out)) {
    ssize_t n = getrandom(dst + got, sizeof(*out) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      WB_LOG(random_bytes, kLogLevelError, "### getrandom failed: %d\n", error);
      return error;
    }
    got += (size_t)n;
  }
  return kMXPStatus_NoError;
}

MXPStatus RandomBytes(void* buffer, size_t length) {
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    uint32_t draw;
    MXPStatus status = _RandomBytes_Draw(&draw);
    if (status != kMXPStatus_NoError) return status;
    size_t take = length < 4 ? length : 4;
    for (size_t i = 0; i < take; ++i) dst[i] = (uint8_t)(draw >> (24 - 8 * i));
    dst += take;
    length -= take;
  }
  return kMXPStatus_NoError;
}
