/*
 * Checks the ECB encryptor against a known key, plaintext and ciphertext of four blocks. The
 * fixture creates one encryptor for each test and frees it afterwards.
 */
#include "host/crypto/aes_ecb.h"

#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

namespace {

const char kKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kPlain[] =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
const char kCipher[] =
    "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
    "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4";

class AES128ECBTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body but not TearDown, which then frees a null pointer;
  // HostAES128ECB_Free accepts that.
  void SetUp() override { ASSERT_EQ(HostAES128ECB_Create(HexBytes(kKey).data(), &m_encryptor), 0); }
  void TearDown() override { HostAES128ECB_Free(m_encryptor); }
  HostAES128ECB* m_encryptor = nullptr;
};

TEST_F(AES128ECBTest, EncryptsManyBlocksPerCallLikeOneByOne) {
  std::vector<uint8_t> plain = HexBytes(kPlain);
  std::vector<uint8_t> whole(plain.size());
  size_t produced = 0;
  ASSERT_EQ(HostAES128ECB_Encrypt(m_encryptor, plain.data(), plain.size(), whole.data(), &produced),
            0);
  EXPECT_EQ(produced, plain.size());
  EXPECT_EQ(whole, HexBytes(kCipher));

  // In place and one block at a time: the key schedule is kept between calls.
  for (size_t offset = 0; offset < plain.size(); offset += 16) {
    // Input and output are the same block, so plain turns into ciphertext 16 bytes at a time and
    // must end up equal to the single 64-byte call.
    ASSERT_EQ(HostAES128ECB_Encrypt(m_encryptor, &plain[offset], 16, &plain[offset], &produced), 0);
    EXPECT_EQ(produced, 16u);
  }
  EXPECT_EQ(plain, HexBytes(kCipher));
}

TEST_F(AES128ECBTest, RefusesPartialBlocks) {
  uint8_t bytes[32] = {};
  // A nonzero start value shows that the refusal itself writes 0.
  size_t produced = 99;
  // 17 % 16 is 1, so the call stops before the library is reached.
  EXPECT_EQ(HostAES128ECB_Encrypt(m_encryptor, bytes, 17, bytes, &produced), kMXPStatus_WrongSize);
  EXPECT_EQ(produced, 0u);
}

}  // namespace
