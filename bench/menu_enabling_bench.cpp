// One opening of the main menu's Base Station menu: every bound item takes
// its enabling property and the diagnostics item is shown or hidden (aim:
// 100 µs at most), with a document open on a read device that has every
// capability those properties look at. Timed in turns beside its anchor,
// the same items set enabled with fixed values, so the ratio is what the
// properties cost over the menu's own updates. Medians and their ratio come
// out as counters, per opening.
#include "app/mainwindow/recording_document_test_support.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_command_services.h"
#include "app/mainwindow/wb_topo_window.h"
#include "bench/paired_timing.h"
#include "device/mxp/mxp_types.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kOpeningsPerTurn = 200;

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "menu_enabling_bench";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Stands for a device that was read: the fake answers for it.
BSRef _Bench_DeviceHandle() {
  static int device;
  return reinterpret_cast<BSRef>(&device);
}

void BM_MenuEnablingForOneOpening(benchmark::State& state) {
  _Bench_EnsureApplication();
  auto controller = FakeSetupController::create();
  controller->setDeviceHandle(_Bench_DeviceHandle());
  controller->setFeature(MXPCode("AnSt"));
  controller->setFeature(MXPCode("WSC-"));
  controller->setValueForPath("WiFi.radios.[*].bsNM", wb::MakeNumber(0));
  controller->setValueForPath("WiFi.radios.[*].bsSM", wb::MakeNumber(6));
  RecordingDocument document;
  document.controller = controller;
  const WBDocumentServices saved = WBDocumentServices_Shared();
  WBDocumentServices_Shared().currentDocument = [&document]() -> WBDocumentInterface* { return &document; };
  WBDocumentServices_Shared().documents = [&document] { return std::vector<WBDocumentInterface*>{&document}; };
  // A printer sheet registered, so that its item asks canAddWiFiPrinter too.
  const WBDocumentCommandServices savedCommands = WBDocumentCommandServices_Shared();
  WBDocumentCommandServices_Shared().addWiFiPrinter = [](WBDocumentInterface*, std::shared_ptr<WBSetupController>,
                                                          QWidget*) { return std::shared_ptr<QObject>(); };

  WaveboxUtilityDeskelAppDelegate delegate;
  delegate.setPausedNodeCount([] { return 0; });
  delegate.setWaitingRemovalCount([] { return 0; });
  WBTopoWindow window;
  delegate.bindMainMenu(&window);
  QMenu* menu = window.findChild<QMenu*>("menuBaseStation");
  std::vector<QAction*> items;
  for (QAction* item : window.findChildren<QAction*>()) {
    if (!item->isSeparator() && item->menu() == nullptr) items.push_back(item);
  }

  PairedTimingTurns turns;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kOpeningsPerTurn; ++i) {
        delegate.validateMenuItems();
        delegate.menuWillOpen(menu);
      }
      return window.menuItemWithTag(4002)->isEnabled() &&
             window.findChild<QAction*>("actionAddWirelessPrinter")->isEnabled();
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kOpeningsPerTurn; ++i) {
        for (QAction* item : items) item->setEnabled(true);
      }
      return true;
    });
    if (time < 0) {
      WBDocumentServices_Shared() = saved;
      WBDocumentCommandServices_Shared() = savedCommands;
      return state.SkipWithError("an item the device allows stayed disabled");
    }
    turns.add(time, anchor);
  }
  WBDocumentServices_Shared() = saved;
  WBDocumentCommandServices_Shared() = savedCommands;
  state.counters["opening_us"] = turns.timeMedian() * 1000.0 / kOpeningsPerTurn;
  state.counters["anchor_us"] = turns.anchorMedian() * 1000.0 / kOpeningsPerTurn;
  state.counters["opening_per_anchor"] = turns.ratioMedian();
  state.counters["items"] = double(items.size());
}
BENCHMARK(BM_MenuEnablingForOneOpening)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
