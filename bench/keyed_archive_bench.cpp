// Saving and restoring a topology of 50 base stations as a keyed archive,
// beside the anchor of writing and reading the same object table as a plain
// property list with the XML writer and reader, timed in turns. The ratios
// are archive time per anchor time. Run by hand: build/dev/bench/keyed_archive_bench
#include "bench/paired_timing.h"
#include "host/values/xml_plist.h"
#include "settings/settings_table.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_node_archive.h"
#include "topology/nodes/topo_tree.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Builds a tree of station nodes under one Internet node, encodes it to archive bytes and decodes
// them again, each beside the matching XML property list call. The archive is itself readable as
// an XML property list, so the setup parses one copy into a plain table, and that table is what
// the anchor writes. Order matters within a pass: decoding takes the bytes just encoded, and the
// XML read takes the bytes just written. Links between nodes are cut explicitly when a tree is
// given up.
constexpr int kStations = 50;

struct Topology {
  std::shared_ptr<TopoInternetNode> internet;
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> stations;
  ~Topology() {
    // The destructor's body runs before the members are destroyed, so the stations and the
    // Internet node are all still held while the links between them are cut.
    for (const auto& station : stations) detachFromParentDevice(station);
  }
};

// Ten base stations below the Internet, four below each of them.
void _Build(Topology* topology) {
  topology->internet = TopoInternetNode::create();
  for (int i = 0; i < kStations; ++i) {
    // A MAC text has 17 characters and a terminator, which fills the 18 bytes exactly; the longest
    // name, "Station 49", takes 11 of the 16.
    char mac[18], name[16];
    std::snprintf(mac, sizeof(mac), "00:11:22:33:%02x:%02x", i / 256, i % 256);
    std::snprintf(name, sizeof(name), "Station %d", i);
    wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
    txt->set("syWV", wb::MakeNumber(120));
    txt->set("syVs", wb::MakeString("7.9.1"));
    txt->set("raMA", wb::MakeString(mac));
    txt->set("waMA", wb::MakeString(mac));
    txt->set("syFl", wb::MakeNumber(0x20));
    wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
    for (const auto& entry : *txt) record->set(entry.key, entry.value);
    record->set("txt", txt);
    record->set("name", wb::MakeString(name));
    auto station = TopoWaveboxDeviceNode::create();
    station->setInfo(record.get());
    station->setIpv4Address(0x0A000100 + static_cast<uint32_t>(i));
    // The parent must already be in the vector. i = 10 and 11 give 2 - 2 = 0, 12 to 15 give 1, and
    // 49 gives 12 - 2 = 10, always an index below i.
    const TopoNodePtr parent = i < 10 ? TopoNodePtr(topology->internet) : TopoNodePtr(topology->stations[i / 4 - 2]);
    attachChildDeviceToParentWithConnectionMedium(station, parent, i % 2 ? 1 : 2);
    topology->stations.push_back(station);
  }
}

bool _Encode(const Topology& topology, std::vector<uint8_t>* out) {
  wb::KeyedArchiver archiver;
  archiver.encodeInt64("archiveVersion", 9);
  std::vector<wb::ArchiveEntry> byAddress;
  for (const auto& station : topology.stations) {
    byAddress.push_back({station->deviceIdentifier(), wb::ArchiveItem::FromObject(station)});
  }
  std::vector<wb::ArchiveEntry> info;
  // _Decode looks for "internetNode" inside "currentTopoInfo", so a renamed key has to change on
  // both sides or the decode counts as failed.
  info.push_back({"internetNode", wb::ArchiveItem::FromObject(topology.internet)});
  info.push_back({"baseStationNodes", wb::ArchiveItem::FromEntries(std::move(byAddress))});
  archiver.encodeItem("currentTopoInfo", wb::ArchiveItem::FromEntries(std::move(info)));
  return archiver.finish(out) == kMXPStatus_NoError;
}

bool _Decode(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<wb::KeyedUnarchiver> coder;
  if (wb::KeyedUnarchiver::Create(bytes, &TopoNode_ArchiveRegistry(), &coder) != kMXPStatus_NoError) return false;
  // The list names the classes accepted under this key: the containers, the nodes themselves and
  // the strings and dates among their values. A node property of a further class would need its
  // class added here.
  const wb::ArchiveItem info =
      coder->decodeItem("currentTopoInfo", {wb::kArchiveClass_Array, wb::kArchiveClass_Dictionary, kTopoNodeClass,
                                            wb::kArchiveClass_String, wb::kArchiveClass_Date});
  // The result is settled before the links are cut below, so it describes the tree as it was
  // decoded.
  const bool ok = TopoNode_FinishDecoding(*coder) == kMXPStatus_NoError && info.find("internetNode");
  // The restored tree is dropped: cut its links as the engine does.
  for (const wb::KeyedCodablePtr& object : coder->decodedObjects()) {
    // The cast is unchecked and relies on every object the registry creates being a TopoNode.
    static_cast<TopoNode&>(*object).setChildrenOrder({});
  }
  return ok;
}

void BM_KeyedArchiveBesidePlainPropertyList(benchmark::State& state) {
  SettingsProtocol_Initialize();
  Topology topology;
  _Build(&topology);
  std::vector<uint8_t> archive;
  wb::ValuePtr table;
  if (!_Encode(topology, &archive) ||
      wb::PropertyList_ReadXML(archive, wb::Mutability::Immutable, &table) != kMXPStatus_NoError) {
    state.SkipWithError("no archive");
    return;
  }
  std::vector<double> encodeRatios, decodeRatios, encodeMs, decodeMs;
  for (auto _ : state) {
    std::vector<uint8_t> bytes, plain;
    const double encode = PairedTiming_Milliseconds([&] { return _Encode(topology, &bytes); });
    const double write =
        PairedTiming_Milliseconds([&] { return wb::PropertyList_WriteXML(*table, &plain) == kMXPStatus_NoError; });
    const double decode = PairedTiming_Milliseconds([&] { return _Decode(bytes); });
    wb::ValuePtr read;
    const double readTime = PairedTiming_Milliseconds(
        [&] { return wb::PropertyList_ReadXML(plain, wb::Mutability::Immutable, &read) == kMXPStatus_NoError; });
    // A negative time marks a side whose lambda returned false. One check after all four keeps a
    // failed pass out of every list.
    if (encode < 0 || write < 0 || decode < 0 || readTime < 0) {
      state.SkipWithError("a side failed");
      break;
    }
    // An encode of 6 ms beside a write of 3 ms gives 2; lower is better for the archive.
    encodeRatios.push_back(encode / write);
    decodeRatios.push_back(decode / readTime);
    encodeMs.push_back(encode);
    decodeMs.push_back(decode);
  }
  state.counters["encode_per_xml_write"] = PairedTiming_Median(encodeRatios);
  state.counters["decode_per_xml_read"] = PairedTiming_Median(decodeRatios);
  state.counters["encode_ms"] = PairedTiming_Median(encodeMs);
  state.counters["decode_ms"] = PairedTiming_Median(decodeMs);
  state.counters["archive_bytes"] = static_cast<double>(archive.size());
}
BENCHMARK(BM_KeyedArchiveBesidePlainPropertyList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
