/*
 * Checks the element header's wire form and the reader's walk over streams built by hand. _Append
 * writes the header bytes itself instead of calling the encoder, so an error in the encoder cannot
 * hide a matching one in the reader. The reader is tried on a well-formed stream through its end
 * element, then on headers whose sizes break a rule.
 */
#include "device/mxp/mxp_element.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// `size` goes into the header as given and need not match `value`, which lets a test declare more
// bytes than it supplies.
void _Append(std::vector<uint8_t>* out, MXPPropertyCode code, uint32_t flags, uint32_t size,
             std::vector<uint8_t> value) {
  const uint8_t header[12] = {
      static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 8),
      static_cast<uint8_t>(code),       static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16),
      static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags),       static_cast<uint8_t>(size >> 24),
      static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),  static_cast<uint8_t>(size)};
  out->insert(out->end(), header, header + 12);
  out->insert(out->end(), value.begin(), value.end());
}

TEST(MXPPropertyElementHeader, EncodesBigEndianAndClearsTheScrambledBit) {
  uint8_t bytes[12];
  // Flags 0x3 hold the error and scrambled bits; clearing the scrambled one leaves 1. The encoder
  // does not check the size, so a value over the cap can be used to show the byte order.
  MXPPropertyElementHeader_Encode({MXPCode("raNm"), 0x3, 0x01020304}, bytes);
  const uint8_t expected[12] = {'r', 'a', 'N', 'm', 0, 0, 0, 1, 1, 2, 3, 4};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), std::vector<uint8_t>(expected, expected + 12));
  MXPPropertyElementHeader decoded;
  MXPPropertyElementHeader_Decode(bytes, &decoded);
  EXPECT_EQ(decoded.code, MXPCode("raNm"));
  EXPECT_EQ(decoded.flags, 1u);
  EXPECT_EQ(decoded.size, 0x01020304u);

  uint8_t end[16];
  MXPPropertyElement_EncodeTerminator(0, end);
  const uint8_t expectedEnd[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(end, end + 16), std::vector<uint8_t>(expectedEnd, expectedEnd + 16));
}

TEST(MXPPropertyElementReader, ReadsValuesErrorsAndTheEnd) {
  std::vector<uint8_t> stream;
  _Append(&stream, MXPCode("syNm"), 0, 4, {'B', 'a', 's', 'e'});
  // The four bytes are 0xFFFFFFFB, which is -5 as a signed 32-bit status.
  _Append(&stream, MXPCode("raNm"), kMXPElementFlag_Error, 4, {0xFF, 0xFF, 0xFF, 0xFB});
  _Append(&stream, MXPCode("syPW"), kMXPElementFlag_Scrambled, 0, {});
  _Append(&stream, 0, 0, 4, {0, 0, 0, 0});
  _Append(&stream, MXPCode("late"), 0, 1, {1});  // after the end: never read

  // Built after the last _Append: the reader only views the vector's bytes, and a later insert
  // could move them.
  MXPPropertyElementReader reader(stream);
  MXPPropertyElement e;
  ASSERT_EQ(reader.next(&e), kMXPStatus_NoError);
  EXPECT_EQ(e.code, MXPCode("syNm"));
  EXPECT_EQ(std::string(e.value.begin(), e.value.end()), "Base");
  ASSERT_EQ(reader.next(&e), kMXPStatus_NoError);
  EXPECT_TRUE(e.isError());
  EXPECT_EQ(e.status, kMXPStatus_Absent);
  ASSERT_EQ(reader.next(&e), kMXPStatus_NoError);
  EXPECT_EQ(e.flags, kMXPElementFlag_Scrambled);
  EXPECT_TRUE(e.value.empty());
  ASSERT_EQ(reader.next(&e), kMXPStatus_NoError);
  EXPECT_TRUE(e.isEnd());
  EXPECT_TRUE(reader.finished());
  EXPECT_EQ(reader.next(&e), kMXPStatus_AlreadyStopped);
}

TEST(MXPPropertyElementReader, RefusesSizesTheDeviceCannotBackUp) {
  struct Case {
    const char* name;
    MXPPropertyCode code;
    uint32_t flags, size;
    std::vector<uint8_t> value;
    MXPStatus expected;
  } cases[] = {
      {"end element of 3 bytes", 0, 0, 3, {0, 0, 0}, kMXPStatus_WrongSize},
      {"error element of 8 bytes", MXPCode("raNm"), kMXPElementFlag_Error, 8, {0, 0, 0, 0, 0, 0, 0, 0},
       kMXPStatus_WrongSize},
      {"size over the cap", MXPCode("syNm"), 0, kMXPMaxElementSize + 1, {}, kMXPStatus_TooLarge},
      {"size past the bytes received", MXPCode("syNm"), 0, 0xFFFFFFF0, {}, kMXPStatus_TooLarge},
      {"value cut short", MXPCode("syNm"), 0, 10, {'a', 'b'}, kMXPStatus_Underrun},
  };
  // The order of the checks decides the status. Size 0xFFFFFFF0 is past both the cap and the data,
  // but the cap is tested first, giving TooLarge; size 10 with 2 bytes present passes the cap and
  // gives Underrun.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream;
    _Append(&stream, c.code, c.flags, c.size, c.value);
    MXPPropertyElementReader reader(stream);
    MXPPropertyElement e;
    EXPECT_EQ(reader.next(&e), c.expected);
  }
  MXPPropertyElementReader empty(std::span<const uint8_t>{});
  MXPPropertyElement e;
  EXPECT_EQ(empty.next(&e), kMXPStatus_Underrun);
}

}  // namespace
