// The Internet tab's costs, each timed in turns beside its anchor:
// - loading the Internet model from a setup controller over the dual-band
//   fixture (with IPv6 and wide-area registration), beside reading the same
//   settings by code through the controller alone (aim: 5 ms a load at most);
// - laying out the advanced sheet after a section appeared or went (placing
//   its visible sections, without the animated resize), beside the same
//   change with the sections' frames set unchanged (aim: 5 ms a layout at
//   most).
// The medians and their ratios come out as counters.
#include "bench/bench_fixture_controller.h"
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_internet_model.h"
#include "document/panes/wb_internet_view_controller.h"
#include "settings/settings_table.h"

#include <QApplication>
#include <QDialog>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kLoads = 20;
constexpr int kLayouts = 200;
// What a full load reads by code.
constexpr const char* kLoadedCodes[] = {
    "waIP", "waSM", "waRA", "waD1", "waD2", "waDN", "waC1", "waC2", "waC3", "bsIC", "bs6C", "bs6M",
    "6Wad", "6Wgw", "bs6S", "bs6P", "6NS1", "6NS2", "6Lad", "6CWa", "6CWg", "bsCP", "6NSa", "6NSb",
    "6CLa", "6Wte", "bsPC", "peID", "peUN", "pePW", "peSN", "wbEn", "wbHN", "wbHU", "wbHP"};

void _EnsureApplication() {
  static int argc = 1;
  static char name[] = "internet_model_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

std::shared_ptr<WBSetupController> _Controller() {
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  std::shared_ptr<WBSetupController> controller = Bench_MakeFixtureController(120);
  if (!controller) return nullptr;
  for (const char* feature : {"ip6N", "i6G2", "i6NR", "wHLN"})
    BSAddFeature(controller->bsRef(), FourCCFromNSString(feature));
  return controller;
}

void BM_InternetModelLoad(benchmark::State& state) {
  _EnsureApplication();
  std::shared_ptr<WBSetupController> controller = _Controller();
  if (!controller) return state.SkipWithError("no controller over the fixture");
  WBInternetModel model;
  model.setSetupController(controller);
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double anchor = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kLoads; ++i) {
        for (const char* code : kLoadedCodes) {
          wb::ValuePtr value;
          controller->copyValueForBSSetting(&value, FourCCFromNSString(code));
          benchmark::DoNotOptimize(value);
        }
      }
      return true;
    });
    const double time = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kLoads; ++i) model.loadData();
      return model.internetOptions() && model.internetOptions()->dataLoaded();
    });
    if (time < 0) return state.SkipWithError("the model did not load");
    turns.add(time, anchor);
  }
  state.counters["load_ms"] = turns.timeMedian() / kLoads;
  state.counters["anchor_ms"] = turns.anchorMedian() / kLoads;
  state.counters["load_per_anchor"] = turns.ratioMedian();
}
BENCHMARK(BM_InternetModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_InternetSheetLayout(benchmark::State& state) {
  _EnsureApplication();
  std::shared_ptr<WBSetupController> controller = _Controller();
  if (!controller) return state.SkipWithError("no controller over the fixture");
  WBInternetViewController pane;
  pane.internetModel()->setSetupController(controller);
  pane.internetModel()->loadData();
  QDialog* sheet = pane.advancedOptionsSheet();
  // Each layout follows a section that appears or goes, so that the
  // sections below it move.
  QWidget* toggled = sheet->findChild<QWidget*>(QStringLiteral("advancedIPv6ModeView"));
  if (!toggled) return state.SkipWithError("no mode section");
  QList<QWidget*> sections;
  for (QWidget* child : sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    sections += child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  }
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double anchor = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kLayouts; ++i) {
        toggled->setHidden(i % 2 == 0);
        for (QWidget* section : sections) section->setGeometry(section->geometry());
      }
      return true;
    });
    const double time = PairedTiming_Milliseconds([&] {
      int height = 0;
      for (int i = 0; i < kLayouts; ++i) {
        toggled->setHidden(i % 2 == 0);
        height = pane.resizeAdvancedOptionsContent().height();
      }
      return height > 0;
    });
    if (time < 0) return state.SkipWithError("no layout");
    turns.add(time, anchor);
  }
  state.counters["layout_ms"] = turns.timeMedian() / kLayouts;
  state.counters["anchor_ms"] = turns.anchorMedian() / kLayouts;
  state.counters["layout_per_anchor"] = turns.ratioMedian();
}
BENCHMARK(BM_InternetSheetLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace
