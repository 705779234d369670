// The shipped settings table at level 1 of the kinds the topology's nodes
// show, built by the nodes themselves: each node answers its own context's
// value requests, so the built settings must hold what their popovers read.
#include "core/values/cf_build_format.h"
#include "core/values/property_list_file.h"
#include "host/syslog/system_log.h"
#include "settings/settings_flat.h"
#include "settings/settings_possible_values.h"
#include "settings/settings_test_support.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;
using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::Target;
using Keys = std::set<std::string>;

std::string KeyText(const wb::Value* key) { return key && key->asString() ? key->asString()->str() : std::string(); }

Ref<Dictionary> LinkData(const char* format, int a, int b, int c) {
  ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format, a, b, c), kMXPStatus_NoError);
  return Ref<Dictionary>::retain(value->asDictionary());
}

// A Wi-Fi link as its downstream side reports it, an Ethernet link below
// its maximum as its upstream side does, or a link with no medium yet.
std::shared_ptr<TopoDeviceConnectionNode> WiFi() {
  auto node = TopoDeviceConnectionNode::create();
  node->setMedium(kTopoConnectionMedium_WiFi);
  ValuePtr link;
  EXPECT_EQ(CFCreateWithFormat(&link, "{rssi_local=%itxrate_local=%iphy_mode=%s}", -48, 300, "802.11n"),
            kMXPStatus_NoError);
  node->setDownstreamConnectionInfo(link->asDictionary());
  return node;
}
std::shared_ptr<TopoDeviceConnectionNode> Ethernet() {
  auto node = TopoDeviceConnectionNode::create();
  node->setMedium(kTopoConnectionMedium_Ethernet);
  node->setUpstreamConnectionInfo(LinkData("{transmitSpeed=%icapSpeed=%iduplex=%i}", 100, 1000, 1).get());
  return node;
}
std::shared_ptr<TopoDeviceConnectionNode> NoMedium() { return TopoDeviceConnectionNode::create(); }

// A base station's node: its read status, product, address and clients, and
// the connection above it.
std::shared_ptr<TopoWaveboxDeviceNode> Station(int32_t readStatus, uint32_t productID, uint32_t address,
                                               Ref<Dictionary> clients,
                                               const std::shared_ptr<TopoDeviceConnectionNode>& above) {
  Ref<Dictionary> record = BaseStationRecord(productID);
  record->set("name", MakeString("Garage"));
  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(record.get());
  node->setConfigReadStatus(readStatus);
  node->setIpv4Address(address);
  if (clients) node->setConnectedClients(clients.get());
  if (above) above->addChild(node);
  return node;
}

Ref<Dictionary> Clients() {
  Ref<Dictionary> clients = Dictionary::create();
  Ref<Dictionary> laptop = Dictionary::create();
  laptop->set("hostname", MakeString("laptop"));
  laptop->set("macAddress", MakeString("00:11:22:33:44:aa"));
  clients->set("00:11:22:33:44:aa", laptop);
  Ref<Dictionary> phone = Dictionary::create();
  phone->set("addr", MakeString("10.0.1.20"));
  phone->set("guest", MakeNumber(1));
  clients->set("00:11:22:33:44:bb", phone);
  return clients;
}

// The gathered keys of one consumer of the popovers.
Keys GatheredKeys(const char* consumer) {
  ValuePtr list;
  EXPECT_EQ(CFPropertyListReadFromFile(WB_TEST_DATA_DIR "/table_consumers/popovers.plist", wb::Mutability::Immutable,
                                       &list),
            kMXPStatus_NoError);
  Keys keys;
  if (!list || !list->asArray()) return keys;
  for (const ValuePtr& entry : *list->asArray()) {
    const Dictionary* dict = entry->asDictionary();
    if (!dict || dict->get("consumer")->asString()->str() != consumer) continue;
    for (const ValuePtr& key : *dict->get("keys")->asArray()) keys.insert(key->asString()->str());
  }
  EXPECT_FALSE(keys.empty()) << consumer;
  return keys;
}

void ExpectIncludes(const Keys& keys, const Keys& wanted) {
  for (const std::string& key : wanted) EXPECT_TRUE(keys.count(key)) << key;
}

// A level as a node's context builds it, and its flat form.
struct Built {
  ContextPtr ownContext;                  // a context of the test's own, or none
  SettingsContextRef context = nullptr;   // the context built
  Ref<Dictionary> settings;
  Ref<Dictionary> flat;

  Keys keys() const {
    Keys keys;
    if (flat) for (const auto& entry : *flat) keys.insert(entry.key->asString()->str());
    return keys;
  }
  // The setting dictionary of a key at the top of its section.
  const Dictionary* setting(const char* key) const {
    for (const ValuePtr& group : *settings->get(kSettingsKey_GroupsArray)->asArray())
      for (const ValuePtr& section : *group->asDictionary()->get(kSettingsGroupKey_SectionsArray)->asArray())
        for (const ValuePtr& entry : *section->asDictionary()->get(kSettingsSectionKey_SettingsArray)->asArray())
          if (entry->asDictionary()->get(kSettingsSettingKey_SettingKey)->asString()->str() == key)
            return entry->asDictionary();
    return nullptr;
  }
};

class NodeLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsProtocol_Finalize();
    SettingsProtocol_Initialize();
    // The process's logging sets itself up at its first line, which may
    // report what the machine lacks; that is no failure of a build.
    WiFi()->deviceConnectionStats();
    m_keychain = std::make_unique<topo_testing::FakeKeychain>();
  }
  void TearDown() override {
    m_keychain.reset();
    SettingsProtocol_Finalize();
  }
  // The base-station nodes' setup controllers keep passwords there.
  std::unique_ptr<topo_testing::FakeKeychain> m_keychain;

  // Every build keeps every section: no decoration failure is logged.
  static void BuildLevel(Built& built) {
    SystemLogCapture log;
    EXPECT_EQ(SettingsContext_CopyAllSettings(built.context, &built.settings), kMXPStatus_NoError);
    for (const std::string& line : log.texts()) EXPECT_EQ(line.find("###"), std::string::npos) << line;
    if (built.settings) {
      EXPECT_EQ(Settings_CopyFlatSettingsDict(built.settings.get(), true, &built.flat), kMXPStatus_NoError);
    }
  }
  // The level of the node's own context, which the node answers.
  static Built Build(const TopoNode_SettingsProtocol& node) {
    Built built;
    built.context = node.settingsContext();
    EXPECT_TRUE(built.context);
    if (built.context) BuildLevel(built);
    return built;
  }
  // The level of a base-station context over a device, with the node as its
  // value delegate, as the node's setup controller has it.
  static Built BuildOverDevice(TopoWaveboxDeviceNode& node, BSConfigurationContextRef configuration,
                               TopoNode_SettingsProtocol::Binding* binding) {
    Built built{MakeContext(kSettingsDeviceKind_BaseStation)};
    built.context = built.ownContext.get();
    if (!built.context) return built;
    *binding = {&node, &node};
    EXPECT_EQ(SettingsContext_SetValueDelegate(built.context, TopoNode_SettingsProtocol::topoNodeSettingsCallback,
                                               binding),
              kMXPStatus_NoError);
    SettingsContext_SetConfiguration(built.context, configuration);
    BuildLevel(built);
    return built;
  }
};

TEST_F(NodeLevelsTest, TheInternetNodeGivesWhatItKnowsOfTheInternetSide) {
  auto online = TopoInternetNode::create();
  online->setConnected(true);
  online->setIpv4Address(0x0A000102);
  online->setIpv4Mask(0xFFFFFF00);
  online->setIpv4WANRouterAddress(0x0A000101);
  online->setCurrentDNS(1, "10.0.0.53");
  online->setCurrentDNS(2, "10.0.0.54");
  online->setCurrentDNS(3, "10.0.0.55");
  online->setCurrentDomainName("example.net");
  const Built built = Build(*online);
  EXPECT_EQ(built.keys(), (Keys{"connected", "waIP", "waSM", "waRA", "waC1", "waC2", "waC3", "waCD"}));
  ExpectIncludes(built.keys(), GatheredKeys("internetPopover"));
  const wb::Value* router = built.flat ? built.flat->get("waRA") : nullptr;
  ASSERT_TRUE(router && router->asString());
  EXPECT_EQ(router->asString()->str(), "10.0.1.1");

  // Offline with nothing learnt: only the reachability is left, in a build
  // that still succeeds.
  EXPECT_EQ(Build(*TopoInternetNode::create()).keys(), (Keys{"connected"}));
}

