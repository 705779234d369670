#include "update/software_update_utilities.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareVersions, FollowsTheVersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    int32_t order;
  } cases[] = {
      {"7.7", "7.7.0", 0},
      {"7.7.1", "7.7", 1},
      {"7.6.9", "7.7", -1},
      {"8.0", "7.15.15", 1},
      // A final release is newer than its pre-releases; a beta than an alpha.
      {"1.2.3", "1.2.3f1", 1},
      {"7.6b3", "7.6", -1},
      {"7.6b3", "7.6a9", 1},
      {"7.6b3", "7.6b12", -1},
      // Texts that do not parse compare as equal.
      {"7.7", "not a version", 0},
      {"", "7.7", 0},
      {nullptr, "7.7", 0},
      {"300.1", "7.7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
    EXPECT_EQ(SoftwareUpdateUtilities_CompareVersions(c.a, c.b), c.order);
    EXPECT_EQ(SoftwareUpdateUtilities_CompareVersions(c.b, c.a), -c.order);
  }
}

}  // namespace
