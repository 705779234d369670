#include "core/crypto/aes_ctr.h"

#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// NIST SP 800-38A, F.5.1 (encrypt) and F.5.2 (decrypt), CTR-AES128.
const char kKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kCounter[] = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
const char kPlain[] =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
const char kCipher[] =
    "874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
    "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee";

class AESCTRTest : public ::testing::Test {
 protected:
  void TearDown() override { AESCTRContext_Free(&m_context); }

  void init(const char* counter = kCounter) {
    AESCTRContext_Free(&m_context);
    ASSERT_EQ(AESCTRContext_Init(&m_context, HexBytes(kKey).data(), HexBytes(counter).data()), 0);
  }

  // Runs `input` through the context in calls of the given sizes, the last
  // one taking what is left.
  std::vector<uint8_t> crypt(const std::vector<uint8_t>& input, std::vector<size_t> splits = {}) {
    std::vector<uint8_t> output(input.size());
    size_t offset = 0;
    splits.push_back(input.size());
    for (size_t split : splits) {
      size_t n = std::min(split, input.size() - offset);
      EXPECT_EQ(AESCTRContext_Crypt(&m_context, input.data() + offset, n, output.data() + offset),
                0);
      offset += n;
    }
    return output;
  }

  AESCTRContext m_context{};
};

TEST_F(AESCTRTest, EncryptsAndDecryptsPublishedVectors) {
  init();
  EXPECT_EQ(crypt(HexBytes(kPlain)), HexBytes(kCipher));
  init();
  EXPECT_EQ(crypt(HexBytes(kCipher)), HexBytes(kPlain));
}

TEST_F(AESCTRTest, MessageNotWholeBlocksIsThePrefixOfTheStream) {
  std::vector<uint8_t> plain = HexBytes(kPlain), cipher = HexBytes(kCipher);
  for (size_t length : {1u, 15u, 20u, 33u, 63u}) {
    SCOPED_TRACE(length);
    init();
    std::vector<uint8_t> part(plain.begin(), plain.begin() + length);
    EXPECT_EQ(crypt(part), std::vector<uint8_t>(cipher.begin(), cipher.begin() + length));
  }
}

TEST_F(AESCTRTest, SplitsAtAnyOffsetGiveTheSameStream) {
  std::vector<uint8_t> plain = HexBytes(kPlain), cipher = HexBytes(kCipher);
  std::vector<std::vector<size_t>> splitsList = {{7, 13}, {1, 1, 1, 16, 3}, {15, 1, 16}, {16, 16},
                                                 {5, 40}, {0, 64},          {3, 0, 29}};
  for (const auto& splits : splitsList) {
    SCOPED_TRACE(::testing::PrintToString(splits));
    init();
    EXPECT_EQ(crypt(plain, splits), cipher);
  }
  // 7 + 13 bytes give what 20 bytes in one call give.
  init();
  std::vector<uint8_t> twenty(plain.begin(), plain.begin() + 20);
  std::vector<uint8_t> whole = crypt(twenty);
  init();
  EXPECT_EQ(crypt(twenty, {7}), whole);
}

TEST_F(AESCTRTest, CryptsInPlace) {
  init();
  std::vector<uint8_t> bytes = HexBytes(kPlain);
  ASSERT_EQ(AESCTRContext_Crypt(&m_context, bytes.data(), 9, bytes.data()), 0);
  ASSERT_EQ(AESCTRContext_Crypt(&m_context, bytes.data() + 9, bytes.size() - 9, bytes.data() + 9),
            0);
  EXPECT_EQ(bytes, HexBytes(kCipher));
}

// The keystream of a zero message is the encrypted counter blocks; the
// expected blocks were made with an independent implementation.
TEST_F(AESCTRTest, CounterCarriesThroughAllSixteenBytes) {
  struct {
    const char* counter;
    const char* keystream;
  } cases[] = {
      // ...0d ff ff, then ...0e 00 00, then ...0e 00 01.
      {"000102030405060708090a0b0c0dffff",
       "eeee4e328f3b6a994fd6619f94dcc26f 478b9f6390fea0f7576e87c5e7c9f906"
       "b954cbd4247490322372582be32d1f87"},
      // All ones wraps to zero.
      {"ffffffffffffffffffffffffffffffff",
       "8af2860142f786f409307c1a3f7eaaac 7df76b0c1ab899b33e42f047b91b546f"
       "57127d4034b1bebfaef466b9c7726fc6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    init(c.counter);
    EXPECT_EQ(crypt(std::vector<uint8_t>(48), {8, 24}), HexBytes(c.keystream));
  }
}

// Many batches of the block function in one call, with a tail, against the
// same bytes fed in uneven pieces.
TEST_F(AESCTRTest, LongStreamMatchesPiecewiseStream) {
  std::vector<uint8_t> plain(100'003);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 131 + 7);
  init();
  std::vector<uint8_t> whole = crypt(plain);
  init();
  std::vector<size_t> splits;
  for (size_t n = 1, total = 0; total < plain.size(); total += n, n = n * 7 % 9001 + 1)
    splits.push_back(n);
  EXPECT_EQ(crypt(plain, splits), whole);
  init();
  EXPECT_EQ(crypt(whole), plain);
}

TEST_F(AESCTRTest, FreeZeroesTheContextAndCryptThenRefuses) {
  init();
  AESCTRContext_Free(&m_context);
  AESCTRContext zero{};
  EXPECT_EQ(std::memcmp(&m_context, &zero, sizeof(zero)), 0);
  uint8_t byte = 0;
  EXPECT_EQ(AESCTRContext_Crypt(&m_context, &byte, 1, &byte), kMXPStatus_NotInitialized);
}

}  // namespace
