/*
 * Exercises the text helpers with multi-byte and surrogate-pair characters, where bytes, UTF-16
 * units and characters differ in number, and with tables of address pairs and e-mail texts. The
 * address table runs each pair through both comparers, so one row covers numeric order in one and
 * the string fallback in the other.
 */
#include "core/platform/qstring_text.h"

#include <gtest/gtest.h>

TEST(QStringText, UTF8CountsAndPrefixes) {
  EXPECT_EQ(UTF8ByteCount(QString()), 0);
  EXPECT_EQ(UTF8ByteCount(QStringLiteral("abc")), 3);
  // A 3-byte and a 2-byte character: five bytes from only two UTF-16 units.
  EXPECT_EQ(UTF8ByteCount(QString::fromUtf8("\xe2\x82\xac\xc3\xa9")), 5);

  // A 3-byte character, then a 2-byte one: four bytes hold only the first.
  QString text = QString::fromUtf8("\xe2\x82\xac\xc3\xa9z");
  EXPECT_EQ(prefixStringWithByteCount(text, 4), QString::fromUtf8("\xe2\x82\xac"));
  EXPECT_EQ(prefixStringWithByteCount(text, 5), QString::fromUtf8("\xe2\x82\xac\xc3\xa9"));
  // Two bytes cannot hold the first 3-byte character, so nothing remains. QString's == treats null
  // and empty as equal, so this checks emptiness only.
  EXPECT_EQ(prefixStringWithByteCount(text, 2), QString());
  EXPECT_EQ(prefixStringWithByteCount(text, 100), text);
  QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80!");
  EXPECT_EQ(prefixStringWithByteCount(emoji, 3), QString());
}

static int Sign(int v) { return (v > 0) - (v < 0); }

TEST(QStringText, AddressOrder) {
  struct {
    const char* a;
    const char* b;
    int ipv4, ipv6;
  } cases[] = {
      {"10.0.0.9", "10.0.0.10", -1, 1},       // numeric for IPv4; not IPv6, so string order
      {"10.0.0.10", "10.0.0.9", 1, -1},
      {"192.168.1.1", "192.168.1.1", 0, 0},
      {"0.0.0.0", "10.0.0.1", -1, -1},        // falls back to string order
      {"9.0.0.0", "0.0.0.0", 1, 1},
      {"fe80::2", "fe80::10", 1, -1},         // numeric for IPv6
      {"::1", "::", 1, 1},
      {"::ffff:10.0.0.9", "::ffff:10.0.0.10", 1, -1},
      {"host-b", "host-a", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(Sign(IPv4StringCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.ipv4);
    EXPECT_EQ(Sign(IPv6StringCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.ipv6);
  }
}

TEST(QStringText, CapitalizesTheFirstLetter) {
  // Uses isNull() because comparing with QString() would also accept an empty text that is not
  // null.
  EXPECT_TRUE(stringByCapitalizingFirstLetter(QString()).isNull());
  EXPECT_EQ(stringByCapitalizingFirstLetter(QStringLiteral("")), QStringLiteral(""));
  EXPECT_EQ(stringByCapitalizingFirstLetter(QStringLiteral("x")), QStringLiteral("X"));
  EXPECT_EQ(stringByCapitalizingFirstLetter(QStringLiteral("base STATION")), QStringLiteral("Base STATION"));
  // Only the leading é (c3 a9) becomes É (c3 89); the last one stays lower-case.
  EXPECT_EQ(stringByCapitalizingFirstLetter(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), QString::fromUtf8("\xc3\x89t\xc3\xa9"));
  // Deseret small letter long I (a surrogate pair) upper-cases as one character.
  EXPECT_EQ(stringByCapitalizingFirstLetter(QString::fromUtf8("\xf0\x90\x90\xa8x")),
            QString::fromUtf8("\xf0\x90\x90\x80x"));
}

TEST(QStringText, PlainEmailCheck) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"a@b.cd", true},  {"a@.cd", false},    {"ab.cd", false},      {"a@b.c", false},
      {"@b.cd", true},   {"a.b@c.de", true},  {"a@b.c@d.ef", true},  {"a.b@cd", false},
      {"", false},       {"a@b\xc3\xa9.cd", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isValidEmailFormat(QString::fromUtf8(c.text)), c.valid);
  }
}
