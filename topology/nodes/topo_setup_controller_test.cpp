// A base station's node and its setup controller: made live for a browse
// record, made without target or monitoring for a restored node, and
// parted without a link left between them.
#include "engines/configuration/bs_configuration_internal.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_node_archive.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace topo_testing;

// What the node asked of the controller's monitoring (the channel itself
// needs a device).
bool WantsMonitoring(const WBSetupController& controller) {
  return controller.configContext() && controller.configContext()->monitorForChanges.load();
}

bool HasNodeAsSetupDelegate(WBSetupController& controller, const TopoWaveboxDeviceNode& node) {
  return controller.setupDelegates().contains(static_cast<const SetupUIDelegate*>(&node));
}

class NodeSetupControllerTest : public NodesTest {};

TEST_F(NodeSetupControllerTest, SetInfoMakesOneWithTheRecordAndMonitoring) {
  auto node = TopoWaveboxDeviceNode::create();
  EXPECT_FALSE(node->config());
  const Ref<Dictionary> record = BrowseRecord("Attic", "00:11:22:33:44:01");
  node->setInfo(record.get());
  const std::shared_ptr<WBSetupController> controller = node->config();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->context(), node.get());
  ASSERT_TRUE(controller->hailnetRecord());
  EXPECT_TRUE(controller->hailnetRecord()->equals(*record));
  EXPECT_TRUE(WantsMonitoring(*controller));
  EXPECT_TRUE(HasNodeAsSetupDelegate(*controller, *node));
  // The controller's settings ask the node for the node-level keys.
  node->setConfigReadStatus(kTopoConfigRead_NotFound);
  ValuePtr name;
  EXPECT_EQ(controller->getValueForSettingKey(&name, "deviceNotFound"), kMXPStatus_NoError);
  EXPECT_EQ(Text(name.get()), "Attic");

  // A new record keeps the controller; a record without TXT makes none.
  node->setInfo(BrowseRecord("Attic", "00:11:22:33:44:01").get());
  EXPECT_EQ(node->config(), controller);
  auto plain = TopoWaveboxDeviceNode::create();
  Ref<Dictionary> noTXT = Dictionary::create();
  noTXT->set("name", MakeString("Cellar"));
  plain->setInfo(noTXT.get());
  EXPECT_FALSE(plain->config());
}

TEST_F(NodeSetupControllerTest, ARestoredNodeGetsOneWithoutRecordOrMonitoring) {
  auto original = StationNode("Attic", "00:11:22:33:44:01");
  wb::KeyedArchiver archiver;
  archiver.encodeObject("node", original);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(archiver.finish(&bytes), kMXPStatus_NoError);
  std::unique_ptr<wb::KeyedUnarchiver> coder;
  ASSERT_EQ(wb::KeyedUnarchiver::Create(bytes, &TopoNode_ArchiveRegistry(), &coder), kMXPStatus_NoError);
  const auto restored = coder->decodeItem("node", {kTopoNodeClass}).objectAs<TopoWaveboxDeviceNode>();
  ASSERT_EQ(TopoNode_FinishDecoding(*coder), kMXPStatus_NoError);
  ASSERT_TRUE(restored);
  const std::shared_ptr<WBSetupController> controller = restored->config();
  ASSERT_TRUE(controller);
  EXPECT_NE(controller, original->config());
  EXPECT_EQ(controller->context(), restored.get());
  EXPECT_FALSE(controller->hailnetRecord());
  EXPECT_FALSE(WantsMonitoring(*controller));
  EXPECT_FALSE(HasNodeAsSetupDelegate(*controller, *restored));

  // Seen again, it becomes live with the same controller.
  restored->setInfo(restored->info().get());
  EXPECT_EQ(restored->config(), controller);
  EXPECT_TRUE(controller->hailnetRecord());
  EXPECT_TRUE(WantsMonitoring(*controller));
  EXPECT_TRUE(HasNodeAsSetupDelegate(*controller, *restored));
}

TEST_F(NodeSetupControllerTest, ClosingLeavesNoLinkBehind) {
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  const std::shared_ptr<WBSetupController> controller = node->config();
  ASSERT_TRUE(controller);
  node->closeSetupController();
  EXPECT_FALSE(node->config());
  EXPECT_EQ(controller->context(), nullptr);
  EXPECT_TRUE(controller->setupDelegates().empty());
  EXPECT_TRUE(controller->closed());
  // With the node gone, the controller reaches nothing of it.
  node.reset();
  ValuePtr value;
  EXPECT_NE(controller->getValueForSettingKey(&value, "deviceNotFound"), kMXPStatus_NoError);
  node = StationNode("Attic", "00:11:22:33:44:01");
  node->closeSetupController();
  node->closeSetupController();  // twice is harmless
}

}  // namespace
