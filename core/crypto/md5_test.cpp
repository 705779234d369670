/*
 * Checks MD5 against known digests with the message cut in different ways, which covers both whole
 * blocks taken straight from the input and blocks completed from held bytes, and checks that
 * finishing wipes the context. The tests read a digest through Final, which leaves the context
 * zeroed, so each message begins with MD5_Init.
 */
#include "core/crypto/md5.h"

#include "testing/fixtures/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::vector<uint8_t> Final(MD5Context* context) {
  uint8_t digest[kMD5DigestLength];
  MD5_Final(digest, context);
  return std::vector<uint8_t>(digest, digest + kMD5DigestLength);
}

// The test suite of RFC 1321, fed in one piece and byte by byte.
TEST(MD5, MatchesTheRFCTestSuiteWholeAndByteByByte) {
  struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, c.message.data(), c.message.size());
    EXPECT_EQ(Final(&context), HexBytes(c.digest));

    // Final zeroed the state words too, so the context has to be started again. The empty message
    // makes no MD5_Update call in this pass.
    MD5_Init(&context);
    for (char byte : c.message) MD5_Update(&context, &byte, 1);
    EXPECT_EQ(Final(&context), HexBytes(c.digest));
  }
}

// Lengths around the padding boundary (55, 56, 63, 64 bytes and past one
// block) in uneven pieces; expected digests from an independent implementation.
TEST(MD5, PaddingBoundariesInUnevenPieces) {
  struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"}, {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string message(c.length, 'a');
    MD5Context context;
    MD5_Init(&context);
    // Piece sizes run 1, 14, 27, 40, 53, 66, 79, 22 and so on, the last one cut to what is left:
    // 55 bytes go in as 1, 14, 27 and 13.
    for (size_t offset = 0, n = 1; offset < message.size(); offset += n, n = n % 70 + 13) {
      MD5_Update(&context, message.data() + offset, std::min(n, message.size() - offset));
    }
    EXPECT_EQ(Final(&context), HexBytes(c.digest));
  }
}

TEST(MD5, FinalZeroesTheContext) {
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, "secret", 6);
  Final(&context);
  MD5Context zero{};
  // The fields take 16 + 8 + 64 = 88 bytes without gaps, so memcmp compares nothing but them.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof(zero)), 0);
}

}  // namespace
