#pragma once
// SHA-1 and the key derivations built on it: the digest (at once, or of bytes
// that arrive in pieces), HMAC-SHA1 with a key kept for many messages, and
// PBKDF2-HMAC-SHA1. The caller owns a stream it creates and frees it with
// HostSHA1Stream_Free. The caller owns an HMAC
// key it creates and frees it with HostHMACSHA1_Free; one key belongs to one
// thread at a time. The other functions keep no state.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kHostSHA1Length = 20;

// kMXPStatus_ConversionFailed when the library fails.
MXPStatus HostSHA1(const void* data, size_t length, uint8_t digest[kHostSHA1Length]);

struct HostSHA1Stream;  // complete only in sha1.cpp

// The digest of bytes added piece by piece. kMXPStatus_NoMemory when the
// context cannot be allocated, kMXPStatus_ConversionFailed when the library
// fails. Finish gives the digest of everything added and starts the stream
// over, empty.
MXPStatus HostSHA1Stream_Create(HostSHA1Stream** outStream);
MXPStatus HostSHA1Stream_Add(HostSHA1Stream* stream, const void* data, size_t length);
MXPStatus HostSHA1Stream_Finish(HostSHA1Stream* stream, uint8_t digest[kHostSHA1Length]);
void HostSHA1Stream_Free(HostSHA1Stream* stream);

struct HostHMACSHA1;  // complete only in sha1.cpp

// kMXPStatus_NoMemory when the library cannot allocate the context,
// kMXPStatus_ConversionFailed when it refuses the key.
MXPStatus HostHMACSHA1_Create(const void* key, size_t keyLength, HostHMACSHA1** outHMAC);
// The HMAC of one message under the key given at creation; calls may repeat.
MXPStatus HostHMACSHA1_Compute(HostHMACSHA1* hmac, const void* data, size_t length,
                               uint8_t mac[kHostSHA1Length]);
void HostHMACSHA1_Free(HostHMACSHA1* hmac);

// PBKDF2 with HMAC-SHA1 as its pseudo-random function. kMXPStatus_WrongSize
// when a length is beyond what the library takes, kMXPStatus_ConversionFailed
// when it fails.
MXPStatus HostPBKDF2HMACSHA1(const void* password, size_t passwordLength, const void* salt,
                             size_t saltLength, uint32_t iterations, uint8_t* key,
                             size_t keyLength);
