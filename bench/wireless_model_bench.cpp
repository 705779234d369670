// The wireless model's costs on the dual-band fixture, each timed in turns
// beside its anchor, thirty reads of radio settings through the same
// controller (what a load mostly is):
// - loading the model: every value, the menus, the options and the channel
//   lists (aim: 5 ms at most);
// - saving it unchanged: every write into the device model (aim: 2 ms at
//   most);
// - saving it after a rename, where the device model derives the WPA key of
//   each radio again for the new name (PBKDF2, 4096 rounds per radio).
// The medians and their ratios come out as counters.
#include "bench/bench_fixture_controller.h"
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_wireless_model.h"
#include "settings/settings_table.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "wireless_model_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

std::shared_ptr<WBSetupController> _Controller() {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  std::shared_ptr<WBSetupController> controller = Bench_MakeFixtureController(120);
  if (controller && controller->setSettingsLevel(3) != 0) return nullptr;
  return controller;
}

bool _AnchorReads(WBSetupController& controller) {
  static const char* const kPaths[] = {"WiFi.radios.[*].raNm", "WiFi.radios.[0].raNm", "WiFi.radios.[*].bsSM",
                                       "WiFi.radios.[*].bsNM", "WiFi.radios.[*].raCh", "WiFi.radios.[1].raCh"};
  for (int i = 0; i < 5; ++i) {
    for (const char* path : kPaths) {
      wb::ValuePtr value;
      if (controller.copyValueForSettingPath(&value, path) != 0) return false;
      benchmark::DoNotOptimize(value);
    }
  }
  return true;
}

void BM_WirelessModelLoad(benchmark::State& state) {
  std::shared_ptr<WBSetupController> controller = _Controller();
  if (!controller) return state.SkipWithError("no controller over the fixture");
  PairedTimingTurns turns;
  for (auto _ : state) {
    auto model = std::make_unique<WBWirelessModel>();
    model->setSetupController(controller);
    const double time = PairedTiming_Milliseconds([&] {
      model->loadData();
      return !model->networkName().isEmpty();
    });
    const double anchor = PairedTiming_Milliseconds([&] { return _AnchorReads(*controller); });
    if (time < 0 || anchor < 0) return state.SkipWithError("a load failed");
    turns.add(time, anchor);
  }
  state.counters["load_ms"] = turns.timeMedian();
  state.counters["anchor_ms"] = turns.anchorMedian();
  state.counters["load_per_anchor"] = turns.ratioMedian();
  controller->closeAllConnections(true);
}
BENCHMARK(BM_WirelessModelLoad)->Iterations(200)->Unit(benchmark::kMillisecond);

void _BenchSave(benchmark::State& state, bool rename) {
  std::shared_ptr<WBSetupController> controller = _Controller();
  if (!controller) return state.SkipWithError("no controller over the fixture");
  auto model = std::make_unique<WBWirelessModel>();
  model->setSetupController(controller);
  model->loadData();
  PairedTimingTurns turns;
  int turn = 0;
  for (auto _ : state) {
    if (rename) model->setNetworkName(QStringLiteral("Attic %1").arg(++turn));
    const double time = PairedTiming_Milliseconds([&] { return model->saveData(); });
    const double anchor = PairedTiming_Milliseconds([&] { return _AnchorReads(*controller); });
    if (time < 0 || anchor < 0) return state.SkipWithError("a save failed");
    turns.add(time, anchor);
  }
  state.counters["save_ms"] = turns.timeMedian();
  state.counters["anchor_ms"] = turns.anchorMedian();
  state.counters["save_per_anchor"] = turns.ratioMedian();
  controller->closeAllConnections(true);
}

void BM_WirelessModelSave(benchmark::State& state) { _BenchSave(state, false); }
BENCHMARK(BM_WirelessModelSave)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_WirelessModelSaveAfterRename(benchmark::State& state) { _BenchSave(state, true); }
BENCHMARK(BM_WirelessModelSaveAfterRename)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