// The statistics keys need a read device, which a connection's context
// never has: the medium and the whole statistics remain.
TEST_F(NodeLevelsTest, AConnectionNodeGivesItsMediumAndItsStatistics) {
  const struct Case {
    const char* name;
    std::shared_ptr<TopoDeviceConnectionNode> node;
    Keys keys;
  } cases[] = {
      {"Wi-Fi", WiFi(), {"connectionType", "connectionStats"}},
      {"Ethernet", Ethernet(), {"connectionType", "connectionStats"}},
      {"no medium reported", NoMedium(), {"connectionType"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = Build(*c.node);
    EXPECT_EQ(built.keys(), c.keys);
    const Ref<Dictionary> expected = c.node->deviceConnectionStats();
    if (!expected) continue;
    ExpectIncludes(built.keys(), GatheredKeys("connectionInfoView"));
    // The hover gets the statistics dictionary itself, as the one row of a list.
    const wb::Value* stats = built.flat ? built.flat->get("connectionStats") : nullptr;
    ASSERT_TRUE(stats && stats->asArray() && stats->asArray()->count() == 1);
    EXPECT_TRUE(stats->asArray()->at(0)->equals(*expected));
  }
}

// A base station's node answers its own context, which has no configuration:
// only what the node knows itself shows, by its read status and product.
TEST_F(NodeLevelsTest, ABaseStationNodeGivesItsClientsNoticesAndLink) {
  const auto wifi = WiFi();
  const struct Case {
    const char* name;
    std::shared_ptr<TopoWaveboxDeviceNode> node;
    Keys keys;
  } cases[] = {
      {"read, with clients, over Wi-Fi",
       Station(kTopoConfigRead_OK, 120, 0, Clients(), wifi),
       {"connectedClients", "connectionType", "connectionStats"}},
      {"no stored password", Station(kTopoConfigRead_NoStoredPassword, 120, 0x0A000107, nullptr, nullptr),
       {"enterBasePassword"}},
      {"read failed on a product not configured",
       Station(kTopoConfigRead_Failed, 102, 0x0A000107, nullptr, nullptr),
       {"unsupported_waIP"}},
      {"missing", Station(kTopoConfigRead_NotFound, 120, 0, nullptr, nullptr),
       {"deviceNotFound", "deviceNotFound.forget", "deviceNotFound.moreinfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(*c.node).keys(), c.keys);
  }
  // The missing device is named from its record.
  const Built missing = Build(*cases[3].node);
  ASSERT_TRUE(missing.flat);
  EXPECT_EQ(KeyText(missing.flat->get("deviceNotFound")), "Garage");
}

// The summary popover's controller: the same level over a read dual-band
// device, with the node as the value delegate.
TEST_F(NodeLevelsTest, TheSummaryOfAReadDualBandDeviceHoldsWhatThePopoverReads) {
  Target target;
  target.setRecord(BaseStationRecord(120).get());
  target.load("basestation_dualband");
  target.markRead();
  for (auto [code, text] : {std::pair{"sySN", "C8QH6ABCDEF"}, {"syVs", "7.9.1"}, {"srcv", "790.12"},
                            {"waIP", "203.0.113.7"}, {"laIP", "10.0.1.1"}}) {
    ASSERT_EQ(BSSetPropertyCF(target.ref(), code, MakeString(text).get()), kMXPStatus_NoError) << code;
  }
  // One problem to fix and one the user ignores.
  for (auto [code, problems] : {std::pair{"sySt", "{problems=[{code=waNL;}{code=raNN;}]}"},
                                {"syIg", "{problems=[{code=waNL;}]}"}}) {
    ValuePtr value;
    ASSERT_EQ(CFCreateWithFormat(&value, problems), kMXPStatus_NoError);
    ASSERT_EQ(BSSetPropertyCF(target.ref(), code, value.get()), kMXPStatus_NoError) << code;
  }
  const auto wifi = WiFi();
  const auto node = Station(kTopoConfigRead_OK, 120, 0, Clients(), wifi);
  TopoNode_SettingsProtocol::Binding binding;
  const Built built = BuildOverDevice(*node, target.configuration(), &binding);
  ExpectIncludes(built.keys(), {"syNm", "syWV", "sySN", "sySt", "syVs", "srcv", "waIP", "laIP", "bs2M", "bs5M", "raNm",
                                "radioChannel5GHz", "radioChannel2_4GHz", "connectedClients", "connectedClientsNew",
                                "connectionType", "connectionStats", "connectionStats.Quality",
                                "connectionStats.XmitSpeed", "connectionStats.SignalStrength",
                                "connectionStats.PHYMode", "problemCodes", "problemCodes.ignored"});

  // The status and the client count are told by their lists, not by the
  // numbers they show.
  const Dictionary* status = built.settings ? built.setting("sySt") : nullptr;
  ASSERT_TRUE(status);
  EXPECT_EQ(KeyText(status->get(kSettingsSettingKey_ValueFormatKey)), "sySt.issueCount");
  const Dictionary* clients = built.setting("connectedClients");
  ASSERT_TRUE(clients);
  EXPECT_EQ(KeyText(clients->get(kSettingsSettingKey_ValueFormatKey)), "connectedClients.2+");

  // The client list carries what the client rows pass back to list the clients.
  const wb::Value* info = clients->get("subPropertyInfo");
  ASSERT_TRUE(info && info->asDictionary());
  Ref<wb::Array> rows;
  ASSERT_EQ(SettingsContext_CopyPossibleSubpropertyValues(built.context, info->asDictionary(), false, &rows),
            kMXPStatus_NoError);
  EXPECT_EQ(rows->count(), 2u);
}

// A disk task leaves the summary popover open: the changes the device
// reports meanwhile (its status, its WAN address, its clients) must still
// concern the level, which then shows only its general group.
TEST_F(NodeLevelsTest, WhileADiskTaskRunsTheSummaryStillFollowsStatusAddressAndClients) {
  Target target;
  target.setRecord(BaseStationRecord(120).get());
  target.setTaskState(6);
  ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(context);
  SettingsContext_SetConfiguration(context.get(), target.configuration());
  Ref<wb::Array> array;
  ASSERT_EQ(SettingsContext_CopyAllSettingKeys(context.get(), &array), kMXPStatus_NoError);
  Keys keys;
  for (const ValuePtr& key : *array) keys.insert(KeyText(key.get()));
  ExpectIncludes(keys, {"syNm", "sySt", "waIP", "connectedClientsNew"});
  EXPECT_FALSE(keys.count("problemCodes"));  // the status group is hidden meanwhile
}

}  // namespace
