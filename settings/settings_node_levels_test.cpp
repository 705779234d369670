// The shipped settings table at level 1 of the kinds the topology's nodes
// show: each node answers its context's value requests itself, so these
// delegates answer the way the Internet, connection and base-station nodes
// do, and the built settings must hold what their popovers read.
#include "core/text/ip_address_text.h"
#include "core/values/cf_build_format.h"
#include "core/values/property_list_file.h"
#include "host/syslog/system_log.h"
#include "settings/settings_flat.h"
#include "settings/settings_possible_values.h"
#include "settings/settings_test_support.h"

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

std::string Dotted(uint32_t address) {
  char text[kIPv4AddressTextSize];
  return IPv4AddressToCString(address, 0, text);
}

std::string KeyText(const wb::Value* key) { return key && key->asString() ? key->asString()->str() : std::string(); }
std::string KeyOf(const Dictionary* params) { return KeyText(params->get(kSettingsCallbackParamKey_SettingKey)); }

MXPStatus Answer(ValuePtr* out, ValuePtr value) {
  *out = std::move(value);
  return kMXPStatus_NoError;
}

// A node's answers: one method per node kind, registered as the context's
// value delegate.
template <class Node>
MXPStatus NodeCallback(void* refcon, uint32_t selector, const Dictionary* params, ValuePtr* outValue) {
  if (selector != kSettingsCallback_Value || !outValue) return kMXPStatus_Unsupported;
  return static_cast<const Node*>(refcon)->copyValue(KeyOf(params), outValue);
}

// The root of the topology: WAN addresses, router, name servers, reachability.
struct InternetNode {
  bool connected = false;
  uint32_t address = 0, mask = 0, router = 0;
  std::string dns1, dns2, dns3, domain;

  MXPStatus copyValue(const std::string& key, ValuePtr* out) const {
    if (key == "connected") return Answer(out, MakeBoolean(connected));
    for (auto [code, number] : {std::pair{"waIP", address}, {"waSM", mask}, {"waRA", router}}) {
      if (key != code) continue;
      if (!number) return kMXPStatus_NotFound;
      return Answer(out, MakeString(Dotted(number)));
    }
    for (auto [code, text] : {std::pair{"waC1", &dns1}, {"waC2", &dns2}, {"waC3", &dns3}, {"waCD", &domain}}) {
      if (key != code) continue;
      if (text->empty()) return kMXPStatus_NotFound;
      return Answer(out, MakeString(*text));
    }
    return kMXPStatus_NotFound;
  }
};

// The link between a device and the device above it, with the statistics
// the node makes of its two sides' link data (none for an unknown medium).
struct ConnectionNode {
  int32_t medium = 0;
  Ref<Dictionary> stats;

  static ConnectionNode WiFi() {
    ConnectionNode node{1, Dictionary::create()};
    node.stats->set("medium", MakeNumber(1));
    node.stats->set("quality", MakeNumber(4));
    node.stats->set("rssi", MakeNumber(-48));
    node.stats->set("transmitSpeed", MakeNumber(300));
    node.stats->set("phyMode", MakeString("802.11n"));
    return node;
  }
  static ConnectionNode Ethernet() {
    ConnectionNode node{2, Dictionary::create()};
    node.stats->set("medium", MakeNumber(2));
    node.stats->set("quality", MakeNumber(3));
    node.stats->set("transmitSpeed", MakeNumber(100));
    node.stats->set("capSpeed", MakeNumber(1000));
    node.stats->set("duplex", MakeNumber(1));
    return node;
  }

  MXPStatus copyValue(const std::string& key, ValuePtr* out) const {
    if (key == "connectionType") return Answer(out, MakeNumber(medium));
    if (!stats) return kMXPStatus_NotFound;
    if (key == "connectionStats") return Answer(out, stats);
    static const std::pair<const char*, const char*> kFields[] = {
        {"connectionStats.Quality", "quality"},     {"connectionStats.XmitSpeed", "transmitSpeed"},
        {"connectionStats.SignalStrength", "rssi"}, {"connectionStats.PHYMode", "phyMode"},
        {"connectionStats.XmitSpeedMax", "capSpeed"}, {"connectionStats.Duplex", "duplex"},
    };
    for (auto [settingKey, field] : kFields) {
      if (key != settingKey) continue;
      const wb::Value* value = stats->get(field);
      if (!value) return kMXPStatus_NotFound;
      return Answer(out, ValuePtr::retain(const_cast<wb::Value*>(value)));
    }
    return kMXPStatus_NotFound;
  }
};

// A base station of the topology: its clients, the notices of its read
// status and product, and its link, asked of the connection above it.
struct BaseStationNode {
  int32_t readStatus = 0;  // 0 read, 4 no stored password, 5 read failed, 6 missing
  uint32_t productID = 120;
  uint32_t address = 0;
  Ref<Dictionary> clients;
  const ConnectionNode* parent = nullptr;

  bool unsupported() const { return productID == 3 || productID == 102; }

