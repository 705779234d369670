/*
 * Checks the version comparison on its own, the cached tests with an injected version, and the
 * os-release parser on files in a temporary directory. The cache is process-wide, so the test that
 * uses it sets the version it needs before asking.
 */
#include "core/platform/system_version.h"

#include "core/platform/system_version_internal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

TEST(SystemVersion, ComparesComponentByComponent) {
  struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"10.12", "10.8", 1}, {"10.8", "10.8", 0},  {"10.8.0", "10.8", 0}, {"10.10", "10.9", 1},
      {"10.9", "10.15", -1}, {"12", "10.15", 1},   {"22.04", "22.4", 0},  {"1-beta.2", "1.2", 0},
      {"", "0", 0},          {"99999999999999999999", "1", 1},
  };
  // The long row of nines checks that digits past the limit are dropped rather than wrapping to a
  // small number.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    int order = SystemVersion_Compare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only its sign is promised.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
  }
}

TEST(SystemVersion, AtLeastTestsOnAReported1012) {
  // Marks the cache as loaded, so the machine's own os-release plays no part in the answers.
  _SystemVersion_SetCachedForTesting(std::string("10.12"));
  EXPECT_TRUE(SystemVersion_IsAtLeast10_8());
  EXPECT_TRUE(SystemVersion_IsAtLeast10_9());
  EXPECT_TRUE(SystemVersion_IsAtLeast10_10());
  // 12 is below 15 as a number in the second component.
  EXPECT_FALSE(SystemVersion_IsAtLeast10_15());
  ASSERT_NE(SystemVersion_CopyCachedProductVersion(), nullptr);
  EXPECT_EQ(*SystemVersion_CopyCachedProductVersion(), "10.12");

  // Without a version the answers are false and not cached.
  _SystemVersion_SetCachedForTesting(std::nullopt);
  EXPECT_FALSE(SystemVersion_IsAtLeast10_8());
  EXPECT_EQ(SystemVersion_CopyCachedProductVersion(), nullptr);
  // The "false" stored for 10.15 under version 10.12 must be forgotten here, or the last
  // expectation would fail.
  _SystemVersion_SetCachedForTesting(std::string("10.15.7"));
  EXPECT_TRUE(SystemVersion_IsAtLeast10_8());
  EXPECT_TRUE(SystemVersion_IsAtLeast10_15());
}

TEST(SystemVersion, ReadsVersionIdOfOSRelease) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct {
    const char* content;
    const char* expected;  // nullptr: none
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12"},
      {"VERSION_ID=22.04\n", "22.04"},
      {"VERSION_ID='3.19.1'\n", "3.19.1"},
      {"NAME=rolling\n", nullptr},
      {"VERSION_ID=\"\"\n", nullptr},
      {"XVERSION_ID=1\n", nullptr},
  };
  std::string path = dir.filePath("os-release").toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::trunc) << c.content;
    auto version = _SystemVersion_ReadOSRelease(path);
    EXPECT_EQ(version.value_or("<none>"), c.expected ? c.expected : "<none>");
  }
  // A file that cannot be opened gives the same result as one without the key.
  EXPECT_FALSE(_SystemVersion_ReadOSRelease(dir.filePath("missing").toStdString()));
}
