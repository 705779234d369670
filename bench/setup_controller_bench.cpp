// WBSetupController's own costs, each timed in turns beside its anchor:
// - one progress report fanned out to 20 setup delegates, from its post on a
//   worker to the last delegate, beside the engine core's report delivered
//   to a bare callback (as BM_ProgressReportLatency of assistant_bench);
// - refreshSettings to settingsChanged at level 3 on the busy dual-band
//   device, beside the level-3 build of settings_table_bench on the same
//   device (the copy thread, the lock and the hop to the main thread come on
//   top of the build).
// The medians and their ratios come out as counters.
#include "bench/bench_fixture_controller.h"
#include "bench/paired_timing.h"
#include "bench/settings_filled_screen.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

// QCoreApplication keeps a reference to argc and the argv pointers for its whole life, so they are
// static. The first call creates the application and nothing deletes it; later benchmarks in the
// process reuse it.
void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "setup_controller_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Runs this thread's event loop until the flag is set, sleeping between events, so deliveries
// queued to this thread can run while it waits. The acquire load pairs with the release stores
// that set the flag, so fields written before them can be read after the wait.
void _Bench_SpinUntil(const std::atomic<bool>& done) {
  while (!done.load(std::memory_order_acquire)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The time the last of `expected` deliveries arrived.
struct Arrivals {
  int expected = 0;
  int seen = 0;
  BenchClock::time_point last;
  std::atomic<bool> done{false};
  // With 20 expected, the first 19 calls only count; the 20th takes the time and raises the flag.
  // The counter is a plain int, so calls for one report must not overlap.
  void arrived() {
    if (++seen < expected) return;
    last = BenchClock::now();
    done.store(true, std::memory_order_release);
  }
};

class CountingDelegate final : public SetupUIDelegate {
 public:
  explicit CountingDelegate(Arrivals* arrivals) : m_arrivals(arrivals) {}
  bool implements(Operation operation) const override { return operation == Operation::ProgressUpdated; }
  void setupProgressUpdatedStatusParamDictForController(uint32_t, MXPStatus, const wb::Dictionary*,
                                                        WBSetupController*) override {
    m_arrivals->arrived();
  }

 private:
  Arrivals* m_arrivals;  // not owned
};

void _Bench_BareDelivery(uint32_t, MXPStatus, const wb::Dictionary*, void* refcon) {
  static_cast<Arrivals*>(refcon)->arrived();
}

// Posts one report from `worker` and waits for its last arrival: seconds.
double _Bench_Report(AssistantContextRef context, const DispatchQueueRef& worker, Arrivals& arrivals, int expected) {
  arrivals.expected = expected;
  arrivals.seen = 0;
  // Reset before the post, because a flag left over from the previous report would end the wait at
  // once.
  arrivals.done.store(false, std::memory_order_relaxed);
  BenchClock::time_point posted;
  DispatchQueue_Async(worker, [&] {
    // Taken on the worker, so the time spent queueing for it is left out.
    posted = BenchClock::now();
    BSAssistant_ProgressWithNumber(context, eBSConfigurationProgressSelector_FirmwareUploadProgress, 0, 1);
  });
  _Bench_SpinUntil(arrivals.done);
  // The last arrival can come before the worker's block has returned. That block uses locals of
  // this call, so an empty block run synchronously on the serial queue makes sure it has finished
  // before they go away.
  DispatchQueue_Sync(worker, [] {});
  return std::chrono::duration<double>(arrivals.last - posted).count();
}

void BM_FanOutTo20Delegates(benchmark::State& state) {
  _Bench_EnsureApplication();
  SettingsProtocol_Initialize();
  constexpr int kDelegates = 20;
  std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
  if (!controller) return state.SkipWithError("no controller");
  Arrivals fannedOut, bare;
  std::vector<std::shared_ptr<CountingDelegate>> delegates;
  for (int i = 0; i < kDelegates; ++i) {
    delegates.push_back(std::make_shared<CountingDelegate>(&fannedOut));
    controller->setupDelegates().add(delegates.back());
  }
  AssistantContextRef anchor = nullptr;
  BSAssistant_ContextCreate(&anchor);
  BSAssistant_SetProgressCallback(anchor, _Bench_BareDelivery, &bare);
  DispatchQueueRef worker = DispatchQueue_CreateSerial("bench worker");
  AssistantContextRef own = BSConfiguration_GetAssistantContext(controller->configContext());
  std::vector<double> times, anchors, ratios;
  for (auto _ : state) {
    const double time = _Bench_Report(own, worker, fannedOut, kDelegates);
    const double anchorTime = _Bench_Report(anchor, worker, bare, 1);
    times.push_back(time);
    anchors.push_back(anchorTime);
    // The two reports are timed back to back, so a slow spell of the machine tends to weigh on
    // both. The counter is the median of these ratios, not the ratio of the two medians.
    ratios.push_back(time / anchorTime);
    // Seconds, for the fan-out alone; the anchor's report does not count in the benchmark's own
    // time.
    state.SetIterationTime(time);
  }
  // Seconds become microseconds: 0.00005 s shows as 50.
  state.counters["fanout_us"] = PairedTiming_Median(times) * 1e6;
  state.counters["anchor_us"] = PairedTiming_Median(anchors) * 1e6;
  state.counters["fanout_per_anchor"] = PairedTiming_Median(ratios);
  BSAssistant_ContextRelease(anchor);
}
BENCHMARK(BM_FanOutTo20Delegates)->UseManualTime();

// The screen's value delegate as a controller's.
class ScreenValues final : public SettingsValueDelegate {
 public:
  // Packs the key into a callback parameter dictionary and passes the request on to
  // ScreenDelegate, whose status comes back unchanged.
  MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) override {
    auto params = wb::Dictionary::create();
    params->set(kSettingsCallbackParamKey_SettingKey, wb::MakeString(key));
    return ScreenDelegate(nullptr, kSettingsCallback_Value, params.get(), outValue);
  }
};

class SettingsArrival final : public SettingsUIDelegate {
 public:
  std::atomic<bool> done{false};
  bool built = false;
  bool implements(Operation operation) const override { return operation == Operation::SettingsChanged; }
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) override {
    // Written before the release store, so the benchmark can read it once its wait ends. A null
    // dictionary counts as a failed build even with a good status.
    built = settings && status == kMXPStatus_NoError;
    done.store(true, std::memory_order_release);
  }
};

