#include "core/text/adler32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

TEST(Adler32, KnownValuesWhateverTheBlockSize) {
  struct {
    const char* text;
    uint32_t expected;
  } cases[] = {{"", 0x00000001}, {"a", 0x00620062}, {"abc", 0x024d0127},
               {"message digest", 0x29750586}, {"abcdefghijklmnopqrstuvwxyz", 0x90860b20},
               {"Wikipedia", 0x11e60398}};
  for (int blockSize : {0, -1, 1, 7, 5552, 100000, -50}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.text << " block " << blockSize);
      EXPECT_EQ(Adler32_Update(kAdler32_Initial, blockSize, c.text, std::strlen(c.text)), c.expected);
    }
  }
}

// Long runs of 0xFF drive the sums hardest; an unreduced block overflows.
TEST(Adler32, LongInputsAndSplitUpdates) {
  std::vector<uint8_t> ones(100000, 0xFF);
  for (int blockSize : {0, -1, 5552, 1 << 20}) {
    EXPECT_EQ(Adler32_Update(1, blockSize, ones.data(), ones.size()), 0x149a302cu) << blockSize;
  }
  std::vector<uint8_t> ramp(256 * 400);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (uint8_t)i;
  uint32_t split = Adler32_Update(1, 0, ramp.data(), 12345);
  split = Adler32_Update(split, -1, ramp.data() + 12345, ramp.size() - 12345);
  EXPECT_EQ(split, 0x2ae343aau);
}

// The sums as defined, reduced after every byte.
uint32_t _ReferenceAdler32(uint32_t adler, const uint8_t* bytes, size_t length) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (size_t i = 0; i < length; ++i) {
    a = (a + bytes[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Lengths around the 32-byte steps and the groups between reductions, from
// running checksums near the modulus, and at unaligned starts.
TEST(Adler32, MatchesTheDefinitionAtEveryBoundary) {
  std::vector<uint8_t> bytes(16708 + 17);  // the longest length at the latest start
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 251);
  for (uint32_t initial : {1u, 0xFFF0FFF0u, 0x12345678u}) {
    for (size_t length : {31u, 32u, 63u, 64u, 65u, 5535u, 5536u, 5537u, 5552u, 5553u, 11072u, 11104u, 16708u}) {
      for (size_t start : {0u, 1u, 17u}) {
        SCOPED_TRACE(testing::Message() << std::hex << initial << std::dec << " length " << length << " at " << start);
        EXPECT_EQ(Adler32_Update(initial, 0, bytes.data() + start, length),
                  _ReferenceAdler32(initial, bytes.data() + start, length));
      }
    }
  }
}

// Parts summed apart and combined give the checksum of the whole, whatever
// the split, from running checksums near the modulus.
TEST(Adler32, CombinedPartsMatchTheWhole) {
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 251);
  std::fill(bytes.begin() + 100000, bytes.begin() + 170000, 0xFF);
  for (uint32_t initial : {1u, 0xFFF0FFF0u}) {
    for (size_t split : {0u, 1u, 65520u, 65521u, 65522u, 131042u, 199999u, 200000u}) {
      SCOPED_TRACE(testing::Message() << std::hex << initial << std::dec << " split at " << split);
      const uint32_t first = Adler32_Update(initial, 0, bytes.data(), split);
      const uint32_t second = Adler32_Update(kAdler32_Initial, 0, bytes.data() + split, bytes.size() - split);
      EXPECT_EQ(Adler32_Combine(first, second, bytes.size() - split),
                Adler32_Update(initial, 0, bytes.data(), bytes.size()));
    }
  }
}

TEST(RandomBytes, FillsOddLengthsAndDiffersBetweenCalls) {
  uint8_t a[37] = {}, b[37] = {};
  ASSERT_EQ(RandomBytes(a, sizeof(a)), kMXPStatus_NoError);
  ASSERT_EQ(RandomBytes(b, sizeof(b)), kMXPStatus_NoError);
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
  EXPECT_EQ(RandomBytes(nullptr, 0), kMXPStatus_NoError);
  // The 3-byte tail is written and the byte after it is not.
  uint8_t tail[4] = {0, 0, 0, 0x5A};
  int nonZero = 0;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(RandomBytes(tail, 3), kMXPStatus_NoError);
    nonZero += tail[0] | tail[1] | tail[2] ? 1 : 0;
  }
  EXPECT_GT(nonZero, 0);
  EXPECT_EQ(tail[3], 0x5A);
}
