#pragma once
// Timing two kinds of work in turns on a shared machine, so that its load
// falls on both alike: each side's real time in milliseconds, and medians.
#include <algorithm>
#include <chrono>
#include <vector>

// The real time `work` took in milliseconds; -1 when it returned false.
template <class Work>
double PairedTiming_Milliseconds(Work work) {
  const auto begin = std::chrono::steady_clock::now();
  const bool ok = work();
  return ok ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() : -1.0;
}

inline double PairedTiming_Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}
