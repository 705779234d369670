// A whole recommendation, from BSAutoGuess_PerformGuess to its completion
// report (16) on the main loop: a new base station beside a configured one
// that creates the host's secured network, both read from the guess's cache,
// so the machine runs 101, 102, 104, 103, 501, 504, 401, 402 and 1401 with
// each trace entry announced on the main loop. Latencies are timed by hand;
// the medians come out as counters.
#include "core/wifi/wifi_scan_info.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;
using wb::Dictionary;
using wb::Ref;

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "autoguess_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

Ref<Dictionary> _Record(const char* name, const char* mac, uint32_t flags) {
  auto txt = Dictionary::create();
  txt->set("syFl", wb::MakeString(std::to_string(flags)));
  txt->set("syWV", wb::MakeString("120"));
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("raMA", wb::MakeString(mac));
  txt->set("raNm", wb::MakeString("Home"));
  auto record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", wb::MakeString(name));
  return record;
}

Ref<Dictionary> _Settings(const char* mac) {
  auto radio = Dictionary::create();
  radio->set("raSt", wb::MakeNumber(0));
  radio->set("raNm", wb::MakeString("Home"));
  auto radios = wb::Array::create();
  radios->append(radio);
  auto wifi = Dictionary::create();
  wifi->set("radios", radios);
  auto settings = Dictionary::create();
  settings->set("raMA", wb::MakeString(mac));
  settings->set("WiFi", wifi);
  settings->set("feat", wb::Data::create(std::vector<uint8_t>{}));
  return settings;
}

Ref<Dictionary> _Input() {
  constexpr char kNew[] = "02:50:00:00:00:01";
  constexpr char kOffice[] = "02:70:00:00:00:01";
  auto network = Dictionary::create();
  network->set(kScanInfoKey_SSID, wb::MakeString("Home"));
  network->set(kScanInfoKey_BSSID, wb::MakeString(kOffice));
  network->set(kScanInfoKey_Channel, wb::MakeNumber(6));
  network->set(kScanInfoKey_Capabilities, wb::MakeNumber(0x0411));
  network->set(kScanInfoKey_APMode, wb::MakeNumber(2));
  auto rsn = Dictionary::create();
  rsn->set(kScanInfoKey_RSNGroupCipher, wb::MakeNumber(4));
  auto akms = wb::Array::create();
  akms->append(wb::MakeNumber(2));
  rsn->set(kScanInfoKey_RSNAuthSelectors, akms);
  network->set(kScanInfoKey_RSN, rsn);
  auto browsed = wb::Array::create();
  browsed->append(_Record("Office", kOffice, 0));
  browsed->append(_Record("New", kNew, 0x40));
  auto scanned = wb::Array::create();
  scanned->append(network);
  auto cache = Dictionary::create();
  cache->set(kNew, _Settings(kNew));
  cache->set(kOffice, _Settings(kOffice));
  auto input = Dictionary::create();
  input->set(kBSAutoGuessContext_HostBrowsedBaseStations, browsed);
  input->set(kBSAutoGuessContext_HostScannedNetworks, scanned);
  input->set(kBSAutoGuessContext_CachedBaseStationSettings, cache);
  return input;
}

struct CompletionSink {
  std::atomic<bool> done{false};
  BenchClock::time_point delivered;
  MXPStatus status = 1;
};

void _Bench_Progress(uint32_t selector, MXPStatus status, const Dictionary*, void* refcon) {
  if (selector != kBSAutoGuessProgress_Complete) return;
  auto* sink = static_cast<CompletionSink*>(refcon);
  sink->delivered = BenchClock::now();
  sink->status = status;
  sink->done.store(true, std::memory_order_release);
}

void BM_WholeGuessFromCache(benchmark::State& state) {
  _Bench_EnsureApplication();
  AutoGuessContextRef context = nullptr;
  BSAutoGuess_Create(&context);
  CompletionSink sink;
  BSAutoGuess_SetProgressCallback(context, _Bench_Progress, &sink);
  const Ref<Dictionary> input = _Input();
  std::vector<double> latencies;
  for (auto _ : state) {
    sink.done.store(false, std::memory_order_relaxed);
    const BenchClock::time_point started = BenchClock::now();
    if (BSAutoGuess_PerformGuess(context, input.get()) != kMXPStatus_NoError) {
      state.SkipWithError("the guess did not start");
      break;
    }
    while (!sink.done.load(std::memory_order_acquire))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (sink.status != kMXPStatus_NoError) {
      state.SkipWithError("the guess failed");
      break;
    }
    latencies.push_back(std::chrono::duration<double>(sink.delivered - started).count());
  }
  // The engine is idle once report 16 is out; let the last hops land.
  QCoreApplication::processEvents();
  BSAutoGuess_Release(context);
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1e3;
  }
}
BENCHMARK(BM_WholeGuessFromCache)->UseRealTime();

}  // namespace
