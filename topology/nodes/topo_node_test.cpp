/*
 * Exercises what topology nodes share: tree links, remembered passwords, settings requests, the
 * settings callback and the debug text. Most checks are table rows, and a SCOPED_TRACE puts the
 * row's name on a failure. CountingNode is used where a test has to choose the settings kind or
 * see whether values were asked for at all. Refresh results arrive through the main loop, so the
 * refresh case runs the loop before it reads the counter or the recorded statuses.
 */
#include "topology/nodes/topo_node.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/syslog/system_log.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace topo_testing;

// A node of a given settings kind that counts the values it is asked for.
class CountingNode : public TopoDeviceNode {
 public:
  // Initialisation is a second step because virtual calls made while a base class is being
  // constructed would not reach the overrides here, such as settingsDevice(). Tests therefore use
  // create() and not make_shared alone.
  static std::shared_ptr<CountingNode> create(int32_t kind) {
    auto node = std::make_shared<CountingNode>(kind);
    node->initTopoNodeSettingsProtocolCommon();
    return node;
  }
  explicit CountingNode(int32_t kind) : m_kind(kind) {}
  int32_t settingsDevice() const override { return m_kind; }
  bool adoptsSettingsValueDelegate() const override { return true; }
  // Counts before it looks at the key, so refused keys count too and a count of 0 proves that
  // nothing was asked. The key must not be null, since a string_view cannot be made from one. For
  // a key other than "connected" the out value stays as it was.
  MXPStatus copyValueForSettingKey(ValuePtr* outValue, const char* key) override {
    ++asked;
    if (std::string_view(key) != "connected") return kMXPStatus_NotFound;
    *outValue = wb::MakeBoolean(true);
    return kMXPStatus_NoError;
  }
  int asked = 0;

 private:
  int32_t m_kind;
};

class TopoNodeTest : public NodesTest {};

