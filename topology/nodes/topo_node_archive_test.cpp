/*
 * Saves small topologies to bytes, loads them again and compares the result, then damages the
 * bytes or the links and expects a refusal. Save and Load stand in for the engine's own file
 * handling, and the fixture supplies a tree of an Internet node and two base stations. Load
 * decodes, runs TopoNode_FinishDecoding and hands out nodes only after both succeed, so a test for
 * a refused file can check the status, the logged failures and the absence of a tree.
 */
#include "topology/nodes/topo_node_archive.h"

#include "host/syslog/system_log.h"
#include "host/values/xml_plist.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace topo_testing;
using Keys = std::set<std::string>;

constexpr uint32_t kNetworkHash = 0x00C0FFEE;

// A saved topology as the engine writes it: the version, and the Internet
// node with the base stations by MAC address.
std::vector<uint8_t> Save(const std::shared_ptr<TopoInternetNode>& internet,
                          const std::vector<std::shared_ptr<TopoWaveboxDeviceNode>>& stations) {
  wb::KeyedArchiver archiver;
  // Stamps each node just before it is encoded, so the hash lands in the file. The hook gets a
  // const object, hence the const_cast, and the original nodes keep the stamp after saving.
  archiver.setWillEncodeObject([](const wb::KeyedCodable& object) {
    if (auto* node = dynamic_cast<const TopoNode*>(&object)) const_cast<TopoNode*>(node)->setLastArchiveFileHash(kNetworkHash);
  });
  archiver.encodeInt64("archiveVersion", 9);
  std::vector<wb::ArchiveEntry> byAddress;
  for (const auto& station : stations) byAddress.push_back({station->deviceIdentifier(), wb::ArchiveItem::FromObject(station)});
  std::vector<wb::ArchiveEntry> info;
  // The Internet node brings the whole tree below it into the file through its child links, so
  // nodes missing from `stations` are saved as well.
  info.push_back({"internetNode", wb::ArchiveItem::FromObject(internet)});
  info.push_back({"baseStationNodes", wb::ArchiveItem::FromEntries(std::move(byAddress))});
  archiver.encodeItem("currentTopoInfo", wb::ArchiveItem::FromEntries(std::move(info)));
  std::vector<uint8_t> bytes;
  EXPECT_EQ(archiver.finish(&bytes), kMXPStatus_NoError);
  return bytes;
}

struct Loaded {
  MXPStatus status = kMXPStatus_NoError;
  size_t failureLines = 0;
  std::shared_ptr<TopoInternetNode> internet;
  std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>> stations;
};

Loaded Load(const std::vector<uint8_t>& bytes) {
  Loaded loaded;
  SystemLogCapture log;
  std::unique_ptr<wb::KeyedUnarchiver> coder;
  loaded.status = wb::KeyedUnarchiver::Create(bytes, &TopoNode_ArchiveRegistry(), &coder);
  if (loaded.status == kMXPStatus_NoError) {
    const wb::ArchiveItem info =
        coder->decodeItem("currentTopoInfo", {wb::kArchiveClass_Array, wb::kArchiveClass_Dictionary, kTopoNodeClass,
                                              wb::kArchiveClass_String, wb::kArchiveClass_Date});
    // Needed even when decodeItem gave a result: it returns any failure the coder met on the way
    // and checks the links before a node is taken out of `info`.
    loaded.status = TopoNode_FinishDecoding(*coder);
    if (loaded.status == kMXPStatus_NoError) {
      if (const wb::ArchiveItem* internet = info.find("internetNode")) {
        loaded.internet = internet->objectAs<TopoInternetNode>();
      }
      if (const wb::ArchiveItem* stations = info.find("baseStationNodes")) {
        for (const auto& [mac, item] : stations->entries) loaded.stations[mac] = item.objectAs<TopoWaveboxDeviceNode>();
      }
    }
  }
  // Each line that starts with "### " adds 1, so the tests can demand that a damaged file is
  // reported exactly once.
  for (const std::string& line : log.texts()) loaded.failureLines += line.starts_with("### ");
  return loaded;
}

std::string Replaced(const std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
  std::string text(bytes.begin(), bytes.end());
  // Only the first match is replaced. A missing match fails the test, so a change in the written
  // format cannot leave a damage case running on an undamaged file.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class NodeArchiveTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    m_internet = TopoInternetNode::create();
    m_internet->setInterface("en0");
    m_internet->setIpv4Address(0xCB007107);
    m_internet->setConnected(true);  // not saved
    m_attic = StationNode("Attic", "00:11:22:33:44:01");
    m_garage = StationNode("Garage", "00:11:22:33:44:02");
    m_attic->setIpv4Address(0x0A000101);
    m_attic->setIpv4Mask(0xFFFFFF00);
    m_attic->setIsPrimary(true);
    m_attic->setIsDHCPServer(true);
    m_garage->setHasEthernetConnection(true);
    m_garage->setWifiRole(3);
    // These differ from the statuses a decode sets, so RestoresTheTreeWithFreshStatuses can tell
    // that they were reset and not carried over.
    m_garage->setConfigReadStatus(kTopoConfigRead_OK);
    m_garage->setDiscoveryStatus(kTopoDiscovery_Complete);
    // Attaching puts a connection node between the two devices, so Garage ends up four links below
    // the Internet node, not two.
    attachChildDeviceToParentWithConnectionMedium(m_attic, m_internet, kTopoConnectionMedium_Ethernet);
    attachChildDeviceToParentWithConnectionMedium(m_garage, m_attic, kTopoConnectionMedium_WiFi);
  }
  std::vector<uint8_t> save() { return Save(m_internet, {m_attic, m_garage}); }

  std::shared_ptr<TopoInternetNode> m_internet;
  std::shared_ptr<TopoWaveboxDeviceNode> m_attic, m_garage;
};

TEST_F(NodeArchiveTest, WritesTheKeysOfEachClass) {
  wb::ValuePtr document;
  ASSERT_EQ(wb::PropertyList_ReadXML(save(), wb::Mutability::Immutable, &document), kMXPStatus_NoError);
  std::map<std::string, Keys> keysByClass;
  for (const wb::ValuePtr& entry : *document->asDictionary()->get("objects")->asArray()) {
    const Dictionary* object = entry->asDictionary();
    const wb::Value* fields = object->get("fields");
    if (!fields) continue;
    Keys& keys = keysByClass[Text(object->get("class"))];
    // Keys are gathered over all objects of a class, so the comparison finds a key that no object
    // wrote or that was not expected, but not one missing from a single object.
    for (const auto& field : *fields->asDictionary()) keys.insert(field.key->asString()->str());
  }
  const Keys node = {"version", "parent", "children", "interface", "lastArchiveFileHash"};
  Keys device = node;
  device.insert({"ipv4Address", "ipv4Mask"});
  Keys station = device;
  station.insert({"info", "isPrimary", "isNATRouter", "isPrimaryNATRouter", "isDHCPServer", "hasEthernetConnection",
                  "wifiRole"});
  Keys internet = device;
  // A null parent leaves no key in the archive, and the decoder takes the absent key as a root.
  internet.erase("parent");  // the root
  EXPECT_EQ(keysByClass, (std::map<std::string, Keys>{{kTopoWaveboxDeviceNodeClass, station},
                                                      {kTopoInternetNodeClass, internet},
                                                      {kTopoDeviceConnectionNodeClass, node}}));
}

