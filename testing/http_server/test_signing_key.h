#pragma once
// RSA-2048 keys made at test time for the signed downloads: the 294-byte DER
// public key the verifier takes, and PKCS #1 v1.5 signatures over the SHA-1
// digest of given bytes. No private key is ever written anywhere. Test code
// only; any thread may use a key once it is made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace wb::testing_support {

class TestSigningKey {
 public:
  // One of a few keys made once per process (index 0 to 7), so that a test
  // run pays for each key generation once.
  static const TestSigningKey& Shared(size_t index);

  TestSigningKey();  // a fresh key
  ~TestSigningKey();
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  const std::vector<uint8_t>& publicKeyDER() const { return m_publicKeyDER; }
  std::vector<uint8_t> sign(std::span<const uint8_t> bytes) const;
  std::vector<uint8_t> sign(const std::string& text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::vector<uint8_t> m_publicKeyDER;
};

}  // namespace wb::testing_support
