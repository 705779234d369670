#pragma once
// Shared with transfer_rate_estimator.cpp and its test only.
#include "core/platform/transfer_rate_estimator.h"

// TransferRateEstimator_Update with the clock's reading given in whole seconds.
uint32_t _TransferRateEstimator_UpdateAt(TransferRateEstimatorRef estimator, uint64_t bytesDone,
                                         uint64_t bytesTotal, uint64_t nowSeconds);
