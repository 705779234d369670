/*
 * Checks key derivation against published vectors, the passphrase rules at their limits, and the
 * single PBKDF2 block against the derived key. The DerivePSK helper returns the key bytes even
 * after a refusal, which lets the refusal test see that the key was zeroed.
 */
#include "core/crypto/wpa_key.h"

#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<uint8_t> DerivePSK(const std::string& passphrase, const std::string& networkName,
                               MXPStatus expectedStatus = kMXPStatus_NoError) {
  // Left uninitialized, so the zeros expected after a refusal have to come from WPA_DerivePSK.
  uint8_t key[kWPAKeyLength];
  EXPECT_EQ(
      WPA_DerivePSK(passphrase.data(), passphrase.size(),
                    reinterpret_cast<const uint8_t*>(networkName.data()), networkName.size(), key),
      expectedStatus);
  return std::vector<uint8_t>(key, key + kWPAKeyLength);
}

// The passphrase-to-key test vectors published with IEEE 802.11i.
TEST(WPADerivePSK, MatchesPublishedVectors) {
  struct {
    std::string passphrase, networkName;
    const char* key;
  } cases[] = {
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID",
       "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
      {std::string(32, 'a'), std::string(32, 'Z'),
       "becb93866bb8c3832cb777c2f559807c8c59afcb6eae734885001300a981cc62"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.networkName);
    EXPECT_EQ(DerivePSK(c.passphrase, c.networkName), HexBytes(c.key));
  }
}

TEST(WPADerivePSK, SixtyFourHexDigitsAreTheKeyItself) {
  // Upper case first, then lower case, so both letter ranges are decoded. The network name has no
  // influence on this path.
  const char hex[] = "F42C6FC52DF0EBEF9EBB4B90B38A5F902e83fe1b135a70e23aed762e9710a12e";
  EXPECT_EQ(DerivePSK(hex, "any network"), HexBytes(hex));
}

// Four passphrases break the rules: 5 characters, 65 characters, a tab inside, and 64 characters
// whose last is not a hex digit. In the fifth case the passphrase is valid and the name is one
// byte over 32.
TEST(WPADerivePSK, RefusesBadPassphrasesAndLongNamesBeforeDeriving) {
  const std::vector<uint8_t> zeroKey(kWPAKeyLength);
  struct {
    std::string passphrase, networkName;
  } cases[] = {
      {"short", "IEEE"},
      {std::string(65, 'a'), "IEEE"},
      {"tab\tinside", "IEEE"},
      {std::string(63, 'f') + "g", "IEEE"},
      {"password", std::string(33, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passphrase.size());
    EXPECT_EQ(DerivePSK(c.passphrase, c.networkName, kMXPStatus_BadArgument), zeroKey);
  }
}

// The samples with a forbidden byte are 10 or 11 characters long, so their length passes and the
// byte alone makes them invalid. Two literals are split after a hex escape, because the letters
// that follow would be read as more hex digits.
TEST(WPAIsValidPassphrase, LengthAndCharacterRules) {
  struct {
    std::string text;
    bool valid;
  } cases[] = {
      {std::string(7, 'a'), false},
      {std::string(8, 'a'), true},
      {"8 chars~", true},
      {std::string(63, '~'), true},
      {std::string(64, 'a'), true},         // 64 hex digits
      {std::string(63, 'a'), true},         // printable, though all hex
      {std::string(63, 'a') + "x", false},  // 64 characters, one not hex
      {std::string(65, 'a'), false},
      {"tab\tinside", false},
      {std::string("delete\x7f") + "char", false},
      {std::string("high\xc3\xa9") + "bytes", false},
      {std::string("nul\0inside", 10), false},  // a zero byte inside the stated length
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(WPA_IsValidPassphrase(c.text.data(), c.text.size()), c.valid);
  }
  // SIZE_MAX takes the length from the terminating zero: 8 characters pass, 4 do not.
  EXPECT_TRUE(WPA_IsValidPassphrase("password", SIZE_MAX));
  EXPECT_FALSE(WPA_IsValidPassphrase("pass", SIZE_MAX));
  EXPECT_FALSE(WPA_IsValidPassphrase(nullptr, 8));
}

// One PBKDF2 block: published PBKDF2-HMAC-SHA1 vector of 4096 iterations,
// and blocks 1 and 2 as the first 40 bytes of the pre-shared key mapping.
TEST(WPAPBKDF2HMACSHA1, BlocksMatchPublishedVectors) {
  uint8_t block[kWPAPBKDF2BlockLength];
  ASSERT_EQ(WPA_PBKDF2HMACSHA1("password", 8, "salt", 4, 1, block), 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 20),
            HexBytes("4b007901b765489abead49d926f721d065a429c1"));

  std::vector<uint8_t> key =
      HexBytes("f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91");
  ASSERT_EQ(WPA_PBKDF2HMACSHA1("password", 8, "IEEE", 4, 1, block), 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 20),
            std::vector<uint8_t>(key.begin(), key.begin() + 20));
  // A 32-byte key takes all 20 bytes of block 1 and the first 12 of block 2; the last 8 of block 2
  // have no counterpart in it.
  ASSERT_EQ(WPA_PBKDF2HMACSHA1("password", 8, "IEEE", 4, 2, block), 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 12),
            std::vector<uint8_t>(key.begin() + 20, key.end()));
}

}  // namespace
