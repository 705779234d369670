#pragma once
// AES-128 in counter mode over a byte stream: one context per direction of
// an encrypted connection or per encrypted file part. The caller owns the
// context's storage; AESCTRContext_Free releases the encryptor inside it. A
// context belongs to one thread at a time.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

struct HostAES128ECB;

struct AESCTRContext {
  HostAES128ECB* encryptor;  // owned; holds the key schedule
  uint8_t counter[16];       // next counter block, a 128-bit big-endian number
  uint8_t keystream[16];     // the keystream block a tail left partly used
  size_t position;           // bytes of `keystream` already used, 0 to 15
};

// Creates the encryptor from `key`, copies `counter` and starts at a fresh
// keystream block. Statuses of HostAES128ECB_Create pass through; on failure
// the context is zeroed.
MXPStatus AESCTRContext_Init(AESCTRContext* context, const uint8_t key[16],
                             const uint8_t counter[16]);

// XORs `length` bytes of `input` with the keystream into `output`, which may
// equal `input`; the same call encrypts and decrypts. Splitting a stream into
// calls of any sizes gives the same bytes as one call. Allocates nothing.
// kMXPStatus_NotInitialized for a context without encryptor, a block
// encryption status as it came, kMXPStatus_WrongSize when the encryptor
// returns fewer bytes than asked.
MXPStatus AESCTRContext_Crypt(AESCTRContext* context, const void* input, size_t length,
                              void* output);

// Releases the encryptor and zeroes the whole context. Safe on a zeroed context.
void AESCTRContext_Free(AESCTRContext* context);
