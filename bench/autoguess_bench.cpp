// A whole recommendation, from BSAutoGuess_PerformGuess to its completion
// report (16) on the main loop: a new base station beside a configured one
// that creates the host's secured network, both read from the guess's cache,
// so the machine runs 101, 102, 104, 103, 501, 504, 401, 402 and 1401 with
// each trace entry announced on the main loop. Latencies are timed by hand;
// the medians come out as counters. The same guess in worlds of 50 to 5,000
// networks and 20 to 2,000 browsed base stations shows how it grows.
#include "core/wifi/wifi_scan_info.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"

#include "bench/paired_timing.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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

// The cached settings of a base station whose one radio creates "Home"
// (state 0) or joins a network (state 1).
Ref<Dictionary> _Settings(const std::string& mac, int radioState) {
  auto radio = Dictionary::create();
  radio->set("raSt", wb::MakeNumber(radioState));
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

// A secured network of the scan list.
Ref<Dictionary> _Network(const std::string& ssid, const std::string& bssid) {
  auto network = Dictionary::create();
  network->set(kScanInfoKey_SSID, wb::MakeString(ssid));
  network->set(kScanInfoKey_BSSID, wb::MakeString(bssid));
  network->set(kScanInfoKey_Channel, wb::MakeNumber(6));
  network->set(kScanInfoKey_Capabilities, wb::MakeNumber(0x0411));
  network->set(kScanInfoKey_APMode, wb::MakeNumber(2));
  auto rsn = Dictionary::create();
  rsn->set(kScanInfoKey_RSNGroupCipher, wb::MakeNumber(4));
  auto akms = wb::Array::create();
  akms->append(wb::MakeNumber(2));
  rsn->set(kScanInfoKey_RSNAuthSelectors, akms);
  network->set(kScanInfoKey_RSN, rsn);
  return network;
}

// A locally administered address: the prefix byte, then a 32-bit number.
std::string _MAC(unsigned prefix, uint32_t number) {
  char text[18];
  snprintf(text, sizeof text, "02:%02x:%02x:%02x:%02x:%02x", prefix & 0xff, (number >> 24) & 0xff,
           (number >> 16) & 0xff, (number >> 8) & 0xff, number & 0xff);
  return text;
}

// The host browses a new base station, the configured "Office" that creates
// the secured "Home" it scans, and `bases` - 2 more configured base stations
// that join other networks, every one with its settings cached; it scans
// `networks` networks in all: "Home", the networks of the other base stations
// that fit, then the neighbours'. The guess extends "Home" however large the
// world is.
Ref<Dictionary> _Input(int networks, int bases) {
  const std::string newBase = _MAC(0x50, 1), office = _MAC(0x70, 1);
  auto browsed = wb::Array::create();
  auto scanned = wb::Array::create();
  auto cache = Dictionary::create();
  browsed->append(_Record("Office", office.c_str(), 0));
  browsed->append(_Record("New", newBase.c_str(), 0x40));
  scanned->append(_Network("Home", office));
  cache->set(newBase, _Settings(newBase, 0));
  cache->set(office, _Settings(office, 0));
  for (int i = 0; i < bases - 2; ++i) {
    const std::string mac = _MAC(0x71, static_cast<uint32_t>(i));
    const std::string name = "Base " + std::to_string(i);
    browsed->append(_Record(name.c_str(), mac.c_str(), 0));
    cache->set(mac, _Settings(mac, 1));
    if (static_cast<int>(scanned->count()) < networks) scanned->append(_Network(name, mac));
  }
  for (uint32_t i = 0; static_cast<int>(scanned->count()) < networks; ++i)
    scanned->append(_Network("Neighbour " + std::to_string(i), _MAC(0x90, i)));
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
  int64_t finalState = 0;  // of the last suggestion
};

void _Bench_Progress(uint32_t selector, MXPStatus status, const Dictionary* params, void* refcon) {
  if (selector != kBSAutoGuessProgress_Complete) return;
  auto* sink = static_cast<CompletionSink*>(refcon);
  sink->delivered = BenchClock::now();
  sink->status = status;
  const wb::Value* completion = params ? params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  const wb::Value* list =
      completion && completion->asDictionary() ? completion->asDictionary()->get(kBSAutoGuessComplete_Suggestions) : nullptr;
  const wb::Array* suggestions = list ? list->asArray() : nullptr;
  const wb::Value* last = suggestions && !suggestions->empty() ? suggestions->at(suggestions->count() - 1) : nullptr;
  const wb::Value* state = last && last->asDictionary() ? last->asDictionary()->get(kBSAutoGuess_FinalState) : nullptr;
  sink->finalState = state && state->asNumber() ? state->asNumber()->int64Value() : 0;
  sink->done.store(true, std::memory_order_release);
}

// One engine context that runs whole guesses, each timed from the call to
// report 16 on the main loop.
class Guesser {
 public:
  Guesser() {
    _Bench_EnsureApplication();
    BSAutoGuess_Create(&m_context);
    BSAutoGuess_SetProgressCallback(m_context, _Bench_Progress, &m_sink);
  }
  ~Guesser() {
    // The engine is idle once report 16 is out; let the last hops land.
    QCoreApplication::processEvents();
    BSAutoGuess_Release(m_context);
  }

  // The milliseconds of one guess that extends "Home" (state 1401); -1 when
  // it did not start, failed, or ended elsewhere.
  double guessMilliseconds(const Dictionary* input) {
    m_sink.done.store(false, std::memory_order_relaxed);
    const BenchClock::time_point started = BenchClock::now();
    if (BSAutoGuess_PerformGuess(m_context, input) != kMXPStatus_NoError) return -1;
    while (!m_sink.done.load(std::memory_order_acquire))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (m_sink.status != kMXPStatus_NoError || m_sink.finalState != 1401) return -1;
    return std::chrono::duration<double, std::milli>(m_sink.delivered - started).count();
  }

 private:
  AutoGuessContextRef m_context = nullptr;
  CompletionSink m_sink;
};

void BM_WholeGuessFromCache(benchmark::State& state) {
  Guesser guesser;
  const Ref<Dictionary> input = _Input(1, 2);
  std::vector<double> latencies;
  for (auto _ : state) {
    const double latency = guesser.guessMilliseconds(input.get());
    if (latency < 0) {
      state.SkipWithError("the guess did not extend \"Home\"");
      break;
    }
    latencies.push_back(latency);
  }
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
  }
}
BENCHMARK(BM_WholeGuessFromCache)->UseRealTime();

// Growth with the world: a guess in a world ten times as large (networks and
// base stations alike) and one in the world of the arguments, in turns, so
// that the machine's load falls on both alike. "tenfold_per_anchor", the
// median ratio of the turns, is 10 for linear growth.
void BM_WholeGuessTenfoldWorld(benchmark::State& state) {
  const int networks = static_cast<int>(state.range(0)), bases = static_cast<int>(state.range(1));
  Guesser guesser;
  const Ref<Dictionary> anchorInput = _Input(networks, bases);
  const Ref<Dictionary> input = _Input(networks * 10, bases * 10);
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double time = guesser.guessMilliseconds(input.get());
    const double anchor = guesser.guessMilliseconds(anchorInput.get());
    if (time < 0 || anchor < 0) {
      state.SkipWithError("a guess did not extend \"Home\"");
      return;
    }
    turns.add(time, anchor);
  }
  state.counters["tenfold_ms"] = turns.timeMedian();
  state.counters["anchor_ms"] = turns.anchorMedian();
  state.counters["tenfold_per_anchor"] = turns.ratioMedian();
}
BENCHMARK(BM_WholeGuessTenfoldWorld)
    ->ArgNames({"networks", "bases"})
    ->Args({50, 20})
    ->Args({500, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