TEST_F(NodeArchiveTest, RestoresTheTreeWithFreshStatuses) {
  const Loaded loaded = Load(save());
  ASSERT_EQ(loaded.status, kMXPStatus_NoError);
  ASSERT_TRUE(loaded.internet);
  ASSERT_EQ(loaded.stations.size(), 2u);
  const auto attic = loaded.stations.at("00:11:22:33:44:01");
  const auto garage = loaded.stations.at("00:11:22:33:44:02");
  ASSERT_TRUE(attic && garage);

  // The same tree: Internet -> connection -> Attic -> connection -> Garage.
  const auto upper = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(attic->parent());
  const auto lower = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(garage->parent());
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(upper->parent(), loaded.internet);
  EXPECT_EQ(lower->parent(), attic);
  EXPECT_EQ(loaded.internet->children(), std::vector<TopoNodePtr>{upper});
  for (const auto& connection : {upper, lower}) {
    // Both connections were attached with a medium, Ethernet and WiFi, but a connection node
    // writes just the base class's keys, so it comes back without medium and statistics.
    EXPECT_EQ(connection->medium(), kTopoConnectionMedium_None);
    EXPECT_EQ(connection->deviceIdentifier(), "connection:0");
    EXPECT_FALSE(connection->deviceConnectionStats());
  }

  for (const auto& [restored, original] : {std::pair{attic, m_attic}, std::pair{garage, m_garage}}) {
    SCOPED_TRACE(original->comparisonKey());
    EXPECT_EQ(restored->configReadStatus(), kTopoConfigRead_NotAttempted);
    EXPECT_EQ(restored->discoveryStatus(), kTopoDiscovery_New);
    EXPECT_TRUE(restored->info()->equals(*original->info()));
    EXPECT_EQ(restored->ipv4Address(), original->ipv4Address());
    EXPECT_EQ(restored->ipv4Mask(), original->ipv4Mask());
    EXPECT_EQ(restored->isPrimary(), original->isPrimary());
    EXPECT_EQ(restored->isDHCPServer(), original->isDHCPServer());
    EXPECT_EQ(restored->hasEthernetConnection(), original->hasEthernetConnection());
    EXPECT_EQ(restored->wifiRole(), original->wifiRole());
    EXPECT_EQ(restored->lastArchiveFileHash(), kNetworkHash);
  }
  // The Internet node ends with kTopoConfigRead_OK, unlike the base stations, although
  // TopoDeviceNode::initWithCoder sets kTopoConfigRead_NotAttempted for both.
  EXPECT_EQ(loaded.internet->configReadStatus(), kTopoConfigRead_OK);
  EXPECT_EQ(loaded.internet->ipv4Address(), 0xCB007107u);
  EXPECT_EQ(loaded.internet->interface(), "en0");
  EXPECT_FALSE(loaded.internet->connected());
  // Each restored node answers its settings again.
  ValuePtr address;
  EXPECT_EQ(loaded.internet->getValueForSettingKey(&address, "waIP"), kMXPStatus_NoError);
  // The first octet is the most significant byte: 0xCB, 0x00, 0x71, 0x07 read as 203, 0, 113, 7.
  EXPECT_EQ(Text(address.get()), "203.0.113.7");
}

// Base stations wired one behind the other, deeper than any real network.
TEST_F(NodeArchiveTest, RestoresALongChainOfBaseStations) {
  auto internet = TopoInternetNode::create();
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> chain;
  TopoNodePtr above = internet;
  for (int i = 0; i < 60; ++i) {
    // Seventeen characters and the terminating null. The last station has i = 59, which is 3b in
    // hexadecimal, the address looked up below.
    char mac[18];
    std::snprintf(mac, sizeof(mac), "00:11:22:33:45:%02x", i);
    chain.push_back(StationNode(("Station " + std::to_string(i)).c_str(), mac));
    attachChildDeviceToParentWithConnectionMedium(chain.back(), above, kTopoConnectionMedium_Ethernet);
    above = chain.back();
  }
  const Loaded loaded = Load(Save(internet, chain));
  ASSERT_EQ(loaded.status, kMXPStatus_NoError);
  size_t depth = 0;
  for (TopoNodePtr node = loaded.stations.at("00:11:22:33:45:3b"); node; node = node->parent()) ++depth;
  // 60 stations, 60 connections between them and the Internet node make 121 nodes from the lowest
  // station to the root.
  EXPECT_EQ(depth, 121u);
  for (const auto& station : chain) detachFromParentDevice(station);
}

