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
  if (!work()) return -1.0;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

inline double PairedTiming_Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The turns of a paired timing: each side's time per turn and their ratio.
struct PairedTimingTurns {
  std::vector<double> times, anchors, ratios;

  void add(double time, double anchor) {
    times.push_back(time);
    anchors.push_back(anchor);
    ratios.push_back(time / anchor);
  }
  double timeMedian() const { return PairedTiming_Median(times); }
  double anchorMedian() const { return PairedTiming_Median(anchors); }
  double ratioMedian() const { return PairedTiming_Median(ratios); }
};
