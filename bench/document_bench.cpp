// The settings document's costs, each timed in turns beside its anchor:
// - one settings change of the dual-band fixture at level 3 handed to the
//   document: flattened, the tabs decided and every pane's model loaded,
//   beside flattening the same dictionary alone (aim: 20 ms at most).
// The medians and their ratios come out as counters.
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref_internal.h"
#include "document/window/wb_document.h"
#include "settings/settings_flat.h"
#include "settings/settings_screens.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "document_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void BM_SettingsChangeFlattenedAndEveryModelLoaded(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
  if (!controller) return state.SkipWithError("no controller");
  wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("syWV", wb::MakeNumber(120));
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", wb::MakeString("Bench"));
  controller->setHailnetRecord(record.get());
  BSRef target = controller->bsRef();
  if (!target || wb::testing::LoadFixtureIntoModel("basestation_dualband", target->model, true, nullptr) != 0) {
    return state.SkipWithError("fixture");
  }
  target->model->SetReadSettingsDone();
  if (controller->setSettingsLevel(3) != 0 || SettingsContext_SetEditing(controller->settingsContext(), true) != 0) {
    return state.SkipWithError("level 3");
  }
  wb::Ref<wb::Dictionary> settings;
  if (SettingsContext_CopyAllSettings(controller->settingsContext(), &settings) != 0 || !settings) {
    return state.SkipWithError("no settings");
  }
  auto document = std::make_unique<WBDocument>();
  document->setDisplayedAsASheet(false);
  document->setSetupController(controller);
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] {
      document->settingsChanged(settings.get(), 0);
      return document->dataIsLoaded();
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      wb::Ref<wb::Dictionary> flat;
      const bool flattened = Settings_CopyFlatSettingsDict(settings.get(), true, &flat) == 0;
      benchmark::DoNotOptimize(flat);
      return flattened;
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("a change failed");
    turns.add(time, anchor);
  }
  state.counters["change_ms"] = turns.timeMedian();
  state.counters["flatten_ms"] = turns.anchorMedian();
  state.counters["change_per_flatten"] = turns.ratioMedian();
  state.counters["settings"] = document->flatSettingsDict() ? document->flatSettingsDict()->count() : 0;
  document.reset();
  controller->closeAllConnections(true);
}
BENCHMARK(BM_SettingsChangeFlattenedAndEveryModelLoaded)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
