#include "core/crypto/aes_ctr.h"

#include "core/log/log.h"
#include "host/crypto/aes_ecb.h"
#include "host/crypto/secure_zero.h"

#include <bit>
#include <cstring>

WB_LOG_CATEGORY_DEFINE(aes_ctr, "aes_ctr", kLogLevelNotice, 0);

// Counter blocks encrypted per call of the block function: one call per 4 KiB
// keeps the library's per-call cost small and the buffers in the first-level cache.
constexpr size_t kBatchBlocks = 256;

static uint64_t _BigEndian64(uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(value);
  return value;
}

static uint64_t _LoadBigEndian64(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return _BigEndian64(value);
}

static void _StoreBigEndian64(uint64_t value, uint8_t* bytes) {
  value = _BigEndian64(value);
  std::memcpy(bytes, &value, sizeof(value));
}

// Writes `blocks` successive counter blocks into `out` and advances the
// context's counter past them, carrying through all 16 bytes. The inner loop
// runs up to the next carry into the high half, so it stores without a test.
static void _AESCTRContext_TakeCounters(AESCTRContext* context, size_t blocks, uint8_t* out) {
  uint64_t high = _LoadBigEndian64(context->counter);
  uint64_t low = _LoadBigEndian64(context->counter + 8);
  while (blocks > 0) {
    uint64_t beforeCarry = ~low + uint64_t{1};  // blocks until low wraps; 0 means 2^64
    size_t run =
        (beforeCarry != 0 && beforeCarry < blocks) ? static_cast<size_t>(beforeCarry) : blocks;
    uint64_t highStored = _BigEndian64(high);
    for (size_t i = 0; i < run; ++i, out += 16) {
      std::memcpy(out, &highStored, sizeof(highStored));
      _StoreBigEndian64(low + i, out + 8);
    }
    low += run;
    if (low == 0) ++high;
    blocks -= run;
  }
  _StoreBigEndian64(high, context->counter);
  _StoreBigEndian64(low, context->counter + 8);
}

// Encrypts `blocks` counter blocks in place into keystream.
static MXPStatus _AESCTRContext_MakeKeystream(AESCTRContext* context, size_t blocks,
                                              uint8_t* keystream) {
  _AESCTRContext_TakeCounters(context, blocks, keystream);
  size_t produced = 0;
  MXPStatus status =
      HostAES128ECB_Encrypt(context->encryptor, keystream, blocks * 16, keystream, &produced);
  if (status != kMXPStatus_NoError) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr: block encryption failed: %d\n", status);
    return status;
  }
  if (produced != blocks * 16) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr: block encryption gave %zu of %zu bytes\n",
           produced, blocks * 16);
    return kMXPStatus_WrongSize;
  }
  return kMXPStatus_NoError;
}

static void _XorBytes(const uint8_t* input, const uint8_t* keystream, size_t length,
                      uint8_t* output) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, input + i, sizeof(a));
    std::memcpy(&b, keystream + i, sizeof(b));
    a ^= b;
    std::memcpy(output + i, &a, sizeof(a));
  }
  for (; i < length; ++i) output[i] = input[i] ^ keystream[i];
}

MXPStatus AESCTRContext_Init(AESCTRContext* context, const uint8_t key[16],
                             const uint8_t counter[16]) {
  std::memset(context, 0, sizeof(*context));
  MXPStatus status = HostAES128ECB_Create(key, &context->encryptor);
  if (status != kMXPStatus_NoError) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr init: block encryptor not created: %d\n", status);
    return status;
  }
  std::memcpy(context->counter, counter, sizeof(context->counter));
  return kMXPStatus_NoError;
}

MXPStatus AESCTRContext_Crypt(AESCTRContext* context, const void* input, size_t length,
                              void* output) {
  if (!context->encryptor) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr: context not initialized\n");
    return kMXPStatus_NotInitialized;
  }
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);

  for (; context->position != 0 && length > 0; --length) {
    *out++ = *in++ ^ context->keystream[context->position];
    context->position = (context->position + 1) % 16;
  }

  alignas(16) uint8_t keystream[kBatchBlocks * 16];
  size_t keystreamUsed = 0;  // the first batch is the largest
  MXPStatus status = kMXPStatus_NoError;
  while (length >= 16) {
    size_t blocks = length / 16 < kBatchBlocks ? length / 16 : kBatchBlocks;
    if (keystreamUsed == 0) keystreamUsed = blocks * 16;
    status = _AESCTRContext_MakeKeystream(context, blocks, keystream);
    if (status != kMXPStatus_NoError) break;
    _XorBytes(in, keystream, blocks * 16, out);
    in += blocks * 16;
    out += blocks * 16;
    length -= blocks * 16;
  }
  HostSecureZero(keystream, keystreamUsed);
  if (status != kMXPStatus_NoError) return status;

  if (length > 0) {
    status = _AESCTRContext_MakeKeystream(context, 1, context->keystream);
    if (status != kMXPStatus_NoError) return status;
    _XorBytes(in, context->keystream, length, out);
    context->position = length;
  }
  return kMXPStatus_NoError;
}

void AESCTRContext_Free(AESCTRContext* context) {
  HostAES128ECB_Free(context->encryptor);
  HostSecureZero(context, sizeof(*context));
}
