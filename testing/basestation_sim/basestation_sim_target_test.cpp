// The simulator a person started, as the environment names it.
#include "testing/basestation_sim/basestation_sim_target.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs a table of environments. Nulls in the first three columns mean an unset variable, and the
// error texts are compared in full, so rewording a message in the function breaks this test.
TEST(SimTargetFromEnvironment, ReadsLoopbackTargetsOnly) {
  struct Case {
    const char* address;
    const char* port;
    const char* password;
    const char* target;  // nullptr: none
    const char* error;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, ""},
      {nullptr, "5009", nullptr, "127.0.0.1:5009", ""},
      {"127.0.0.2", "40001", "pw", "127.0.0.2:40001", ""},
      {"127.0.0.1", nullptr, nullptr, nullptr, "WB_SIM_PORT is no port: \"\""},
      {nullptr, "50x", nullptr, nullptr, "WB_SIM_PORT is no port: \"50x\""},
      {nullptr, "65536", nullptr, nullptr, "WB_SIM_PORT is no port: \"65536\""},
      {"10.0.1.1", "5009", nullptr, nullptr, "WB_SIM_ADDRESS is no IPv4 loopback address: 10.0.1.1"},
      {"base.local", "5009", nullptr, nullptr, "WB_SIM_ADDRESS is no IPv4 loopback address: base.local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address ? c.address : "-") + " " + (c.port ? c.port : "-"));
    // All three variables are set or removed for each case, so neither the previous case nor the
    // shell that started the test can leak in.
    for (auto [name, value] : {std::pair{"WB_SIM_ADDRESS", c.address}, std::pair{"WB_SIM_PORT", c.port},
                               std::pair{"WB_SIM_PASSWORD", c.password}}) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    // Starts non-empty to show that the function clears the error itself, also when no variable is
    // set.
    std::string error = "unset";
    const auto target = wb::testing::SimTargetFromEnvironment(&error);
    EXPECT_EQ(error, c.error);
    // Must be fatal: the lines below dereference the target and build a string from `c.target`,
    // which is null in the cases without one.
    ASSERT_EQ(target.has_value(), c.target != nullptr);
    if (!target) continue;
    EXPECT_EQ(target->address, c.target);
    EXPECT_EQ(target->password, c.password ? c.password : "admin-password");
  }
  // Later tests in this process would otherwise find the last case's values.
  for (const char* name : {"WB_SIM_ADDRESS", "WB_SIM_PORT", "WB_SIM_PASSWORD"}) unsetenv(name);
}

}  // namespace
