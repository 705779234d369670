#include "core/text/name_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(UTF8Truncation, DropsIncompleteAndInvalidTails) {
  struct {
    const char* text;
    size_t maximum;
    size_t expected;
  } cases[] = {
      {"abc", 10, 3},
      {"abc", 2, 2},
      {"\xe2\x82\xac\xc3\xa9", 4, 3},        // euro sign then e-acute: the second is cut
      {"\xe2\x82\xac\xc3\xa9", 5, 5},
      {"a\xe2\x82", 10, 1},                   // incomplete 3-byte sequence
      {"a\xf0\x9f\x98\x80", 4, 1},            // 4-byte emoji cut short
      {"a\xf0\x9f\x98\x80", 5, 5},
      {"a\xed\xa0\x80", 10, 1},               // encoded UTF-16 surrogate
      {"a\xed\x9f\xbf", 10, 4},               // U+D7FF is fine
      {"a\xc3\xa9\x80", 10, 3},               // stray continuation byte
      {"a\x80\x80\x80\x80\x80", 10, 1},       // a run of stray continuation bytes
      {"a\xe2\x82\xac", 0, 0},
      {"\xff", 1, 0},
      {"\xc3", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maximum);
    EXPECT_EQ(UTF8_TruncatedLength(c.text, kSizeCString, c.maximum), c.expected);
  }
}

TEST(VolumeName, MakesValidNames) {
  struct {
    const char* name;
    const char* expected;
    bool changed;
  } cases[] = {
      {".hidden/name", "hidden_name", true},
      {"...", "Untitled", true},
      {"", "Untitled", true},
      {"Disk", "Disk", false},
      {"a:b\tc\nd", "a_b c d", true},
      {"mid.dots.stay", "mid.dots.stay", false},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0", true},
      // 26 ASCII bytes and a 2-byte character: the character would end at 28.
      {"abcdefghijklmnopqrstuvwxyz\xc3\xa9", "abcdefghijklmnopqrstuvwxyz", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    EXPECT_EQ(VolumeName_MakeValid(c.name, kSizeCString, buffer, sizeof(buffer)), c.changed);
    EXPECT_STREQ(buffer, c.expected);
  }
  EXPECT_TRUE(VolumeName_MakeValid("/x", kSizeCString, nullptr, 0));
  char small[4];
  VolumeName_MakeValid("abc\xc3\xa9", kSizeCString, small, sizeof(small));
  EXPECT_STREQ(small, "abc");
  VolumeName_MakeValid("ab\xc3\xa9", kSizeCString, small, sizeof(small));
  EXPECT_STREQ(small, "ab");  // cut to the buffer on a character boundary
}

TEST(DNSLabel, FromNames) {
  struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"John's Laptop", "Johns-Laptop"},
      {"John\xe2\x80\x99s Laptop", "Johns-Laptop"},
      {"  --Kitchen -- Base--  ", "Kitchen-Base"},
      {"a-b", "a-b"},
      {"Caf\xc3\xa9 Wi-Fi", "Caf-Wi-Fi"},
      {"", ""},
      {"!!!", ""},
      {"'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char label[kDNSLabelBufferSize];
    EXPECT_STREQ(DNSLabel_FromName(c.name, label), c.expected);
  }
  std::string longName(100, 'x');
  longName[62] = ' ';
  char label[kDNSLabelBufferSize];
  DNSLabel_FromName(longName.c_str(), label);
  EXPECT_EQ(std::strlen(label), 62u);  // the '-' at position 63 would be last, so it goes
  DNSLabel_FromName(std::string(200, 'y').c_str(), label);
  EXPECT_EQ(std::strlen(label), 63u);
}
