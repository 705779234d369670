// Posting to a serial queue and to the main thread: one-way latency (from
// the post to the start of the work, timed by hand) and throughput (posts
// run per second, on the wall clock).
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_semaphore.h"
#include "host/runtime/main_loop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using BenchClock = std::chrono::steady_clock;

// The benchmarks run on the process's main thread, which becomes the main
// loop's thread here.
void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "dispatch_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

void _Bench_SpinUntil(const std::atomic<bool>& done) {
  while (!done.load(std::memory_order_acquire)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void BM_SerialQueueLatency(benchmark::State& state) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("bench");
  DispatchSemaphoreRef ran = DispatchSemaphore_Create(0);
  for (auto _ : state) {
    BenchClock::time_point posted = BenchClock::now(), started;
    DispatchQueue_Async(queue, [&] {
      started = BenchClock::now();
      DispatchSemaphore_Signal(ran);
    });
    DispatchSemaphore_Wait(ran, kClockForever);
    state.SetIterationTime(std::chrono::duration<double>(started - posted).count());
  }
}
BENCHMARK(BM_SerialQueueLatency)->UseManualTime();

void BM_SerialQueueThroughput(benchmark::State& state) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("bench");
  const int batch = static_cast<int>(state.range(0));
  int64_t count = 0;  // touched on the queue only
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) DispatchQueue_Async(queue, [&] { ++count; });
    DispatchQueue_Sync(queue, [] {});
  }
  benchmark::DoNotOptimize(count);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SerialQueueThroughput)->Arg(1000)->UseRealTime();

void BM_MainThreadLatency(benchmark::State& state) {
  _Bench_EnsureApplication();
  DispatchQueueRef poster = DispatchQueue_CreateSerial("bench poster");
  for (auto _ : state) {
    std::atomic<bool> done{false};
    BenchClock::time_point posted, started;
    DispatchQueue_Async(poster, [&] {
      posted = BenchClock::now();
      MainLoop_Post([&] {
        started = BenchClock::now();
        done.store(true, std::memory_order_release);
      });
    });
    _Bench_SpinUntil(done);
    DispatchQueue_Sync(poster, [] {});
    state.SetIterationTime(std::chrono::duration<double>(started - posted).count());
  }
}
BENCHMARK(BM_MainThreadLatency)->UseManualTime();

void BM_MainThreadThroughput(benchmark::State& state) {
  _Bench_EnsureApplication();
  DispatchQueueRef poster = DispatchQueue_CreateSerial("bench poster");
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<bool> done{false};
    int count = 0;  // main thread only
    DispatchQueue_Async(poster, [&] {
      for (int i = 0; i < batch; ++i) {
        MainLoop_Post([&] {
          if (++count == batch) done.store(true, std::memory_order_release);
        });
      }
    });
    _Bench_SpinUntil(done);
    DispatchQueue_Sync(poster, [] {});
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MainThreadThroughput)->Arg(1000)->UseRealTime();

void BM_RunAndWaitRoundTrip(benchmark::State& state) {
  _Bench_EnsureApplication();
  DispatchQueueRef worker = DispatchQueue_CreateSerial("bench worker");
  for (auto _ : state) {
    std::atomic<bool> done{false};
    DispatchQueue_Async(worker, [&] {
      MainLoop_RunAndWait([] {});
      done.store(true, std::memory_order_release);
      MainLoop_Post([] {});  // wakes the spinning loop
    });
    _Bench_SpinUntil(done);
  }
}
BENCHMARK(BM_RunAndWaitRoundTrip)->UseRealTime();

}  // namespace
