#pragma once
// RSA signature checks of the PKCS #1 version 1.5 scheme over a SHA-1 digest
// that the caller computed (the digest is verified as given, not hashed
// again), under a public key in its DER subject-public-key-info form. Keeps
// no state: any thread may call.
#include "host/crypto/sha1.h"
#include "host/status.h"

#include <cstddef>
#include <cstdint>

// The DER length of a 2048-bit RSA public key in subject-public-key-info form.
inline constexpr size_t kHostRSAPublicKeyDERLength = 294;

// 0 when `signature` is a valid signature of `digest` under the key;
// kMXPStatus_LoginFailed (-6754) when it is not; kMXPStatus_Malformed (-6742)
// when the key bytes are not exactly one RSA public key; kMXPStatus_NoMemory
// when the library cannot allocate. Missing arguments count as a bad key or a
// bad signature.
MXPStatus HostRSA_VerifySHA1Digest(const uint8_t digest[kHostSHA1Length], const uint8_t* signature,
                                   size_t signatureLength, const uint8_t* keyDER, size_t keyLength);
