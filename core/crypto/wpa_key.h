#pragma once
// WPA pre-shared keys: the passphrase rules and the passphrase-to-key
// mapping (PBKDF2-HMAC-SHA1 over the network name, 4096 iterations). No
// shared state; any thread.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kWPAKeyLength = 32;
inline constexpr size_t kWPANetworkNameMaxLength = 32;
inline constexpr size_t kWPAPBKDF2BlockLength = 20;

// True for 8 to 63 printable ASCII characters (0x20 to 0x7E), or for exactly
// 64 hexadecimal digits, which are the key itself. `length` SIZE_MAX means up
// to the terminating zero; with an explicit length every byte counts, so a
// zero byte inside makes the passphrase invalid.
bool WPA_IsValidPassphrase(const char* text, size_t length);

// The pre-shared key of `passphrase` on the network named `networkName`.
// A passphrase of 64 hex digits is decoded as the key; any other is checked
// with WPA_IsValidPassphrase before derivation. kMXPStatus_BadArgument for a
// passphrase that breaks the rules or a name longer than 32 bytes; library
// statuses pass through. The key is zeroed on failure.
MXPStatus WPA_DerivePSK(const char* passphrase, size_t passphraseLength, const uint8_t* networkName,
                        size_t networkNameLength, uint8_t key[kWPAKeyLength]);

// One PBKDF2-HMAC-SHA1 block of 4096 iterations: U1 = HMAC(password, salt ||
// blockIndex as 4 big-endian bytes), each further U = HMAC(password, U), all
// XORed into `output`. Library statuses pass through; kMXPStatus_NoMemory
// when the salt cannot be copied.
MXPStatus WPA_PBKDF2HMACSHA1(const void* password, size_t passwordLength, const void* salt,
                             size_t saltLength, uint32_t blockIndex,
                             uint8_t output[kWPAPBKDF2BlockLength]);
