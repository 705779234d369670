// The shipped settings table: loading it (once per process; aim: 2 ms or
// less) and building its levels on the dual-band fixture with a busy
// device's lists (level 3 while editing, aim: 10 ms or less; level 1, aim:
// 3 ms or less). Each step is timed in turns with an anchor, reading and
// decoding the dual-band device fixture, so that a shared machine's load
// falls on both alike: "<step>_ms" and "anchor_ms" are medians over the
// pairs, "<step>_per_anchor" the median of the step's time divided by the
// anchor's.
#include "bench/paired_timing.h"
#include "bench/settings_filled_screen.h"
#include "testing/fixtures/device_fixtures.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

bool Anchor() { return wb::testing::LoadDeviceFixture("basestation_dualband") != nullptr; }

// `work` and the anchor in turns, one pair per iteration.
template <class Work>
void Paired(benchmark::State& state, const std::string& name, Work work) {
  std::vector<double> times, anchors, ratios;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds(work);
    const double anchor = PairedTiming_Milliseconds(Anchor);
    if (time < 0 || anchor < 0) {
      state.SkipWithError((name + " or the anchor failed").c_str());
      return;
    }
    times.push_back(time);
    anchors.push_back(anchor);
    ratios.push_back(time / anchor);
  }
  state.counters[name + "_ms"] = PairedTiming_Median(times);
  state.counters["anchor_ms"] = PairedTiming_Median(anchors);
  state.counters[name + "_per_anchor"] = PairedTiming_Median(ratios);
}

void BM_LoadShippedTable(benchmark::State& state) {
  Paired(state, "load", [] {
    SettingsProtocol_Finalize();
    SettingsProtocol_Initialize();
    return SettingsProtocol_CopyTable() != nullptr;
  });
}
BENCHMARK(BM_LoadShippedTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BuildLevel(benchmark::State& state, uint32_t level, bool editing) {
  SettingsProtocol_Finalize();
  FilledScreen screen;
  screen.showLevel(level, editing);
  size_t shown = 0;
  Paired(state, "build", [&] {
    wb::Ref<wb::Dictionary> settings;
    if (SettingsContext_CopyAllSettings(screen.context, &settings) != kMXPStatus_NoError) return false;
    shown = SettingsScreen_CountSettings(settings.get());
    benchmark::DoNotOptimize(settings);
    return true;
  });
  state.counters["settings"] = double(shown);
}

void BM_BuildShippedLevel3Editing(benchmark::State& state) { BuildLevel(state, 3, true); }
BENCHMARK(BM_BuildShippedLevel3Editing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildShippedLevel1(benchmark::State& state) { BuildLevel(state, 1, false); }
BENCHMARK(BM_BuildShippedLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
