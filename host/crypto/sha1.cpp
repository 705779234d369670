/*
 * Puts SHA-1, HMAC-SHA1 and PBKDF2 behind status codes, with OpenSSL doing the arithmetic. The
 * one-shot digest and PBKDF2 keep nothing between calls. The digest stream and the HMAC object
 * each own a library context that is created once and reused: Finish makes the stream's context
 * ready for new bytes, and Compute restarts the HMAC context at the beginning of each message.
 */
#include "host/crypto/sha1.h"

#include <climits>
#include <new>

#include <openssl/core_names.h>
#include <openssl/evp.h>

// Empty keys and salts are legal; the library wants a non-null pointer for them.
static const unsigned char kEmptyInput = 0;

// Create and a successful Finish both leave the context initialised, so Add can follow either
// without further setup.
struct HostSHA1Stream {
  EVP_MD_CTX* context;  // owned
};

struct HostHMACSHA1 {
  EVP_MAC_CTX* context;  // owned; holds the key between messages
};

MXPStatus HostSHA1(const void* data, size_t length, uint8_t digest[kHostSHA1Length]) {
  unsigned int produced = 0;
  if (EVP_Digest(data, length, digest, &produced, EVP_sha1(), nullptr) != 1 ||
      produced != kHostSHA1Length) {
    return kMXPStatus_ConversionFailed;
  }
  return kMXPStatus_NoError;
}

MXPStatus HostSHA1Stream_Create(HostSHA1Stream** outStream) {
  *outStream = nullptr;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return kMXPStatus_NoMemory;
  if (EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return kMXPStatus_ConversionFailed;
  }
  // Until this allocation succeeds nothing else owns the context, so the failure branch has to
  // free it itself.
  auto* stream = new (std::nothrow) HostSHA1Stream{context};
  if (!stream) {
    EVP_MD_CTX_free(context);
    return kMXPStatus_NoMemory;
  }
  *outStream = stream;
  return kMXPStatus_NoError;
}

MXPStatus HostSHA1Stream_Add(HostSHA1Stream* stream, const void* data, size_t length) {
  // An empty piece never reaches the library, so its data pointer is not looked at.
  if (length == 0) return kMXPStatus_NoError;
  return EVP_DigestUpdate(stream->context, data, length) == 1 ? kMXPStatus_NoError
                                                              : kMXPStatus_ConversionFailed;
}

MXPStatus HostSHA1Stream_Finish(HostSHA1Stream* stream, uint8_t digest[kHostSHA1Length]) {
  unsigned int produced = 0;
  // The digest has to be taken before the context is initialised again, since that discards the
  // added bytes. If the new start fails, the digest is already written although the call reports
  // failure.
  if (EVP_DigestFinal_ex(stream->context, digest, &produced) != 1 || produced != kHostSHA1Length ||
      EVP_DigestInit_ex(stream->context, EVP_sha1(), nullptr) != 1) {
    return kMXPStatus_ConversionFailed;
  }
  return kMXPStatus_NoError;
}

void HostSHA1Stream_Free(HostSHA1Stream* stream) {
  if (!stream) return;
  EVP_MD_CTX_free(stream->context);
  delete stream;
}

MXPStatus HostHMACSHA1_Create(const void* key, size_t keyLength, HostHMACSHA1** outHMAC) {
  *outHMAC = nullptr;
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!mac) return kMXPStatus_ConversionFailed;
  EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
  EVP_MAC_free(mac);  // the context keeps its own reference
  if (!context) return kMXPStatus_NoMemory;

  // A writable array, because the parameter constructor takes a plain char pointer; the length 0
  // given below makes it measure the string itself.
  char digestName[] = "SHA1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end(),
  };
  // To EVP_MAC_init a null key means that no new key is given, so an empty key must be a non-null
  // pointer with length 0.
  const auto* keyBytes = keyLength ? static_cast<const unsigned char*>(key) : &kEmptyInput;
  if (EVP_MAC_init(context, keyBytes, keyLength, params) != 1) {
    EVP_MAC_CTX_free(context);
    return kMXPStatus_ConversionFailed;
  }
  auto* hmac = new (std::nothrow) HostHMACSHA1{context};
  if (!hmac) {
    EVP_MAC_CTX_free(context);
    return kMXPStatus_NoMemory;
  }
  *outHMAC = hmac;
  return kMXPStatus_NoError;
}

// Starting with the init step drops whatever an earlier failed call left in the context, so each
// message is computed from the key alone.
MXPStatus HostHMACSHA1_Compute(HostHMACSHA1* hmac, const void* data, size_t length,
                               uint8_t mac[kHostSHA1Length]) {
  size_t produced = 0;
  // A null key restarts the MAC with the key already set.
  if (EVP_MAC_init(hmac->context, nullptr, 0, nullptr) != 1 ||
      EVP_MAC_update(hmac->context, static_cast<const unsigned char*>(data), length) != 1 ||
      EVP_MAC_final(hmac->context, mac, &produced, kHostSHA1Length) != 1 ||
      produced != kHostSHA1Length) {
    return kMXPStatus_ConversionFailed;
  }
  return kMXPStatus_NoError;
}

void HostHMACSHA1_Free(HostHMACSHA1* hmac) {
  if (!hmac) return;
  EVP_MAC_CTX_free(hmac->context);  // clears the key
  delete hmac;
}

// PBKDF2 builds the key from 20-byte blocks, each costing `iterations` HMAC rounds. A 25-byte key
// needs two blocks, so 4096 iterations mean 8192 rounds, and the last 15 bytes are cut off.
MXPStatus HostPBKDF2HMACSHA1(const void* password, size_t passwordLength, const void* salt,
                             size_t saltLength, uint32_t iterations, uint8_t* key,
                             size_t keyLength) {
  // All four numbers are cast to int below. With a 32-bit int, 2147483648 iterations would turn
  // negative, so such values are refused first.
  if (passwordLength > INT_MAX || saltLength > INT_MAX || keyLength > INT_MAX || iterations == 0 ||
      iterations > INT_MAX) {
    return kMXPStatus_WrongSize;
  }
  const char* passwordBytes = passwordLength ? static_cast<const char*>(password)
                                             : reinterpret_cast<const char*>(&kEmptyInput);
  const auto* saltBytes = saltLength ? static_cast<const unsigned char*>(salt) : &kEmptyInput;
  if (PKCS5_PBKDF2_HMAC(passwordBytes, static_cast<int>(passwordLength), saltBytes,
                        static_cast<int>(saltLength), static_cast<int>(iterations), EVP_sha1(),
                        static_cast<int>(keyLength), key) != 1) {
    return kMXPStatus_ConversionFailed;
  }
  return kMXPStatus_NoError;
}
