/*
 * Runs a sample dictionary through Encode and Decode, then checks that cut-off and oversized
 * payloads are refused with the output left empty.
 */
#include "host/notify/user_info_payload.h"

#include <gtest/gtest.h>

namespace wb {
namespace {

// Picks values that a careless encoding would damage: non-ASCII text, a number above the int64
// range, and data with a zero byte and a byte that is not valid UTF-8.
Ref<Dictionary> Sample() {
  Ref<Dictionary> info = Dictionary::create();
  info->set("text", MakeString("h\xc3\xa9llo"));
  info->set("big", Number::createUnsigned(UINT64_MAX));
  info->set("when", Date::create(12345.0));
  Ref<Dictionary> inner = Dictionary::create();
  inner->set("flag", MakeBoolean(false));
  inner->set("bytes", MakeData("\xff\x00", 2));
  info->set("inner", inner);
  return info;
}

TEST(UserInfoPayload, RoundTripsEveryKindAndNull) {
  Ref<Dictionary> info = Sample();
  QByteArray bytes;
  ASSERT_EQ(UserInfoPayload_Encode(info.get(), &bytes), kMXPStatus_NoError);
  Ref<Dictionary> back;
  ASSERT_EQ(UserInfoPayload_Decode(bytes, &back), kMXPStatus_NoError);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->equals(*info));

  ASSERT_EQ(UserInfoPayload_Encode(nullptr, &bytes), kMXPStatus_NoError);
  EXPECT_TRUE(bytes.isEmpty());
  // `back` still holds the first result, so this also shows that an empty payload resets it to
  // null.
  ASSERT_EQ(UserInfoPayload_Decode(bytes, &back), kMXPStatus_NoError);
  EXPECT_FALSE(back);
}

TEST(UserInfoPayload, EveryTruncationIsRejected) {
  QByteArray bytes;
  ASSERT_EQ(UserInfoPayload_Encode(Sample().get(), &bytes), kMXPStatus_NoError);
  // Only white space may follow the closing tag; every cut before it breaks the document.
  const qsizetype documentEnd = bytes.lastIndexOf("</plist>") + qsizetype(sizeof("</plist>") - 1);
  ASSERT_GT(documentEnd, 0);
  // Starts at 1 because an empty payload is valid and decodes to null.
  for (qsizetype length = 1; length < documentEnd; ++length) {
    SCOPED_TRACE(length);
    // Starts non-null, so the check below proves that a failed Decode clears it.
    Ref<Dictionary> back = Dictionary::create();
    EXPECT_NE(UserInfoPayload_Decode(bytes.left(length), &back), kMXPStatus_NoError);
    EXPECT_FALSE(back);
  }
}

TEST(UserInfoPayload, OversizedUserInfoIsNotEncoded) {
  Ref<Dictionary> info = Dictionary::create();
  // The data alone is one byte over the limit, 1048577 bytes, before any markup is added.
  std::vector<uint8_t> large(kUserInfoPayload_MaxBytes + 1, 'x');
  info->set("large", Data::create(std::move(large)));
  QByteArray bytes;
  EXPECT_EQ(UserInfoPayload_Encode(info.get(), &bytes), kMXPStatus_TooLarge);
  EXPECT_TRUE(bytes.isEmpty());
}

}  // namespace
}  // namespace wb
