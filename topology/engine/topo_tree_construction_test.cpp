/*
 * Checks the tree builder from the outside: a test describes a network, lets DescribedTopology
 * make nodes from it, runs one or more passes and compares the resulting links as text lines. Some
 * tests change node state between construction and build, to stand for pending, missing or oddly
 * answering base stations. Others look at what the builder keeps afterwards, such as the index
 * tables, the pass number and the device lists.
 */
#include "topology/engine/topo_tree_construction.h"

#include "core/net/socket_address.h"
#include "host/byte_order.h"
#include "topology/engine/topo_tree_test_support.h"
#include "topology/engine/topo_clients.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <gtest/gtest.h>

namespace {

using namespace topo_testing;
using namespace topo_tree_testing;

class TopoTreeConstructionTest : public NodesTest {};

// --- Described networks ---

TEST_F(TopoTreeConstructionTest, DescribedNetworksBuildTheDescribedTree) {
  struct Case {
    const char* what;
    Network network;
  };
  // An empty upstream name puts a station directly below the Internet node; otherwise it names the
  // station above. Together the cases cover the three uplink kinds and chains up to four stations
  // deep.
  const Case cases[] = {
      {"a WDS chain",
       {kRouter,
        {MakeStation("Alpha", 1, Uplink::Ethernet, "", {MakeClient(1)}),
         MakeStation("Bravo", 2, Uplink::WDS, "Alpha", {MakeClient(2)}),
         MakeStation("Charlie", 3, Uplink::WDS, "Bravo", {MakeClient(3)})}}},
      {"a switch star",
       {kRouter,
        {MakeStation("Hub", 1, Uplink::Ethernet, ""), MakeStation("Den", 2, Uplink::Ethernet, "Hub", {MakeClient(4)}),
         MakeStation("Loft", 3, Uplink::Ethernet, "Hub"), MakeStation("Shed", 4, Uplink::Ethernet, "Hub")}}},
      {"a station uplink",
       {kRouter, {MakeStation("Main", 1, Uplink::Ethernet, "", {MakeClient(5)}),
                  MakeStation("Porch", 2, Uplink::Station, "Main", {MakeClient(6)})}}},
      {"a mixed network",
       {kRouter,
        {MakeStation("Main", 1, Uplink::Ethernet, "", {MakeClient(7)}),
         MakeStation("Office", 2, Uplink::Ethernet, "Main", {MakeClient(8)}),
         MakeStation("Garden", 3, Uplink::WDS, "Office", {MakeClient(9)}),
         MakeStation("Garage", 4, Uplink::Station, "Garden"), MakeStation("Attic", 5, Uplink::WDS, "Main")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DescribedTopology topology(c.network);
    // The first pass is caused by the last station and the second by the first one, so the result
    // must not depend on which node is named.
    topology.build(c.network.stations.back().name);
    EXPECT_EQ(topology.tree(), topo_network::ExpectedTree(c.network));
    // A second pass over the same answers moves nobody.
    topology.build(c.network.stations.front().name);
    EXPECT_EQ(topology.tree(), topo_network::ExpectedTree(c.network));
    // Every base station below another carries the link data of both sides.
    for (const Station& station : c.network.stations) {
      // A station at the top has the Internet node above it, which has no device lists to supply
      // the other side of the link.
      if (station.upstream.empty()) continue;
      SCOPED_TRACE(station.name);
      const auto connection = topology.connectionAbove(station.name);
      ASSERT_TRUE(connection);
      const Ref<Dictionary> stats = connection->deviceConnectionStats();
      ASSERT_TRUE(stats);
      // Wired links are checked by speed and quality; WDS and station uplinks share the radio
      // values.
      if (station.uplink == Uplink::Ethernet) {
        EXPECT_EQ(stats->get("transmitSpeed")->asNumber()->int64Value(), 1000);
        EXPECT_EQ(stats->get("capSpeed")->asNumber()->int64Value(), 1000);
        EXPECT_EQ(stats->get("quality")->asNumber()->int64Value(), 4);
      } else {
        EXPECT_EQ(stats->get("rssi")->asNumber()->int64Value(), -52);
        EXPECT_EQ(Text(stats->get("phyMode")), "802.11a/n");
      }
    }
  }
}

// --- The walk ---

TEST_F(TopoTreeConstructionTest, WithoutARouterTheLowestWANMACIsTheRootWhateverItsCase) {
  Network network{"",
                  {MakeStation("Upper", 0x0A, Uplink::Ethernet, ""), MakeStation("Lower", 0x0B, Uplink::WDS, "Upper")}};
  // "00:11:22:00:00:0a" sorts before "00:11:22:00:00:0B" only without regard to case.
  network.stations[0].wan = "00:11:22:00:00:0a";
  // Byte by byte, 'a' (0x61) sorts after 'B' (0x42), so a comparison that minds case would make
  // Lower the root. The address is changed before this line because the constructor builds the
  // nodes from it.
  DescribedTopology topology(network);
  // An earlier pass hung the root below the other base station.
  attachChildDeviceToParentWithConnectionMedium(topology.node("Upper"), topology.node("Lower"),
                                                kTopoConnectionMedium_WiFi);
  // The tree now runs Internet, Lower, Upper, the reverse of what is expected. The pass has to
  // move Upper to the Internet node before it can hang Lower below it.
  attachChildDeviceToParentWithConnectionMedium(topology.node("Lower"), topology.internet, kTopoConnectionMedium_None);
  topology.build("Lower");
  EXPECT_EQ(topology.tree(), (std::vector<std::string>{"Upper < Internet none", "Lower < Upper WiFi"}));
  EXPECT_EQ(topology.builder.currentTopoSequence(), 1u);
}

TEST_F(TopoTreeConstructionTest, APendingBaseIsVisitedButHangsNoChildren) {
  Network network{kRouter, {MakeStation("Alpha", 1, Uplink::Ethernet, ""), MakeStation("Bravo", 2, Uplink::WDS, "Alpha"),
                            MakeStation("Charlie", 3, Uplink::WDS, "Bravo")}};
  DescribedTopology topology(network);
  // The missing answer is what stops the walk at Bravo, and the discovery status keeps its lists
  // from being collected. Charlie therefore keeps the link the constructor gave it, seen as
  // \"none\" where a hung Charlie would show WiFi.
  topology.node("Bravo")->setSystemInterfaces(nullptr);
  topology.node("Bravo")->setDiscoveryStatus(kTopoDiscovery_New);
  topology.build("Alpha");
  EXPECT_EQ(topology.tree(),
            (std::vector<std::string>{"Alpha < Internet Ethernet", "Bravo < Alpha WiFi", "Charlie < Internet none"}));
  // Bravo was visited, Charlie never reached.
  EXPECT_FALSE(topology.builder.addressToIndex().count(network.stations[1].wan));
  EXPECT_TRUE(topology.builder.addressToIndex().count(network.stations[2].wan));
}

TEST_F(TopoTreeConstructionTest, ABaseWithoutACurrentAnswerCountsWithItsLastLists) {
  // Only the hub's switch ports tell the router from the base stations wired
  // to them.
  const Network network{kRouter,
                        {MakeStation("Hub", 1, Uplink::Ethernet, ""), MakeStation("Den", 2, Uplink::Ethernet, "Hub"),
                         MakeStation("Loft", 3, Uplink::Ethernet, "Hub")}};
  DescribedTopology topology(network);
  topology.build("Loft");
  // The second half means something only if this pass has stored the hub's lists, hence the
  // assertion.
  ASSERT_EQ(topology.tree(), topo_network::ExpectedTree(network));
  // The hub's answer is no longer current: the next pass collects no lists
  // of it and counts those of the last.
  topology.node("Hub")->setDiscoveryStatus(kTopoDiscovery_New);
  // Den is named and not Hub, because the named node is collected whatever its discovery status.
  // Hub still holds its answer, so the walk goes on through it.
  topology.build("Den");
  EXPECT_EQ(topology.tree(), topo_network::ExpectedTree(network));
}

TEST_F(TopoTreeConstructionTest, ARootThatWasNeverIndexedMovesNobody) {
  Network network{"", {MakeStation("Alpha", 1, Uplink::Ethernet, ""), MakeStation("Bravo", 2, Uplink::WDS, "Alpha")}};
  DescribedTopology topology(network);
  // The lowest WAN MAC belongs to a missing base station no list reports.
  topology.node("Alpha")->setConfigReadStatus(kTopoConfigRead_NotFound);
  // Without an answer no lists are collected for Alpha, and a walk that did start there would stop
  // at once.
  topology.node("Alpha")->setSystemInterfaces(nullptr);
  topology.build("Bravo");
  // Both links still have the medium they were constructed with; a Bravo hung by the walk would
  // show WiFi.
  EXPECT_EQ(topology.tree(), (std::vector<std::string>{"Alpha < Internet none", "Bravo < Internet none"}));
}

TEST_F(TopoTreeConstructionTest, AMediumStillUnknownComesFromTheSimpleNetworkMode) {
  Network network{kRouter, {MakeStation("Wired", 1, Uplink::Ethernet, ""), MakeStation("Remote", 2, Uplink::WDS, "")}};
  DescribedTopology topology(network);
  // No build comes first, so both connections still have the None medium from the constructor, the
  // one this call acts on.
  topology.builder.fixupUnknownConnectionMediumsIfPossibleDueToNode(topology.inputs(), topology.node("Wired"));
  EXPECT_EQ(topology.connectionAbove("Wired")->medium(), kTopoConnectionMedium_Ethernet);  // mode 0
  EXPECT_EQ(topology.connectionAbove("Remote")->medium(), kTopoConnectionMedium_WiFi);     // mode 1
}

TEST_F(TopoTreeConstructionTest, ClientAddressesAboveTheCapAreLeftOutOfTheMatrix) {
  Station big = MakeStation("Big", 1, Uplink::Ethernet, "");
  Network network{kRouter, {big, MakeStation("Small", 2, Uplink::WDS, "Big")}};
  // 4200 clients exceed the cap of 4096. The index is spread over two bytes to keep the addresses
  // distinct: 4199 gives 00:DD:00:00:10:67.
  for (int i = 0; i < 4200; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof(mac), "00:DD:00:00:%02X:%02X", i / 256, i % 256);
    network.stations[0].clients.push_back(Client{mac, "", ""});
  }
  DescribedTopology topology(network);
  topology.build("Small");
  EXPECT_EQ(topology.builder.indexToAddress().size(), kTopoMatrixAddressCap + 1);  // and the router
  // Both base stations are still placed, since the cap holds back client addresses alone.
  EXPECT_EQ(topology.tree(), (std::vector<std::string>{"Big < Internet Ethernet", "Small < Big WiFi"}));
}

}  // namespace

namespace {

using namespace topo_tree_testing;

// Values of another kind than the answer's keys hold are skipped.
TEST_F(TopoTreeConstructionTest, AnswerValuesOfAnotherKindAreSkipped) {
  Network network{kRouter, {MakeStation("Alpha", 1, Uplink::Ethernet, ""), MakeStation("Bravo", 2, Uplink::WDS, "Alpha")}};
  DescribedTopology topology(network);
  // Builds an interface with one value of the wrong kind under the given key. The name is a number
  // too, which the builder reads as an empty name.
  const auto odd = [](const char* key, ValuePtr value) {
    Ref<Dictionary> interface = Dictionary::create();
    interface->set("name", MakeNumber(7));
    interface->set("type", MakeString("Ethernet"));
    interface->set(key, value);
    return interface;
  };
  Ref<wb::Array> interfaces = wb::Array::create();
  // An item that is no dictionary at all, skipped before either cache is looked at.
  interfaces->append(MakeString("eth0"));
  interfaces->append(odd("Cache", MakeString("00:CC:00:00:00:01")));
  Ref<wb::Array> notEntries = wb::Array::create();
  notEntries->append(MakeString("00:CC:00:00:00:01"));
  interfaces->append(odd("Cache", notEntries));
  Ref<Dictionary> ports = Dictionary::create();
  ports->set("1", MakeString("00:CC:00:00:00:02"));
  interfaces->append(odd("SwitchCache", ports));
  interfaces->append(odd("SwitchCache", MakeNumber(3)));
  Ref<Dictionary> lan = Dictionary::create();
  lan->set("interfaces", interfaces);
  Ref<Dictionary> answer = Dictionary::create();
  answer->set("LAN", lan);
  topology.node("Alpha")->setSystemInterfaces(answer.get());
  // Here the fault lies one level higher: LAN itself is a string, so no interfaces are found.
  Ref<Dictionary> notLan = Dictionary::create();
  notLan->set("LAN", MakeString("eth0"));
  topology.node("Bravo")->setSystemInterfaces(notLan.get());
  topology.build("Bravo");
  for (const char* name : {"Alpha", "Bravo"}) {
    // The lists exist but are empty, because they are restarted as soon as there is an answer,
    // before its content is examined.
    const TopoDeviceLists* lists = topology.builder.deviceListsOf(topology.node(name));
    ASSERT_TRUE(lists) << name;
    EXPECT_TRUE(lists->empty()) << name;
  }
  // Empty lists cut nothing, so the router's row still reaches both base stations. They become
  // siblings below the Internet node, with no link data to give a medium.
  EXPECT_EQ(topology.tree(), (std::vector<std::string>{"Alpha < Internet none", "Bravo < Internet none"}));
}

}  // namespace
