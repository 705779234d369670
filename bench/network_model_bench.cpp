// The network model over a device with 100 DHCP reservations and 100 port
// mappings: a whole load (ranges, lease, options, reservations, mappings),
// and a change of the DHCP network's prefix that moves the range with every
// reservation and mapping host. Each is timed in turns beside an anchor that
// deep-copies the same reservation and mapping values, so that the machine's
// load falls on both alike. Counters: milliseconds per load or change and the
// ratio to the anchor's.
#include "bench/paired_timing.h"
#include "document/models/wb_network_model.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRecords = 100;

struct Device {
  std::shared_ptr<FakeSetupController> controller = FakeSetupController::create();
  wb::Ref<wb::Dictionary> reservations = wb::Dictionary::create();
  wb::Ref<wb::Array> mappings = wb::Array::create();

  Device() {
    auto list = wb::Array::create();
    for (int i = 0; i < kRecords; ++i) {
      const std::string host = "10.0.1." + std::to_string(2 + i);
      auto reservation = wb::Dictionary::create();
      reservation->set("description", wb::MakeString("client " + std::to_string(i)));
      reservation->set("type", wb::MakeNumber(2));
      reservation->set("macAddress", wb::MakeString("00:11:22:33:44:" + std::to_string(10 + i % 90)));
      reservation->set("ipv4Address", wb::MakeString(host));
      list->append(reservation);

      auto mapping = wb::Dictionary::create();
      mapping->set("firewallEntryIsIPv6", wb::MakeBoolean(false));
      mapping->set("description", wb::MakeString("service " + std::to_string(i)));
      mapping->set("entryEnabled", wb::MakeBoolean(true));
      auto hosts = wb::Array::create();
      hosts->append(wb::MakeString("10.0.1." + std::to_string(150 + i % 100)));
      mapping->set("hosts", hosts);
      mapping->set("tcpPublicPorts", wb::MakeString(std::to_string(8000 + i)));
      mapping->set("tcpPrivatePorts", wb::MakeString(std::to_string(80 + i)));
      mapping->set("advertiseService", wb::MakeBoolean(false));
      mappings->append(mapping);
    }
    reservations->set("dhcpReservations", list);
    controller->setValueForCode(MXPCode("bsRM"), wb::MakeNumber(0));
    controller->setValueForCode(MXPCode("dhBg"), wb::MakeString("10.0.1.2"));
    controller->setValueForCode(MXPCode("dhEn"), wb::MakeString("10.0.1.200"));
    controller->setValueForCode(MXPCode("dhLe"), wb::MakeNumber(86400));
    controller->setValueForCode(MXPCode("DRes"), reservations);
    controller->setValueForCode(MXPCode("bsFE"), mappings);
    controller->setPossibleValues("bsRM", {0, 1, 2, 3});
  }
};

// Records a load replaces go with the event loop's next turn: here, between turns.
void _DeleteReplacedRecords() {
  static int argc = 1;
  static char name[] = "network_model_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool _Anchor(const Device& device) {
  wb::ValuePtr reservations = wb::ValueDeepCopy(device.reservations.get(), wb::Mutability::MutableContainers);
  wb::ValuePtr mappings = wb::ValueDeepCopy(device.mappings.get(), wb::Mutability::MutableContainers);
  benchmark::DoNotOptimize(reservations.get());
  benchmark::DoNotOptimize(mappings.get());
  return reservations && mappings;
}

void _Report(benchmark::State& state, const PairedTimingTurns& turns) {
  state.counters["ms"] = turns.timeMedian();
  state.counters["anchor_ms"] = turns.anchorMedian();
  state.counters["per_anchor"] = turns.ratioMedian();
}

void BM_NetworkModelLoad(benchmark::State& state) {
  Device device;
  WBNetworkModel model;
  model.setSetupController(device.controller);
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] {
      model.setLoadedOnceFlag(false);
      model.loadData();
      return model.reservationList().size() == kRecords && model.portMappingList().size() == kRecords;
    });
    // The deletion's freed memory slows what runs next: an untimed anchor takes that.
    _DeleteReplacedRecords();
    _Anchor(device);
    const double anchor = PairedTiming_Milliseconds([&] { return _Anchor(device); });
    if (time < 0) {
      state.SkipWithError("the records did not load");
      return;
    }
    turns.add(time, anchor);
  }
  _Report(state, turns);
}
BENCHMARK(BM_NetworkModelLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_NetworkModelPrefixChange(benchmark::State& state) {
  Device device;
  WBNetworkModel model;
  model.setSetupController(device.controller);
  model.loadData();
  const QString prefixes[] = {QStringLiteral("192.168."), QStringLiteral("10.0.")};
  const QString firstHosts[] = {QStringLiteral("192.168.1.2"), QStringLiteral("10.0.1.2")};
  int turn = 0;
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double anchor = PairedTiming_Milliseconds([&] { return _Anchor(device); });
    const int which = turn++ % 2;
    const double time = PairedTiming_Milliseconds([&] {
      model.networkOptions()->setDhcpStartRangePrefix(prefixes[which]);
      return model.reservationList().front()->ipAddress() == firstHosts[which];
    });
    if (time < 0) {
      state.SkipWithError("the reservations did not move");
      return;
    }
    turns.add(time, anchor);
  }
  _Report(state, turns);
}
BENCHMARK(BM_NetworkModelPrefixChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace
