/*
 * Wraps an OpenSSL cipher context as an AES-128 counter mode stream. Create keys the context,
 * Crypt runs bytes through it and Free releases it. The counter position lives in that context, so
 * calls must come in stream order. Since the mode is an XOR with a keystream, the same Crypt both
 * encrypts and decrypts.
 */
#include "host/crypto/aes_ctr_stream.h"

#include <new>

#include <openssl/evp.h>

struct HostAES128CTR {
  EVP_CIPHER_CTX* cipher;  // owned
};

// The library takes lengths as int; larger requests go in pieces of this size.
constexpr size_t kMaxPiece = size_t{1} << 30;

MXPStatus HostAES128CTR_Create(const uint8_t key[16], const uint8_t counter[16],
                               HostAES128CTR** outStream) {
  *outStream = nullptr;
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  if (!cipher) return kMXPStatus_NoMemory;
  if (EVP_EncryptInit_ex(cipher, EVP_aes_128_ctr(), nullptr, key, counter) != 1) {
    EVP_CIPHER_CTX_free(cipher);
    return kMXPStatus_ConversionFailed;
  }
  auto* stream = new (std::nothrow) HostAES128CTR{cipher};
  if (!stream) {
    EVP_CIPHER_CTX_free(cipher);
    return kMXPStatus_NoMemory;
  }
  *outStream = stream;
  return kMXPStatus_NoError;
}

MXPStatus HostAES128CTR_Crypt(HostAES128CTR* stream, const uint8_t* input, size_t length,
                              uint8_t* output) {
  while (length > 0) {
    // Keeps the cast to int below in range: a length of 2^30 + 5 runs as one piece of 2^30 bytes
    // and one of 5.
    size_t piece = length < kMaxPiece ? length : kMaxPiece;
    int produced = 0;
    if (EVP_EncryptUpdate(stream->cipher, output, &produced, input, static_cast<int>(piece)) !=
        1) {
      // Pieces already done stay in the output and have moved the counter on, so the same stream
      // cannot simply repeat the request.
      return kMXPStatus_ConversionFailed;
    }
    if (static_cast<size_t>(produced) != piece) return kMXPStatus_WrongSize;
    input += piece;
    output += piece;
    length -= piece;
  }
  return kMXPStatus_NoError;
}

void HostAES128CTR_Free(HostAES128CTR* stream) {
  if (!stream) return;
  EVP_CIPHER_CTX_free(stream->cipher);  // clears the key schedule and counter state
  delete stream;
}
