// One tree construction pass over the described network of 50 base stations
// and 500 wireless clients (ten base stations wired to the first one's
// switch, forty WDS remotes of those, each base station's bridges listing
// every address on their side), and the client lists of all 50. The base
// stations' reports are built once; the reads answer from them. Each turn
// also times the anchor, a deep copy of the 50 system-interfaces answers
// the pass reads, so the ratios (pass and lists per copy) hold across the
// machine's load; the times are set against their budgets (25 ms and 10
// ms). Run by hand: build/dev/bench/topology_tree_bench
#include "bench/paired_timing.h"
#include "core/net/socket_address.h"
#include "settings/settings_table.h"
#include "testing/topo_network/topo_network_description.h"
#include "topology/engine/topo_clients.h"
#include "topology/engine/topo_tree_construction.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_tree.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace topo_network;

constexpr int kStations = 50;
constexpr int kClientsPerStation = 10;

Network _Network() {
  Network network;
  network.routerMAC = "00:AA:00:00:00:01";
  for (int i = 0; i < kStations; ++i) {
    Station station;
    char text[32];
    std::snprintf(text, sizeof(text), "Base %02d", i);
    station.name = text;
    std::snprintf(text, sizeof(text), "00:11:22:00:00:%02X", i);
    station.wan = text;
    std::snprintf(text, sizeof(text), "00:11:22:00:01:%02X", i);
    station.radio = text;
    station.uplink = i < 10 ? Uplink::Ethernet : Uplink::WDS;
    if (i > 0) station.upstream = i < 10 ? "Base 00" : network.stations[i % 10].name;
    station.dhcpServer = i == 0;
    for (int c = 0; c < kClientsPerStation; ++c) {
      const int n = i * kClientsPerStation + c;
      std::snprintf(text, sizeof(text), "00:CC:00:00:%02X:%02X", n / 256, n % 256);
      Client client{text, "", ""};
      std::snprintf(text, sizeof(text), "10.0.%d.%d", n / 250, 1 + n % 250);
      client.ipv4 = text;
      station.clients.push_back(client);
    }
    network.stations.push_back(station);
  }
  return network;
}

// The reports of each base station, built once.
class CachedReader final : public TopoStationReader {
 public:
  explicit CachedReader(const Network& network) : m_reader(network) {}
  MXPStatus copyValueForBSSetting(const TopoWaveboxDeviceNode& node, MXPPropertyCode code,
                                  wb::ValuePtr* outValue) override {
    auto& slot = m_settings[{&node, code}];
    if (!slot.read) slot.status = m_reader.copyValueForBSSetting(node, code, &slot.value), slot.read = true;
    *outValue = slot.value;
    return slot.status;
  }
  MXPStatus copyValueForSettingPath(const TopoWaveboxDeviceNode& node, const char* path,
                                    wb::ValuePtr* outValue) override {
    return m_reader.copyValueForSettingPath(node, path, outValue);
  }
  bool hasMXPFeature(const TopoWaveboxDeviceNode& node, MXPPropertyCode code) override {
    return m_reader.hasMXPFeature(node, code);
  }

 private:
  struct Slot {
    bool read = false;
    MXPStatus status = 0;
    wb::ValuePtr value;
  };
  TopoNetworkReader m_reader;
  std::map<std::pair<const TopoWaveboxDeviceNode*, MXPPropertyCode>, Slot> m_settings;
};

struct Topology {
  explicit Topology(const Network& described) : network(described), reader(network) {
    internet = TopoInternetNode::create();
    for (const Station& station : network.stations) {
      auto node = TopoWaveboxDeviceNode::create();
      node->setInfo(BrowseRecordFor(station).get());
      node->setConfigReadStatus(kTopoConfigRead_OK);
      node->setDiscoveryStatus(kTopoDiscovery_Complete);
      node->setSystemInterfaces(SystemInterfacesFor(network, station).get());
      attachChildDeviceToParentWithConnectionMedium(node, internet, kTopoConnectionMedium_None);
      stations[station.radio] = node;
      if (station.dhcpServer) gateways[station.radio] = node;
    }
  }
  ~Topology() {
    for (const auto& [key, node] : stations) detachFromParentDevice(node);
  }
  Network network;
  CachedReader reader;
  std::shared_ptr<TopoInternetNode> internet;
  TopoStationsByMAC stations;
  TopoStationsByMAC gateways;
};

void BM_TopologyTreeConstructionAndClientLists(benchmark::State& state) {
  // Base-station nodes make their setup controllers on the main thread, here
  // the benchmark's own (the reads below answer from the reports instead).
  static int argc = 1;
  static char name[] = "topology_tree_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  SettingsProtocol_Initialize();
  // The host's tables know none of the clients.
  NeighborTable_SetLookups({[](const uint8_t*, wb::Ref<wb::Array>*) { return kMXPStatus_NotFound; },
                            [](const uint8_t*, wb::Ref<wb::Array>*) { return kMXPStatus_NotFound; }});
  Topology topology(_Network());
  TopoTreeBuilder builder;
  const TopoTreeInputs inputs{topology.stations, topology.internet, topology.network.routerMAC, topology.reader};
  const auto last = topology.stations.rbegin()->second;
  builder.processDeviceConnectionsDueToNode(inputs, last);  // the reports read once
  TopoDeviceRecords records;
  std::vector<wb::Ref<wb::Dictionary>> answers;
  for (const auto& [key, node] : topology.stations) answers.push_back(node->systemInterfaces());
  PairedTimingTurns passes, lists;
  for (auto _ : state) {
    const double copy = PairedTiming_Milliseconds([&] {
      size_t copied = 0;
      for (const auto& answer : answers) copied += wb::ValueDeepCopy(answer.get(), wb::Mutability::MutableContainers) ? 1 : 0;
      return copied == answers.size();
    });
    const double pass = PairedTiming_Milliseconds([&] {
      builder.processDeviceConnectionsDueToNode(inputs, last);
      return true;
    });
    const double clients = PairedTiming_Milliseconds([&] {
      const TopoStationIndex index(topology.stations);
      const TopoClientSources sources{index, topology.gateways, records, topology.reader, nullptr, nullptr};
      for (const auto& [key, node] : topology.stations) processBaseStationClientsForNode(sources, node);
      return true;
    });
    if (copy <= 0) {
      state.SkipWithError("the anchor failed");
      break;
    }
    passes.add(pass, copy);
    lists.add(clients, copy);
  }
  size_t placed = 0;
  for (const auto& [key, node] : topology.stations) {
    const TopoNodePtr above = node->parent() ? node->parent()->parent() : nullptr;
    if (above && above != topology.internet) ++placed;
  }
  state.counters["construction_ms"] = passes.timeMedian();
  state.counters["client_lists_ms"] = lists.timeMedian();
  state.counters["answers_copy_ms"] = passes.anchorMedian();
  state.counters["construction_per_copy"] = passes.ratioMedian();
  state.counters["client_lists_per_copy"] = lists.ratioMedian();
  state.counters["addresses"] = static_cast<double>(builder.indexToAddress().size());
  state.counters["placed_below_a_base"] = static_cast<double>(placed);
  NeighborTable_SetLookups({});
}
BENCHMARK(BM_TopologyTreeConstructionAndClientLists)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
