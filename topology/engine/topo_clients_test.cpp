/*
 * Checks how a base station's client list is gathered, refreshed, kept and passed on, using a
 * simulated network of two stations and neighbour tables held in memory. The fixture describes the
 * network, SetUp builds the topology from it, and process() then makes a new station index and
 * rebuilds one node's list. Tests change m_network after the build, and the next rebuild reads the
 * changed description. Clients() flattens a list into text lines, so one comparison covers
 * addresses, names, models and modes together.
 */
#include "topology/engine/topo_clients.h"

#include "core/net/socket_address.h"
#include "topology/engine/topo_tree_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace topo_tree_testing;

// The host's neighbour tables, as a test fills them.
class FakeNeighbourTables {
 public:
  FakeNeighbourTables() {
    // The lookups capture this, so the object must stay where it is while they are installed. The
    // lookups they replace are kept for the destructor to put back.
    m_previous = NeighborTable_SetLookups({[this](const uint8_t mac[6], Ref<wb::Array>* out) { return find(m_ipv4, mac, out); },
                                           [this](const uint8_t mac[6], Ref<wb::Array>* out) { return find(m_ipv6, mac, out); }});
  }
  ~FakeNeighbourTables() { NeighborTable_SetLookups(std::move(m_previous)); }
  // The key is normalized because find() searches by the upper-case colon text that it prints from
  // the six bytes.
  void addIPv4(const std::string& mac, const char* address) { m_ipv4[TopoMAC_Normalize(mac)] = address; }
  void addIPv6(const std::string& mac, const char* address) { m_ipv6[TopoMAC_Normalize(mac)] = address; }

 private:
  static MXPStatus find(const std::map<std::string, std::string>& table, const uint8_t mac[6], Ref<wb::Array>* out) {
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    const auto found = table.find(text);
    if (found == table.end()) return kMXPStatus_NotFound;
    *out = wb::Array::create();
    (*out)->append(MakeString(found->second));
    return kMXPStatus_NoError;
  }
  NeighborTableLookups m_previous;
  std::map<std::string, std::string> m_ipv4;
  std::map<std::string, std::string> m_ipv6;
};

Ref<wb::Array> Records(std::vector<std::vector<std::pair<const char*, const char*>>> records) {
  Ref<wb::Array> array = wb::Array::create();
  for (const auto& fields : records) {
    Ref<Dictionary> record = Dictionary::create();
    for (const auto& [key, value] : fields) record->set(key, MakeString(value));
    array->append(record);
  }
  return array;
}

// "<mac> <hostname> <addr> <addr6> <model> <phy_mode>" per client.
std::vector<std::string> Clients(const TopoWaveboxDeviceNode& node) {
  std::vector<std::string> lines;
  const Ref<Dictionary> clients = node.connectedClients();
  for (const auto& entry : clients ? *clients : *Dictionary::create()) {
    const Dictionary* client = entry.value->asDictionary();
    std::string line = Text(entry.key.get());
    for (const char* key : {"hostname", "addr", "addr6", "model", "phy_mode"}) line += " " + Text(client->get(key));
    // Checked for each client listed, whatever the test is about: the medium is set, and no
    // "updated" key remains in the stored list.
    EXPECT_EQ(Text(client->get("medium")), "WiFi");
    EXPECT_FALSE(client->get("updated"));
    lines.push_back(line);
  }
  return lines;
}

class TopoClientsTest : public NodesTest {
 protected:
  TopoClientsTest()
      : m_network{kRouter,
                  {MakeStation("Main", 1, Uplink::Ethernet, "", {MakeClient(1, "ipad"), MakeClient(2), MakeClient(3)}),
                   MakeStation("Porch", 2, Uplink::Station, "Main", {MakeClient(4)})}} {
    m_network.stations[0].dhcpServer = true;
    m_network.stations[0].clients[1].ipv4.clear();  // no lease: the ARP table knows it
    m_network.stations[0].clients[2].ipv4 = "10.0.1.33";
    m_network.wiredLeases.push_back(MakeClient(9));
  }
  void SetUp() override {
    NodesTest::SetUp();
    m_topology = std::make_unique<DescribedTopology>(m_network);
    m_topology->build("Porch");
    m_tables.addIPv4(MakeClient(2).mac, "10.0.1.22");
    m_tables.addIPv6(MakeClient(1).mac, "fe80::1");
  }
  TopoClientSources sources() {
    // Dereferences m_index, so process() must have run at least once before. The seek by MAC
    // address stays empty, which the sources allow.
    return TopoClientSources{*m_index, m_topology->gateways, m_records, m_topology->reader,
                             [this](const std::string& address) { m_nameSeeks.push_back(address); }, nullptr};
  }
  void process(const char* name) {
    // The index takes the stations' addresses in its constructor, so a new one is made for each
    // rebuild.
    m_index.emplace(m_topology->stations);
    processBaseStationClientsForNode(sources(), m_topology->node(name));
  }

  Network m_network;
  std::unique_ptr<DescribedTopology> m_topology;
  FakeNeighbourTables m_tables;
  TopoDeviceRecords m_records;
  std::optional<TopoStationIndex> m_index;
  std::vector<std::string> m_nameSeeks;
};

