/*
 * Turns a WPA passphrase into the 32-byte pre-shared key. WPA_DerivePSK checks its arguments, then
 * either decodes 64 hex digits directly or hands the passphrase and network name to the host's
 * PBKDF2. WPA_PBKDF2HMACSHA1 computes one block of the same function from single HMAC calls and is
 * independent of that path. Both clear their output first and wipe it when a host call fails.
 */
#include "core/crypto/wpa_key.h"

#include "core/log/log.h"
#include "host/crypto/secure_zero.h"
#include "host/crypto/sha1.h"

#include <cstring>
#include <new>
#include <vector>

WB_LOG_CATEGORY_DEFINE(wpa_key, "wpa_key", kLogLevelNotice, 0);

constexpr uint32_t kWPAIterations = 4096;
constexpr size_t kHexKeyLength = 2 * kWPAKeyLength;

static int _HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool _IsHexKey(const char* text, size_t length) {
  if (length != kHexKeyLength) return false;
  for (size_t i = 0; i < length; ++i) {
    if (_HexValue(text[i]) < 0) return false;
  }
  return true;
}

// Lengths 8 to 63 never meet the 64 of a hex key, so 63 hex digits are a passphrase and 64 are a
// key.
static bool _IsPrintablePassphrase(const char* text, size_t length) {
  if (length < 8 || length > 63) return false;
  for (size_t i = 0; i < length; ++i) {
    // Bytes from 0x80 up fail with either signedness of char: as negative values they are below
    // 0x20, as positive ones above 0x7E.
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  }
  return true;
}

bool WPA_IsValidPassphrase(const char* text, size_t length) {
  if (!text) return false;
  if (length == SIZE_MAX) length = std::strlen(text);
  return _IsPrintablePassphrase(text, length) || _IsHexKey(text, length);
}

MXPStatus WPA_DerivePSK(const char* passphrase, size_t passphraseLength, const uint8_t* networkName,
                        size_t networkNameLength, uint8_t key[kWPAKeyLength]) {
  // Both refusals below return early and rely on this for a zeroed key.
  std::memset(key, 0, kWPAKeyLength);
  if (!WPA_IsValidPassphrase(passphrase, passphraseLength)) {
    // Neither the passphrase nor its length goes into the log.
    WB_LOG(wpa_key, kLogLevelError, "### derive psk: passphrase breaks the WPA rules\n");
    return kMXPStatus_BadArgument;
  }
  if (networkNameLength > kWPANetworkNameMaxLength || (!networkName && networkNameLength > 0)) {
    WB_LOG(wpa_key, kLogLevelError, "### derive psk: network name of %zu bytes\n",
           networkNameLength);
    return kMXPStatus_BadArgument;
  }
  // Resolved only after the validity check, which has ruled out a null passphrase.
  if (passphraseLength == SIZE_MAX) passphraseLength = std::strlen(passphrase);

  if (_IsHexKey(passphrase, passphraseLength)) {
    for (size_t i = 0; i < kWPAKeyLength; ++i) {
      // The digits passed _IsHexKey, so no -1 gets in here: 'F' and '4' give 15 << 4 | 4 = 0xF4.
      key[i] = static_cast<uint8_t>(_HexValue(passphrase[2 * i]) << 4 |
                                    _HexValue(passphrase[2 * i + 1]));
    }
    return kMXPStatus_NoError;
  }
  MXPStatus status = HostPBKDF2HMACSHA1(passphrase, passphraseLength, networkName,
                                        networkNameLength, kWPAIterations, key, kWPAKeyLength);
  if (status != kMXPStatus_NoError) {
    HostSecureZero(key, kWPAKeyLength);
    WB_LOG(wpa_key, kLogLevelError, "### derive psk: key derivation failed: %d\n", status);
  }
  return status;
}

MXPStatus WPA_PBKDF2HMACSHA1(const void* password, size_t passwordLength, const void* salt,
                             size_t saltLength, uint32_t blockIndex,
                             uint8_t output[kWPAPBKDF2BlockLength]) {
  std::memset(output, 0, kWPAPBKDF2BlockLength);
  std::vector<uint8_t> message;
  try {
    message.resize(saltLength + 4);
  } catch (const std::bad_alloc&) {
    WB_LOG(wpa_key, kLogLevelError, "### pbkdf2 block: no memory for a salt of %zu bytes\n",
           saltLength);
    return kMXPStatus_NoMemory;
  }
  if (saltLength > 0) std::memcpy(message.data(), salt, saltLength);
  // Most significant byte first, so block 1 appends 00 00 00 01 to the salt.
  for (int i = 0; i < 4; ++i)
    message[saltLength + i] = static_cast<uint8_t>(blockIndex >> (24 - 8 * i));

  HostHMACSHA1* hmac = nullptr;
  MXPStatus status = HostHMACSHA1_Create(password, passwordLength, &hmac);
  uint8_t u[kHostSHA1Length];
  const uint8_t* input = message.data();
  size_t inputLength = message.size();
  // Round 0 hashes the salt message and each later round the previous u; the XOR of all 4096
  // results is the block. A failed create skips the loop.
  for (uint32_t round = 0; status == kMXPStatus_NoError && round < kWPAIterations; ++round) {
    status = HostHMACSHA1_Compute(hmac, input, inputLength, u);
    for (size_t i = 0; i < kWPAPBKDF2BlockLength; ++i) output[i] ^= u[i];
    input = u;
    inputLength = sizeof(u);
  }
  HostHMACSHA1_Free(hmac);
  HostSecureZero(u, sizeof(u));
  if (status != kMXPStatus_NoError) {
    HostSecureZero(output, kWPAPBKDF2BlockLength);
    WB_LOG(wpa_key, kLogLevelError, "### pbkdf2 block: hmac failed: %d\n", status);
  }
  return status;
}