TEST_F(NodeArchiveTest, RefusesDamagedFilesWithAStatus) {
  const std::vector<uint8_t> good = save();
  // A base station's record with a value of a class its key does not accept.
  auto withData = StationNode("Cellar", "00:11:22:33:44:03");
  // A dictionary must not change once a node holds it, so the extra entry goes into a mutable deep
  // copy, which setInfo then puts in place of the old record.
  const ValuePtr copy = wb::ValueDeepCopy(withData->info().get(), wb::Mutability::MutableContainersAndLeaves);
  Ref<Dictionary> mutableRecord = Ref<Dictionary>::retain(copy->asDictionary());
  const uint8_t bytes[] = {1, 2, 3};
  mutableRecord->set("blob", wb::MakeData(bytes, sizeof(bytes)));
  withData->setInfo(mutableRecord.get());
  const std::vector<uint8_t> dataInInfo = Save(m_internet, {withData});

  // The last two cases point a reference at an object that does not exist. The largest 64-bit
  // integer is tried beside 4000 because a range check that narrows or adds to the number could
  // let it through.
  const struct Case {
    const char* name;
    std::string text;
    MXPStatus status;
  } cases[] = {
      {"a class not listed for \"info\"", std::string(dataInInfo.begin(), dataInInfo.end()), kMXPStatus_WrongKind},
      {"a class not listed among children",
       Replaced(good, "<string>TopoDeviceConnectionNode</string>", "<string>TopoRemoteNode</string>"),
       kMXPStatus_WrongKind},
      {"a dangling reference", Replaced(good, "<key>ref</key>\n\t\t\t\t\t\t<integer>1</integer>",
                                        "<key>ref</key>\n\t\t\t\t\t\t<integer>4000</integer>"),
       kMXPStatus_Malformed},
      {"an absurd reference", Replaced(good, "<key>ref</key>\n\t\t\t\t\t\t<integer>1</integer>",
                                       "<key>ref</key>\n\t\t\t\t\t\t<integer>9223372036854775807</integer>"),
       kMXPStatus_Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = Load({c.text.begin(), c.text.end()});
    EXPECT_EQ(loaded.status, c.status);
    // The failure must be logged once, even though nested decodes see the same coder status on
    // their way out.
    EXPECT_EQ(loaded.failureLines, 1u);
    EXPECT_FALSE(loaded.internet);
  }
}

TEST_F(NodeArchiveTest, RefusesEveryTruncatedPrefix) {
  const std::vector<uint8_t> bytes = save();
  // Every length up to `end` leaves out at least the final '>', so each prefix is incomplete.
  // Longer ones could lack just trailing white space and still be valid.
  const size_t end = std::string(bytes.begin(), bytes.end()).rfind('>');
  // Steps of 7 keep the number of loads down while the cuts still fall at varied places within
  // tags and text.
  for (size_t length = 0; length <= end; length += 7) {
    ASSERT_NE(Load({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)}).status, kMXPStatus_NoError)
        << length;
  }
}

// A damaged file must not give a tree whose walks never end.
TEST_F(NodeArchiveTest, RefusesANodeThatIsItsOwnAncestorOrTheChildOfTwo) {
  // setChildrenOrder changes child links and leaves parent links alone. In the first case Garage
  // lists the connection above Attic, whose parent is still the Internet node; in the second the
  // Internet node also lists the connection that belongs to Attic. Each time a connection is
  // listed by two nodes, so the first loop of _TreeProblem refuses both.
  const struct Case {
    const char* name;
    std::function<void()> damage, mend;
  } cases[] = {
      {"its own ancestor", [&] { m_garage->setChildrenOrder({m_attic->parent()}); },
       [&] { m_garage->setChildrenOrder({}); }},
      {"the child of two nodes", [&] { m_internet->setChildrenOrder({m_attic->parent(), m_garage->parent()}); },
       [&] { m_internet->setChildrenOrder({m_attic->parent()}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    const std::vector<uint8_t> bytes = save();
    // Mending before the load is enough, since Load works on the bytes alone. It also breaks the
    // circle of owning child links from the first case, which would otherwise keep the fixture's
    // nodes alive after the test.
    c.mend();
    const Loaded loaded = Load(bytes);
    EXPECT_EQ(loaded.status, kMXPStatus_Malformed);
    EXPECT_EQ(loaded.failureLines, 1u);
  }
}

}  // namespace
