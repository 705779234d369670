/*
 * Checks the WEP and WPA key functions of BaseStation against known bytes and against a second MD5
 * kept in this file. ReferenceMD5 takes its starting state as an argument, which lets
 * ReferenceWEPHash chain three runs the way the devices do. The first test ties that reference to
 * a known digest, and the WEP tests then rely on it. The WPA tests compare with fixed keys first,
 * then use CreateWPAKey itself to check which network name a model picks as salt.
 */
#include "device/basestation/basestation.h"

#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// MD5 written here from the algorithm's description, independent of the
// program's: padding, then the 64 steps per block from a chosen chaining
// state (the sine table computed, not copied).
Bytes ReferenceMD5(Bytes message, std::array<uint32_t, 4> h) {
  static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  // Taken before the padding is added, because the length field counts the message alone.
  const uint64_t bits = message.size() * 8;
  // The padding leaves 8 bytes for the length in the last block. The 3 bytes of "abc" grow to 56
  // and then 64, one block; a 56-byte message no longer fits and grows to 120 and then 128, two
  // blocks.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  // The bit count goes in with its low byte first, as MD5 requires.
  for (int i = 0; i < 8; ++i) message.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  for (size_t offset = 0; offset < message.size(); offset += 64) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &message[offset + 4 * i];
      m[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // Each group of 16 steps has its own mixing function and its own order of reading the
      // message words. In step 17, for example, g is (5 * 17 + 1) % 16 = 6.
      switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
      }
      // The constant of step i is the whole part of |sin(i + 1)| times 2^32, with the angle in
      // radians.
      const auto k = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
      // The sum must be formed before the four variables shift along, since it needs the old a and
      // an f made from the old b, c and d.
      const uint32_t sum = a + f + k + m[g];
      const int s = shifts[i / 16][i % 4];
      a = d;
      d = c;
      c = b;
      // A rotation to the left. The shifts run from 4 to 23, so 32 - s is never 32, which would be
      // undefined for a 32-bit value.
      b += sum << s | sum >> (32 - s);
    }
    // The block's result is added to the state it started from, and that sum is the starting state
    // of the next block.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  Bytes digest;
  for (uint32_t word : h) {
    for (int i = 0; i < 4; ++i) digest.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return digest;
}

// The standard MD5 initial values, needed for the first of the three runs and for the check
// against the known digest.
constexpr std::array<uint32_t, 4> kMD5Start = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr std::array<uint32_t, 4> kZeroState = {0, 0, 0, 0};

