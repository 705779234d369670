/*
 * Decodes a DER public key, then checks an RSA signature over a finished SHA-1 digest. The key is
 * judged before the signature, so a bad key gives kMXPStatus_Malformed even when the signature is
 * missing too. Smart pointers release the OpenSSL objects on each return path.
 */
#include "host/crypto/rsa_verify.h"

#include "host/hostlog/host_log.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct PKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PKeyContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

}  // namespace

MXPStatus HostRSA_VerifySHA1Digest(const uint8_t digest[kHostSHA1Length], const uint8_t* signature,
                                   size_t signatureLength, const uint8_t* keyDER, size_t keyLength) {
  if (!keyDER || keyLength == 0 || keyLength > 16384) {
    HostLog_Failure("RSA verify: no key bytes");
    return kMXPStatus_Malformed;
  }
  const unsigned char* cursor = keyDER;
  std::unique_ptr<EVP_PKEY, PKeyFree> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(keyLength)));
  // d2i_PUBKEY moves cursor past what it parsed and tolerates trailing bytes, so the comparison
  // with the end is what refuses a key with one extra byte.
  if (!key || cursor != keyDER + keyLength || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    HostLog_Failure("RSA verify: the key bytes are not one RSA public key");
    return kMXPStatus_Malformed;
  }
  if (!digest || !signature || signatureLength == 0) return kMXPStatus_LoginFailed;
  std::unique_ptr<EVP_PKEY_CTX, PKeyContextFree> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context) {
    HostLog_Failure("RSA verify: no verification context");
    return kMXPStatus_NoMemory;
  }
  // The order matters: padding and digest type can be set only on a context already initialised
  // for verifying.
  if (EVP_PKEY_verify_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) <= 0) {
    HostLog_Failure("RSA verify: the library refused the PKCS #1 v1.5 SHA-1 setup");
    return kMXPStatus_NoMemory;
  }
  const int verified = EVP_PKEY_verify(context.get(), signature, signatureLength, digest, kHostSHA1Length);
  // The library returns 1 for a match, 0 for a mismatch and a negative value for other errors;
  // everything but 1 is a refusal.
  return verified == 1 ? kMXPStatus_NoError : kMXPStatus_LoginFailed;
}
