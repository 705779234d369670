// The engine core's two paths to the interface: a progress report from its
// post on a worker to its delivery by the main loop (latency per report, and
// reports per second in batches), and a question answered inside the
// callback, from its post to the worker's wake (round trip). Latencies are
// timed by hand; the medians come out as counters.
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The static pointer makes the object once, on the first call; later benchmarks in the
// same process reuse it.
void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "assistant_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Sleeps in the event loop between checks, so whoever sets the flag must also cause a main-loop
// event, or the wait may not end. The acquire load pairs with the release store, which makes plain
// fields written before the flag readable afterwards.
void _Bench_SpinUntil(const std::atomic<bool>& done) {
  while (!done.load(std::memory_order_acquire)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Sorts the caller's samples in place and picks by index: 200 samples give entries 100 and 198.
// With no samples no counter is set.
void _Bench_SetMedianMicroseconds(benchmark::State& state, std::vector<double>& seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
  state.counters["p99_us"] = seconds[seconds.size() * 99 / 100] * 1e6;
}

struct ReportSink {
  std::atomic<bool> done{false};
  BenchClock::time_point delivered;
  int64_t expected = 0;  // the number parameter of the report that ends a round
};

// Only the report carrying the expected number ends a round; others pass through. The time is
// taken before the flag is raised, so the waiting loop's own wake is not counted.
void _Bench_Deliver(uint32_t, MXPStatus, const wb::Dictionary* params, void* refcon) {
  auto* sink = static_cast<ReportSink*>(refcon);
  int64_t number = -1;
  params->get(kBSAssistantProgressKey_NumberParameter)->asNumber()->exactInt64(&number);
  if (number == sink->expected) {
    sink->delivered = BenchClock::now();
    sink->done.store(true, std::memory_order_release);
  }
}

void BM_ProgressReportLatency(benchmark::State& state) {
  _Bench_EnsureApplication();
  AssistantContextRef context = nullptr;
  BSAssistant_ContextCreate(&context);
  ReportSink sink;
  BSAssistant_SetProgressCallback(context, _Bench_Deliver, &sink);
  DispatchQueueRef worker = DispatchQueue_CreateSerial("bench worker");
  std::vector<double> latencies;
  int64_t round = 0;
  for (auto _ : state) {
    sink.done.store(false, std::memory_order_relaxed);
    // Rounds count from 1, so each one waits for a number that no earlier round has posted.
    sink.expected = ++round;
    BenchClock::time_point posted;
    // The round number is copied into the block, while `posted` is written through a reference to
    // this iteration's local.
    DispatchQueue_Async(worker, [&, round] {
      posted = BenchClock::now();
      BSAssistant_ProgressWithNumber(context, eBSConfigurationProgressSelector_FirmwareUploadProgress, 0, round);
    });
    _Bench_SpinUntil(sink.done);
    // Delivery can come before the worker's block has returned. The empty block on the serial
    // queue waits for it, so nothing still uses this iteration's locals or the context.
    DispatchQueue_Sync(worker, [] {});
    const double seconds = std::chrono::duration<double>(sink.delivered - posted).count();
    latencies.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  _Bench_SetMedianMicroseconds(state, latencies);
  BSAssistant_ContextRelease(context);
}
BENCHMARK(BM_ProgressReportLatency)->UseManualTime();

void BM_ProgressReportThroughput(benchmark::State& state) {
  _Bench_EnsureApplication();
  AssistantContextRef context = nullptr;
  BSAssistant_ContextCreate(&context);
  ReportSink sink;
  BSAssistant_SetProgressCallback(context, _Bench_Deliver, &sink);
  DispatchQueueRef worker = DispatchQueue_CreateSerial("bench worker");
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    sink.done.store(false, std::memory_order_relaxed);
    // A batch of 1000 is numbered 0 to 999, and the arrival of 999 ends the round.
    sink.expected = batch - 1;
    DispatchQueue_Async(worker, [&] {
      for (int i = 0; i < batch; ++i) {
        BSAssistant_ProgressWithNumber(context, eBSConfigurationProgressSelector_FirmwareUploadProgress, 0, i);
      }
    });
    _Bench_SpinUntil(sink.done);
    DispatchQueue_Sync(worker, [] {});
  }
  state.SetItemsProcessed(state.iterations() * batch);
  BSAssistant_ContextRelease(context);
}
// The posting runs on the worker, so the rate is taken from wall time, not from the main thread's
// CPU time.
BENCHMARK(BM_ProgressReportThroughput)->Arg(1000)->UseRealTime();

MXPStatus _Bench_AnswerAtOnce(AssistantCallbackContextRef question, eAssistantCallback, void*) {
  return BSAssistant_CallbackWithFinalResult(question, 0);
}

void BM_QuestionAnsweredInsideTheCallback(benchmark::State& state) {
  _Bench_EnsureApplication();
  AssistantContextRef context = nullptr;
  BSAssistant_ContextCreate(&context);
  BSAssistant_SetAssistantCallback(context, _Bench_AnswerAtOnce, nullptr);
  BSAssistant_SetToRunningState(context);
  DispatchQueueRef worker = DispatchQueue_CreateSerial("bench worker");
  std::vector<double> roundTrips;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    double seconds = 0;
    DispatchQueue_Async(worker, [&] {
      AssistantCallbackContextRef question;
      BSAssistant_CallbackContextCreate(context, &question);
      // The clock starts after the question is created and stops before it is released, leaving
      // only the perform and the wait in the round trip.
      const BenchClock::time_point asked = BenchClock::now();
      BSAssistant_CallbackPerform(question, eAssistantCallback_CurrentAssociation);
      BSAssistant_Wait(question);
      seconds = std::chrono::duration<double>(BenchClock::now() - asked).count();
      BSAssistant_CallbackContextRelease(question);
      // Raised after `seconds` is written and the question released, and before the post below, so
      // the woken loop finds it set. After this store the block touches none of the iteration's
      // locals.
      done.store(true, std::memory_order_release);
      MainLoop_Post([] {});  // wakes the spinning loop
    });
    _Bench_SpinUntil(done);
    roundTrips.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  _Bench_SetMedianMicroseconds(state, roundTrips);
  BSAssistant_ContextRelease(context);
}
BENCHMARK(BM_QuestionAnsweredInsideTheCallback)->UseManualTime();

}  // namespace
