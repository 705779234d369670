/*
 * Pins what the URL functions return, using tables of literal inputs. Decoding is run on
 * NUL-terminated text and on explicit lengths, a split is compared part by part, and a query walk
 * is flattened into one string that ends with the status that stopped it. Split and walk results
 * are ranges into the input, so each input has to outlive the checks made on it.
 */
#include "core/text/url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(URLPercentDecode, Cases) {
  // The count column holds the number of '+' and escapes, not of output bytes: "a+b%41" decodes to
  // four bytes and counts 2.
  struct {
    const char* text;
    MXPStatus status;
    // A std::string because "%00x" decodes to two bytes, the first a NUL; a C string would end
    // before the 'x'.
    std::string decoded;
    size_t count;
  } cases[] = {
      {"a+b%41", kMXPStatus_NoError, "a bA", 2},
      {"%7e%7E", kMXPStatus_NoError, "~~", 2},
      {"plain", kMXPStatus_NoError, "plain", 0},
      {"", kMXPStatus_NoError, "", 0},
      {"%00x", kMXPStatus_NoError, std::string("\0x", 2), 1},
      {"caf%C3%A9", kMXPStatus_NoError, "caf\xc3\xa9", 2},
      {"a%2", kMXPStatus_Underrun, "", 0},
      {"a%", kMXPStatus_Underrun, "", 0},
      {"a%zz", kMXPStatus_Malformed, "", 0},
      {"a%4g", kMXPStatus_Malformed, "", 0},
      {"%\xc3\xa9", kMXPStatus_Malformed, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char out[16];
    // No row expects 99, so a failing call that wrote to length would show in the check below.
    size_t length = 99, count = 99;
    ASSERT_EQ(URL_PercentDecode(c.text, kSizeCString, out, sizeof(out), &length, &count), c.status);
    if (c.status != kMXPStatus_NoError) {
      EXPECT_EQ(length, 99u);
      continue;
    }
    EXPECT_EQ(count, c.count);
    // Built from the reported length, since the output need not end in a NUL.
    EXPECT_EQ(std::string(out, length), c.decoded);
  }
}