// Each row's closure captures nothing and builds its own nodes, so rows do not depend on their
// order.
TEST_F(TopoNodeTest, BaseClassEdgeCases) {
  const struct Case {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"removing a node that is no child changes neither tree",
       [] {
         auto a = TopoInternetNode::create(), b = TopoInternetNode::create();
         auto childOfA = TopoDeviceConnectionNode::create(), childOfB = TopoDeviceConnectionNode::create();
         a->addChild(childOfA);
         b->addChild(childOfB);
         // childOfB has a parent, only not this one. Clearing its parent link without first
         // finding it among a's children would orphan it while b still lists it.
         a->removeChild(childOfB);
         a->removeChild(nullptr);
         EXPECT_EQ(a->children(), std::vector<TopoNodePtr>{childOfA});
         EXPECT_EQ(b->children(), std::vector<TopoNodePtr>{childOfB});
         EXPECT_EQ(childOfB->parent(), b);
       }},
      {"adding a node that has another parent keeps it among the old parent's children",
       [] {
         auto a = TopoInternetNode::create(), b = TopoInternetNode::create();
         auto child = TopoDeviceConnectionNode::create();
         a->addChild(child);
         // Adding does not detach the child from a: the parent link moves to b while a goes on
         // listing it. Code that moves a node has to call removeChild on the old parent itself.
         b->addChild(child);
         EXPECT_EQ(child->parent(), b);
         EXPECT_EQ(a->numberOfChildren(), 1u);
         EXPECT_EQ(b->childAtIndex(0), child);
         EXPECT_EQ(b->childAtIndex(1), nullptr);
       }},
      {"passwords: none while read or reading, each once, oldest first",
       [] {
         auto node = TopoWaveboxDeviceNode::create();
         for (int32_t status : {kTopoConfigRead_OK, kTopoConfigRead_InProgress}) {
           node->setConfigReadStatus(status);
           node->recordPossiblePasswordIfUnconnected(MakeString("while read").get());
         }
         EXPECT_EQ(node->possiblePasswordCount(), 0u);
         node->setConfigReadStatus(kTopoConfigRead_Failed);
         // Three passwords are offered but the second "first" is a duplicate, so the count is 2
         // and the order is that of first arrival.
         for (const char* password : {"first", "second", "first"}) {
           node->recordPossiblePasswordIfUnconnected(MakeString(password).get());
         }
         EXPECT_EQ(node->possiblePasswordCount(), 2u);
         EXPECT_EQ(Text(node->getNextPossiblePassword().get()), "first");
         EXPECT_EQ(Text(node->getNextPossiblePassword().get()), "second");
         // Each call above moved on to the next password; once both are handed out the answer is
         // null, not the first one again.
         EXPECT_EQ(node->getNextPossiblePassword(), nullptr);
       }},
      {"a value without a key is refused and the out value left alone",
       [] {
         auto node = TopoInternetNode::create();
         // Filled beforehand so that a refusal which cleared or replaced the out value would show.
         ValuePtr untouched = MakeString("before");
         EXPECT_EQ(node->getValueForSettingKey(&untouched, nullptr), kMXPStatus_BadArgument);
         EXPECT_EQ(Text(untouched.get()), "before");
         EXPECT_EQ(node->getValueForSettingKey(nullptr, "connected"), kMXPStatus_BadArgument);
         // With both, the node's own answer comes through its context.
         node->setConnected(true);
         ValuePtr connected;
         EXPECT_EQ(node->getValueForSettingKey(&connected, "connected"), kMXPStatus_NoError);
         EXPECT_TRUE(connected && connected->asBoolean() && connected->asBoolean()->value());
       }},
      {"without settings delegates no settings are built",
       [] {
         auto node = CountingNode::create(kSettingsDeviceKind_Internet);
         EXPECT_EQ(node->refreshSettings(), kMXPStatus_NoError);
         // Runs work that the refresh may have posted; without this, a count of 0 could just mean
         // that the work was still waiting.
         QCoreApplication::processEvents();
         EXPECT_EQ(node->asked, 0);
         auto delegate = std::make_shared<RecordingSettingsDelegate>();
         node->settingsDelegates().add(delegate);
         node->refreshSettings();
         EXPECT_TRUE(SpinMainLoopUntil([&] { return !delegate->statuses.empty(); }));
         EXPECT_GT(node->asked, 0);
         // One refresh reports exactly one status to the delegate, and the earlier refresh without
         // delegates leaves no late report behind.
         EXPECT_EQ(delegate->statuses, std::vector<MXPStatus>{kMXPStatus_NoError});
       }},
      {"a node whose settings context failed answers as having none",
       [] {
         SystemLogCapture log;  // the failure line
         auto node = CountingNode::create(kSettingsDeviceKind_Network);  // no level 1 in the table
         EXPECT_EQ(node->settingsContext(), nullptr);
         ValuePtr value;
         // The node itself would answer "connected", but this request goes through the settings
         // context, and with none it is refused.
         EXPECT_EQ(node->getValueForSettingKey(&value, "connected"), kMXPStatus_BadArgument);
         EXPECT_EQ(node->setSettingsLevel(1), kMXPStatus_BadArgument);
         EXPECT_FALSE(node->hasSettingsLevel(1));
         EXPECT_FALSE(node->hasEditMode());
         EXPECT_EQ(node->settingsLevel(), 0);
         auto delegate = std::make_shared<RecordingSettingsDelegate>();
         node->settingsDelegates().add(delegate);
         // Without a context an update has nothing to report, so the delegate must not be told of
         // a success or a failure.
         node->handleSettingsUpdate();
         EXPECT_TRUE(delegate->statuses.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// The callback the settings context calls, by request kind.
TEST_F(TopoNodeTest, SettingsCallbackAnswersByKind) {
  auto internet = TopoInternetNode::create();  // values only
  auto station = StationNode("Attic", "00:11:22:33:44:01");  // values and functions
  auto owner = std::make_shared<RecordingOwner>();
  station->setOwner(owner.get());
  using Registration = TopoNode_SettingsProtocol::Binding;
  // The first pointer answers values and the second performs functions; null in the second makes a
  // value-only registration. The shared pointers above keep both nodes alive while the rows run.
  Registration values{internet.get(), nullptr}, both{station.get(), station.get()};
  Ref<Dictionary> valueParams = Dictionary::create();
  valueParams->set(kSettingsCallbackParamKey_SettingKey, MakeString("connected"));
  Ref<Dictionary> functionParams = Dictionary::create();
  functionParams->set(kSettingsCallbackParamKey_FunctionSelector, MakeString("renewLease"));
  Ref<Dictionary> empty = Dictionary::create();
  const struct Case {
    const char* name;
    Registration* registration;
    uint32_t kind;
    const Dictionary* params;
    bool withOut;
    MXPStatus status;
  } cases[] = {
      {"no parameters", &values, kSettingsCallback_Value, nullptr, true, kMXPStatus_BadArgument},
      {"a value", &values, kSettingsCallback_Value, valueParams.get(), true, kMXPStatus_NoError},
      {"a value without out", &values, kSettingsCallback_Value, valueParams.get(), false, kMXPStatus_BadArgument},
      {"a value without key", &values, kSettingsCallback_Value, empty.get(), true, kMXPStatus_BadArgument},
      {"a function of a value-only delegate", &values, kSettingsCallback_Function, functionParams.get(), false,
       kMXPStatus_Unsupported},
      {"a function", &both, kSettingsCallback_Function, functionParams.get(), false, kMXPStatus_NoError},
      {"another kind", &values, 3, valueParams.get(), true, kMXPStatus_Unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValuePtr out;
    // A null out pointer is an error for a value request but normal for a function, which returns
    // only a status.
    EXPECT_EQ(TopoNode_SettingsProtocol::topoNodeSettingsCallback(c.registration, c.kind, c.params,
                                                                  c.withOut ? &out : nullptr),
              c.status);
  }
  // Two rows ask for "renewLease", but the one with the value-only registration stops before any
  // owner, so a single call is recorded.
  EXPECT_EQ(owner->functions, std::vector<std::string>{"renewLease"});
}

TEST_F(TopoNodeTest, DebugDescriptionIndentsChildrenAndPrintsStatuses) {
  auto internet = TopoInternetNode::create();
  auto connection = TopoDeviceConnectionNode::create();
  connection->setMedium(kTopoConnectionMedium_WiFi);
  auto station = StationNode("Attic", "00:11:22:33:44:01");
  internet->addChild(connection);
  connection->addChild(station);
  station->setConfigReadStatus(kTopoConfigRead_Unarchived);
  station->setDiscoveryStatus(kTopoDiscovery_Complete);
  const std::string text = internet->debugDescription();
  // Each piece runs from the end of one line to the class name on the next, which checks nesting
  // and indentation together: four spaces for a child, eight for a grandchild.
  EXPECT_NE(text.find("(Internet)\n    <TopoDeviceConnectionNode: "), std::string::npos) << text;
  EXPECT_NE(text.find("(WiFi)\n        <TopoWaveboxDeviceNode: "), std::string::npos) << text;
  EXPECT_NE(text.find("('Attic' 00:11:22:33:44:01 [cfg was unarchived - disc complete])"), std::string::npos)
      << text;
}

}  // namespace
