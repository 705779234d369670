/*
 * Checks the tree calls on a small tree built fresh for each test: an internet root, the station
 * Attic below it over Ethernet, and the station Garage below Attic over Wi-Fi. A connection node
 * sits between each pair of devices, so a test reaches the link through a device's parent() and
 * the device through the link's first child. The tests then move, detach, sort or walk nodes and
 * compare parents, child counts, names or a printed shape of the whole tree.
 */
#include "topology/nodes/topo_tree.h"

#include "host/syslog/system_log.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace topo_testing;

// Falls back to the identifier where the comparison key is empty, as it is for the connection
// nodes in the walk test, so those still show up as distinct entries.
std::vector<std::string> Names(const std::vector<TopoNodePtr>& nodes) {
  std::vector<std::string> names;
  for (const TopoNodePtr& node : nodes) {
    names.push_back(node->comparisonKey().empty() ? node->deviceIdentifier() : node->comparisonKey());
  }
  return names;
}

// The tree as indented names, without anything that changes when it is held.
std::string Shape(const TopoNodePtr& node, int depth = 0) {
  // One line per node, indented two spaces per level and in child order, so equal text means the
  // same classes, keys, order and nesting. A link's medium is not part of it.
  std::string shape = std::string(2 * depth, ' ') + node->className() + " " + node->comparisonKey() + "\n";
  for (const TopoNodePtr& child : node->children()) shape += Shape(child, depth + 1);
  return shape;
}

// The device below a connection node.
TopoNodePtr Below(const TopoNodePtr& connection) { return connection ? connection->childAtIndex(0) : nullptr; }

class TopoTreeTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    m_internet = TopoInternetNode::create();
    m_attic = StationNode("Attic", "00:11:22:33:44:01");
    m_garage = StationNode("Garage", "00:11:22:33:44:02");
    // Set before attaching, because the new connection takes the child's interface when it is
    // made; the first test expects "en0" on it.
    m_garage->setInterface("en0");
    attachChildDeviceToParentWithConnectionMedium(m_attic, m_internet, kTopoConnectionMedium_Ethernet);
    // The chain is now internet, connection, Attic, connection, Garage: five nodes, which the walk
    // test lists one by one.
    attachChildDeviceToParentWithConnectionMedium(m_garage, m_attic, kTopoConnectionMedium_WiFi);
  }
  std::shared_ptr<TopoInternetNode> m_internet;
  std::shared_ptr<TopoWaveboxDeviceNode> m_attic, m_garage;
};

TEST_F(TopoTreeTest, AttachingHangsADeviceThroughAConnection) {
  const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(m_garage->parent());
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->parent(), m_attic);
  EXPECT_EQ(connection->medium(), kTopoConnectionMedium_WiFi);
  EXPECT_EQ(connection->interface(), "en0");
  EXPECT_TRUE(m_garage->hasWirelessConnection());
  EXPECT_FALSE(m_attic->hasWirelessConnection());

  // Moving keeps the connection, which takes the new medium, also 0.
  attachChildDeviceToParentWithConnectionMedium(m_garage, m_internet, kTopoConnectionMedium_None);
  // Compared as pointers, so a new connection with equal data would not pass.
  EXPECT_EQ(m_garage->parent(), connection);
  EXPECT_EQ(connection->parent(), m_internet);
  EXPECT_EQ(connection->medium(), kTopoConnectionMedium_None);
  // Attic loses the link along with the device, and the root now holds two connections, Attic's
  // and Garage's.
  EXPECT_EQ(m_attic->numberOfChildren(), 0u);
  EXPECT_EQ(m_internet->numberOfChildren(), 2u);
}

TEST_F(TopoTreeTest, AttachingNeverMakesACycleNorMovesANodeWithoutAConnection) {
  // No case may change the tree, so one snapshot serves them all and the cases can run one after
  // another.
  const std::string before = Shape(m_internet);
  const struct Case {
    const char* name;
    TopoNodePtr child, parent;
    // How many "### " lines the refusal must log: only the attempt to hang Attic below its own
    // descendant Garage is reported, the other refusals are silent.
    size_t failureLines;
  } cases[] = {
      {"a node below itself", m_attic, m_attic, 0},
      {"a node below its own descendant", m_attic, m_garage, 1},
      {"a node below the connection above it", m_garage, m_garage->parent(), 0},
      {"a node whose parent is no connection", m_attic->parent(), StationNode("Spare", "00:11:22:33:44:09"), 0},
  };
  // In the last case the child is Attic's connection, whose parent is the internet node and so no
  // connection.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so lines logged by an earlier case are not counted again.
    SystemLogCapture log;
    attachChildDeviceToParentWithConnectionMedium(c.child, c.parent, kTopoConnectionMedium_WiFi);
    EXPECT_EQ(Shape(m_internet), before);
    size_t failures = 0;
    // The comparison adds 0 or 1, so a line counts once however often it holds the marker.
    for (const std::string& line : log.texts()) failures += line.find("### ") != std::string::npos;
    EXPECT_EQ(failures, c.failureLines);
  }
}