TEST(URLPercentDecode, BufferLimitAndCounting) {
  char out[4];
  size_t length = 0, count = 0;
  // Four bytes fill the buffer of four exactly: no room is asked for a terminator.
  EXPECT_EQ(URL_PercentDecode("abcd", kSizeCString, out, 4, &length, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(URL_PercentDecode("abcde", kSizeCString, out, 4, &length, nullptr), kMXPStatus_TooLarge);
  // The limit applies to the decoded output. These fifteen characters decode to five bytes, one
  // more than fits.
  EXPECT_EQ(URL_PercentDecode("%41%42%43%44%45", kSizeCString, out, 4, nullptr, nullptr), kMXPStatus_TooLarge);
  // Without a buffer any length is only counted.
  std::string longText(100000, '+');
  ASSERT_EQ(URL_PercentDecode(longText.c_str(), longText.size(), nullptr, 0, &length, &count), kMXPStatus_NoError);
  EXPECT_EQ(length, 100000u);
  EXPECT_EQ(count, 100000u);
  // An explicit length cuts an escape short.
  EXPECT_EQ(URL_PercentDecode("a%41", 3, out, 4, &length, &count), kMXPStatus_Underrun);
}

static std::string Part(const URLRange& r) { return r.start ? std::string(r.start, r.length) : "<none>"; }

TEST(URLSplit, Parts) {
  struct {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    const char* path;
    const char* query;
    const char* fragment;
  } cases[] = {
      {"wvconfig://user:pw@host:8080/p?q=1#f", "wvconfig", "user", "pw", "host:8080", "/p", "q=1", "f"},
      {"mailto:x", "mailto", "<none>", "<none>", "<none>", "x", "<none>", "<none>"},
      {"http://host", "http", "<none>", "<none>", "host", "<none>", "<none>", "<none>"},
      {"http://u@h/", "http", "u", "<none>", "h", "/", "<none>", "<none>"},
      {"http://u:p:q@a@h/x", "http", "u", "p:q", "a@h", "/x", "<none>", "<none>"},
      {"//h/p", "<none>", "<none>", "<none>", "h", "/p", "<none>", "<none>"},
      {"/just/a/path?", "<none>", "<none>", "<none>", "<none>", "/just/a/path", "", "<none>"},
      {"rel/p:x", "<none>", "<none>", "<none>", "<none>", "rel/p:x", "<none>", "<none>"},
      {"?q#", "<none>", "<none>", "<none>", "<none>", "<none>", "q", ""},
      {"s:?a#b?c#d", "s", "<none>", "<none>", "<none>", "<none>", "a", "b?c#d"},
      {"", "<none>", "<none>", "<none>", "<none>", "<none>", "<none>", "<none>"},
      {":", "", "<none>", "<none>", "<none>", "<none>", "<none>", "<none>"},
      {"s://", "s", "<none>", "<none>", "", "<none>", "<none>", "<none>"},
      {"s://@", "s", "", "<none>", "", "<none>", "<none>", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    URLParts parts;
    const char* end = nullptr;
    ASSERT_EQ(URL_Split(c.url, nullptr, &parts, &end), kMXPStatus_NoError);
    EXPECT_EQ(Part(parts.scheme), c.scheme);
    EXPECT_EQ(Part(parts.user), c.user);
    EXPECT_EQ(Part(parts.password), c.password);
    EXPECT_EQ(Part(parts.host), c.host);
    EXPECT_EQ(Part(parts.path), c.path);
    EXPECT_EQ(Part(parts.query), c.query);
    EXPECT_EQ(Part(parts.fragment), c.fragment);
    // With a null end the split has to run to the terminating NUL, whatever parts it found.
    EXPECT_EQ(end, c.url + std::strlen(c.url));
  }
}

TEST(URLSplit, ExplicitEndAndOverlongComponents) {
  // 70000 is above 65535, so a length squeezed into 16 bits would come out as 4464 and fail the
  // checks.
  std::string url = "wvconfig://" + std::string(70000, 'h') + "/" + std::string(70000, 'p') + "?q=1#frag";
  URLParts parts;
  const char* end = nullptr;
  // The end stops the split before the query; nothing past it is read.
  const char* stop = url.data() + url.find('?');
  ASSERT_EQ(URL_Split(url.data(), stop, &parts, &end), kMXPStatus_NoError);
  EXPECT_EQ(parts.host.length, 70000u);
  // The path keeps its leading '/', hence one more than the 70000 letters.
  EXPECT_EQ(parts.path.length, 70001u);
  EXPECT_EQ(parts.query.start, nullptr);
  EXPECT_EQ(end, stop);
  // An embedded NUL inside the range is an ordinary byte, not a delimiter.
  std::string withNul("s://h\0x/p", 9);
  ASSERT_EQ(URL_Split(withNul.data(), withNul.data() + withNul.size(), &parts, &end), kMXPStatus_NoError);
  EXPECT_EQ(parts.host.length, 3u);
  EXPECT_EQ(Part(parts.path), "/p");
}

// An empty name or value is a pair; an item without '=' is not. After the '&' of "a=1&" nothing is
// left, so the walk ends normally, whereas the '&' that opens "&a=1" closes an empty item and is
// malformed.
TEST(URLQuery, WalksPairs) {
  struct {
    const char* query;
    const char* expected;  // name|value; items, then the final status
  } cases[] = {
      {"a=1&b", "a|1;-6742"},
      {"a=1&b=&=3", "a|1;b|;|3;-6727"},
      {"x=a=b", "x|a=b;-6727"},
      {"", "-6727"},
      {"b&c=1", "-6742"},  // the '=' of a later item is not this item's
      {"a=1&", "a|1;-6727"},
      {"&a=1", "-6742"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const char* p = c.query;
    const char* end = p + std::strlen(p);
    std::string walked;
    MXPStatus status;
    const char *name, *value;
    size_t nameLength, valueLength;
    // p goes in by value as the position and by address as outNext, so each pass resumes where the
    // last one stopped.
    while ((status = URL_NextQueryPair(p, end, &name, &nameLength, &value, &valueLength, &p)) == kMXPStatus_NoError) {
      walked += std::string(name, nameLength) + "|" + std::string(value, valueLength) + ";";
    }
    // The final status tells a walk that reached the end from one stopped by a bad item.
    walked += std::to_string(status);
    EXPECT_EQ(walked, c.expected);
  }
}
