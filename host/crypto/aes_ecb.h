#pragma once
// AES-128 in ECB mode, the block function under the program's counter mode.
// The caller owns the encryptor it creates and frees it with
// HostAES128ECB_Free. An encryptor belongs to one thread at a time.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

struct HostAES128ECB;  // complete only in aes_ecb.cpp

// Makes an encryptor with the expanded key schedule of `key`.
// kMXPStatus_NoMemory when the library cannot allocate one,
// kMXPStatus_ConversionFailed when it refuses the key.
MXPStatus HostAES128ECB_Create(const uint8_t key[16], HostAES128ECB** outEncryptor);

// Encrypts `length` bytes (a multiple of 16) block by block into `output`,
// which may equal `input`. Writes the count of bytes produced into
// `outLength`. kMXPStatus_WrongSize for a length that is not whole blocks or
// not representable by the library, kMXPStatus_ConversionFailed when the
// library fails.
MXPStatus HostAES128ECB_Encrypt(HostAES128ECB* encryptor, const uint8_t* input, size_t length,
                                uint8_t* output, size_t* outLength);

void HostAES128ECB_Free(HostAES128ECB* encryptor);
