/*
 * Pins the header format to known bytes and checks the checksums, the scrambling, the default
 * password and the property table that the protocol uses. Headers are built with the real
 * functions, then compared as hex text or altered byte by byte to see whether the check notices.
 * The default password is shared by the whole process, so the test that sets one puts it back to
 * unset at its end, and the expected bytes of the case without a password rely on that.
 */
#include "device/mxp/mxp_header.h"

#include "device/mxp/mxp_property_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Two digits a byte, high half first, so 0x6d gives "6d" and a failed comparison can be read
// against the header offsets.
std::string _Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Expected bytes made independently (zlib's adler32 and the scramble rule).
TEST(MXPMessageHeader, InitProducesTheGoldenBytes) {
  // Its checksum can be followed by hand: the four nonzero bytes add up to 423, which with the
  // starting 1 is 424 or 0x01a8. The running sums 116, 237, 315 and 424, then 424 eight more
  // times, make 4484 or 0x1184, hence 118401a8 at offset 12.
  const uint8_t getBody[12] = {0x73, 0x79, 0x4E, 0x6D, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t rpcBody[5] = {1, 2, 3, 4, 5};
  const uint8_t startBody[4] = {0, 0, 0, 0};  // no filter
  const uint8_t loginBody[7] = {0x43, 0x46, 0x42, 0x30, 1, 2, 3};
  // Eight bytes longer than the password field. In the expected bytes, offset 80 and what follows
  // must stay zero.
  const std::string longPassword(40, 'x');
  struct Case {
    const char* name;
    uint32_t flags, command, bodyLength;
    const void* body;
    const char* password;
    // All 128 bytes in wire order. The password field starts at offset 48; with "" it shows the
    // bare pattern from 6f on, and the 'a' of "admin1" turns that first byte into 0x6f ^ 0x61 =
    // 0x0e.
    const char* hex;
  } cases[] = {
      {"get with body, keep open", 0x04, kMXPCommand_GetProperties, 12, getBody, "admin1",
       "6d787070000300018841135c118401a80000000c000000040000000000000014000000000000000000000000000000000ea366d63fdf"
       "347d8e10c872ca0296e85ff73b8f61de044dbe20f862da1286f80000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000"},
      {"streamed set, empty password", 0, kMXPCommand_SetProperties, kMXPStreamedBodyLength, nullptr, "",
       "6d78707000030001bd92164000000001ffffffff000000000000000000000015000000000000000000000000000000006fc70bbf51ee"
       "347d8e10c872ca0296e85ff73b8f61de044dbe20f862da1286f80000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000"},
      {"no body, default password", 0, kMXPCommand_FirmwareUpload, 0, nullptr, nullptr,
       "6d78707000030001dc3511c000000001000000000000000000000000000000030000000000000000000000000000000019a879dd3482"
       "347d8e10c872ca0296e85ff73b8f61de044dbe20f862da1286f80000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000"},
      {"password over 32 bytes is cut", 0x24, kMXPCommand_RemoteProcedureCall, 5, rpcBody, longPassword.c_str(),
       "6d78707000030001f72e11c800280010000000050000002400000000000000190000000000000000000000000000000017bf73c72996"
       "4c05f668b00ab27aee90278f43f719a67c35c658801aa26afe800000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000"},
      {"start monitoring, keep open", 0x04, kMXPCommand_StartMonitoring, 4, startBody, "admin1",
       "6d78707000030001faf1121f0004000100000004000000040000000000000018000000000000000000000000000000000ea366d63fdf"
       "347d8e10c872ca0296e85ff73b8f61de044dbe20f862da1286f80000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000"},
      {"login exchange, empty password", 0x04, kMXPCommand_Login, 7, loginBody, "",
       "6d78707000030001516412ef059401020000000700000004000000000000001a000000000000000000000000000000006fc70bbf51ee"
       "347d8e10c872ca0296e85ff73b8f61de044dbe20f862da1286f80000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MXPMessageHeader header;
    MXPMessageHeader_Init(c.flags, 0, c.command, c.bodyLength, c.body, c.password, &header);
    EXPECT_EQ(_Hex(header.bytes, sizeof(header.bytes)), c.hex);
    // The header must also pass its own check, as a receiver would apply it.
    EXPECT_TRUE(MXPMessageHeader_Check(header));
  }
}

TEST(MXPMessageHeader, DefaultPasswordComesFromTheSettingThenTheFactoryValue) {
  // Clears a value set earlier in the process, so the lookup goes on to the preferences and the
  // factory value.
  MXPSetDefaultDevicePassword(nullptr);
  EXPECT_EQ(MXPDefaultDevicePassword(), "vorbel");  // the test's own preferences hold none
  MXPSetDefaultDevicePassword("configured");
  MXPMessageHeader configured, explicitPassword;
  MXPMessageHeader_Init(0, 0, kMXPCommand_GetProperties, 0, nullptr, nullptr, &configured);
  MXPMessageHeader_Init(0, 0, kMXPCommand_GetProperties, 0, nullptr, "configured", &explicitPassword);
  // Equal headers show that nullptr picked up the configured password, since the two calls differ
  // in nothing else.
  EXPECT_EQ(_Hex(configured.bytes, 128), _Hex(explicitPassword.bytes, 128));
  // Other tests in this process would otherwise send "configured" for a null password.
  MXPSetDefaultDevicePassword(nullptr);
}

TEST(MXPMessageHeader, ChecksumCoversEveryByteButItsOwnField) {
  MXPMessageHeader header;
  MXPMessageHeader_Init(0, 0, kMXPCommand_GetProperties, 0, nullptr, "secret", &header);
  for (size_t i = 0; i < kMXPMessageHeaderSize; ++i) {
    // These four bytes hold the checksum itself and count as zero in the sum.
    if (i >= 8 && i < 12) continue;
    MXPMessageHeader damaged = header;
    // Flipping the lowest bit moves the first Adler-32 sum by exactly 1, so no position can go
    // unnoticed.
    damaged.bytes[i] ^= 0x01;
    EXPECT_FALSE(MXPMessageHeader_Check(damaged)) << "byte " << i;
  }
  MXPMessageHeaderFields fields;
  MXPMessageHeader damaged = header;
  // Byte 50 lies in the password field. A damaged header must give the checksum error in place of
  // the device's status.
  damaged.bytes[50] ^= 0x80;
  EXPECT_EQ(MXPMessageHeader_Accept(damaged, &fields), kMXPStatus_DeviceChecksum);
}

TEST(MXPMessageHeader, AcceptReturnsTheDeviceStatusAndDecodesFields) {
  MXPMessageHeader header;
  // The length says 99 but no body is passed, which leaves the body checksum at 1.
  MXPMessageHeader_Init(0x04, 7, kMXPCommand_Login, 99, nullptr, "", &header);
  header.bytes[32] = 0xFF;  // status -16, big-endian
  header.bytes[33] = 0xFF;
  header.bytes[34] = 0xFF;
  header.bytes[35] = 0xF0;
  // The status bytes were changed after the header was sealed. Without new checksums Accept would
  // stop at the mismatch and never reach the status.
  MXPMessageHeader_SetChecksums(&header, 99, nullptr);
  MXPMessageHeaderFields fields;
  EXPECT_EQ(MXPMessageHeader_Accept(header, &fields), kMXPStatus_AuthRequired);
  EXPECT_EQ(fields.magic, kMXPMessageHeaderMagic);
  EXPECT_EQ(fields.version, kMXPMessageHeaderVersion);
  EXPECT_EQ(fields.bodyLength, 99u);
  EXPECT_EQ(fields.bodyChecksum, 1u);  // no body given
  EXPECT_EQ(fields.flags, 0x04u);
  EXPECT_EQ(fields.reserved, 7u);
  EXPECT_EQ(fields.command, static_cast<uint32_t>(kMXPCommand_Login));
}

TEST(MXPMessageHeader, DescrambleUndoesScrambleAndRepeatsTheTableEvery16Bytes) {
  // 40 bytes take the 16-entry table through two full turns and half of a third.
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  uint8_t scrambled[40];
  std::memcpy(scrambled, bytes, sizeof(bytes));
  MXPMessageHeader_DescrambleValue(sizeof(scrambled), scrambled);
  EXPECT_NE(std::memcmp(scrambled, bytes, sizeof(bytes)), 0);
  // Zero bytes scramble to the pattern itself: byte i is (0x55 + i) ^ table[i % 16].
  uint8_t zeros[40] = {};
  MXPMessageHeader_DescrambleValue(sizeof(zeros), zeros);
  // Taking the position part out again (0x55, 0x65, 0x75) must leave the same table byte at all
  // three places.
  for (int i : {0, 16, 32}) EXPECT_EQ(zeros[i] ^ static_cast<uint8_t>(0x55 + i), zeros[0] ^ 0x55) << i;
  MXPMessageHeader_DescrambleValue(sizeof(scrambled), scrambled);
  EXPECT_EQ(std::memcmp(scrambled, bytes, sizeof(bytes)), 0);
}

// "a" shows the layout: both sums are 1 + 97 = 98 or 0x62, with the second sum in the upper half.
// For "abc" the first is 295 (0x127) and the second 98 + 196 + 295 = 589 (0x24D).
TEST(MXPAdler32, MatchesPublishedValues) {
  struct {
    const char* text;
    uint32_t expected;
  } cases[] = {{"", 1}, {"a", 0x00620062}, {"abc", 0x024D0127}, {"Wikipedia", 0x11E60398},
               {"message digest", 0x29750586}};
  for (const auto& c : cases) EXPECT_EQ(MXPAdler32(1, 5000, c.text, std::strlen(c.text)), c.expected) << c.text;
  // Block size never changes the result.
  std::string big(100000, '\xff');
  const uint32_t reference = MXPAdler32(1, 0, big.data(), big.size());
  for (size_t block : {1u, 16u, 5000u, 5552u}) EXPECT_EQ(MXPAdler32(1, block, big.data(), big.size()), reference);
}

TEST(MXPPropertyTable, HasTheProtocolsCountsAndNoDuplicates) {
  std::map<uint32_t, int> perType;
  std::map<uint32_t, int> perFlag;
  std::set<MXPPropertyCode> codes;
  for (const auto& row : MXPPropertyTable()) {
    // insert reports false for a code already seen, which names the duplicate row.
    EXPECT_TRUE(codes.insert(row.code).second) << std::hex << row.code;
    perType[row.type]++;
    for (uint32_t bit : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x80u}) {
      // A row with several flags counts once under each, so these counts need not add up to the
      // number of rows.
      if (row.flags & bit) perFlag[bit]++;
    }
    // Flag 0x20 may only appear together with 0x10.
    if (row.flags & 0x20) { EXPECT_TRUE(row.flags & 0x10); }
  }
  EXPECT_EQ(MXPPropertyTable().size(), 537u);
  EXPECT_EQ(MXPPropertyTable()[0].code, MXPCode("buil"));
  // The thirteen counts add up to 537, so a row of another type would break either this or the
  // size check.
  const std::map<uint32_t, int> expectedTypes = {{1, 16}, {2, 97}, {3, 13}, {4, 17}, {5, 152}, {6, 84}, {7, 39},
                                                 {8, 6},  {9, 11}, {10, 32}, {11, 2}, {12, 15}, {13, 53}};
  EXPECT_EQ(perType, expectedTypes);
  const std::map<uint32_t, int> expectedFlags = {{0x04, 66}, {0x08, 10}, {0x10, 9}, {0x20, 2}, {0x40, 15}, {0x80, 65}};
  EXPECT_EQ(perFlag, expectedFlags);
}

TEST(MXPPropertyTable, LookupAndProfileMembership) {
  MXPPropertyInfo row;
  ASSERT_EQ(MXPPropertyInfo_Lookup(MXPCode("syFl"), &row), kMXPStatus_NoError);
  EXPECT_EQ(row.type, static_cast<uint32_t>(kMXPPropertyType_UInt32));
  // The top byte of this code is zero, so it cannot be written as a four-character C string and is
  // given as a number.
  ASSERT_EQ(MXPPropertyInfo_Lookup(0x006D6F4D, &row), kMXPStatus_NoError);
  EXPECT_EQ(MXPPropertyInfo_Lookup(MXPCode("zzzz"), &row), kMXPStatus_Absent);
  EXPECT_EQ(MXPPropertyInfo_Lookup(0, &row), kMXPStatus_Absent);
  ASSERT_EQ(MXPPropertyInfo_Lookup(MXPCode("gn6?"), &row), kMXPStatus_NoError);
  EXPECT_EQ(row.type, static_cast<uint32_t>(kMXPPropertyType_Boolean));

  struct {
    // "zzzz" is absent from the table and still counts as saved; leaving a property out of a
    // profile takes a row that says so.
    const char* code;
    bool saved;
  } cases[] = {{"syWV", false}, {"feat", false}, {"raNm", true}, {"raMA", false}, {"deSt", false},
               {"iMTU", false}, {"WBL ", false}, {"zzzz", true}};
  for (const auto& c : cases) {
    MXPPropertyCode code;
    ASSERT_EQ(MXPPropertyCode_FromCString(c.code, -1, &code), kMXPStatus_NoError);
    EXPECT_EQ(MXPPropertyInfo_IsSavedInProfile(code), c.saved) << c.code;
  }
}

TEST(MXPPropertyCode, TextForms) {
  char text[5];
  // The first character is the most significant byte: 0x72 is 'r' and 0x6D is 'm'. The buffer
  // needs a fifth byte for the terminator.
  MXPPropertyCode_ToCString(0x72614E6D, text);
  EXPECT_STREQ(text, "raNm");
  MXPPropertyCode code = 0;
  // A length of -1 measures the string, and anything but four characters is refused. With an
  // explicit 4, "abcde" is read as "abcd".
  EXPECT_EQ(MXPPropertyCode_FromCString("abc", -1, &code), kMXPStatus_WrongSize);
  EXPECT_EQ(MXPPropertyCode_FromCString("abcde", 4, &code), kMXPStatus_NoError);
  EXPECT_EQ(code, MXPCode("abcd"));
  EXPECT_EQ(MXPPropertyCode_FromCString("abcde", -1, &code), kMXPStatus_WrongSize);
}

}  // namespace
