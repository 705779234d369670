// The Disks pane's model and its disk-task follower, each timed in turns
// beside an anchor on the same data:
// - the model's load of 4 disks of 8 partitions each and 64 accounts (aim:
//   5 ms at most), beside reading the same "MaSt" and "usrd" values from the
//   controller as Qt values alone;
// - the follower's handling of one archive progress report on a device
//   layer (aim: 100 µs at most), beside setting the same bar value and
//   second line on the layer directly.
// The medians and their ratios come out as counters.
#include "app/topoview/net_topo_device_layers.h"
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "document/models/model_values.h"
#include "document/models/wb_disks_model.h"
#include "document/sheets/wb_disk_task_controller.h"
#include "testing/document_setup/disk_settings.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace disk_settings;

// Times two parts of the Disks pane, each against the same work done by hand within the same
// iteration. Both benchmarks first make the application object and set the string folder, then
// prepare their data outside the timed lambdas. Each lambda reports success, and a negative time
// ends the benchmark with an error. The pairs collect in PairedTimingTurns, whose medians become
// the counters. Read those counters rather than the library's own time, which also covers the
// preparation inside the loop.
void _Bench_EnsureApplication() {
  // QApplication keeps references to argc and argv, which must live as long as it does, so they
  // are static as well.
  static int argc = 1;
  static char name[] = "disks_model_bench";
  static char* argv[] = {name, nullptr};
  // Lets the benchmark run without a display, yet respects a platform already chosen. It must come
  // before the QApplication is constructed, since that is when Qt reads it.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void BM_DisksModelLoad4Disks8Partitions64Accounts(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  std::vector<wb::Ref<wb::Dictionary>> disks;
  for (int d = 0; d < 4; ++d) {
    std::vector<wb::Ref<wb::Dictionary>> partitions;
    for (int p = 0; p < 8; ++p) {
      const std::string name = "Partition " + std::to_string(d) + "." + std::to_string(p);
      // The last argument numbers the partitions across all disks, from 0 to 31: disk 2, partition
      // 3 gets 19.
      partitions.push_back(Partition(name.c_str(), 100000, 1000 * p, uint8_t(d * 8 + p)));
    }
    // The first flag is set for disk 0 alone and the last for disk 3 alone, so the disks are not
    // all alike.
    disks.push_back(Disk(d == 0, partitions, d == 3));
  }
  std::vector<wb::Ref<wb::Dictionary>> accounts;
  for (int a = 0; a < 64; ++a) {
    const std::string name = "user" + std::to_string(a);
    // The third argument cycles through 0, 1 and 2, so the accounts mix all three values.
    accounts.push_back(Account(name.c_str(), "account-pass", a % 3, true));
  }
  auto fake = FakeSetupController::create();
  fake->setValueForCode('MaSt', Disks(disks));
  fake->setValueForCode('usrd', Users(accounts));
  fake->setValueForCode('bsFS', wb::MakeBoolean(true));
  fake->setValueForCode('bsFM', wb::MakeNumber(0));
  PairedTimingTurns turns;
  size_t rows = 0;
  for (auto _ : state) {
    // A new model each time, made and connected before the clock starts, so loadData does not meet
    // rows from an earlier load.
    auto model = std::make_unique<WBDisksModel>();
    model->setSetupController(fake);
    const double time = PairedTiming_Milliseconds([&] {
      model->loadData();
      rows = model->partitionList().size() + size_t(model->accountList().size());
      // 4 disks of 8 partitions and 64 accounts must give 96 rows. Change this sum along with the
      // fixture, or the load counts as failed.
      return rows == 32 + 64;
    });
    // The anchor copies the same two settings and converts them, without a model, so the ratio
    // shows what the model adds.
    const double anchor = PairedTiming_Milliseconds([&] {
      wb::ValuePtr mast, usrd;
      if (fake->copyValueForBSSetting(&mast, 'MaSt') != 0 || fake->copyValueForBSSetting(&usrd, 'usrd') != 0) {
        return false;
      }
      QVariant first = ModelValue_ToVariant(mast.get());
      QVariant second = ModelValue_ToVariant(usrd.get());
      benchmark::DoNotOptimize(first);
      benchmark::DoNotOptimize(second);
      return first.isValid() && second.isValid();
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("a load failed");
    turns.add(time, anchor);
  }
  state.counters["load_ms"] = turns.timeMedian();
  state.counters["read_ms"] = turns.anchorMedian();
  state.counters["load_per_read"] = turns.ratioMedian();
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DisksModelLoad4Disks8Partitions64Accounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiskTaskProgressReport(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  // Declared before the follower, which is given its address, so that it is destroyed after the
  // follower's handle.
  NetTopoWaveboxDeviceLayer layer(0);
  auto follower = WBDiskTaskController::initTaskStatusWithController(nullptr);
  follower->setTopoUIObject(&layer);
  // 2 GiB. The ull suffix matters: the result, 2^31, does not fit in a 32-bit int.
  const uint64_t total = 2048ull << 20;
  PairedTimingTurns turns;
  uint64_t done = 0;
  for (auto _ : state) {
    // Advances by 1 MiB plus one byte, giving 1048577, then 2097154. The remainder and the final +
    // 1 keep it between 1 and total, so a report never shows zero or more than the whole.
    done = (done + (1 << 20)) % total + 1;
    auto entry = wb::Dictionary::create();
    entry->set("status", wb::MakeString("archiving"));
    entry->set("bytesDone", wb::Number::createUnsigned(done));
    entry->set("bytesTotal", wb::Number::createUnsigned(total));
    entry->set("timeEstimate", wb::MakeNumber(600));
    auto report = wb::Dictionary::create();
    report->set("daSt", entry);
    const double time = PairedTiming_Milliseconds([&] {
      follower->updateDiskTaskProgress(report.get());
      return !layer.secondaryLabel().isEmpty();
    });
    // Read after the report and outside both timings, so the anchor writes the text the follower
    // has just produced.
    const QString text = follower->lastStatusText();
    const double anchor = PairedTiming_Milliseconds([&] {
      // The fraction done is halved for the bar: 1 GiB of 2 GiB sets 0.25.
      layer.setTopoProgressValue(float(double(done) / double(total)) * 0.5f);
      // The added space makes the label differ from the one already on the layer, so the anchor
      // sets a changed text.
      layer.setSecondaryLabel(text + QLatin1Char(' '));
      return true;
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("a report was not shown");
    // Milliseconds to microseconds, so 0.08 ms is stored as 80. Both sides are scaled alike, which
    // leaves the ratio unchanged.
    turns.add(time * 1000, anchor * 1000);
  }
  state.counters["report_us"] = turns.timeMedian();
  state.counters["layer_us"] = turns.anchorMedian();
  state.counters["report_per_layer"] = turns.ratioMedian();
}
BENCHMARK(BM_DiskTaskProgressReport)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