TEST_F(TopoClientsTest, ClientsComeFromStationsLeasesRecordsAndTheHostsTables) {
  m_records.merge(Records({{{"addrsV4", "10.0.1.1"}, {"name", "johns-ipad"}, {"model", "Tablet"}},
                           {{"addrsV4", "10.0.1.1"}, {"model", "Tablet 2"}},
                           {{"addrsV4", "10.0.1.33,10.0.1.34"}, {"model", "Printer"}, {"name", "printer"}},
                           {{"name", "no address"}}}).get());
  EXPECT_EQ(m_records.count(), 2u);
  process("Main");
  // Porch is a station of Main but no client; the lease of 00:CC:..:09 adds nobody.
  EXPECT_EQ(Clients(*m_topology->node("Main")),
            (std::vector<std::string>{"00:CC:00:00:00:01 johns-ipad 10.0.1.1 fe80::1 Tablet 2 802.11a/n",
                                      "00:CC:00:00:00:02 <none> 10.0.1.22 <none> <none> 802.11a/n",
                                      "00:CC:00:00:00:03 <none> 10.0.1.33 <none> <none> 802.11a/n"}));
  // Naming is asked for the names of the two without one.
  EXPECT_EQ(m_nameSeeks, (std::vector<std::string>{"10.0.1.22", "10.0.1.33"}));
  // The leases of the gateway also reach the base stations below it.
  process("Porch");
  // Porch starts again from an empty list, so what is compared below was gathered by the second
  // rebuild and the pass over the tree, not left from the first.
  m_topology->node("Porch")->setConnectedClients(Dictionary::create().get());
  process("Porch");
  recursivelyUpdateChildClientLists(sources(), m_topology->node("Main"));
  EXPECT_EQ(Clients(*m_topology->node("Porch")),
            std::vector<std::string>{"00:CC:00:00:00:04 <none> 10.0.1.4 <none> <none> 802.11a/n"});
}

TEST_F(TopoClientsTest, AClientThatLeavesTheStationListLeavesTheListWithWhatItGathered) {
  m_records.merge(Records({{{"addrsV4", "10.0.1.1"}, {"name", "johns-ipad"}, {"model", "Tablet"}}}).get());
  process("Main");
  ASSERT_EQ(Clients(*m_topology->node("Main")).size(), 3u);
  // Removes client 1, the one that had gathered a name, a model and an IPv6 address, to show that
  // none of this keeps it in the list.
  m_network.stations[0].clients.erase(m_network.stations[0].clients.begin());
  process("Main");
  EXPECT_EQ(Clients(*m_topology->node("Main")),
            (std::vector<std::string>{"00:CC:00:00:00:02 <none> 10.0.1.22 <none> <none> 802.11a/n",
                                      "00:CC:00:00:00:03 <none> 10.0.1.33 <none> <none> 802.11a/n"}));
}

TEST_F(TopoClientsTest, AnUnreadOrUnplacedNodeKeepsItsList) {
  process("Main");
  const Ref<Dictionary> before = m_topology->node("Main")->connectedClients();
  // With no stations left, a rebuild would give a different list, so finding the same object
  // afterwards proves that none took place.
  m_network.stations[0].clients.clear();
  m_topology->node("Main")->setConfigReadStatus(kTopoConfigRead_InProgress);
  process("Main");
  EXPECT_EQ(m_topology->node("Main")->connectedClients(), before);
  m_topology->node("Main")->setConfigReadStatus(kTopoConfigRead_OK);
  // The status is back to OK at this point, so the missing parent is the one remaining reason to
  // keep the list.
  detachFromParentDevice(m_topology->node("Main"));
  process("Main");
  EXPECT_EQ(m_topology->node("Main")->connectedClients(), before);
}

TEST_F(TopoClientsTest, AMissingPHYModeComesFromTheChannelHTCapsAndRates) {
  struct Case {
    int64_t channel;
    int64_t htcaps;  // -1: none
    const char* rates;
    const char* phyMode;
  };
  // Channels 36 and 149 give "a" and ignore a "(b)" rate; channels 6, 11 and 14 give "g", with "b"
  // in front when a rate is marked "(b)". The "n" needs htcaps that are present and not zero: 14
  // with htcaps 0 stays "802.11g". Without rates there is no mode at all, even with htcaps 1.
  const Case cases[] = {
      {36, 1, "6,9,12", "802.11a/n"},     {149, -1, "1(b),6", "802.11a"},  {6, 1, "1(b),2(b),6", "802.11b/g/n"},
      {11, 3, "6,9,12", "802.11g/n"},     {6, -1, "1(b),6", "802.11b/g"},  {14, 0, "6,9", "802.11g"},
      {36, 1, nullptr, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + " " + (c.rates ? c.rates : "no rates"));
    m_network.stations[0].channel = c.channel;
    Ref<Dictionary> station = Dictionary::create();
    station->set("macAddress", MakeString("00:CC:00:00:00:05"));
    if (c.htcaps >= 0) station->set("htcaps", MakeNumber(c.htcaps));
    if (c.rates) station->set("rates", MakeString(c.rates));
    const Ref<Dictionary> completed =
        generateMissingPHYInfoForWirelessClientFromNode(station.get(), *m_topology->node("Main"), m_topology->reader);
    EXPECT_EQ(Text(completed->get("phy_mode")), c.phyMode);
    // The mode goes into the returned entry; the station passed in must stay as it was.
    EXPECT_FALSE(station->get("phy_mode"));
  }
  Ref<Dictionary> given = Dictionary::create();
  given->set("phy_mode", MakeString("802.11ac"));
  EXPECT_EQ(generateMissingPHYInfoForWirelessClientFromNode(given.get(), *m_topology->node("Main"), m_topology->reader),
            given);
}

}  // namespace