void BM_RefreshToSettingsChangedAtLevel3(benchmark::State& state) {
  _Bench_EnsureApplication();
  // The fan-out benchmark initializes the settings protocol and leaves it so; when it has run
  // first, this call ends that before the screen is built.
  SettingsProtocol_Finalize();
  FilledScreen screen;  // the anchor's device
  screen.showLevel(3, true);
  // The same busy device behind the controller.
  std::shared_ptr<WBSetupController> controller = Bench_MakeFixtureController(108);
  if (!controller) return state.SkipWithError("no controller over the fixture");
  BSRef target = controller->bsRef();
  FillDevice(target);
  ScreenValues values;
  controller->setSettingsValueDelegate(&values);
  auto arrival = std::make_shared<SettingsArrival>();
  controller->settingsDelegates().add(arrival);
  if (controller->setSettingsLevel(3) != 0 || SettingsContext_SetEditing(controller->settingsContext(), true) != 0) {
    return state.SkipWithError("level 3");
  }
  std::vector<double> times, anchors, ratios;
  for (auto _ : state) {
    arrival->done.store(false, std::memory_order_relaxed);
    const double time = PairedTiming_Milliseconds([&] {
      controller->refreshSettings();
      _Bench_SpinUntil(arrival->done);
      return arrival->built;
    });
    const double anchorTime = PairedTiming_Milliseconds([&] {
      wb::Ref<wb::Dictionary> settings;
      const bool built = SettingsContext_CopyAllSettings(screen.context, &settings) == kMXPStatus_NoError;
      benchmark::DoNotOptimize(settings);
      return built;
    });
    // A negative time stands for a failed build; the run stops before it can enter the medians.
    if (time < 0 || anchorTime < 0) return state.SkipWithError("a build failed");
    times.push_back(time);
    anchors.push_back(anchorTime);
    ratios.push_back(time / anchorTime);
  }
  state.counters["refresh_ms"] = PairedTiming_Median(times);
  state.counters["anchor_ms"] = PairedTiming_Median(anchors);
  state.counters["refresh_per_anchor"] = PairedTiming_Median(ratios);
  // The controller holds a raw pointer to a local that is destroyed before the controller itself,
  // so the pointer is taken back first.
  controller->setSettingsValueDelegate(nullptr);
}
// Wall-clock time, since part of a refresh runs off this thread. One iteration holds both the
// refresh and the anchor, so the reported time covers the two together and the counters tell them
// apart.
BENCHMARK(BM_RefreshToSettingsChangedAtLevel3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
