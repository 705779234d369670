// Saving and loading the topology of 50 base stations through the saved
// topology's own write and read, beside the anchor of AtomicFile_Write and a
// plain read of the same bytes, timed in turns. The ratios are topology time
// per anchor time; the load is also set beside parsing the same bytes as an
// XML property list, the floor of any load of this format. Run by hand:
// build/dev/bench/topology_archive_bench
#include "bench/paired_timing.h"
#include "core/values/atomic_file_write.h"
#include "host/values/xml_plist.h"
#include "settings/settings_table.h"
#include "topology/engine/topo_archive.h"
#include "topology/nodes/topo_tree.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kStations = 50;

// Ten base stations below the Internet, the others four below each of the
// first ones, each with a browse record of its own.
TopoInfo _Topology() {
  TopoInfo topo;
  topo.interfaceName = "en0";
  topo.internetNode = TopoInternetNode::create();
  topo.baseStationNodes.emplace();
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> order;
  for (int i = 0; i < kStations; ++i) {
    char mac[18], name[16];
    std::snprintf(mac, sizeof(mac), "00:11:22:44:%02X:%02X", i / 256, i % 256);
    std::snprintf(name, sizeof(name), "Base %d", i);
    wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
    record->set("raMA", wb::MakeString(mac));
    record->set("waMA", wb::MakeString(mac));
    record->set("syWV", wb::MakeNumber(120));
    record->set("name", wb::MakeString(name));
    auto station = TopoWaveboxDeviceNode::create();
    station->setInfo(record.get());
    const TopoNodePtr parent = i < 10 ? TopoNodePtr(topo.internetNode) : TopoNodePtr(order[i / 4 - 2]);
    attachChildDeviceToParentWithConnectionMedium(station, parent, 1 + i % 2);
    (*topo.baseStationNodes)[mac] = station;
    order.push_back(station);
  }
  return topo;
}

bool _PlainRead(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty();
}

void _CutLinks(const TopoInfo& topo) {
  if (!topo.baseStationNodes) return;
  for (const auto& [mac, station] : *topo.baseStationNodes) detachFromParentDevice(station);
}

bool _ParseOnly(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  wb::ValuePtr plist;
  return wb::PropertyList_ReadXML(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                           static_cast<size_t>(bytes.size())),
                                  wb::Mutability::Immutable, &plist) == kMXPStatus_NoError;
}

void BM_TopologyArchiveBesideAtomicWriteAndPlainRead(benchmark::State& state) {
  // Base-station nodes make their setup controllers on the main thread, here
  // the benchmark's own; without an application object each node would log
  // a failure instead, and the load would time the log.
  static int argc = 1;
  static char name[] = "topology_archive_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  SettingsProtocol_Initialize();
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/topo.plist";
  const std::string anchorPath = dir.path().toStdString() + "/anchor.plist";
  const TopoInfo topo = _Topology();
  std::vector<uint8_t> bytes;
  if (TopoArchive_Encode(topo, 1, "", 0, &bytes) != kMXPStatus_NoError) {
    state.SkipWithError("no archive");
    return;
  }
  PairedTimingTurns saves, loads, parses;
  for (auto _ : state) {
    const double save = PairedTiming_Milliseconds(
        [&] { return TopoArchive_Write(path, topo, 1, "", 0) == kMXPStatus_NoError; });
    const double write =
        PairedTiming_Milliseconds([&] { return AtomicFile_Write(anchorPath.c_str(), bytes) == kMXPStatus_NoError; });
    TopoInfo loaded;
    const double load = PairedTiming_Milliseconds([&] { return TopoArchive_Read(path, &loaded) == kMXPStatus_NoError; });
    _CutLinks(loaded);
    const double read = PairedTiming_Milliseconds([&] { return _PlainRead(anchorPath); });
    const double parse = PairedTiming_Milliseconds([&] { return _ParseOnly(anchorPath); });
    if (save < 0 || write < 0 || load < 0 || read < 0 || parse < 0) {
      state.SkipWithError("a side failed");
      break;
    }
    saves.add(save, write);
    loads.add(load, read);
    parses.add(load, parse);
  }
  _CutLinks(topo);
  state.counters["save_per_atomic_write"] = saves.ratioMedian();
  state.counters["load_per_plain_read"] = loads.ratioMedian();
  state.counters["load_per_xml_parse"] = parses.ratioMedian();
  state.counters["read_ms"] = loads.anchorMedian();
  state.counters["save_ms"] = saves.timeMedian();
  state.counters["load_ms"] = loads.timeMedian();
  state.counters["archive_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_TopologyArchiveBesideAtomicWriteAndPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