  MXPStatus copyValue(const std::string& key, ValuePtr* out) const {
    if (key == "connectedClients") {
      if (!clients || clients->empty()) return kMXPStatus_NotFound;
      return Answer(out, clients);
    }
    if (key == "enterBasePassword" && (readStatus == 4 || readStatus == 5)) {
      if (unsupported()) return kMXPStatus_NotFound;
      return Answer(out, MakeString(""));
    }
    if (readStatus == 6) {
      if (key == "deviceNotFound.forget" || key == "deviceNotFound.moreinfo") {
        return Answer(out, MakeString(""));
      }
      if (key == "deviceNotFound") return Answer(out, MakeString("Garage"));
    }
    if (key == "connectionType" || key.starts_with("connectionStats")) {
      return parent ? parent->copyValue(key, out) : kMXPStatus_NotFound;
    }
    if (key == "unsupportedDevice" || key == "unsupported_waIP") {
      if (!unsupported()) return kMXPStatus_NotFound;
      if (key == "unsupportedDevice") return Answer(out, MakeString(""));
      if (!address) return kMXPStatus_NotFound;
      return Answer(out, MakeString(Dotted(address)));
    }
    return kMXPStatus_NotFound;
  }
};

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
  ContextPtr context;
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
  }
  void TearDown() override { SettingsProtocol_Finalize(); }

  // Every build keeps every section: no decoration failure is logged.
  template <class Node>
  static Built Build(uint32_t kind, const Node& node, BSConfigurationContextRef configuration = nullptr) {
    Built built{MakeContext(kind)};
    if (!built.context) return built;
    EXPECT_EQ(SettingsContext_SetValueDelegate(built.context.get(), NodeCallback<Node>, const_cast<Node*>(&node)),
              kMXPStatus_NoError);
    if (configuration) SettingsContext_SetConfiguration(built.context.get(), configuration);
    SystemLogCapture log;
    EXPECT_EQ(SettingsContext_CopyAllSettings(built.context.get(), &built.settings), kMXPStatus_NoError);
    for (const std::string& line : log.texts()) EXPECT_EQ(line.find("###"), std::string::npos) << line;
    if (built.settings) {
      EXPECT_EQ(Settings_CopyFlatSettingsDict(built.settings.get(), true, &built.flat), kMXPStatus_NoError);
    }
    return built;
  }
};

TEST_F(NodeLevelsTest, TheInternetNodeGivesWhatItKnowsOfTheInternetSide) {
  const InternetNode online{true,        0x0A000102,  0xFFFFFF00,  0x0A000101,
                            "10.0.0.53", "10.0.0.54", "10.0.0.55", "example.net"};
  const Built built = Build(kSettingsDeviceKind_Internet, online);
  EXPECT_EQ(built.keys(), (Keys{"connected", "waIP", "waSM", "waRA", "waC1", "waC2", "waC3", "waCD"}));
  ExpectIncludes(built.keys(), GatheredKeys("internetPopover"));
  const wb::Value* router = built.flat ? built.flat->get("waRA") : nullptr;
  ASSERT_TRUE(router && router->asString());
  EXPECT_EQ(router->asString()->str(), "10.0.1.1");

  // Offline with nothing learnt: only the reachability is left, in a build
  // that still succeeds.
  EXPECT_EQ(Build(kSettingsDeviceKind_Internet, InternetNode{}).keys(), (Keys{"connected"}));
}

// The statistics keys need a read device, which a connection's context
// never has: the medium and the whole statistics remain.
TEST_F(NodeLevelsTest, AConnectionNodeGivesItsMediumAndItsStatistics) {
  const struct Case {
    const char* name;
    ConnectionNode node;
    Keys keys;
  } cases[] = {
      {"Wi-Fi", ConnectionNode::WiFi(), {"connectionType", "connectionStats"}},
      {"Ethernet", ConnectionNode::Ethernet(), {"connectionType", "connectionStats"}},
      {"no medium reported", ConnectionNode{}, {"connectionType"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = Build(kSettingsDeviceKind_Connection, c.node);
    EXPECT_EQ(built.keys(), c.keys);
    if (!c.node.stats) continue;
    ExpectIncludes(built.keys(), GatheredKeys("connectionInfoView"));
    // The hover gets the statistics dictionary itself, as the one row of a list.
    const wb::Value* stats = built.flat ? built.flat->get("connectionStats") : nullptr;
    ASSERT_TRUE(stats && stats->asArray() && stats->asArray()->count() == 1);
    EXPECT_TRUE(stats->asArray()->at(0)->equals(*c.node.stats));
  }
}

// A base station's node answers its own context, which has no configuration:
// only what the node knows itself shows, by its read status and product.
TEST_F(NodeLevelsTest, ABaseStationNodeGivesItsClientsNoticesAndLink) {
  const ConnectionNode wifi = ConnectionNode::WiFi();
  const struct Case {
    const char* name;
    BaseStationNode node;
    Keys keys;
  } cases[] = {
      {"read, with clients, over Wi-Fi",
       {0, 120, 0, Clients(), &wifi},
       {"connectedClients", "connectionType", "connectionStats"}},
      {"no stored password", {4, 120, 0x0A000107, {}, nullptr}, {"enterBasePassword"}},
      {"read failed on a product not configured",
       {5, 102, 0x0A000107, {}, nullptr},
       {"unsupported_waIP"}},
      {"missing", {6, 120, 0, {}, nullptr}, {"deviceNotFound", "deviceNotFound.forget", "deviceNotFound.moreinfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(kSettingsDeviceKind_BaseStation, c.node).keys(), c.keys);
  }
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
  const ConnectionNode wifi = ConnectionNode::WiFi();
  const BaseStationNode node{0, 120, 0, Clients(), &wifi};
  const Built built = Build(kSettingsDeviceKind_BaseStation, node, target.configuration());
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
  ASSERT_EQ(SettingsContext_CopyPossibleSubpropertyValues(built.context.get(), info->asDictionary(), false, &rows),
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
