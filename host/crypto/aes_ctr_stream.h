#pragma once
// AES-128 in counter mode as the system's crypto library runs it: a 128-bit
// big-endian counter that carries through all 16 bytes, and a position inside
// the current keystream block kept between calls, so a stream split into
// calls of any sizes gives the same bytes as one call. The caller owns the
// stream it creates and frees it with HostAES128CTR_Free, which wipes the
// key schedule. A stream belongs to one thread at a time.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

struct HostAES128CTR;  // complete only in aes_ctr_stream.cpp

// Makes a stream keyed with `key` whose first keystream block encrypts
// `counter`. kMXPStatus_NoMemory when the library cannot allocate one,
// kMXPStatus_ConversionFailed when it refuses the key.
MXPStatus HostAES128CTR_Create(const uint8_t key[16], const uint8_t counter[16],
                               HostAES128CTR** outStream);

// XORs `length` bytes of `input` with the keystream into `output`, which may
// equal `input`. kMXPStatus_ConversionFailed when the library fails,
// kMXPStatus_WrongSize when it returns fewer bytes than asked.
MXPStatus HostAES128CTR_Crypt(HostAES128CTR* stream, const uint8_t* input, size_t length,
                              uint8_t* output);

void HostAES128CTR_Free(HostAES128CTR* stream);
