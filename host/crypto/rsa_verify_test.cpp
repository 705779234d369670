/*
 * Signs one message with a test key and checks that verification succeeds for exactly that digest,
 * signature and key. Each later check changes one input, so the expected status shows whether the
 * signature or the key was blamed.
 */
#include "host/crypto/rsa_verify.h"

#include "testing/http_server/test_signing_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::testing_support::TestSigningKey;

TEST(RSAVerify, SHA1DigestUnderItsKeyOnly) {
  const std::string message = "<plist>feed</plist>";
  uint8_t digest[kHostSHA1Length];
  ASSERT_EQ(HostSHA1(message.data(), message.size(), digest), kMXPStatus_NoError);
  const TestSigningKey& signer = TestSigningKey::Shared(0);
  const TestSigningKey& other = TestSigningKey::Shared(1);
  const std::vector<uint8_t> signature = signer.sign(message);
  const std::vector<uint8_t>& key = signer.publicKeyDER();
  ASSERT_EQ(key.size(), kHostRSAPublicKeyDERLength);

  EXPECT_EQ(HostRSA_VerifySHA1Digest(digest, signature.data(), signature.size(), key.data(), key.size()),
            kMXPStatus_NoError);
  EXPECT_EQ(HostRSA_VerifySHA1Digest(digest, signature.data(), signature.size(), other.publicKeyDER().data(),
                                     other.publicKeyDER().size()),
            kMXPStatus_LoginFailed);
  uint8_t otherDigest[kHostSHA1Length];
  // Hashing the digest once more gives the value that would match if the verifier expected a
  // doubly hashed message; it must fail.
  HostSHA1(digest, sizeof digest, otherDigest);  // the digest is not hashed again
  EXPECT_EQ(HostRSA_VerifySHA1Digest(otherDigest, signature.data(), signature.size(), key.data(), key.size()),
            kMXPStatus_LoginFailed);
  std::vector<uint8_t> damaged = signature;
  // One flipped bit is enough to spoil the signature.
  damaged[10] ^= 1;
  EXPECT_EQ(HostRSA_VerifySHA1Digest(digest, damaged.data(), damaged.size(), key.data(), key.size()),
            kMXPStatus_LoginFailed);
  // A 2048-bit key makes 256-byte signatures, so 100 bytes cannot be a whole one.
  EXPECT_EQ(HostRSA_VerifySHA1Digest(digest, signature.data(), 100, key.data(), key.size()), kMXPStatus_LoginFailed);

  std::vector<uint8_t> broken = key;
  // DER keys open with the sequence tag 0x30; the flip makes it 0xCF, which no longer parses.
  broken[0] ^= 0xFF;
  std::vector<uint8_t> longer = key;
  // The key in front still parses, so this case depends on the check that the parser reached the
  // last byte.
  longer.push_back(0);
  // Has the right length but no DER structure, so length alone must not pass.
  std::vector<uint8_t> zeros(kHostRSAPublicKeyDERLength, 0);
  for (const std::vector<uint8_t>* bad : {&broken, &longer, &zeros}) {
    EXPECT_EQ(HostRSA_VerifySHA1Digest(digest, signature.data(), signature.size(), bad->data(), bad->size()),
              kMXPStatus_Malformed);
  }
  EXPECT_EQ(HostRSA_VerifySHA1Digest(digest, signature.data(), signature.size(), nullptr, 0), kMXPStatus_Malformed);
}

}  // namespace
