/*
 * Wraps an OpenSSL context that encrypts whole 16-byte blocks independently of each other. Create
 * expands the key once, and Encrypt then reuses that schedule for each call until Free. No
 * finishing call is needed, because with whole blocks and no padding nothing stays buffered in the
 * context.
 */
#include "host/crypto/aes_ecb.h"

#include <climits>
#include <new>

#include <openssl/evp.h>

struct HostAES128ECB {
  EVP_CIPHER_CTX* cipher;  // owned
};

MXPStatus HostAES128ECB_Create(const uint8_t key[16], HostAES128ECB** outEncryptor) {
  *outEncryptor = nullptr;
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  if (!cipher) return kMXPStatus_NoMemory;
  // Padding off: every call hands whole blocks and wants exactly as many back.
  if (EVP_EncryptInit_ex(cipher, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(cipher, 0) != 1) {
    EVP_CIPHER_CTX_free(cipher);
    return kMXPStatus_ConversionFailed;
  }
  auto* encryptor = new (std::nothrow) HostAES128ECB{cipher};
  if (!encryptor) {
    EVP_CIPHER_CTX_free(cipher);
    return kMXPStatus_NoMemory;
  }
  *outEncryptor = encryptor;
  return kMXPStatus_NoError;
}

MXPStatus HostAES128ECB_Encrypt(HostAES128ECB* encryptor, const uint8_t* input, size_t length,
                                uint8_t* output, size_t* outLength) {
  *outLength = 0;
  // The upper bound keeps the cast to int in range. With a 32-bit int the limit is 2147483631, so
  // the longest accepted length is 2147483616. The count was zeroed first, so a refusal reports no
  // bytes.
  if (length % 16 != 0 || length > INT_MAX - 16) return kMXPStatus_WrongSize;
  int produced = 0;
  if (EVP_EncryptUpdate(encryptor->cipher, output, &produced, input, static_cast<int>(length)) !=
      1) {
    return kMXPStatus_ConversionFailed;
  }
  *outLength = static_cast<size_t>(produced);
  return kMXPStatus_NoError;
}

void HostAES128ECB_Free(HostAES128ECB* encryptor) {
  if (!encryptor) return;
  EVP_CIPHER_CTX_free(encryptor->cipher);  // clears the key schedule
  delete encryptor;
}
