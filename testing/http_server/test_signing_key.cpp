/*
 * Makes RSA-2048 keys and signs bytes with them through OpenSSL. The constructor generates the
 * pair and stores the public half as DER, Shared hands out keys made on first use, and both sign
 * overloads end in one routine. A failure in key making or signing aborts the process.
 */
#include "testing/http_server/test_signing_key.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <cstdlib>
#include <mutex>

namespace wb::testing_support {

struct TestSigningKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

TestSigningKey::TestSigningKey() : m_impl(std::make_unique<Impl>()) {
  m_impl->key = EVP_RSA_gen(2048);
  if (!m_impl->key) std::abort();
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the buffer itself, hence OPENSSL_free after the copy.
  const int length = i2d_PUBKEY(m_impl->key, &der);
  if (length <= 0) std::abort();
  m_publicKeyDER.assign(der, der + length);
  OPENSSL_free(der);
}

TestSigningKey::~TestSigningKey() = default;

const TestSigningKey& TestSigningKey::Shared(size_t index) {
  static std::mutex lock;
  static std::array<std::unique_ptr<TestSigningKey>, 8> keys;
  std::lock_guard<std::mutex> guard(lock);
  // at() throws for an index above 7.
  std::unique_ptr<TestSigningKey>& key = keys.at(index);
  if (!key) key = std::make_unique<TestSigningKey>();
  return *key;
}

std::vector<uint8_t> TestSigningKey::sign(std::span<const uint8_t> bytes) const {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(bytes.data(), bytes.size(), digest);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_impl->key, nullptr);
  // Room for 2048 / 8 = 256 bytes; length goes in as that size and comes back as the size used.
  std::vector<uint8_t> signature(static_cast<size_t>(EVP_PKEY_get_size(m_impl->key)));
  size_t length = signature.size();
  // Naming SHA-1 puts its identifier inside the padding; EVP_PKEY_sign takes the digest, not the
  // message.
  if (!context || EVP_PKEY_sign_init(context) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(context, EVP_sha1()) <= 0 ||
      EVP_PKEY_sign(context, signature.data(), &length, digest, sizeof digest) <= 0) {
    std::abort();
  }
  EVP_PKEY_CTX_free(context);
  signature.resize(length);
  return signature;
}

std::vector<uint8_t> TestSigningKey::sign(const std::string& text) const {
  return sign(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace wb::testing_support
