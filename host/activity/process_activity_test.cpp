/*
 * Runs ProcessActivity's begin and end calls against a ProcessActivityFake, whose held count shows
 * which activities are still open. The fixture installs a new fake before a test body runs and
 * replaces it afterwards, because the back end is process-wide state shared between tests.
 */
#include "host/activity/process_activity.h"

#include <gtest/gtest.h>

namespace wb {
namespace {

class ProcessActivityTest : public ::testing::Test {
 protected:
  void SetUp() override { ProcessActivity_SetBackend(fake); }
  void TearDown() override { ProcessActivity_SetBackend(std::make_shared<ProcessActivityFake>()); }
  // Held by the fixture as well, so its counts stay readable after a test has installed another
  // back end.
  std::shared_ptr<ProcessActivityFake> fake = std::make_shared<ProcessActivityFake>();
};

// Ending is idempotent, dropping the last reference ends, and an activity
// ends through the back end that began it, also after another is installed.
TEST_F(ProcessActivityTest, EachActivityEndsOnceThroughItsOwnBackEnd) {
  ProcessActivityRef first = ProcessActivity_BeginUserInitiated("Uninterruptible Base Station Task (5)");
  ProcessActivityRef second = ProcessActivity_BeginUserInitiated("Uninterruptible Base Station Configuration");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(fake->held(), 2u);
  ProcessActivity_End(first);
  // The second call must change nothing: held goes from 2 to 1, not to 0.
  ProcessActivity_End(first);
  EXPECT_TRUE(first->ended());
  EXPECT_EQ(fake->held(), 1u);

  auto other = std::make_shared<ProcessActivityFake>();
  ProcessActivity_SetBackend(other);
  // This was the one reference to the second activity, so dropping it must bring the first fake
  // from 1 to 0 while the newly installed one sees nothing.
  second.reset();
  EXPECT_EQ(fake->held(), 0u);
  EXPECT_EQ(other->begun(), 0u);
  EXPECT_EQ(fake->reasons(), (std::vector<std::string>{"Uninterruptible Base Station Task (5)",
                                                       "Uninterruptible Base Station Configuration"}));
}

TEST_F(ProcessActivityTest, ARefusingBackEndGivesNoActivity) {
  fake->setRefusing(true);
  EXPECT_EQ(ProcessActivity_BeginUserInitiated("task"), nullptr);
  ProcessActivity_End(nullptr);
  EXPECT_EQ(fake->held(), 0u);
}

}  // namespace
}  // namespace wb
