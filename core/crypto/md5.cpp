/*
 * Computes MD5 over a message that arrives in pieces. MD5_Init sets the starting state, MD5_Update
 * runs each complete 64-byte block through _MD5_Transform and keeps the rest in the context, and
 * MD5_Final sends the padding through the same MD5_Update before writing the state out. byteCount
 * ties them together: modulo 64 it says how many bytes of block are valid, and times 8 it is the
 * length that ends the padding.
 */
#include "core/crypto/md5.h"

#include "host/crypto/secure_zero.h"

#include <cstring>

// Built from single bytes, so it needs no alignment and gives the same word on any host: 01 02 03
// 04 becomes 0x04030201. Each byte is widened first to keep << 24 out of a signed int's sign bit.
static uint32_t _LoadLittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

static void _StoreLittleEndian32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

// `shift` must stay within 1 to 31, since 0 would shift right by the full 32 bits, which is
// undefined; the steps use 4 to 23. 0x80000001 rotated by 4 gives 0x10 | 0x8 = 0x18.
static uint32_t _RotateLeft(uint32_t value, int shift) {
  return value << shift | value >> (32 - shift);
}

// The four round functions, each folded into one step: a = b + ((a + f(b, c, d) + x + t) <<< s).
static inline uint32_t _MD5_StepF(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                  uint32_t t) {
  // Selects bit by bit without a branch: where b is 1 the terms cancel to c, where b is 0 they
  // leave d.
  return b + _RotateLeft(a + (d ^ (b & (c ^ d))) + x + t, s);
}
static inline uint32_t _MD5_StepG(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                  uint32_t t) {
  return b + _RotateLeft(a + (c ^ (d & (b ^ c))) + x + t, s);
}
static inline uint32_t _MD5_StepH(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                  uint32_t t) {
  return b + _RotateLeft(a + (b ^ c ^ d) + x + t, s);
}
static inline uint32_t _MD5_StepI(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s,
                                  uint32_t t) {
  return b + _RotateLeft(a + (c ^ (b | ~d)) + x + t, s);
}

