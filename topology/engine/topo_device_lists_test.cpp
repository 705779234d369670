/*
 * Checks how a base station's switch cache, bridge cache and station lists turn into device lists,
 * with no device behind them. Each case builds an interface dictionary by hand, and FixedReader
 * hands the collector the port states. The collector then reads the switch cache and the bridge
 * cache into one TopoDeviceLists, and Lists() flattens that into one text line per interface key
 * for comparison. The fixture's station table decides which MACs count as base stations. A second
 * test records one entry twice directly and checks how addresses are normalized.
 */
#include "topology/engine/topo_device_lists.h"

#include "host/byte_order.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace topo_testing;
using wb::Array;

// The first four addresses go into the fixture's station table and so come out as "base". The
// client addresses are never registered, which is what makes them "client" in the expected lines.
constexpr char kBase[] = "00:11:22:00:00:01";
constexpr char kPaused[] = "00:11:22:00:00:02";
constexpr char kRead[] = "00:11:22:00:00:03";
constexpr char kPeer[] = "00:11:22:00:00:04";
constexpr char kClientA[] = "00:CC:00:00:00:01";
constexpr char kClientB[] = "00:CC:00:00:00:02";
constexpr char kClientC[] = "00:CC:00:00:00:03";
constexpr char kClientD[] = "00:CC:00:00:00:04";

// "PHYS" and "raSL" as a test sets them; "gigE" on.
class FixedReader final : public TopoStationReader {
 public:
  // Answers from the two fields, which a test sets before it collects. A null field reads as
  // kMXPStatus_NotFound, so a case without `phys` also covers a failed read of the port states.
  MXPStatus copyValueForBSSetting(const TopoWaveboxDeviceNode&, MXPPropertyCode code, ValuePtr* out) override {
    *out = code == MXPCode("PHYS") ? ValuePtr(phys) : code == MXPCode("raSL") ? ValuePtr(stationLists) : nullptr;
    return *out ? kMXPStatus_NoError : kMXPStatus_NotFound;
  }
  // Every path yields the same number with success, so no expectation here can depend on which
  // path was asked for.
  MXPStatus copyValueForSettingPath(const TopoWaveboxDeviceNode&, const char*, ValuePtr* out) override {
    *out = MakeNumber(36);
    return kMXPStatus_NoError;
  }
  bool hasMXPFeature(const TopoWaveboxDeviceNode&, MXPPropertyCode) override { return true; }
  Ref<wb::Data> phys;
  Ref<Dictionary> stationLists;
};

// Packs the states as big-endian 32-bit words, followed by `extraBytes` zero bytes.
// PortStates({4}, 3) gives 7 bytes, 00 00 00 04 00 00 00: one whole state and a remainder that
// must not count as a second one.
Ref<wb::Data> PortStates(std::vector<uint32_t> states, size_t extraBytes = 0) {
  std::vector<uint8_t> bytes(4 * states.size() + extraBytes, 0);
  for (size_t i = 0; i < states.size(); ++i) ByteOrder_WriteBig32(bytes.data() + 4 * i, states[i]);
  return wb::Data::create(std::move(bytes));
}

Ref<Array> Texts(std::vector<const char*> texts) {
  Ref<Array> array = Array::create();
  for (const char* text : texts) array->append(MakeString(text));
  return array;
}

Ref<Array> Cache(std::vector<const char*> macs) {
  Ref<Array> cache = Array::create();
  for (const char* mac : macs) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("MAC", MakeString(mac));
    cache->append(entry);
  }
  return cache;
}

// The records differ in their address alone, so the MAC that Info() prints is enough to tell which
// station's record an entry took.
Ref<Array> Stations(std::vector<const char*> macs) {
  Ref<Array> stations = Array::create();
  for (const char* mac : macs) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("macAddress", MakeString(mac));
    entry->set("rssi_local", MakeNumber(-60));
    entry->set("phy_mode", MakeString("802.11g"));
    stations->append(entry);
  }
  return stations;
}

// Without `opmode` the key is left out altogether rather than set to an empty text; the Ethernet
// cases use it that way.
Ref<Dictionary> Interface(const char* name, const char* type, const char* opmode = nullptr) {
  Ref<Dictionary> interface = Dictionary::create();
  interface->set("name", MakeString(name));
  interface->set("type", MakeString(type));
  if (opmode) interface->set("opmode", MakeString(opmode));
  return interface;
}

// Tells the kinds of link data apart by their keys: "-" for none, "speed/duplex" when
// "transmitSpeed" is there, else "sta" and the station's address. "duplex" is read unchecked, so a
// dictionary with a speed must hold both.
std::string Info(const Dictionary* info) {
  if (!info) return "-";
  if (const wb::Value* speed = info->get("transmitSpeed")) {
    return std::to_string(speed->asNumber()->int64Value()) + "/" +
           std::to_string(info->get("duplex")->asNumber()->int64Value());
  }
  return "sta " + Text(info->get("macAddress"));
}

