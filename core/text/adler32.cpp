#include "core/text/adler32.h"

#include "core/log/log.h"

#include <algorithm>
#include <cerrno>
#include <sys/random.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

WB_LOG_CATEGORY_DEFINE(random_bytes, "random_bytes", kLogLevelOff, 0);

static constexpr uint32_t kAdlerModulus = 65521;
// The longest block whose sums cannot overflow 32 bits before reduction.
static constexpr int kAdlerMaxBlock = 5552;

namespace {

uint32_t _Adler32_Scalar(uint32_t adler, size_t blockSize, const uint8_t* bytes, size_t length) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  while (length > 0) {
    size_t block = length < blockSize ? length : blockSize;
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

#if defined(__x86_64__)
// 32 bytes per step: the byte sums go into `a`; `b` gains 32 times the `a` of
// every earlier step plus the bytes weighted 32 down to 1. Steps are grouped
// so that no 32-bit lane can overflow before the sums are reduced.
constexpr size_t kAdlerVectorStep = 32;
constexpr size_t kAdlerVectorGroup = 5536;  // 173 steps

__attribute__((target("avx2"))) uint32_t _Adler32_AVX2(uint32_t adler, const uint8_t* bytes, size_t length) {
  uint64_t a = adler & 0xFFFF;
  uint64_t b = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (length >= kAdlerVectorStep) {
    const size_t group = std::min(length, kAdlerVectorGroup) / kAdlerVectorStep * kAdlerVectorStep;
    __m256i sums = zero, earlierSums = zero, weighted = zero;
    for (size_t i = 0; i < group; i += kAdlerVectorStep) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
      earlierSums = _mm256_add_epi32(earlierSums, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), earlierSums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), weighted);
    uint64_t byteSum = 0, earlier = 0, weightedSum = 0;
    for (int i = 0; i < 8; ++i) {
      byteSum += lanes[0][i];
      earlier += lanes[1][i];
      weightedSum += lanes[2][i];
    }
    b = (b + a * group + kAdlerVectorStep * earlier + weightedSum) % kAdlerModulus;
    a = (a + byteSum) % kAdlerModulus;
    bytes += group;
    length -= group;
  }
  return _Adler32_Scalar(static_cast<uint32_t>((b << 16) | a), kAdlerMaxBlock, bytes, length);
}

const bool gHasAVX2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

uint32_t Adler32_Update(uint32_t adler, int blockSize, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  // The result does not depend on the block size; only the reduction points move.
  if (gHasAVX2 && length >= 64) return _Adler32_AVX2(adler, bytes, length);
#endif
  if (blockSize == 0) blockSize = kAdlerMaxBlock;
  else if (blockSize == -1) blockSize = 5000;
  else if (blockSize < 0 || blockSize > kAdlerMaxBlock) blockSize = kAdlerMaxBlock;
  return _Adler32_Scalar(adler, static_cast<size_t>(blockSize), bytes, length);
}

uint32_t Adler32_Combine(uint32_t first, uint32_t second, size_t secondLength) {
  // Each byte of the second run adds the first run's byte sum once more to `b`
  // for every byte it ends; the second run's `a` counted the initial 1 too.
  const uint64_t length = secondLength % kAdlerModulus;
  const uint64_t a1 = first & 0xFFFF, b1 = first >> 16, a2 = second & 0xFFFF, b2 = second >> 16;
  const uint64_t a = (a1 + a2 + kAdlerModulus - 1) % kAdlerModulus;
  const uint64_t b = (b1 + b2 + length * (a1 + kAdlerModulus - 1)) % kAdlerModulus;
  return static_cast<uint32_t>((b << 16) | a);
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