static void _MD5_Transform(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = _LoadLittleEndian32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // Each step overwrites one word and the next step reads it, so the order is fixed. The target
  // runs a, d, c, b, and this round takes the block's words in sequence.
  a = _MD5_StepF(a, b, c, d, x[0], 7, 0xd76aa478);
  d = _MD5_StepF(d, a, b, c, x[1], 12, 0xe8c7b756);
  c = _MD5_StepF(c, d, a, b, x[2], 17, 0x242070db);
  b = _MD5_StepF(b, c, d, a, x[3], 22, 0xc1bdceee);
  a = _MD5_StepF(a, b, c, d, x[4], 7, 0xf57c0faf);
  d = _MD5_StepF(d, a, b, c, x[5], 12, 0x4787c62a);
  c = _MD5_StepF(c, d, a, b, x[6], 17, 0xa8304613);
  b = _MD5_StepF(b, c, d, a, x[7], 22, 0xfd469501);
  a = _MD5_StepF(a, b, c, d, x[8], 7, 0x698098d8);
  d = _MD5_StepF(d, a, b, c, x[9], 12, 0x8b44f7af);
  c = _MD5_StepF(c, d, a, b, x[10], 17, 0xffff5bb1);
  b = _MD5_StepF(b, c, d, a, x[11], 22, 0x895cd7be);
  a = _MD5_StepF(a, b, c, d, x[12], 7, 0x6b901122);
  d = _MD5_StepF(d, a, b, c, x[13], 12, 0xfd987193);
  c = _MD5_StepF(c, d, a, b, x[14], 17, 0xa679438e);
  b = _MD5_StepF(b, c, d, a, x[15], 22, 0x49b40821);

  // The later rounds take the words in other orders: index 5i + 1 modulo 16 here (1, 6, 11, 0),
  // then 3i + 5 (5, 8, 11, 14), then 7i (0, 7, 14, 5).
  a = _MD5_StepG(a, b, c, d, x[1], 5, 0xf61e2562);
  d = _MD5_StepG(d, a, b, c, x[6], 9, 0xc040b340);
  c = _MD5_StepG(c, d, a, b, x[11], 14, 0x265e5a51);
  b = _MD5_StepG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
  a = _MD5_StepG(a, b, c, d, x[5], 5, 0xd62f105d);
  d = _MD5_StepG(d, a, b, c, x[10], 9, 0x02441453);
  c = _MD5_StepG(c, d, a, b, x[15], 14, 0xd8a1e681);
  b = _MD5_StepG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
  a = _MD5_StepG(a, b, c, d, x[9], 5, 0x21e1cde6);
  d = _MD5_StepG(d, a, b, c, x[14], 9, 0xc33707d6);
  c = _MD5_StepG(c, d, a, b, x[3], 14, 0xf4d50d87);
  b = _MD5_StepG(b, c, d, a, x[8], 20, 0x455a14ed);
  a = _MD5_StepG(a, b, c, d, x[13], 5, 0xa9e3e905);
  d = _MD5_StepG(d, a, b, c, x[2], 9, 0xfcefa3f8);
  c = _MD5_StepG(c, d, a, b, x[7], 14, 0x676f02d9);
  b = _MD5_StepG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

  a = _MD5_StepH(a, b, c, d, x[5], 4, 0xfffa3942);
  d = _MD5_StepH(d, a, b, c, x[8], 11, 0x8771f681);
  c = _MD5_StepH(c, d, a, b, x[11], 16, 0x6d9d6122);
  b = _MD5_StepH(b, c, d, a, x[14], 23, 0xfde5380c);
  a = _MD5_StepH(a, b, c, d, x[1], 4, 0xa4beea44);
  d = _MD5_StepH(d, a, b, c, x[4], 11, 0x4bdecfa9);
  c = _MD5_StepH(c, d, a, b, x[7], 16, 0xf6bb4b60);
  b = _MD5_StepH(b, c, d, a, x[10], 23, 0xbebfbc70);
  a = _MD5_StepH(a, b, c, d, x[13], 4, 0x289b7ec6);
  d = _MD5_StepH(d, a, b, c, x[0], 11, 0xeaa127fa);
  c = _MD5_StepH(c, d, a, b, x[3], 16, 0xd4ef3085);
  b = _MD5_StepH(b, c, d, a, x[6], 23, 0x04881d05);
  a = _MD5_StepH(a, b, c, d, x[9], 4, 0xd9d4d039);
  d = _MD5_StepH(d, a, b, c, x[12], 11, 0xe6db99e5);
  c = _MD5_StepH(c, d, a, b, x[15], 16, 0x1fa27cf8);
  b = _MD5_StepH(b, c, d, a, x[2], 23, 0xc4ac5665);

  a = _MD5_StepI(a, b, c, d, x[0], 6, 0xf4292244);
  d = _MD5_StepI(d, a, b, c, x[7], 10, 0x432aff97);
  c = _MD5_StepI(c, d, a, b, x[14], 15, 0xab9423a7);
  b = _MD5_StepI(b, c, d, a, x[5], 21, 0xfc93a039);
  a = _MD5_StepI(a, b, c, d, x[12], 6, 0x655b59c3);
  d = _MD5_StepI(d, a, b, c, x[3], 10, 0x8f0ccc92);
  c = _MD5_StepI(c, d, a, b, x[10], 15, 0xffeff47d);
  b = _MD5_StepI(b, c, d, a, x[1], 21, 0x85845dd1);
  a = _MD5_StepI(a, b, c, d, x[8], 6, 0x6fa87e4f);
  d = _MD5_StepI(d, a, b, c, x[15], 10, 0xfe2ce6e0);
  c = _MD5_StepI(c, d, a, b, x[6], 15, 0xa3014314);
  b = _MD5_StepI(b, c, d, a, x[13], 21, 0x4e0811a1);
  a = _MD5_StepI(a, b, c, d, x[4], 6, 0xf7537e82);
  d = _MD5_StepI(d, a, b, c, x[11], 10, 0xbd3af235);
  c = _MD5_StepI(c, d, a, b, x[2], 15, 0x2ad7d2bb);
  b = _MD5_StepI(b, c, d, a, x[9], 21, 0xeb86d391);
  // Adds to the values from before this block, which the steps left untouched in state, so that
  // the result chains from block to block.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5_Init(MD5Context* context) {
  std::memset(context, 0, sizeof(*context));
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5_Update(MD5Context* context, const void* bytes, size_t length) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  // Read before byteCount grows. With 50 bytes held and 20 arriving, 14 complete the block and the
  // other 6 are copied to its start below.
  size_t held = context->byteCount % 64;
  context->byteCount += length;
  if (held > 0) {
    size_t take = length < 64 - held ? length : 64 - held;
    std::memcpy(context->block + held, in, take);
    in += take;
    length -= take;
    if (held + take < 64) return;
    _MD5_Transform(context->state, context->block);
  }
  for (; length >= 64; in += 64, length -= 64) _MD5_Transform(context->state, in);
  if (length > 0) std::memcpy(context->block, in, length);
}

void MD5_Final(uint8_t digest[kMD5DigestLength], MD5Context* context) {
  // Taken first, because the MD5_Update below adds the padding to byteCount.
  uint64_t bitCount = context->byteCount * 8;
  // A single 1 bit, zeros up to 56 bytes into a block, then the bit count.
  uint8_t padding[72] = {0x80};
  size_t held = context->byteCount % 64;
  // Brings the length to 56 modulo 64, leaving 8 bytes for the count. 3 bytes held need 53 and end
  // in one block; 60 held need 60 and end in two. The longest case, 56 held, takes 64 and with the
  // count fills all 72 bytes of padding.
  size_t padLength = (held < 56 ? 56 : 120) - held;
  for (int i = 0; i < 8; ++i) padding[padLength + i] = static_cast<uint8_t>(bitCount >> (8 * i));
  MD5_Update(context, padding, padLength + 8);
  for (int i = 0; i < 4; ++i) _StoreLittleEndian32(context->state[i], digest + 4 * i);
  HostSecureZero(context, sizeof(*context));
}
