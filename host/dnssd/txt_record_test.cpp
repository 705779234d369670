/*
 * Checks the record builder byte for byte and the readers on a hand-made record whose last item is
 * cut short.
 */
#include "host/dnssd/txt_record.h"

#include "host/dnssd/dnssd.h"

#include <gtest/gtest.h>

namespace {

const uint8_t* _Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(TXTRecord, BuildsReplacesAndRemovesItems) {
  TXTRecordBuilder builder;
  EXPECT_EQ(builder.bytes(), std::string(1, '\0'));
  ASSERT_EQ(builder.setValue("waMA", "00:11:22:33:44:55"), kMXPStatus_NoError);
  ASSERT_EQ(builder.setValue("flag", nullptr, 0), kMXPStatus_NoError);
  ASSERT_EQ(builder.setValue("empty", ""), kMXPStatus_NoError);
  ASSERT_EQ(builder.setValue("WAMA", "AA"), kMXPStatus_NoError);  // keys ignore case: replaced
  // The lengths add up to 5 + 7 + 8 = 20. The replaced "waMA" item has moved to the end and taken
  // the spelling of the later call.
  EXPECT_EQ(builder.bytes(), std::string("\x04" "flag" "\x06" "empty=" "\x07" "WAMA=AA", 20));
  EXPECT_EQ(builder.removeValue("flag"), kMXPStatus_NoError);
  EXPECT_EQ(builder.removeValue("flag"), kDNSSDError_NoSuchKey);
  EXPECT_EQ(builder.setValue("", "x"), kDNSSDError_Invalid);
  EXPECT_EQ(builder.setValue("a=b", "x"), kDNSSDError_Invalid);
  EXPECT_EQ(builder.setValue("k", std::string(254, 'v')), kDNSSDError_BadParam);
  // The one-byte key, '=' and 253 value bytes fill an item's 255 exactly; the 254 tried above make
  // 256.
  EXPECT_EQ(builder.setValue("k", std::string(253, 'v')), kMXPStatus_NoError);
}

TEST(TXTRecord, ReadsItemsAndStopsAtAnItemThatRunsPastTheEnd) {
  // The 24 bytes are 7 + 5 + 6 for three whole items and 6 for a last one that promises 9 bytes
  // but has 5, so the readers see three.
  const std::string txt("\x06" "syVs=7\x04" "flag\x05" "prob=" "\x09" "short", 24);
  EXPECT_EQ(TXTRecord_GetCount(_Bytes(txt), txt.size()), 3u);
  size_t length = 99;
  const uint8_t* value = TXTRecord_GetValue(_Bytes(txt), txt.size(), "SYVS", &length);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), length), "7");
  EXPECT_EQ(TXTRecord_GetValue(_Bytes(txt), txt.size(), "flag", &length), nullptr);
  EXPECT_TRUE(TXTRecord_ContainsKey(_Bytes(txt), txt.size(), "flag"));
  EXPECT_FALSE(TXTRecord_ContainsKey(_Bytes(txt), txt.size(), "short"));  // past the end
  value = TXTRecord_GetValue(_Bytes(txt), txt.size(), "prob", &length);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(length, 0u);

  // Just enough for "flag" and its NUL.
  char key[5];
  const uint8_t* itemValue = nullptr;
  size_t itemLength = 0;
  ASSERT_EQ(TXTRecord_GetItemAtIndex(_Bytes(txt), txt.size(), 1, key, sizeof(key), &itemValue, &itemLength),
            kMXPStatus_NoError);
  EXPECT_STREQ(key, "flag");
  EXPECT_EQ(itemValue, nullptr);
  EXPECT_EQ(TXTRecord_GetItemAtIndex(_Bytes(txt), txt.size(), 3, key, sizeof(key), &itemValue, &itemLength),
            kDNSSDError_Invalid);
  // One byte too small: "syVs" needs 4 and its NUL.
  char tiny[4];
  EXPECT_EQ(TXTRecord_GetItemAtIndex(_Bytes(txt), txt.size(), 0, tiny, sizeof(tiny), &itemValue, &itemLength),
            kDNSSDError_NoMemory);
  EXPECT_EQ(TXTRecord_GetCount(nullptr, 0), 0u);
}

}  // namespace