TEST_F(TopoTreeTest, AttachingWithLinkDataTakesTheMediumAndBothSides) {
  // The two entries differ in both type and signal, -50 here and -60 on the child's side, so
  // mixed-up sides would fail the checks below.
  const Ref<Dictionary> stationEntry = Dictionary::create();  // the access point's entry of the child
  stationEntry->set("interfaceType", MakeString("802.11 VAP"));
  Ref<Dictionary> stationInfo = Dictionary::create();
  stationInfo->set("rssi_local", MakeNumber(-50));
  stationEntry->set("info", stationInfo);
  const Ref<Dictionary> uplinkEntry = Dictionary::create();  // the child's entry of its access point
  uplinkEntry->set("interfaceType", MakeString("Ethernet"));
  Ref<Dictionary> uplinkInfo = Dictionary::create();
  uplinkInfo->set("rssi_local", MakeNumber(-60));
  uplinkEntry->set("info", uplinkInfo);

  attachChildDeviceToParentWithDownstreamConnectionInfoAndUpstreamConnectionInfo(m_garage, m_internet,
                                                                                   stationEntry.get(),
                                                                                   uplinkEntry.get());
  const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(m_garage->parent());
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->parent(), m_internet);
  EXPECT_EQ(connection->medium(), kTopoConnectionMedium_WiFi);  // the downstream side's type first
  EXPECT_TRUE(connection->downstreamConnectionInfo()->equals(*stationInfo));
  EXPECT_TRUE(connection->upstreamConnectionInfo()->equals(*uplinkInfo));

  // Without a downstream entry the upstream type decides; no upstream info clears it.
  const Ref<Dictionary> bare = Dictionary::create();
  // This entry has a type but no "info", and the downstream entry is null in the call.
  bare->set("interfaceType", MakeString("Ethernet"));
  attachChildDeviceToParentWithDownstreamConnectionInfoAndUpstreamConnectionInfo(m_garage, m_attic, nullptr,
                                                                                   bare.get());
  EXPECT_EQ(connection->medium(), kTopoConnectionMedium_Ethernet);
  EXPECT_FALSE(connection->upstreamConnectionInfo());
  // A null downstream entry does not clear that side: the connection still has downstream data,
  // while the upstream data is gone.
  EXPECT_TRUE(connection->downstreamConnectionInfo());
}

TEST_F(TopoTreeTest, DetachingReturnsTheUpstreamDevice) {
  // Held here because Garage no longer leads to it once detached.
  const TopoNodePtr connection = m_garage->parent();
  EXPECT_EQ(detachFromParentDevice(m_garage), m_attic);
  EXPECT_FALSE(m_garage->parent());
  EXPECT_FALSE(connection->parent());
  // The connection is cut on both sides, so it stays neither below Attic nor above Garage.
  EXPECT_EQ(connection->numberOfChildren(), 0u);
  EXPECT_EQ(m_attic->numberOfChildren(), 0u);
  EXPECT_EQ(detachFromParentDevice(m_garage), nullptr);   // nothing above any more
  EXPECT_EQ(detachFromParentDevice(m_internet), nullptr);  // the root
}

TEST_F(TopoTreeTest, SortingUsesTheLocalizedComparison) {
  // Attached out of order and with one shared identifier, so the names have to decide. Nothing
  // here sorts explicitly; attaching does it.
  for (const char* name : {"cherry", "Banana", "apple"}) {
    attachChildDeviceToParentWithConnectionMedium(StationNode(name, "00:11:22:33:44:0f"), m_attic,
                                                  kTopoConnectionMedium_WiFi);
  }
  std::vector<TopoNodePtr> devices;
  // Attic's children are connections, so the name of each comes from the device below it. Byte
  // order would give Banana, Garage, apple, cherry.
  for (const TopoNodePtr& connection : m_attic->children()) devices.push_back(Below(connection));
  // Not byte order, which puts every capital first.
  EXPECT_EQ(Names(devices), (std::vector<std::string>{"apple", "Banana", "cherry", "Garage"}));
}

TEST_F(TopoTreeTest, WalksVisitInOrderAndStopWhenAsked) {
  // Records a node before setting the flag, so the node that stops the walk is in the result. No
  // node is called "-", which makes that a full walk.
  auto walk = [&](int32_t option, const std::string& stopAt) {
    std::vector<TopoNodePtr> seen;
    enumerateTopoFromNodeWithOptionsUsingBlock(m_internet, option, [&](const TopoNodePtr& node, bool* stop) {
      seen.push_back(node);
      if (node->comparisonKey() == stopAt) *stop = true;
    });
    return Names(seen);
  };
  const std::string upper = m_attic->parent()->deviceIdentifier(), lower = m_garage->parent()->deviceIdentifier();
  EXPECT_EQ(walk(kTopoEnumerate_ParentsFirst, "-"),
            (std::vector<std::string>{"Internet", upper, "Attic", lower, "Garage"}));
  EXPECT_EQ(walk(kTopoEnumerate_ChildrenFirst, "-"),
            (std::vector<std::string>{"Garage", lower, "Attic", upper, "Internet"}));
  EXPECT_TRUE(walk(2, "-").empty());
  EXPECT_EQ(walk(kTopoEnumerate_ParentsFirst, "Attic"), (std::vector<std::string>{"Internet", upper, "Attic"}));
  // The flag is set two levels below the root and must still reach the outer calls: the upper
  // connection and Internet, due after their children, are not visited.
  EXPECT_EQ(walk(kTopoEnumerate_ChildrenFirst, "Attic"), (std::vector<std::string>{"Garage", lower, "Attic"}));
}

}  // namespace
