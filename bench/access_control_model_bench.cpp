// The access-control model's load of 256 entries of two rules each (aim:
// 10 ms at most), timed in turns beside its anchor, the read of the same
// "tACL" value from the controller as Qt values alone. Each turn loads a
// fresh model, as the timed access sheet does when it opens; the model goes
// outside the timing. The medians and their ratio come out as counters.
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "document/models/model_values.h"
#include "document/models/wb_access_control_model.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCoreApplication>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "access_control_model_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

wb::ValuePtr _Bench_AccessControl(int count) {
  QVariantList entries;
  for (int i = 0; i < count; ++i) {
    const QString mac = QString("00:11:22:33:%1:%2").arg(i / 256, 2, 16, QChar('0')).arg(i % 256, 2, 16, QChar('0'));
    entries << QVariantMap{{"macAddress", i == 0 ? QString("00:00:00:00:00:00") : mac},
                           {"description", QString("Client %1").arg(i)},
                           {"expiryTime", -1},
                           {"wirelessAccessTimes", QVariantList{"days=mtwtf--;t=7:30-21", "days=-----ss;t=9-23"}}};
  }
  return ModelValue_FromVariant(QVariantMap{{"entries", entries}});
}

void BM_AccessControlModelLoadWith256Entries(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  auto fake = FakeSetupController::create();
  fake->setValueForCode(kAccessControlSetting, _Bench_AccessControl(256));
  PairedTimingTurns turns;
  qsizetype rows = 0;
  for (auto _ : state) {
    auto model = std::make_unique<WBAccessControlModel>();
    model->setSetupController(fake);
    const double time = PairedTiming_Milliseconds([&] {
      model->loadData();
      rows = model->entries().size();
      return rows == 256 && model->isValid();
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      wb::ValuePtr value;
      if (fake->copyValueForBSSetting(&value, kAccessControlSetting) != 0) return false;
      QVariant converted = ModelValue_ToVariant(value.get());
      benchmark::DoNotOptimize(converted);
      return converted.isValid();
    });
    model.reset();
    if (time < 0 || anchor < 0) return state.SkipWithError("a load failed");
    turns.add(time, anchor);
  }
  state.counters["load_ms"] = turns.timeMedian();
  state.counters["read_ms"] = turns.anchorMedian();
  state.counters["load_per_read"] = turns.ratioMedian();
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_AccessControlModelLoadWith256Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
