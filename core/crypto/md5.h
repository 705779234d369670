#pragma once
// The MD5 message digest, used where a device's scheme asks for it (WEP keys
// from passphrases); never for anything that needs collision resistance.
// The caller owns the context; one context belongs to one thread at a time.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kMD5DigestLength = 16;

struct MD5Context {
  uint32_t state[4];
  uint64_t byteCount;  // message length so far
  uint8_t block[64];   // bytes of a block not yet complete: byteCount % 64 of them
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
// Writes the digest and zeroes the context; MD5_Init starts it again.
void MD5_Final(uint8_t digest[kMD5DigestLength], MD5Context* context);
