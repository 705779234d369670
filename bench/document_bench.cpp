// The settings document's costs, each timed in turns beside its anchor:
// - one settings change of the dual-band fixture at level 3 handed to the
//   document: flattened, the tabs decided and every pane's model loaded,
//   beside flattening the same dictionary alone (aim: 20 ms at most);
// - opening a document on a new setup controller until its data shows (the
//   read of the simulated dual-band base station on loopback, footer back to
//   idle, models loaded), beside the same controller's read alone (aim:
//   150 ms at most).
// The medians and their ratios come out as counters.
#include "bench/bench_fixture_controller.h"
#include "bench/bench_simulated_controller.h"
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref_internal.h"
#include "document/window/wb_document.h"
#include "settings/settings_flat.h"
#include "settings/settings_screens.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The static locals are set up on the first call only, so both benchmarks share one application,
// which is never deleted. QApplication keeps references to argc and argv for its whole life, so
// they are static too.
void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "document_bench";
  static char* argv[] = {name, nullptr};
  // Has to come before the constructor below, which picks the platform plugin; "offscreen" lets
  // the widgets run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// One controller, one settings dictionary and one document serve all turns, so each turn times a
// change handed to a document that already exists, not the making of it.
void BM_SettingsChangeFlattenedAndEveryModelLoaded(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  std::shared_ptr<WBSetupController> controller = Bench_MakeFixtureController(120);
  if (!controller) return state.SkipWithError("no controller over the fixture");
  if (controller->setSettingsLevel(3) != 0 || SettingsContext_SetEditing(controller->settingsContext(), true) != 0) {
    return state.SkipWithError("level 3");
  }
  // Copied once, before the loop: the document and the anchor flatten this same dictionary in each
  // turn, so the ratio compares like with like.
  wb::Ref<wb::Dictionary> settings;
  if (SettingsContext_CopyAllSettings(controller->settingsContext(), &settings) != 0 || !settings) {
    return state.SkipWithError("no settings");
  }
  auto document = std::make_unique<WBDocument>();
  document->setDisplayedAsASheet(false);
  document->setSetupController(controller);
  PairedTimingTurns turns;
  for (auto _ : state) {
    // The result of the timed function says whether the work succeeded; a failure is read below as
    // a time under zero.
    const double time = PairedTiming_Milliseconds([&] {
      document->settingsChanged(settings.get(), 0);
      return document->dataIsLoaded();
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      // Declared inside the timed function, so the anchor pays for releasing its flat dictionary
      // as well as for building it.
      wb::Ref<wb::Dictionary> flat;
      const bool flattened = Settings_CopyFlatSettingsDict(settings.get(), true, &flat) == 0;
      benchmark::DoNotOptimize(flat);
      return flattened;
    });
    // Checked before the turn is added, so a failed change ends the run instead of entering the
    // medians.
    if (time < 0 || anchor < 0) return state.SkipWithError("a change failed");
    turns.add(time, anchor);
  }
  state.counters["change_ms"] = turns.timeMedian();
  state.counters["flatten_ms"] = turns.anchorMedian();
  state.counters["change_per_flatten"] = turns.ratioMedian();
  // The number of flattened settings the times belong to, or 0 when the document holds no flat
  // dictionary.
  state.counters["settings"] = document->flatSettingsDict() ? document->flatSettingsDict()->count() : 0;
  document.reset();
  controller->closeAllConnections(true);
}
BENCHMARK(BM_SettingsChangeFlattenedAndEveryModelLoaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each turn makes two new controllers on the one simulated device, so neither read starts from
// what an earlier turn left in its controller. The first opens a document, the second only reads.
void BM_OpeningUntilTheDataShowsOnLoopback(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  wb::testing::SimulatedDevice device;
  if (device.init("basestation_dualband") != 0) return state.SkipWithError("no device");
  PairedTimingTurns turns;
  for (auto _ : state) {
    std::shared_ptr<WBSetupController> controller = Bench_SimulatorController(device);
    std::shared_ptr<WBSetupController> anchorController = Bench_SimulatorController(device);
    if (!controller || !anchorController) return state.SkipWithError("no controller");
    // Declared outside the timed function so that the document outlives it: building the document
    // is timed, tearing it down is not.
    std::unique_ptr<WBDocument> document;
    const double time = PairedTiming_Milliseconds([&] {
      document = std::make_unique<WBDocument>();
      document->setDisplayedAsASheet(false);
      document->setSetupController(controller);
      // Puts the document in state 2 before the read starts. The wait below looks for the state to
      // leave 2, so from another state that half of its condition would hold at once.
      document->setReadWriteStateWithName(2, "Box");
      if (controller->readAllPropertiesFromBaseAsync() != 0) return false;
      Bench_SpinUntil([&] { return document->readWriteState() != 2 && document->dataIsLoaded(); });
      // Leaving state 2 is not enough: an end in a state other than 1 makes the turn a failure.
      return document->readWriteState() == 1;
    });
    // The anchor has no document to watch, so this object reports the end of its read. It is added
    // before the read starts, so that the end cannot be missed.
    auto end = std::make_shared<BenchReadEnd>();
    anchorController->setupDelegates().add(end);
    const double anchor = PairedTiming_Milliseconds([&] {
      if (anchorController->readAllPropertiesFromBaseAsync() != 0) return false;
      // The acquire load keeps the read of the status below from being moved ahead of the wait.
      Bench_SpinUntil([&] { return end->done.load(std::memory_order_acquire); });
      return end->status == 0;
    });
    // Torn down before the check for failure, so a failed turn also drops its document and closes
    // both controllers' connections.
    document.reset();
    controller->closeAllConnections(true);
    anchorController->closeAllConnections(true);
    if (time < 0 || anchor < 0) return state.SkipWithError("a read failed");
    turns.add(time, anchor);
  }
  state.counters["open_ms"] = turns.timeMedian();
  state.counters["read_ms"] = turns.anchorMedian();
  state.counters["open_per_read"] = turns.ratioMedian();
}
// The count is fixed, so the medians come from 15 turns however long an opening takes.
BENCHMARK(BM_OpeningUntilTheDataShowsOnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace
