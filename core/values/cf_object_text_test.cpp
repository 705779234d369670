/*
 * Compares the rendered text of each value kind with a fixed expectation, including cut strings,
 * cut hex data and dates on both sides of noon. A second test covers the dictionary lookup, where
 * a miss must keep the caller's earlier text.
 */
#include "core/values/cf_object_text.h"

#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using wb::ValuePtr;

namespace {

TEST(CFObjectGetCString, RendersEachKind) {
  // Dates render in the current time zone, so the expected texts hold only with the zone pinned to
  // UTC.
  wb::testing::ScopedTimeZone zone("UTC0");
  const uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
  // The size is what the call is told, often less than the real buffer, which forces the cuts.
  // Dates count seconds from the start of 2001 UTC: 13 * 3600 + 65 is 13:01:05, shown as 01:01:05
  // PM.
  struct {
    const char* name;
    ValuePtr value;
    size_t size;
    const char* expected;
  } cases[] = {
      {"none", nullptr, 8, ""},
      {"string", wb::MakeString("Gäste"), 32, "Gäste"},
      {"string cut before a character", wb::MakeString("Gäste"), 3, "G"},
      {"negative", wb::MakeNumber(-5), 32, "-5"},
      {"unsigned", wb::Number::createUnsigned(UINT64_MAX), 32, "18446744073709551615"},
      {"real", wb::MakeReal(2.5), 32, "2.500000"},
      {"true", wb::MakeBoolean(true), 32, "true"},
      {"false cut", wb::MakeBoolean(false), 3, "fa"},
      {"data", wb::MakeData(bytes, 3), 32, "abcdef"},
      {"data: whole pairs only", wb::MakeData(bytes, 3), 4, "ab"},
      {"data: no pair fits", wb::MakeData(bytes, 3), 2, ""},
      {"midnight", wb::Date::create(0.0), 64, "2001-01-01 12:00:00.000000 AM"},
      {"noon", wb::Date::create(12 * 3600.0), 64, "2001-01-01 12:00:00.000000 PM"},
      {"afternoon", wb::Date::create(13 * 3600.0 + 65.0), 64, "2001-01-01 01:01:05.000000 PM"},
      {"morning", wb::Date::create(11 * 3600.0 + 0.75), 64, "2001-01-01 11:00:00.000000 AM"},
      {"no calendar date", wb::Date::create(NAN), 64, "0000-00-00 12:00:00.000000 AM"},
      {"dictionary", wb::Dictionary::create(), 8, "{}"},
      {"array", wb::Array::create(), 8, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    // Filled with 'x' so that a writer which forgets its NUL fails the comparison instead of
    // passing on a leftover zero.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(CFObjectGetCString(c.value.get(), buffer, c.size), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
  char buffer[1] = {'x'};
  // With size 0 the result must be a separate empty text and the one byte must stay untouched.
  const char* text = CFObjectGetCString(wb::MakeNumber(1).get(), buffer, 0);
  EXPECT_STREQ(text, "");
  EXPECT_NE(text, buffer);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(CFDictionaryGetCString, MissingKeyLeavesTheBuffer) {
  auto dictionary = wb::Dictionary::create();
  dictionary->set("n", wb::MakeNumber(42));
  char buffer[16] = "before";
  // Starts away from kMXPStatus_NoError, so the success check proves that the call wrote it.
  MXPStatus status = -1;
  EXPECT_STREQ(CFDictionaryGetCString(dictionary.get(), "n", buffer, sizeof(buffer), &status), "42");
  EXPECT_EQ(status, kMXPStatus_NoError);
  // The successful read left "42" here; the old text must be back before the misses can be
  // checked.
  std::strcpy(buffer, "before");
  EXPECT_STREQ(CFDictionaryGetCString(dictionary.get(), "x", buffer, sizeof(buffer), &status), "before");
  EXPECT_EQ(status, kMXPStatus_NotFound);
  EXPECT_STREQ(CFDictionaryGetCString(nullptr, "n", buffer, sizeof(buffer), &status), "before");
  EXPECT_EQ(status, kMXPStatus_NotFound);
}

}  // namespace
