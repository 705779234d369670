// The presentation value of every key of a level-3 screen on the dual-band
// fixture, with lists, problems, firewall entries and profiles filled in:
// the value read (raw read and presentation) beside its anchor, the raw
// read alone, which holds the device reads. "beyond_ms" is the median over
// the pairs of what one sweep of value reads takes beyond the sweep of raw
// reads; "raw_per_value" the median of the raw sweep's time divided by the
// value sweep's (1 is as fast as the raw reads). The presentation alone,
// over raw values read once before, is timed too.
#include "bench/paired_timing.h"
#include "bench/settings_filled_screen.h"
#include "settings/settings_presentation.h"
#include "settings/settings_values.h"

#include <benchmark/benchmark.h>

#include <string_view>
#include <utility>
#include <vector>

namespace {

// One sweep of the keys through `read`; the number of keys shown.
template <class Read>
size_t Sweep(FilledScreen& screen, Read read) {
  size_t shown = 0;
  for (const char* key : kLevelKeys) {
    wb::ValuePtr value;
    if (read(screen.context, key, &value) == kMXPStatus_NoError) ++shown;
    benchmark::DoNotOptimize(value);
  }
  return shown;
}

void Report(benchmark::State& state, size_t shown) {
  state.SetItemsProcessed(int64_t(state.iterations() * kLevelKeys.size()));
  state.counters["keys"] = double(kLevelKeys.size());
  state.counters["shown"] = double(shown);
}

void BM_Level3_RawReads(benchmark::State& state) {
  FilledScreen screen;
  size_t shown = 0;
  for (auto _ : state) shown = Sweep(screen, SettingsContext_CopyRawValueForSettingKey);
  Report(state, shown);
}
BENCHMARK(BM_Level3_RawReads)->Unit(benchmark::kMicrosecond);

void BM_Level3_ValueReads(benchmark::State& state) {
  FilledScreen screen;
  size_t shown = 0;
  for (auto _ : state) shown = Sweep(screen, SettingsContext_CopyValueForSettingKey);
  Report(state, shown);
}
BENCHMARK(BM_Level3_ValueReads)->Unit(benchmark::kMicrosecond);

// The presentation alone, over the raw values the keys have.
void BM_Level3_PresentationOnly(benchmark::State& state) {
  FilledScreen screen;
  std::vector<std::pair<const char*, wb::ValuePtr>> raws;
  for (const char* key : kLevelKeys) {
    wb::ValuePtr raw;
    if (SettingsContext_CopyRawValueForSettingKey(screen.context, key, &raw) == kMXPStatus_NoError) {
      raws.emplace_back(key, std::move(raw));
    }
  }
  size_t shown = 0;
  for (auto _ : state) {
    shown = 0;
    for (const auto& [key, raw] : raws) {
      wb::ValuePtr value;
      if (SettingsContext_CopyPresentationValue(screen.context, key, raw.get(), &value) == kMXPStatus_NoError) ++shown;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * raws.size()));
  state.counters["raw_values"] = double(raws.size());
  state.counters["shown"] = double(shown);
}
BENCHMARK(BM_Level3_PresentationOnly)->Unit(benchmark::kMicrosecond);

// Value reads and raw reads in turns, so that a shared machine's load falls
// on both alike.
void BM_Level3_ValueReadsBesideRawReads(benchmark::State& state) {
  FilledScreen screen;
  std::vector<double> ratios, values, raws, beyond;
  auto timed = [&screen](auto read) { return PairedTiming_Milliseconds([&] { return Sweep(screen, read) > 0; }); };
  for (auto _ : state) {
    const bool rawFirst = ratios.size() % 2 == 1;
    const double r1 = rawFirst ? timed(SettingsContext_CopyRawValueForSettingKey) : 0;
    const double v = timed(SettingsContext_CopyValueForSettingKey);
    const double r = rawFirst ? r1 : timed(SettingsContext_CopyRawValueForSettingKey);
    if (v < 0 || r < 0) {
      state.SkipWithError("nothing shown");
      break;
    }
    values.push_back(v);
    raws.push_back(r);
    beyond.push_back(v - r);
    ratios.push_back(r / v);
  }
  state.counters["raw_per_value"] = PairedTiming_Median(ratios);
  state.counters["beyond_ms"] = PairedTiming_Median(beyond);
  state.counters["value_ms"] = PairedTiming_Median(values);
  state.counters["raw_ms"] = PairedTiming_Median(raws);
}
BENCHMARK(BM_Level3_ValueReadsBesideRawReads)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

}  // namespace