// "<key>[ peer <mac>]: <mac> <deviceType> <info>, ..." per interface key.
std::vector<std::string> Lists(const TopoDeviceLists& lists) {
  // Keeps the lists' own order for keys and devices, so a comparison also fails when entries are
  // right but recorded in another order.
  std::vector<std::string> lines;
  for (const TopoInterfaceDevices& list : lists.interfaces()) {
    std::string line = list.key;
    if (list.hasPeer) line += " peer " + TopoMAC_Text(list.peer);
    line += ":";
    for (const TopoDeviceEntry& device : list.devices) {
      line += " " + TopoMAC_Text(device.mac) + " " + (device.isBase ? "base" : "client") + " " +
              Info(device.info.get());
    }
    lines.push_back(line);
  }
  return lines;
}

// A text that does not parse fails the test but does not stop it; the caller then goes on with
// address 0.
TopoMAC MAC(const char* text) {
  TopoMAC mac = 0;
  EXPECT_TRUE(TopoMAC_Parse(text, &mac)) << text;
  return mac;
}

// Registers four base stations under their own addresses. Just one is paused; the others have been
// read successfully, and the access point case depends on that difference. The table is a member
// because TopoStationIndex keeps a reference to it.
class TopoDeviceListsTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    for (const char* mac : {kBase, kPaused, kRead, kPeer}) {
      auto node = StationNode(mac, mac);
      node->setConfigReadStatus(mac == kPaused ? kTopoConfigRead_Paused : kTopoConfigRead_OK);
      m_stations[mac] = node;
    }
    m_base = m_stations[kBase];
  }
  TopoStationsByMAC m_stations;
  std::shared_ptr<TopoWaveboxDeviceNode> m_base;
  FixedReader m_reader;
};

