// The summary popover of a dual-band station with three problems and five
// clients, from the controller's creation to its laid-out view shown in the
// popover container (aim: 30 ms at most), timed in turns beside its anchor:
// the same form loaded and shown in the container without the popover's
// model, rules or rows. Medians and the ratio come out as counters. Runs
// offscreen unless a platform is set.
#include "app/mainwindow/wb_small_summary_test_support.h"
#include "bench/paired_timing.h"
#include "ui_WBSmallSummaryViewControllerFancy.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace summary_popover_test;

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "summary_popover_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void BM_SummaryPopoverCreationToShown(benchmark::State& state) {
  _Bench_EnsureApplication();
  SummaryStation station;
  station.controller->setFeature('sbDB');
  station.controller->setValueForPath("WiFi.radios.[1].bsRC", Int(36));
  station.controller->setValueForKey("radioChannel5GHz", Int(36));
  station.setProblems({"waNI", "opNW", "ppBP"});
  station.setClients({"Laptop", "Phone", "Living Room TV", "Printer", "Tablet"});
  RecordingHost host;
  host.window.show();
  PairedTimingTurns turns;
  for (auto _ : state) {
    std::unique_ptr<WBSmallSummaryViewController> summary;
    const double time = PairedTiming_Milliseconds([&] {
      summary = station.makeController(&host);
      host.shownPopover.setContentWidget(summary->view());
      host.shownPopover.showRelativeToRectOfViewPreferredEdge(QRect(40, 200, 60, 60), &host.window);
      QCoreApplication::processEvents();
      return summary->ui()->problemsTableView->rowCount() == 3 && host.shownPopover.isVisible();
    });
    host.shownPopover.performClose();
    host.shownPopover.setContentWidget(nullptr);  // the popover owned the view
    summary.reset();
    const double anchor = PairedTiming_Milliseconds([&] {
      auto* form = new QWidget;
      Ui::WBSmallSummaryViewControllerFancy ui;
      ui.setupUi(form);
      form->setFixedSize(form->size());
      host.shownPopover.setContentWidget(form);
      host.shownPopover.showRelativeToRectOfViewPreferredEdge(QRect(40, 200, 60, 60), &host.window);
      QCoreApplication::processEvents();
      return host.shownPopover.isVisible();
    });
    host.shownPopover.performClose();
    host.shownPopover.setContentWidget(nullptr);
    if (time < 0 || anchor < 0) return state.SkipWithError("the popover did not show");
    turns.add(time, anchor);
  }
  state.counters["popover_ms"] = turns.timeMedian();
  state.counters["form_ms"] = turns.anchorMedian();
  state.counters["popover_per_form"] = turns.ratioMedian();
}
BENCHMARK(BM_SummaryPopoverCreationToShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace

