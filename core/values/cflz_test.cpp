/*
 * Checks the container against zlib's real behaviour: header layout, round trips, optional outputs
 * and the status of each kind of damage. Inputs come from Pattern or literals, and Compress
 * supplies valid blocks, which the failure tests then alter through SetStoredLength or direct
 * edits. Expected statuses mix the module's own codes with zlib's, since the latter are passed
 * through unchanged.
 */
#include "core/values/cflz.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A linear congruential generator, so the same seed gives the same bytes on each run. The top byte
// is used because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> block;
  EXPECT_EQ(CFLZ_Compress(input.data(), input.size(), &block, nullptr), kMXPStatus_NoError);
  return block;
}

// Overwrites only the big-endian length at offsets 4 to 7, leaving the stream intact, so header
// and content disagree.
void SetStoredLength(std::vector<uint8_t>* block, uint32_t length) {
  for (int i = 0; i < 4; ++i) (*block)[4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
}

TEST(CFLZTest, RoundTrips) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "raNm=Home Network;";
  struct {
    const char* name;
    std::vector<uint8_t> input;
  } cases[] = {
      {"one byte", {0x42}},
      {"repetitive text", std::vector<uint8_t>(text.begin(), text.end())},
      {"incompressible 100 KiB", Pattern(100 * 1024, 7)},
      {"at the size cap", std::vector<uint8_t>(kCFLZMaxDecompressedSize, 0xA5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block;
    size_t blockLength = 0;
    ASSERT_EQ(CFLZ_Compress(c.input.data(), c.input.size(), &block, &blockLength), kMXPStatus_NoError);
    EXPECT_EQ(blockLength, block.size());
    // Eight header bytes plus the two zlib bytes that are indexed below.
    ASSERT_GE(block.size(), 10u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "cflz");
    EXPECT_EQ((uint32_t{block[4]} << 24) | (uint32_t{block[5]} << 16) | (uint32_t{block[6]} << 8) | block[7],
              c.input.size());
    EXPECT_EQ(block[8], 0x78);  // zlib header of level 9
    EXPECT_EQ(block[9], 0xDA);
    std::vector<uint8_t> output;
    size_t outputLength = 0;
    ASSERT_EQ(CFLZ_Decompress(block.data(), block.size(), &output, &outputLength), kMXPStatus_NoError);
    EXPECT_EQ(outputLength, c.input.size());
    EXPECT_EQ(output, c.input);
  }
}

// A null pointer is valid input when the length is zero. The result is still longer than the
// header, because zlib writes a stream even for no data.
TEST(CFLZTest, EmptyInputGivesHeaderAndAValidStream) {
  std::vector<uint8_t> block;
  ASSERT_EQ(CFLZ_Compress(nullptr, 0, &block, nullptr), kMXPStatus_NoError);
  ASSERT_GT(block.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8),
            (std::vector<uint8_t>{'c', 'f', 'l', 'z', 0, 0, 0, 0}));
  // Filled beforehand so that success has to replace both with the empty result.
  std::vector<uint8_t> output = {1};
  size_t length = 99;
  ASSERT_EQ(CFLZ_Decompress(block.data(), block.size(), &output, &length), kMXPStatus_NoError);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(output.empty());
}

// With no block wanted, the length alone is still reported, in either direction.
TEST(CFLZTest, OutParametersAreOptional) {
  std::vector<uint8_t> input = Pattern(500, 3);
  std::vector<uint8_t> block = Compress(input);
  size_t length = 0;
  EXPECT_EQ(CFLZ_Compress(input.data(), input.size(), nullptr, &length), kMXPStatus_NoError);
  EXPECT_EQ(length, block.size());
  EXPECT_EQ(CFLZ_Compress(input.data(), input.size(), nullptr, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(CFLZ_Decompress(block.data(), block.size(), nullptr, &length), kMXPStatus_NoError);
  EXPECT_EQ(length, input.size());
  EXPECT_EQ(CFLZ_Decompress(block.data(), block.size(), nullptr, nullptr), kMXPStatus_NoError);
}

TEST(CFLZTest, DecompressFailuresReturnTheirStatus) {
  std::vector<uint8_t> good = Compress(Pattern(1000, 5));
  // Each case damages its own copy, so one change can't affect another.
  auto with = [&](auto change) {
    std::vector<uint8_t> block = good;
    change(&block);
    return block;
  };
  // The good block holds 1000 bytes. Claiming 999 leaves zlib too little room, hence Z_BUF_ERROR;
  // claiming 1001 inflates without error and is caught by comparing sizes. Lengths over the cap
  // are refused before inflating.
  struct {
    const char* name;
    std::vector<uint8_t> block;
    MXPStatus status;
  } cases[] = {
      {"7 bytes", {'c', 'f', 'l', 'z', 0, 0, 0}, kMXPStatus_Malformed},
      {"empty", {}, kMXPStatus_Malformed},
      {"fourth magic byte", with([](auto* b) { (*b)[3] = 'Z'; }), kMXPStatus_BadCFLZMagic},
      {"stored length too small", with([](auto* b) { SetStoredLength(b, 999); }), Z_BUF_ERROR},
      {"stored length too large", with([](auto* b) { SetStoredLength(b, 1001); }), kMXPStatus_WrongSize},
      {"stored length over the cap",
       with([](auto* b) { SetStoredLength(b, static_cast<uint32_t>(kCFLZMaxDecompressedSize + 1)); }),
       kMXPStatus_TooLarge},
      {"stored length 4 GiB", with([](auto* b) { SetStoredLength(b, UINT32_MAX); }), kMXPStatus_TooLarge},
      {"corrupt stream", with([](auto* b) { (*b)[8] ^= 0xFF; }), Z_DATA_ERROR},
      {"truncated stream", with([](auto* b) { b->resize(b->size() / 2); }), Z_DATA_ERROR},
      {"header only", with([](auto* b) { b->resize(8); }), Z_DATA_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These values must survive the call, which shows that a failure leaves the caller's outputs
    // alone.
    std::vector<uint8_t> output = {7};
    size_t length = 42;
    EXPECT_EQ(CFLZ_Decompress(c.block.data(), c.block.size(), &output, &length), c.status);
    EXPECT_EQ(output, std::vector<uint8_t>{7});
    EXPECT_EQ(length, 42u);
  }
}

}  // namespace