// In the first case 12 bytes hold the states 2, 3 and 6, which become 10/1, 100/0 and 1000/1 for
// ports 0 to 2. Port 3 lies past the end and, like "-1" and "x", gets state 0, hence 0/0. A bridge
// entry names no port, so it takes link data when there is a single state (4 gives 100/1) and none
// when there are two.
TEST_F(TopoDeviceListsTest, CachesBecomeDeviceLists) {
  struct Case {
    const char* what;
    Ref<Dictionary> interface;
    Ref<wb::Data> phys;
    Ref<Dictionary> stationLists;
    std::vector<std::string> lists;
  };
  // The ports come as a vector of pairs, so they are set in the order written, which is the order
  // the expected lines repeat.
  const auto withSwitch = [](Ref<Dictionary> interface, std::vector<std::pair<const char*, Ref<Array>>> ports) {
    Ref<Dictionary> switchCache = Dictionary::create();
    for (auto& [port, macs] : ports) switchCache->set(port, macs);
    interface->set("SwitchCache", switchCache);
    return interface;
  };
  const auto withCache = [](Ref<Dictionary> interface, Ref<Array> cache) {
    interface->set("Cache", cache);
    return interface;
  };
  // A null `peer` leaves the key out, which is a different case from a peer text that is no MAC
  // address.
  const auto withPeer = [](Ref<Dictionary> interface, const char* peer) {
    if (peer) interface->set("peer", MakeString(peer));
    return interface;
  };
  const auto lists = [](std::vector<std::pair<const char*, Ref<Array>>> entries) {
    Ref<Dictionary> result = Dictionary::create();
    for (auto& [name, stations] : entries) result->set(name, stations);
    return result;
  };
  // In the access point case client A and the station already read are dropped as unlisted, the
  // paused station stays without data, and client B takes its own record. In the WDS case client A
  // is not listed under "wds0" but kPeer is, so kPeer becomes the peer and all three entries take
  // its record; kRead's record under "other" must not be used. The "no address" case guards
  // against two unparsable texts matching as the same address.
  const Case cases[] = {
      {"12 bytes of port states: ports 0 to 2 get theirs, port 3 and keys that are no port number get 0",
       withSwitch(Interface("eth0", "Ethernet"), {{"0", Texts({kClientA})}, {"1", Texts({kClientB})},
                                                  {"2", Texts({kClientC})}, {"3", Texts({kClientD})},
                                                  {"-1", Texts({kRead})}, {"x", Texts({kPeer})}}),
       PortStates({2, 3, 6}), nullptr,
       {"eth0[0]: 00:CC:00:00:00:01 client 10/1", "eth0[1]: 00:CC:00:00:00:02 client 100/0",
        "eth0[2]: 00:CC:00:00:00:03 client 1000/1", "eth0[3]: 00:CC:00:00:00:04 client 0/0",
        "eth0[-1]: 00:11:22:00:00:03 base 0/0", "eth0[x]: 00:11:22:00:00:04 base 0/0"}},
      {"an Ethernet bridge gets link data from a single port state", withCache(Interface("eth0", "Ethernet"), Cache({kClientA})),
       PortStates({4}, 3), nullptr, {"eth0: 00:CC:00:00:00:01 client 100/1"}},
      {"but none from two", withCache(Interface("eth0", "Ethernet"), Cache({kClientA})), PortStates({4, 4}), nullptr,
       {"eth0: 00:CC:00:00:00:01 client -"}},
      {"an access point keeps an unlisted MAC only of a paused or missing base station",
       withCache(Interface("wlan0", "802.11 VAP", "AP"), Cache({kClientA, kPaused, kRead, kClientB})), nullptr,
       lists({{"wlan0", Stations({kClientB})}}),
       {"wlan0: 00:11:22:00:00:02 base - 00:CC:00:00:00:02 client sta 00:CC:00:00:00:02"}},
      {"an access point without a station list records every MAC",
       withCache(Interface("wlan0", "802.11 VAP", "AP"), Cache({kClientA})), nullptr, lists({}),
       {"wlan0: 00:CC:00:00:00:01 client -"}},
      {"a station interface with two stations records nothing",
       withCache(Interface("sta0", "802.11 VAP", "STA"), Cache({kClientA})), nullptr,
       lists({{"sta0", Stations({kPeer, kRead})}}), {}},
      {"a station interface with its access point records the peer",
       withCache(Interface("sta0", "802.11 VAP", "STA"), Cache({kClientA})), nullptr,
       lists({{"sta0", Stations({kPeer})}}), {"sta0 peer 00:11:22:00:00:04: 00:CC:00:00:00:01 client sta 00:11:22:00:00:04"}},
      {"a WDS interface without a peer finds it through the first listed cache MAC",
       withPeer(withCache(Interface("wds0", "802.11 VAP", "Legacy WDS Peer"), Cache({kClientA, kPeer, kRead})), nullptr),
       nullptr, lists({{"other", Stations({kRead})}, {"wds0", Stations({kPeer})}}),
       {"wds0 peer 00:11:22:00:00:04: 00:CC:00:00:00:01 client sta 00:11:22:00:00:04 00:11:22:00:00:04 base sta "
        "00:11:22:00:00:04 00:11:22:00:00:03 base sta 00:11:22:00:00:04"}},
      {"a WDS interface whose peer is no MAC text takes no station's data, not even one without an address",
       withPeer(withCache(Interface("wds0", "802.11 VAP", "Legacy WDS Peer"), Cache({kClientA})), "no address"),
       nullptr, lists({{"wds0", Stations({"no address"})}}), {"wds0: 00:CC:00:00:00:01 client -"}},
      {"the same MAC twice on one port keeps the first entry; the bridge's entry without data erases nothing",
       withCache(withSwitch(Interface("eth0", "Ethernet"), {{"1", Texts({kClientA, "00:cc:00:00:00:01"})}}),
                 Cache({kClientA})),
       PortStates({0, 6}), nullptr, {"eth0[1]: 00:CC:00:00:00:01 client 1000/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_reader.phys = c.phys;
    m_reader.stationLists = c.stationLists;
    // Index, collector and lists are new for each case. The collector keeps the port states it
    // read for a base station, so a shared one would answer with an earlier case's states.
    const TopoStationIndex index(m_stations);
    TopoDeviceListCollector collector(index, m_reader);
    TopoDeviceLists lists;
    const std::string name = Text(c.interface->get("name"));
    // The switch cache goes first, as the last case needs: "eth0[1]" already holds the client with
    // 1000/1 when the bridge cache reports it again without data, and no separate "eth0" line may
    // appear.
    collector.processSwitchCacheForBase(c.interface.get(), *m_base, name, lists);
    collector.processBridgeCacheForBase(c.interface.get(), *m_base, c.stationLists.get(), lists);
    EXPECT_EQ(Lists(lists), c.lists);
  }
}

// The return value tells the two calls apart: an entry for the first, null for the repeat under
// the same key. The repeat brings no link data, and the 100/1 of the first must still stand
// afterwards.
TEST_F(TopoDeviceListsTest, RecordingAnEntryTwiceUnderOneSwitchPortKeepsTheFirst) {
  const TopoStationIndex index(m_stations);
  TopoDeviceListCollector collector(index, m_reader);
  TopoDeviceLists lists;
  Ref<Dictionary> first = Dictionary::create();
  first->set("transmitSpeed", MakeNumber(100));
  first->set("duplex", MakeNumber(1));
  const auto type = MakeString("Ethernet");
  EXPECT_TRUE(collector.addConnectedDeviceToList(MAC(kClientA), *m_base, lists, "eth0[1]", type.get(), first.get(),
                                                 nullptr));
  EXPECT_FALSE(
      collector.addConnectedDeviceToList(MAC(kClientA), *m_base, lists, "eth0[1]", type.get(), nullptr, nullptr));
  EXPECT_EQ(Lists(lists), std::vector<std::string>{"eth0[1]: 00:CC:00:00:00:01 client 100/1"});
  // Each base station counts under its WAN MAC, whichever radio reports it.
  EXPECT_EQ(index.normalizeAddressForTopo("00:11:22:00:00:04"), kPeer);
  // This address belongs to no station, so its own normalized form comes back: one-digit groups
  // are padded and letters raised, 0:cc to 00:CC. Text that is no MAC address gives an empty
  // string.
  EXPECT_EQ(index.normalizeAddressForTopo("0:cc:0:0:0:1"), kClientA);
  EXPECT_EQ(index.normalizeAddressForTopo("no address"), "");
}

}  // namespace
