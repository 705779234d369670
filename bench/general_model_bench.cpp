// The general model's load with 64 statistics entries (aim: 5 ms at most),
// timed in turns beside its anchor, the read of the same "stat" value from
// the controller as Qt values alone. Each turn loads a fresh model, so the
// statistics tree is built every time. The medians and their ratio come out
// as counters.
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/model_values.h"
#include "document/models/wb_general_model.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "general_model_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Builds the "stat" value with `count` entries, each a title and two lines of text stored as
// bytes. The multiplier varies the text: entry 1 reads "value 7919" and entry 63 "value 498897".
wb::Ref<wb::Dictionary> _Bench_Statistics(int count) {
  auto entries = wb::Array::create();
  for (int i = 0; i < count; ++i) {
    auto entry = wb::Dictionary::create();
    entry->set("title", wb::MakeString("Counter " + std::to_string(i)));
    const std::string text = "value " + std::to_string(i * 7919) + "\nsecond line of the value";
    entry->set("data", wb::Data::create(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    entries->append(entry);
  }
  auto stats = wb::Dictionary::create();
  stats->set("entries", entries);
  stats->set("anonUUID", wb::MakeString("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
  return stats;
}

// The fake controller answers from values set here by code, so no device or network is part of
// either time. The model's load and the anchor both draw on the same 64 entries.
void BM_GeneralModelLoadWith64Statistics(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  auto fake = FakeSetupController::create();
  fake->setValueForCode('syNm', wb::MakeString("Office"));
  fake->setValueForCode('syPW', wb::MakeString("device-pw"));
  fake->setValueForCode('sttE', wb::MakeBoolean(false));
  fake->setValueForCode('stat', _Bench_Statistics(64));
  auto record = wb::Dictionary::create();
  record->set("syWV", wb::MakeNumber(120));
  record->set("syVs", wb::MakeString("7.9.1"));
  BSRef device = nullptr;
  if (BSCreateWithRecord(&device, record.get()) != 0) return state.SkipWithError("no device handle");
  BSAddFeature(device, 'AnSt');
  fake->setDeviceHandle(device);
  PairedTimingTurns turns;
  // Lives outside the loop so that the last turn's row count can be reported as a counter.
  qsizetype rows = 0;
  for (auto _ : state) {
    // Making the model and giving it the controller stay outside the timing, which covers loadData
    // and the count of its rows.
    auto model = std::make_unique<WBGeneralModel>();
    model->setSetupController(fake);
    const double time = PairedTiming_Milliseconds([&] {
      model->loadData();
      rows = model->anonymousStats().size();
      // A load counts only with exactly 65 rows, one more than the 64 entries put in; a shorter or
      // longer list ends the run.
      return rows == 65;
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      wb::ValuePtr value;
      // The anchor takes the value through the controller and converts it whole, without a model;
      // an invalid variant counts as a failure.
      if (fake->copyValueForBSSetting(&value, 'stat') != 0) return false;
      QVariant converted = ModelValue_ToVariant(value.get());
      benchmark::DoNotOptimize(converted);
      return converted.isValid();
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("a load failed");
    turns.add(time, anchor);
  }
  state.counters["load_ms"] = turns.timeMedian();
  state.counters["read_ms"] = turns.anchorMedian();
  state.counters["load_per_read"] = turns.ratioMedian();
  state.counters["rows"] = double(rows);
  // The fake lets go of the handle before it is released, so it is not left pointing at a released
  // one.
  fake->setDeviceHandle(nullptr);
  BSRelease(device);
}
BENCHMARK(BM_GeneralModelLoadWith64Statistics)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
