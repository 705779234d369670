#pragma once
// AES-128 in counter mode over a byte stream: one context per direction of
// an encrypted connection or per encrypted file part. The caller owns the
// context's storage; AESCTRContext_Free releases the cipher inside it. A
// context belongs to one thread at a time.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

struct HostAES128CTR;

struct AESCTRContext {
  HostAES128CTR* stream;  // owned; holds the key schedule, the counter and the
                          // position inside the current keystream block
};

// Creates the cipher from `key`, starting at the keystream block of `counter`
// (a 128-bit big-endian number that carries through all 16 bytes). Statuses
// of HostAES128CTR_Create pass through; on failure the context is zeroed.
MXPStatus AESCTRContext_Init(AESCTRContext* context, const uint8_t key[16],
                             const uint8_t counter[16]);

// XORs `length` bytes of `input` with the keystream into `output`, which may
// equal `input`; the same call encrypts and decrypts. Splitting a stream into
// calls of any sizes gives the same bytes as one call. Allocates nothing.
// kMXPStatus_NotInitialized for a context without cipher; the cipher's
// statuses as they came.
MXPStatus AESCTRContext_Crypt(AESCTRContext* context, const void* input, size_t length,
                              void* output);

// Releases the cipher and zeroes the whole context. Safe on a zeroed context.
void AESCTRContext_Free(AESCTRContext* context);
