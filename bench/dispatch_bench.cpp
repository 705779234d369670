// Posting to a serial queue and to the main thread: one-way latency (from
// the post to the start of the work, timed by hand) and throughput (posts
// run per second, on the wall clock). The serial queue's post-and-wait and
// draining run beside the same work on a plain std::thread with a
// std::mutex and std::condition_variable, the anchor for their ratios;
// post-and-wait runs with both threads on one core, on two, and spread.
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_semaphore.h"
#include "host/runtime/main_loop.h"

#include "bench/paired_timing.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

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

// The anchor: one thread running posted functions in order, and a counting
// semaphore, each over a std::mutex and a std::condition_variable.
class PlainWorker {
 public:
  PlainWorker() : m_thread([this] { run(); }) {}
  ~PlainWorker() {
    post(nullptr);
    m_thread.join();
  }
  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_work.push_back(std::move(work));
    }
    m_ready.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_ready.wait(lock, [&] { return !m_work.empty(); });
      std::function<void()> work = std::move(m_work.front());
      m_work.pop_front();
      lock.unlock();
      if (!work) return;
      work();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_work;
  std::thread m_thread;
};

class PlainSemaphore {
 public:
  void signal() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
    }
    m_available.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [&] { return m_count > 0; });
    --m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_available;
  long m_count = 0;
};

// Where the bench's two threads run: both on the first core the process may
// use, one on each of its first two cores, or wherever the scheduler puts
// them. Pinning with taskset picks the cores.
enum BenchPlacement : int64_t { kBenchOneCore = 0, kBenchTwoCores = 1, kBenchSpread = 2 };

const cpu_set_t& _Bench_AllowedCores() {
  static const cpu_set_t allowed = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  return allowed;
}

// The allowed cores (spread), or only the `nth` of them; the last one when
// fewer are allowed.
cpu_set_t _Bench_Cores(BenchPlacement placement, int nth) {
  const cpu_set_t& allowed = _Bench_AllowedCores();
  if (placement == kBenchSpread) return allowed;
  if (placement == kBenchOneCore) nth = 0;
  cpu_set_t one;
  CPU_ZERO(&one);
  int seen = 0, last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    last = cpu;
    if (seen++ == nth) break;
  }
  if (last >= 0) CPU_SET(last, &one);
  return one;
}

void _Bench_PinThisThread(const cpu_set_t& cores) {
  pthread_setaffinity_np(pthread_self(), sizeof cores, &cores);
}

// Post-and-wait on a serial queue and on the plain worker in turns, so that
// the machine's load falls on both alike; the medians of a batch and of the
// ratio per turn come out as counters.
void BM_PostAndWait(benchmark::State& state) {
  constexpr int kBatch = 200;
  const auto placement = static_cast<BenchPlacement>(state.range(0));
  _Bench_PinThisThread(_Bench_Cores(placement, 0));
  const cpu_set_t workerCores = _Bench_Cores(placement, 1);
  PlainWorker worker;
  PlainSemaphore ran;
  worker.post([&] {
    _Bench_PinThisThread(workerCores);
    ran.signal();
  });
  ran.wait();
  DispatchQueueRef queue = DispatchQueue_CreateSerial("bench");
  DispatchQueue_Sync(queue, [&] { _Bench_PinThisThread(workerCores); });
  DispatchSemaphoreRef signalled = DispatchSemaphore_Create(0);

  PairedTimingTurns turns;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kBatch; ++i) {
        DispatchQueue_Async(queue, [&] { DispatchSemaphore_Signal(signalled); });
        DispatchSemaphore_Wait(signalled, kClockForever);
      }
      return true;
    });
    const double anchorTime = PairedTiming_Milliseconds([&] {
      for (int i = 0; i < kBatch; ++i) {
        worker.post([&] { ran.signal(); });
        ran.wait();
      }
      return true;
    });
    turns.add(time, anchorTime);
  }
  state.counters["queue_us"] = turns.timeMedian() * 1000 / kBatch;
  state.counters["plain_us"] = turns.anchorMedian() * 1000 / kBatch;
  state.counters["queue_per_plain"] = turns.ratioMedian();
  static const char* const kNames[] = {"one core", "two cores", "spread"};
  state.SetLabel(kNames[placement]);
  _Bench_PinThisThread(_Bench_AllowedCores());
}
BENCHMARK(BM_PostAndWait)
    ->ArgName("placement")
    ->Arg(kBenchOneCore)
    ->Arg(kBenchTwoCores)
    ->Arg(kBenchSpread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Draining: a batch of small posts, then one that reports the end.
void BM_PlainThreadDrain(benchmark::State& state) {
  PlainWorker worker;
  PlainSemaphore drained;
  const int batch = static_cast<int>(state.range(0));
  int64_t count = 0;  // touched on the worker only
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) worker.post([&] { ++count; });
    worker.post([&] { drained.signal(); });
    drained.wait();
  }
  benchmark::DoNotOptimize(count);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PlainThreadDrain)->Arg(1000)->UseRealTime();

void BM_SerialQueueDrain(benchmark::State& state) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("bench");
  DispatchSemaphoreRef drained = DispatchSemaphore_Create(0);
  const int batch = static_cast<int>(state.range(0));
  int64_t count = 0;  // touched on the queue only
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) DispatchQueue_Async(queue, [&] { ++count; });
    DispatchQueue_Async(queue, [&] { DispatchSemaphore_Signal(drained); });
    DispatchSemaphore_Wait(drained, kClockForever);
  }
  benchmark::DoNotOptimize(count);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SerialQueueDrain)->Arg(1000)->UseRealTime();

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
