/*
 * Compares the SHA-1, HMAC-SHA1 and PBKDF2 functions with known results written as hex. The stream
 * and HMAC tests run each computation twice on one object, because reuse without stale state is
 * part of what those objects promise.
 */
#include "host/crypto/sha1.h"

#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Taking the array by reference keeps its length in the type, so a buffer of another size does not
// compile; a vector compares by content.
std::vector<uint8_t> Digest(const uint8_t (&bytes)[kHostSHA1Length]) {
  return std::vector<uint8_t>(bytes, bytes + kHostSHA1Length);
}

TEST(HostSHA1, MatchesPublishedDigest) {
  uint8_t digest[kHostSHA1Length];
  ASSERT_EQ(HostSHA1("abc", 3, digest), 0);
  EXPECT_EQ(Digest(digest), HexBytes("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

// Pieces of any size, empty ones included, give the digest of the whole;
// finishing starts the stream over.
TEST(HostSHA1Stream, DigestsPiecesAsOneAndStartsOverAfterFinishing) {
  HostSHA1Stream* stream = nullptr;
  ASSERT_EQ(HostSHA1Stream_Create(&stream), 0);
  uint8_t digest[kHostSHA1Length];
  // If Finish kept the old bytes, the second round would digest \"abcabc\" and miss the expected
  // value.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(HostSHA1Stream_Add(stream, "a", 1), 0);
    ASSERT_EQ(HostSHA1Stream_Add(stream, "", 0), 0);
    ASSERT_EQ(HostSHA1Stream_Add(stream, "bc", 2), 0);
    ASSERT_EQ(HostSHA1Stream_Finish(stream, digest), 0);
    EXPECT_EQ(Digest(digest), HexBytes("a9993e364706816aba3e25717850c26c9cd0d89d"));
  }
  // Nothing was added since the last Finish, so this must be the SHA-1 of zero bytes.
  ASSERT_EQ(HostSHA1Stream_Finish(stream, digest), 0);
  EXPECT_EQ(Digest(digest), HexBytes("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  HostSHA1Stream_Free(stream);
}

// Published HMAC-SHA1 test cases, plus the empty key and message.
TEST(HostHMACSHA1, MatchesPublishedCasesAndKeepsItsKey) {
  struct {
    std::string key, message;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
  };
  for (const auto& c : cases) {
    // Adds the expected value to a failure message, which tells which case of the table failed.
    SCOPED_TRACE(c.mac);
    HostHMACSHA1* hmac = nullptr;
    ASSERT_EQ(HostHMACSHA1_Create(c.key.data(), c.key.size(), &hmac), 0);
    // The second round shows that computing a MAC neither uses up the key nor leaves message bytes
    // behind.
    for (int round = 0; round < 2; ++round) {
      uint8_t mac[kHostSHA1Length];
      ASSERT_EQ(HostHMACSHA1_Compute(hmac, c.message.data(), c.message.size(), mac), 0);
      EXPECT_EQ(Digest(mac), HexBytes(c.mac));
    }
    HostHMACSHA1_Free(hmac);
  }
}

// Published PBKDF2-HMAC-SHA1 test vectors.
TEST(HostPBKDF2HMACSHA1, MatchesPublishedVectors) {
  struct {
    std::string password, salt;
    uint32_t iterations;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<uint8_t> expected = HexBytes(c.key);
    // The expected hex also sets the requested length: 40 digits ask for 20 bytes, one SHA-1
    // block, while the last case has 50 digits and asks for 25, which forces a second, shortened
    // block.
    std::vector<uint8_t> key(expected.size());
    ASSERT_EQ(HostPBKDF2HMACSHA1(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(),
                                 c.iterations, key.data(), key.size()),
              0);
    EXPECT_EQ(key, expected);
  }
}

TEST(HostPBKDF2HMACSHA1, RefusesZeroIterations) {
  uint8_t key[20];
  // The other arguments are acceptable, so the zero iteration count alone causes the refusal.
  EXPECT_EQ(HostPBKDF2HMACSHA1("p", 1, "s", 1, 0, key, sizeof(key)), kMXPStatus_WrongSize);
}

}  // namespace
