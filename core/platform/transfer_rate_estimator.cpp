#include "core/platform/transfer_rate_estimator.h"

#include "core/log/log.h"
#include "core/text/time_calendar.h"

#include <algorithm>
#include <cmath>
#include <new>

WB_LOG_CATEGORY_DEFINE(transfer_rate, "transfer_rate", kLogLevelOff, 0);

static constexpr int kSampleCount = 10;

struct TransferRateEstimator {
  bool firstCycle = true;
  float samples[kSampleCount] = {};  // bytes per second
  uint32_t sampleIndex = 0;          // 0 to kSampleCount
  uint64_t lastBytes = 0;
  uint64_t lastTime = 0;             // whole seconds of the monotonic clock
  float rateEstimate = 0;
};

MXPStatus TransferRateEstimator_Create(TransferRateEstimatorRef* outEstimator) {
  if (!outEstimator) {
    WB_LOG(transfer_rate, kLogLevelError, "### create: no out-parameter\n");
    return kMXPStatus_BadArgument;
  }
  TransferRateEstimator* estimator = new (std::nothrow) TransferRateEstimator;
  if (!estimator) {
    WB_LOG(transfer_rate, kLogLevelError, "### create: out of memory\n");
    return kMXPStatus_NoMemory;
  }
  *outEstimator = estimator;
  return kMXPStatus_NoError;
}

MXPStatus TransferRateEstimator_Release(TransferRateEstimatorRef estimator) {
  if (!estimator) {
    WB_LOG(transfer_rate, kLogLevelError, "### release: no estimator\n");
    return kMXPStatus_BadReference;
  }
  delete estimator;
  return kMXPStatus_NoError;
}

static float _MeanOfMiddleSix(float sorted[kSampleCount]) {
  float sum = 0;
  for (int i = 2; i < 8; ++i) sum += sorted[i];
  return sum / 6;
}

// Whole seconds for `remaining` bytes at `rate`, saturating; a rate that is
// not a positive finite number gives no estimate.
static uint32_t _SecondsRemaining(double remaining, float rate) {
  if (!(rate > 0) || !std::isfinite(rate) || !(remaining > 0)) return 0;
  double seconds = remaining / rate;
  if (!std::isfinite(seconds) || seconds >= (double)UINT32_MAX) return UINT32_MAX;
  return (uint32_t)seconds;
}

uint32_t TransferRateEstimator_Update(TransferRateEstimatorRef estimator, uint64_t bytesDone, uint64_t bytesTotal) {
  if (!estimator || bytesTotal == 0) return 0;
  uint64_t nowSeconds = Time_UpTicks() / Time_UpTicksPerSecond();
  // Within one clock second no rate can be measured (it would be infinite or
  // undefined): keep the last reading so that these bytes count next time.
  if (nowSeconds > estimator->lastTime) {
    double bytes = (double)bytesDone - (double)estimator->lastBytes;
    float sample = (float)(bytes / (double)(nowSeconds - estimator->lastTime));
    if (estimator->sampleIndex < kSampleCount) {
      estimator->samples[estimator->sampleIndex++] = sample;
    } else {
      std::sort(estimator->samples, estimator->samples + kSampleCount);
      estimator->sampleIndex = 0;
      estimator->firstCycle = false;
      if (bytesTotal != bytesDone && sample != 0) estimator->rateEstimate = _MeanOfMiddleSix(estimator->samples);
    }
    estimator->lastTime = nowSeconds;
    estimator->lastBytes = bytesDone;
  }
  return _SecondsRemaining((double)bytesTotal - (double)bytesDone, estimator->rateEstimate);
}
