#pragma once
// Predicts the seconds remaining of a transfer from how many bytes are done:
// it keeps ten rate samples per cycle and, at the end of each cycle, takes
// the mean of the six middle ones as its estimate. One thread at a time may
// use an estimator; its owner releases it.
#include "host/status.h"

#include <cstdint>

struct TransferRateEstimator;
using TransferRateEstimatorRef = TransferRateEstimator*;

// A new estimator into `outEstimator`: 0, -6705 without an out-parameter or
// -6728 when memory runs out.
MXPStatus TransferRateEstimator_Create(TransferRateEstimatorRef* outEstimator);

// Frees the estimator: 0, or -6740 for none.
MXPStatus TransferRateEstimator_Release(TransferRateEstimatorRef estimator);

// Records progress and returns the estimated whole seconds remaining, 0 while
// there is no estimate yet (the first ten updates), for a missing estimator
// or for a zero total. Reads the monotonic clock in whole seconds.
uint32_t TransferRateEstimator_Update(TransferRateEstimatorRef estimator, uint64_t bytesDone, uint64_t bytesTotal);