// The devices' WEP passphrase hash, from the reference MD5.
Bytes ReferenceWEPHash(const std::string& passphrase, size_t length) {
  Bytes input(passphrase.begin(), passphrase.end());
  const Bytes suffix = HexBytes("7c39f0a2e85b14d6c0f27a93b5e1d84c");
  input.insert(input.end(), suffix.begin(), suffix.end());
  // The innermost run hashes passphrase and suffix from the standard state. The two outer runs
  // each hash the 16 bytes before them from the zero state, with padding added again.
  Bytes digest = ReferenceMD5(ReferenceMD5(ReferenceMD5(input, kMD5Start), kZeroState), kZeroState);
  // Cuts the 16-byte digest to its first 5 or 13 bytes, as the key functions do.
  digest.resize(length);
  return digest;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// If this fails, the hash comparisons in the tests below say nothing about the program, because
// their expected values come from ReferenceMD5.
TEST(WirelessKeys, ReferenceMD5MatchesTheStandardDigest) {
  EXPECT_EQ(ReferenceMD5(ToBytes("abc"), kMD5Start), HexBytes("900150983cd24fb0d6963f7d28e17f72"));
}

// Raw notations give their bytes; texts that only look like one are hashed.
TEST(WirelessKeys, WEPRawFormsAndPassphrases) {
  // 26 digits make 13 bytes. The 25-digit cut lets a case reach a raw form's exact length with one
  // character that is not hexadecimal.
  const std::string hex26 = "00112233445566778899aabbcc";
  const std::string hex25 = hex26.substr(0, 25);
  struct Case {
    std::string text;
    int kind;
    const char* keyHex;  // nullptr: the passphrase hash
  } cases[] = {
      {"abcde", 1, "6162636465"},
      {"0123456789", 1, "0123456789"},
      {"\"abcde\"", 1, "6162636465"},
      {"$0a0B0c0D0e", 1, "0a0b0c0d0e"},
      {"0x0a0b0c0d0e", 1, "0a0b0c0d0e"},
      {"0X0A0B0C0D0E", 1, "0a0b0c0d0e"},
      {"ABCDEFGHIJKLM", 2, "4142434445464748494a4b4c4d"},
      {hex26, 2, "00112233445566778899aabbcc"},
      {"\"ABCDEFGHIJKLM\"", 2, "4142434445464748494a4b4c4d"},
      {"$" + hex26, 2, "00112233445566778899aabbcc"},
      {"0X" + hex26, 2, "00112233445566778899aabbcc"},
      {"ABCDEFGHIJKLM", 1, nullptr},       // 13 characters are raw only for 104 bits
      {"0x" + hex25 + "g", 2, nullptr},    // not all hexadecimal after the prefix
      {hex25 + "z", 2, nullptr},           // 26 characters, not all hexadecimal
      {"012345678g", 1, nullptr},
      {"\"abcde!", 1, nullptr},            // no closing quote
      {"#" + hex26, 2, nullptr},           // 27 characters without "$"
      {"1x0a0b0c0d0e", 1, nullptr},
      {"my home network", 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " kind " + std::to_string(c.kind));
    // Kind 2 takes 13 key bytes and kind 1 takes 5; the accepted raw lengths follow from that. For
    // 5 bytes they are 5, 10, 7 in quotes, 11 after "$" and 12 after "0x".
    const size_t length = c.kind == 2 ? 13 : 5;
    Bytes key;
    ASSERT_TRUE(BaseStation::CreateWEPKey(c.text, c.kind, &key, false));
    EXPECT_EQ(key, c.keyHex ? HexBytes(c.keyHex) : ReferenceWEPHash(c.text, length));

    // Filled beforehand so that the clearing shows: with noHash set, a text in no raw form must
    // return false and leave the vector empty.
    Bytes unhashed = {1, 2, 3};
    EXPECT_EQ(BaseStation::CreateWEPKey(c.text, c.kind, &unhashed, true), c.keyHex != nullptr);
    EXPECT_EQ(unhashed, c.keyHex ? HexBytes(c.keyHex) : Bytes());
  }

  // Empty text is refused before the vector is touched, unlike the noHash refusal above, which
  // clears it.
  Bytes untouched = {9};
  EXPECT_FALSE(BaseStation::CreateWEPKey("", 2, &untouched, false));
  EXPECT_EQ(untouched, Bytes{9});
}

TEST(WirelessKeys, FortyBitHashIsTheStartOfTheHundredFourBitHash) {
  // "my home network" has 15 characters, the length of a quoted 13-byte key, and is hashed because
  // the quotes are missing. Both key sizes cut the same digest, hence the shared first 5 bytes.
  for (const char* passphrase : {"my home network", "a", "a much longer passphrase than any raw key form takes"}) {
    SCOPED_TRACE(passphrase);
    Bytes short_key, long_key;
    ASSERT_TRUE(BaseStation::CreateWEPKey(passphrase, 1, &short_key, false));
    ASSERT_TRUE(BaseStation::CreateWEPKey(passphrase, 2, &long_key, false));
    ASSERT_EQ(long_key.size(), 13u);
    EXPECT_EQ(short_key, Bytes(long_key.begin(), long_key.begin() + 5));
  }
}

TEST(WirelessKeys, WPAKeysFromPassphrasesAndHexKeys) {
  struct Case {
    std::string passphrase;
    std::string networkName;
    const char* keyHex;
    bool derived;
  } cases[] = {
      // The passphrase-to-key vectors published with IEEE 802.11i.
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91", true},
      {"ThisIsAPassword", "ThisIsASSID", "0dc6e368c20ad8b091d39484626366da2481302443ee8419b473201c1b64a0b6", true},
      {std::string(32, 'a'), std::string(32, 'Z'),
       "becb93866bb8c3832cb777c2f559807c8c59afcb6eae734885001300a981cc62", true},
      // A longer name counts with its first 32 bytes.
      {std::string(32, 'a'), std::string(32, 'Z') + " and more",
       "becb93866bb8c3832cb777c2f559807c8c59afcb6eae734885001300a981cc62", true},
      {"00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff", "ignored",
       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passphrase);
    Bytes key;
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // check.
    bool derived = !c.derived;
    ASSERT_TRUE(BaseStation::CreateWPAKey(c.passphrase, c.networkName, &key, &derived));
    EXPECT_EQ(key, HexBytes(c.keyHex));
    EXPECT_EQ(derived, c.derived);
  }

  // In order: 7 characters, 64 characters that are not hexadecimal, a control character, bytes
  // outside ASCII, 65 characters, and nothing at all. A refusal leaves the key alone but sets the
  // flag to false.
  for (const std::string& refused :
       {std::string("seven77"), std::string(64, 'g'), std::string("pass\x7fword"), std::string("caf\xc3\xa9 au lait"),
        std::string(64, 'a') + "0", std::string()}) {
    SCOPED_TRACE(refused);
    Bytes key = {7, 7};
    bool derived = true;
    EXPECT_FALSE(BaseStation::CreateWPAKey(refused, "IEEE", &key, &derived));
    EXPECT_EQ(key, (Bytes{7, 7}));
    EXPECT_FALSE(derived);
  }
}

// The radio's current network name is the salt; a path without one salts
// with the empty name.
TEST(WirelessKeys, WPAKeyForPathUsesTheRadiosCurrentNetworkName) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  auto keyFor = [&](const char* path) {
    Bytes key;
    bool derived = false;
    EXPECT_TRUE(model->CreateWPAKeyForPath(path, "correct horse", &key, &derived)) << path;
    EXPECT_TRUE(derived);
    return key;
  };
  auto keyWithName = [](const char* name) {
    Bytes key;
    EXPECT_TRUE(BaseStation::CreateWPAKey("correct horse", name, &key, nullptr));
    return key;
  };
  EXPECT_EQ(keyFor("WiFi.radios.[1].raCr"), keyWithName("Dual Net"));
  EXPECT_EQ(keyFor("WiFi.radios.[0].raCr"), keyWithName("Dual Net 5"));
  // Swapping the last code for "raNm" keeps the "vaps.[*]" part, so a guest key is salted with the
  // guest network's name and not the radio's.
  EXPECT_EQ(keyFor("WiFi.radios.[1].vaps.[*].raCr"), keyWithName("Dual Guest"));
  EXPECT_EQ(keyFor("WiFi.radios.[7].raCr"), keyWithName(""));

  // The name is read from the current settings, so a pending rename changes the key before
  // anything is written.
  ASSERT_EQ(model->SetPropertyString("WiFi.radios.[1].raNm", "Renamed", eWhichValue_Current), 0);
  EXPECT_EQ(keyFor("WiFi.radios.[1].raCr"), keyWithName("Renamed"));

  // The radio's mode picks the kind of key.
  Bytes key;
  // Kinds other than the two WEP ones take the WPA route, here 3.
  ASSERT_TRUE(model->CreateWirelessKey("WiFi.radios.[1].raCr", "correct horse", 3, &key));
  EXPECT_EQ(key, keyWithName("Renamed"));
  ASSERT_TRUE(model->CreateWirelessKey("WiFi.radios.[1].raCr", "battery staple", BaseStation::kWirelessKeyKind_WEP40, &key));
  EXPECT_EQ(key, ReferenceWEPHash("battery staple", 5));
  ASSERT_TRUE(model->CreateWirelessKey("WiFi.radios.[1].raCr", "battery staple", BaseStation::kWirelessKeyKind_WEP104, &key));
  EXPECT_EQ(key, ReferenceWEPHash("battery staple", 13));
  // Five characters would be a raw 40-bit WEP key, but a WPA passphrase needs at least 8.
  EXPECT_FALSE(model->CreateWirelessKey("WiFi.radios.[1].raCr", "short", 3, &key));
}

}  // namespace
