#include "core/platform/transfer_rate_estimator.h"

#include "core/platform/transfer_rate_estimator_internal.h"

#include <gtest/gtest.h>

#include <cstdint>

class TransferRateEstimatorTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TransferRateEstimator_Create(&m_estimator), kMXPStatus_NoError); }
  void TearDown() override { EXPECT_EQ(TransferRateEstimator_Release(m_estimator), kMXPStatus_NoError); }
  uint32_t Update(uint64_t done, uint64_t total, uint64_t now) {
    return _TransferRateEstimator_UpdateAt(m_estimator, done, total, now);
  }
  TransferRateEstimatorRef m_estimator = nullptr;
};

TEST_F(TransferRateEstimatorTest, SteadyRateEstimatesFromTheEleventhUpdate) {
  const uint64_t total = 100000;
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Update(1000u * i, total, 500 + i), 0u) << i;
  EXPECT_EQ(Update(11000, total, 511), (total - 11000) / 1000);
  // The estimate stands while the next cycle fills.
  EXPECT_EQ(Update(12000, total, 512), (total - 12000) / 1000);
}

TEST_F(TransferRateEstimatorTest, UpdatesWithinOneSecondNeverYieldNaNOrInfinity) {
  const uint64_t total = 1000000;
  uint64_t now = 100, done = 0;
  for (int i = 0; i < 40; ++i) {
    done += 2000;
    if (i % 3 != 0) ++now;  // every third update comes within the same second
    uint32_t remaining = Update(done, total, now);
    EXPECT_LE(remaining, (total - done) / 1000) << i;  // never a converted infinity
  }
  EXPECT_GT(Update(done + 2000, total, now + 1), 0u);
  // Zero progress in a second is a zero sample, not a division by zero.
  for (int i = 0; i < 25; ++i) Update(done, total, now + 2 + i);
  SUCCEED();
}

TEST_F(TransferRateEstimatorTest, HugeAndOddInputsStayInRange) {
  for (int i = 1; i <= 11; ++i) Update((uint64_t)i, UINT64_MAX, (uint64_t)i * 1000000);  // rates far below 1 B/s
  EXPECT_EQ(Update(12, UINT64_MAX, 12000000), UINT32_MAX);  // saturates instead of overflowing
  EXPECT_EQ(Update(5, 1, 13000000), 0u);                    // done past the total
}

// A transfer that restarts reports fewer bytes done: the negative rate gives
// no estimate rather than a negative number converted to seconds.
TEST_F(TransferRateEstimatorTest, BackwardsProgressGivesNoEstimate) {
  Update(1000000, 2000000, 100);
  for (int i = 1; i <= 10; ++i) Update(1000000 - 1000u * i, 2000000, 100 + i);
  EXPECT_EQ(Update(900000, 2000000, 111), 0u);
}

TEST(TransferRateEstimator, MissingEstimatorAndZeroTotal) {
  EXPECT_EQ(TransferRateEstimator_Update(nullptr, 1, 2), 0u);
  EXPECT_EQ(TransferRateEstimator_Release(nullptr), kMXPStatus_BadReference);
  EXPECT_EQ(TransferRateEstimator_Create(nullptr), kMXPStatus_BadArgument);
  TransferRateEstimatorRef estimator = nullptr;
  ASSERT_EQ(TransferRateEstimator_Create(&estimator), kMXPStatus_NoError);
  EXPECT_EQ(TransferRateEstimator_Update(estimator, 0, 0), 0u);
  EXPECT_EQ(TransferRateEstimator_Update(estimator, 10, 100), 0u);  // reads the real clock
  EXPECT_EQ(TransferRateEstimator_Release(estimator), kMXPStatus_NoError);
}
