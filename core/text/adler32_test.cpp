#include "core/text/adler32.h"

#include <gtest/gtest.h>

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
