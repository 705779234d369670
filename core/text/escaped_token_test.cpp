/*
 * Checks the token parser with a table of inputs and the pair parser by walking a whole record.
 * The table covers escapes, truncation, empty tokens and a dangling backslash; the walk feeds the
 * returned position back in until the input is used up.
 */
#include "core/text/escaped_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(EscapedToken, ParseCases) {
  struct {
    const char* input;
    size_t bufferSize;
    MXPStatus status;
    const char* stored;
    size_t fullLength;
    const char* rest;
  } cases[] = {
      {"abc,def", 16, kMXPStatus_NoError, "abc", 3, "def"},
      {"a\\,b,c", 16, kMXPStatus_NoError, "a,b", 3, "c"},
      {"a\\\\,b", 16, kMXPStatus_NoError, "a\\", 2, "b"},
      {"abcdef,x", 4, kMXPStatus_NoError, "abc", 6, "x"},
      {"", 16, kMXPStatus_NoError, "", 0, ""},
      {",", 16, kMXPStatus_NoError, "", 0, ""},
      {"tail", 16, kMXPStatus_NoError, "tail", 4, ""},
      {"ab\\", 16, kMXPStatus_Underrun, nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    char buffer[16];
    // Starting from 99 shows that the parser itself writes the zeros expected for an empty token.
    size_t stored = 99, full = 99;
    const char* next = nullptr;
    const char* end = c.input + std::strlen(c.input);
    ASSERT_EQ(EscapedToken_Parse(c.input, end, ',', buffer, c.bufferSize, &stored, &full, &next), c.status);
    // A failed parse returns before it writes the lengths, the position or the NUL, so there is
    // nothing to compare.
    if (c.status != kMXPStatus_NoError) continue;
    EXPECT_STREQ(buffer, c.stored);
    EXPECT_EQ(stored, std::strlen(c.stored));
    EXPECT_EQ(full, c.fullLength);
    // `next` points into the NUL-terminated input, so the remainder compares as a C string.
    EXPECT_STREQ(next, c.rest);
  }
  // A null buffer only measures.
  const char* text = "measure,";
  size_t full = 0;
  ASSERT_EQ(EscapedToken_Parse(text, text + 8, ',', nullptr, 0, nullptr, &full, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(full, 7u);
}

TEST(NameValuePair, WalksTxtStyleItems) {
  std::string record = "waMA=00-1A-2B-3C-4D-5E,raNm=Home\\, Office,syFl=,bare";
  const char* p = record.data();
  const char* end = p + record.size();
  std::string items;
  char name[8], value[32];
  MXPStatus status;
  // `p` can be both the start and the output: the start is passed by value, and `p` is written
  // after both halves have parsed.
  while ((status = NameValuePair_ParseNext(p, end, name, sizeof(name), nullptr, nullptr, value, sizeof(value),
                                           nullptr, nullptr, &p)) == kMXPStatus_NoError) {
    items += std::string(name) + "|" + value + ";";
  }
  EXPECT_EQ(status, kMXPStatus_NotFound);
  EXPECT_EQ(items, "waMA|00-1A-2B-3C-4D-5E;raNm|Home, Office;syFl|;bare|;");

  // The name parses well here; the error comes from the value half and must reach the caller.
  std::string broken = "k=v\\";
  p = broken.data();
  EXPECT_EQ(NameValuePair_ParseNext(p, p + broken.size(), name, sizeof(name), nullptr, nullptr, value,
                                    sizeof(value), nullptr, nullptr, &p),
            kMXPStatus_Underrun);
}
