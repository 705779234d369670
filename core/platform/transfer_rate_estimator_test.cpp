#include "core/platform/transfer_rate_estimator.h"

#include "host/runtime/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace std::chrono_literals;

class TransferRateEstimatorTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TransferRateEstimator_Create(&m_estimator), kMXPStatus_NoError); }
  void TearDown() override { EXPECT_EQ(TransferRateEstimator_Release(m_estimator), kMXPStatus_NoError); }
  // Advances the clock, then reports progress.
  uint32_t UpdateAfter(ClockDuration step, uint64_t done, uint64_t total) {
    m_clock.advance(step);
    return TransferRateEstimator_Update(m_estimator, done, total);
  }
  ManualClock m_clock;
  TransferRateEstimatorRef m_estimator = nullptr;
};

TEST_F(TransferRateEstimatorTest, SteadyRateEstimatesFromTheEleventhUpdate) {
  const uint64_t total = 100000;
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(UpdateAfter(1s, 1000u * i, total), 0u) << i;
  EXPECT_EQ(UpdateAfter(1s, 11000, total), (total - 11000) / 1000);
  // The estimate stands while the next cycle fills.
  EXPECT_EQ(UpdateAfter(1s, 12000, total), (total - 12000) / 1000);
}

// Updates closer together than a clock second have no time step to divide
// by: they add no sample, and the bytes count towards the next one.
TEST_F(TransferRateEstimatorTest, UpdatesWithinOneSecondNeverYieldNaNOrInfinity) {
  const uint64_t total = 1000000;
  uint64_t done = 0;
  for (int i = 0; i < 40; ++i) {
    done += 1000;
    uint32_t remaining = UpdateAfter(i % 3 == 0 ? 0ms : 500ms, done, total);
    EXPECT_LE(remaining, (total - done) / 500) << i;  // never a converted infinity
  }
  EXPECT_GT(UpdateAfter(1s, done + 2000, total), 0u);
  // No progress for a while is a zero rate, not a division by zero.
  for (int i = 0; i < 25; ++i) UpdateAfter(1s, done, total);
  SUCCEED();
}

TEST_F(TransferRateEstimatorTest, SlowRatesSaturateAndDonePastTotalGivesZero) {
  for (int i = 1; i <= 11; ++i) UpdateAfter(1000000s, (uint64_t)i, UINT64_MAX);  // far below 1 byte a second
  EXPECT_EQ(UpdateAfter(1000000s, 12, UINT64_MAX), UINT32_MAX);
  EXPECT_EQ(UpdateAfter(1s, 5, 1), 0u);
}

// A transfer that restarts reports fewer bytes done: the negative rate gives
// no estimate rather than a negative number converted to seconds.
TEST_F(TransferRateEstimatorTest, BackwardsProgressGivesNoEstimate) {
  UpdateAfter(1s, 1000000, 2000000);
  for (int i = 1; i <= 10; ++i) UpdateAfter(1s, 1000000 - 1000u * i, 2000000);
  EXPECT_EQ(UpdateAfter(1s, 900000, 2000000), 0u);
}

TEST(TransferRateEstimator, MissingEstimatorAndZeroTotal) {
  EXPECT_EQ(TransferRateEstimator_Update(nullptr, 1, 2), 0u);
  EXPECT_EQ(TransferRateEstimator_Release(nullptr), kMXPStatus_BadReference);
  EXPECT_EQ(TransferRateEstimator_Create(nullptr), kMXPStatus_BadArgument);
  TransferRateEstimatorRef estimator = nullptr;
  ASSERT_EQ(TransferRateEstimator_Create(&estimator), kMXPStatus_NoError);
  EXPECT_EQ(TransferRateEstimator_Update(estimator, 0, 0), 0u);
  EXPECT_EQ(TransferRateEstimator_Release(estimator), kMXPStatus_NoError);
}
