// What the base-station, Internet and connection nodes answer: node-level
// settings, connection statistics, functions, the status light, the
// classification of products and firmware, and the station lists.
#include "topology/nodes/topo_wavebox_device_node.h"

#include "core/values/cf_build_format.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_radio_stations.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

using namespace topo_testing;

// Makes a dictionary from a format whose %i and %s take the arguments in order. The result holds
// its own reference because the local value is released on return. A format that yields something
// other than a dictionary gives null.
template <class... Args>
Ref<Dictionary> Build(const char* format, Args... args) {
  ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format, args...), kMXPStatus_NoError) << format;
  return value && value->asDictionary() ? Ref<Dictionary>::retain(value->asDictionary()) : nullptr;
}

// The answer of a node to a key: its status and its text ("" for an empty
// string, numbers as decimal text).
struct Answer {
  MXPStatus status;
  std::string text;
};

// Asks the node directly, not through its settings context, and turns the answer into text so that
// one table can hold numbers, flags and strings.
Answer Ask(SettingsValueDelegate& node, const char* key) {
  ValuePtr value;
  const MXPStatus status = node.copyValueForSettingKey(&value, key);
  // A success that left no value reads like an empty string here, so rows that expect "" do not
  // tell the two apart.
  if (status != kMXPStatus_NoError || !value) return {status, ""};
  if (const wb::Number* number = value->asNumber()) return {status, std::to_string(number->int64Value())};
  if (const wb::Boolean* flag = value->asBoolean()) return {status, flag->value() ? "true" : "false"};
  return {status, Text(value.get())};
}

class NodeValuesTest : public NodesTest {};

// Each row builds a fresh station with one product, one read status and, if asked, a place below a
// Wi-Fi connection, then asks for a single key. The password, missing-device and
// unsupported-device keys depend on the station's own state; the link keys are answered from the
// connection above it.
TEST_F(NodeValuesTest, BaseStationNodeLevelValues) {
  auto wifi = TopoDeviceConnectionNode::create();
  wifi->setMedium(kTopoConnectionMedium_WiFi);
  // A signal of -48 gives the quality 4 that the link row expects. There is no duplex figure,
  // which makes the Duplex row a key that the connection cannot answer.
  wifi->setDownstreamConnectionInfo(Build("{rssi_local=%itxrate_local=%iphy_mode=%s}", -48, 300, "802.11n").get());
  const struct Case {
    const char* name;
    int64_t product;
    int32_t readStatus;
    bool belowWiFi;
    const char* key;
    MXPStatus status;
    const char* text;
  } cases[] = {
      {"password asked after no stored password", 120, kTopoConfigRead_NoStoredPassword, false, "enterBasePassword",
       kMXPStatus_NoError, ""},
      {"password asked after a failed read", 120, kTopoConfigRead_Failed, false, "enterBasePassword",
       kMXPStatus_NoError, ""},
      {"no password while read", 120, kTopoConfigRead_OK, false, "enterBasePassword", kMXPStatus_NotFound, ""},
      {"no password for product 3", 3, kTopoConfigRead_Failed, false, "enterBasePassword", kMXPStatus_NotFound, ""},
      {"no password for product 102", 102, kTopoConfigRead_NoStoredPassword, false, "enterBasePassword",
       kMXPStatus_NotFound, ""},
      {"missing: its name", 120, kTopoConfigRead_NotFound, false, "deviceNotFound", kMXPStatus_NoError, "Attic"},
      {"missing: forget", 120, kTopoConfigRead_NotFound, false, "deviceNotFound.forget", kMXPStatus_NoError, ""},
      {"missing: more info", 120, kTopoConfigRead_NotFound, false, "deviceNotFound.moreinfo", kMXPStatus_NoError, ""},
      {"not missing", 120, kTopoConfigRead_OK, false, "deviceNotFound", kMXPStatus_NotFound, ""},
      {"unsupported device", 102, kTopoConfigRead_OK, false, "unsupportedDevice", kMXPStatus_NoError, ""},
      {"unsupported device's address", 3, kTopoConfigRead_OK, false, "unsupported_waIP", kMXPStatus_NoError,
       "10.0.1.7"},
      {"a supported device is not unsupported", 120, kTopoConfigRead_OK, false, "unsupportedDevice",
       kMXPStatus_NotFound, ""},
      {"link quality from the connection above", 120, kTopoConfigRead_OK, true, "connectionStats.Quality",
       kMXPStatus_NoError, "4"},
      {"link type from the connection above", 120, kTopoConfigRead_OK, true, "connectionType", kMXPStatus_NoError,
       "1"},
      {"link figure the connection lacks", 120, kTopoConfigRead_OK, true, "connectionStats.Duplex",
       kMXPStatus_NotFound, ""},
      {"no connection above", 120, kTopoConfigRead_OK, false, "connectionStats.Quality", kMXPStatus_NotFound, ""},
      {"no clients", 120, kTopoConfigRead_OK, false, "connectedClients", kMXPStatus_NotFound, ""},
      {"another key", 120, kTopoConfigRead_OK, true, "syNm", kMXPStatus_NotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = StationNode("Attic", "00:11:22:33:44:01", c.product);
    node->setConfigReadStatus(c.readStatus);
    node->setIpv4Address(0x0A000107);
    if (c.belowWiFi) wifi->addChild(node);
    const Answer answer = Ask(*node, c.key);
    EXPECT_EQ(answer.status, c.status);
    // The text is compared only on success, so the "" in the failing rows is a filler and not an
    // expectation.
    if (c.status == kMXPStatus_NoError) {
      EXPECT_EQ(answer.text, c.text);
    }
    // The connection is shared by the rows; without this it would go on listing the stations of
    // earlier rows.
    if (c.belowWiFi) wifi->removeChild(node);
  }
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  ValuePtr value;
  EXPECT_EQ(node->copyValueForSettingKey(&value, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(node->copyValueForSettingKey(nullptr, "deviceNotFound"), kMXPStatus_BadArgument);
}

// The answer has to be a separate mutable dictionary: emptying it must leave the node's own list
// with its one client.
TEST_F(NodeValuesTest, BaseStationClientsAreACopyTheCallerMayChange) {
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  node->setConnectedClients(Build("{00:11:22:33:44:aa={hostname=%s}}", "laptop").get());
  ValuePtr copy;
  ASSERT_EQ(node->copyValueForSettingKey(&copy, "connectedClients"), kMXPStatus_NoError);
  ASSERT_TRUE(copy->asDictionary() && copy->asDictionary()->isMutable());
  copy->asDictionary()->removeAll();
  EXPECT_EQ(node->connectedClients()->count(), 1u);
  // An empty dictionary counts as having no clients, so the key is then not found, just as before
  // any were set.
  node->setConnectedClients(Dictionary::create().get());
  EXPECT_EQ(Ask(*node, "connectedClients").status, kMXPStatus_NotFound);
}

// The table is used twice, on a new node and again once the fields are set. Only "connected" has
// an answer from the start, namely false; the addresses and names are not found until they are
// known. "syNm" is no key of this node, so its null text means not found both times.
TEST_F(NodeValuesTest, InternetNodeValues) {
  auto node = TopoInternetNode::create();
  const struct Case {
    const char* key;
    MXPStatus whileUnknown;
    const char* known;
  } cases[] = {
      {"connected", kMXPStatus_NoError, "true"}, {"waIP", kMXPStatus_NotFound, "203.0.113.7"},
      {"waSM", kMXPStatus_NotFound, "255.255.255.0"}, {"waRA", kMXPStatus_NotFound, "203.0.113.1"},
      {"waC1", kMXPStatus_NotFound, "10.0.0.53"}, {"waC2", kMXPStatus_NotFound, "10.0.0.54"},
      {"waC3", kMXPStatus_NotFound, "10.0.0.55"}, {"waCD", kMXPStatus_NotFound, "example.net"},
      {"syNm", kMXPStatus_NotFound, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(*node, c.key).status, c.whileUnknown) << c.key;
  EXPECT_EQ(Ask(*node, "connected").text, "false");
  node->setConnected(true);
  // CB, 00, 71, 07 are 203, 0, 113, 7. The mask and router address below are packed the same way,
  // highest byte first.
  node->setIpv4Address(0xCB007107);
  node->setIpv4Mask(0xFFFFFF00);
  node->setIpv4WANRouterAddress(0xCB007101);
  // The server positions count from 1, matching the keys "waC1" to "waC3".
  node->setCurrentDNS(1, "10.0.0.53");
  node->setCurrentDNS(2, "10.0.0.54");
  node->setCurrentDNS(3, "10.0.0.55");
  node->setCurrentDomainName("example.net");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Answer answer = Ask(*node, c.key);
    EXPECT_EQ(answer.status, c.known ? kMXPStatus_NoError : kMXPStatus_NotFound);
    if (c.known) {
      EXPECT_EQ(answer.text, c.known);
    }
  }
  // An unknown key empties the out value, so a caller cannot mistake an old value for the answer.
  ValuePtr cleared = MakeString("before");
  EXPECT_EQ(node->copyValueForSettingKey(&cleared, "syNm"), kMXPStatus_NotFound);
  EXPECT_FALSE(cleared);
}

// Wi-Fi quality comes from the signal: -50 gives 4, -85 gives 2 and no signal gives 0. Ethernet
// quality comes from speed against the maximum and from duplex: at full duplex 100 of 1000 gives 3
// and 99 gives 2, while half duplex gives 3 even at 1000 of 1000. A downstream side running at its
// own maximum, 100 of 100, lifts the 3 of the same upstream figures to 4.
TEST_F(NodeValuesTest, ConnectionStatistics) {
  // Marks a row with no signal. Zero would not do, because the Ethernet rows carry it as a filler
  // that is not compared.
  constexpr int64_t kAbsent = std::numeric_limits<int64_t>::min();
  const struct Case {
    const char* name;
    int32_t medium;
    const char* upstream;    // CFCreateWithFormat text, or null
    const char* downstream;  // the same
    // True where no statistics are built at all: an Ethernet link without upstream data, even with
    // downstream figures, or a connection whose medium is 0.
    bool none;
    int64_t quality;
    int64_t rssi;  // Wi-Fi only
  } cases[] = {
      {"Wi-Fi without rssi", 1, "{txrate_local=%i}", nullptr, false, 0, kAbsent},
      {"Wi-Fi takes the downstream rssi first", 1, "{rssi_local=%i}", "{rssi_local=%i}", false, 4, -50},
      {"Wi-Fi falls back to the upstream rssi", 1, "{rssi_local=%i}", "{txrate_local=%i}", false, 2, -85},
      {"Ethernet 100 of 1000 full duplex", 2, "{transmitSpeed=%icapSpeed=%iduplex=%i}", nullptr, false, 3, 0},
      {"Ethernet 99 of 1000 full duplex", 2, "{transmitSpeed=%icapSpeed=%iduplex=%i}", nullptr, false, 2, 0},
      {"Ethernet 1000 of 1000 half duplex", 2, "{transmitSpeed=%icapSpeed=%iduplex=%i}", nullptr, false, 3, 0},
      {"Ethernet slower than its maximum, downstream at its own", 2, "{transmitSpeed=%icapSpeed=%iduplex=%i}",
       "{transmitSpeed=%icapSpeed=%i}", false, 4, 0},
      {"Ethernet without upstream data", 2, nullptr, "{transmitSpeed=%icapSpeed=%i}", true, 0, 0},
      {"no medium", 0, "{rssi_local=%i}", nullptr, true, 0, 0},
  };
  // The figures each case's formats take, in order.
  const std::vector<std::vector<int>> upstreamArgs = {{54}, {-85}, {-85}, {100, 1000, 1}, {99, 1000, 1},
                                                      {1000, 1000, 0}, {100, 1000, 1}, {}, {-40}};
  // Both lists run parallel to the cases by index, so a new row needs an entry at the same place
  // in each. An empty list belongs to a null format.
  const std::vector<std::vector<int>> downstreamArgs = {{}, {-50}, {130}, {}, {}, {}, {100, 100}, {100, 1000}, {}};
  // The number of arguments in a call is fixed when compiling, so the list's length picks the
  // call. A format that is not null needs one to three figures, as any length but 2 or 3 takes the
  // last branch, which reads args[0].
  auto build = [](const char* format, const std::vector<int>& args) -> Ref<Dictionary> {
    if (!format) return nullptr;
    ValuePtr value;
    MXPStatus status = args.size() == 3   ? CFCreateWithFormat(&value, format, args[0], args[1], args[2])
                       : args.size() == 2 ? CFCreateWithFormat(&value, format, args[0], args[1])
                                          : CFCreateWithFormat(&value, format, args[0]);
    EXPECT_EQ(status, kMXPStatus_NoError);
    return Ref<Dictionary>::retain(value->asDictionary());
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto connection = TopoDeviceConnectionNode::create();
    connection->setMedium(c.medium);
    // A side without a format is set to null, which means no data from that side.
    connection->setUpstreamConnectionInfo(build(c.upstream, upstreamArgs[i]).get());
    connection->setDownstreamConnectionInfo(build(c.downstream, downstreamArgs[i]).get());
    const Ref<Dictionary> stats = connection->deviceConnectionStats();
    if (c.none) {
      EXPECT_FALSE(stats);
      EXPECT_EQ(Ask(*connection, "connectionStats").status, kMXPStatus_NotFound);
      continue;
    }
    ASSERT_TRUE(stats);
    // The figures are checked both through the keys and in the dictionary itself, since the two
    // have to agree.
    EXPECT_EQ(Ask(*connection, "connectionStats.Quality").text, std::to_string(c.quality));
    EXPECT_EQ(Ask(*connection, "connectionType").text, std::to_string(c.medium));
    EXPECT_EQ(stats->get("medium")->asNumber()->int64Value(), c.medium);
    if (c.medium == kTopoConnectionMedium_WiFi) {
      if (c.rssi == kAbsent) {
        // No side reported a signal: no strength to show, nothing to read.
        EXPECT_EQ(stats->get("rssi"), nullptr);
        EXPECT_EQ(Ask(*connection, "connectionStats.SignalStrength").status, kMXPStatus_NotFound);
      } else {
        EXPECT_EQ(stats->get("rssi")->asNumber()->int64Value(), c.rssi);
        EXPECT_EQ(Ask(*connection, "connectionStats.SignalStrength").text, std::to_string(c.rssi));
      }
      EXPECT_EQ(Ask(*connection, "connectionStats.Duplex").status, kMXPStatus_NotFound);
    } else {
      // The maximum is the upstream one: the row whose downstream side has a maximum of 100 still
      // answers 1000.
      EXPECT_EQ(Ask(*connection, "connectionStats.XmitSpeedMax").text, "1000");
    }
  }
}

TEST_F(NodeValuesTest, ProductsAndFirmwareTheProgramConfigures) {
  const struct {
    const char* version;
    bool supported;
  } versions[] = {{"7.3.1", true}, {"7.3.1d4", true}, {"7.9.1", true}, {"7.3", false}, {"7.2.9", false},
                  {"junk", false}, {"", false}};
  // The lower bound lies above 7.3, which is refused while 7.3.1 passes. A suffix as in 7.3.1d4
  // does no harm, and text that is no version is refused, not treated as an error.
  for (const auto& c : versions) EXPECT_EQ(IsSupportedFirmwareVersion(MakeString(c.version).get()), c.supported) << c.version;
  EXPECT_FALSE(IsSupportedFirmwareVersion(nullptr));
  for (int32_t product : {3, 102}) EXPECT_TRUE(IsUnsupportedProductID(product)) << product;
  // 2, 101 and 103 are neighbours of the two unsupported numbers and would catch a range test used
  // in place of an exact match.
  for (int32_t product : {0, 2, 101, 103, 120}) EXPECT_FALSE(IsUnsupportedProductID(product)) << product;
}

// "WAN" and "wlan1" are found as top-level keys, "wlan0" and "eth1" by their name inside the LAN
// entry's list. "WAN" has the name "eth0", but the key alone is enough to find it.
TEST_F(NodeValuesTest, FindsTheSystemInterfaceByKeyOrByName) {
  const Ref<Dictionary> interfaces =
      Build("{WAN={name=%s}LAN={interfaces=[{name=%sopmode=%s}{name=%s}]}wlan1={opmode=%s}}", "eth0", "wlan0",
            "STA", "eth1", "AP");
  const struct {
    const char* name;
    const char* expected;  // the entry's "name" or "opmode"
  } cases[] = {{"WAN", "eth0"}, {"wlan0", "STA"}, {"eth1", "eth1"}, {"wlan1", "AP"}, {"eth9", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Dictionary* found = findSystemInterfaceInfoForInterface(interfaces.get(), c.name);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_TRUE(found);
    // Tells which entry was found. The mode comes first because "wlan0" has both fields and its
    // row expects "STA"; "WAN" and "eth1" have only a name.
    const wb::Value* mark = found->get("opmode") ? found->get("opmode") : found->get("name");
    EXPECT_EQ(Text(mark), c.expected);
  }
  EXPECT_EQ(findSystemInterfaceInfoForInterface(nullptr, "WAN"), nullptr);
}

TEST_F(NodeValuesTest, FlattensTheStationListsOncePerAddress) {
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  // The node's own wlan0 is a station, so a single entry listed under it is the access point it
  // joined and not a client.
  node->setSystemInterfaces(Build("{LAN={interfaces=[{name=%sopmode=%s}]}}", "wlan0", "STA").get());
  // Seven entries go in and four come out: the access point on wlan0, the one with an unreadable
  // address and the second entry for a1 are dropped. Since the first entry for a1 wins, its mode
  // is "WDS" and not the one for "sta".
  const Ref<Dictionary> lists = Build(
      "{wlan0=[{macAddress=%s}]wlan1=[{macAddress=%sphy_mode=%sopmode=%s}{macAddress=%sopmode=%s}"
      "{macAddress=%sopmode=%s}{macAddress=%s}]wlan2=[{macAddress=%sopmode=%s}{macAddress=%sopmode=%s}]}",
      "00:11:22:33:44:a0",                                         // the access point of a station interface
      "00:11:22:33:44:a1", "802.11ac", "legacy wds", "00:11:22:33:44:a2", "dynamic wds",  //
      "00:11:22:33:44:a3", "mesh", "not a mac",                     //
      "00:11:22:33:44:a1", "sta", "00:11:22:33:44:a4", "proxysta");
  const Ref<Dictionary> flat = getFlattenedAndLocalizedRadioStationListForNode(lists.get(), *node);
  ASSERT_TRUE(flat);
  const struct {
    const char* mac;
    const char* phyMode;  // null: no "KEY_PHYMODE"
    const char* opmode;   // null: no "KEY_OPMODE"
  } expected[] = {
      {"00:11:22:33:44:a1", "802.11ac", "WDS"},  // listed once, from the first interface
      {"00:11:22:33:44:a2", nullptr, "Extending"},
      {"00:11:22:33:44:a3", nullptr, ""},
      {"00:11:22:33:44:a4", nullptr, "Proxy client"},
  };
  // The loop below looks only for expected addresses, so an extra entry would show up here alone.
  EXPECT_EQ(flat->count(), std::size(expected));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.mac);
    const wb::Value* entry = flat->get(e.mac);
    ASSERT_TRUE(entry && entry->asDictionary() && entry->asDictionary()->isMutable());
    const Dictionary* station = entry->asDictionary();
    EXPECT_EQ(Text(station->get("KEY_PHYMODE")), e.phyMode ? e.phyMode : "<none>");
    EXPECT_EQ(Text(station->get("KEY_OPMODE")), e.opmode ? e.opmode : "<none>");
  }
  // Two entries on a station interface are both listed.
  const Ref<Dictionary> two =
      Build("{wlan0=[{macAddress=%s}{macAddress=%s}]}", "00:11:22:33:44:b0", "00:11:22:33:44:b1");
  EXPECT_EQ(getFlattenedAndLocalizedRadioStationListForNode(two.get(), *node)->count(), 2u);
}

// The station handles the password, more-info and forget selectors itself and passes others to its
// owner, if the owner performs functions. Without such an owner the answer is unsupported.
TEST_F(NodeValuesTest, FunctionCallbacks) {
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  auto owner = std::make_shared<RecordingOwner>();
  auto call = [&](const char* selector) {
    Ref<Dictionary> params = Dictionary::create();
    // A null selector leaves the dictionary without the entry, which is a bad argument and not an
    // unknown function.
    if (selector) params->set(kSettingsCallbackParamKey_FunctionSelector, MakeString(selector));
    return node->callbackFunctionWithParamDict(params.get());
  };
  EXPECT_EQ(call("renewLease"), kMXPStatus_Unsupported);  // no owner yet
  node->setOwner(owner.get());
  const struct {
    const char* selector;
    MXPStatus status;
  } cases[] = {{"enterBasePassword", kMXPStatus_NoError}, {"deviceNotFound.moreinfo", kMXPStatus_NoError},
               {"deviceNotFound.forget", kMXPStatus_NoError}, {"renewLease", kMXPStatus_NoError},
               {nullptr, kMXPStatus_BadArgument}};
  for (const auto& c : cases) EXPECT_EQ(call(c.selector), c.status) << (c.selector ? c.selector : "none");
  EXPECT_EQ(node->callbackFunctionWithParamDict(nullptr), kMXPStatus_BadArgument);
  // Of all the calls above, only the forget one asks the owner to remove the station, and it does
  // so once.
  EXPECT_EQ(owner->removed, std::vector<const TopoWaveboxDeviceNode*>{node.get()});
  EXPECT_EQ(owner->functions, std::vector<std::string>{"renewLease"});  // only what the node does not do itself
  owner->performsFunctions = false;
  EXPECT_EQ(call("renewLease"), kMXPStatus_Unsupported);
}

TEST_F(NodeValuesTest, StatusLightFollowsTheSystemStatus) {
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  auto controller = node->config();
  ASSERT_TRUE(controller);
  RecordingLayer layer;
  node->setContext(&layer);
  // Hands the node a change report for one setting directly, with no monitor running, so the
  // effect on the light can be checked as soon as it returns.
  auto report = [&](const char* setting) {
    Ref<Dictionary> params = Dictionary::create();
    params->set(kBSConfigurationRefreshBSSettingKey_BSSetting, MakeString(setting));
    node->setupMonitoredSettingChangedParamDictForController(kMXPStatus_NoError, params.get(), controller.get());
  };
  report("sySt");
  EXPECT_EQ(layer.mode, kTopoStatusLight_Green);  // no problem to fix
  report("sySt");
  EXPECT_EQ(layer.sets, 1);  // set only when it differs
  report("raNm");
  EXPECT_EQ(layer.sets, 1);
  TopoNodeContext plain;  // a layer without a status light
  node->setContext(&plain);
  report("sySt");
  // A node that is not drawn has no context, and a report must then do nothing. This also drops
  // the link before the two layers, declared after the node, are destroyed ahead of it.
  node->setContext(nullptr);
  report("sySt");
  EXPECT_EQ(layer.sets, 1);
}

// The setter may run on an engine thread, yet observers have to hear of the change on the main
// thread. Setting the same dictionary object again is no change and is not announced.
TEST_F(NodeValuesTest, ClientsChangeIsAnnouncedOnTheMainThreadForANewDictionaryOnly) {
  auto node = StationNode("Attic", "00:11:22:33:44:01");
  std::vector<Ref<Dictionary>> told;
  std::vector<bool> onMain;
  // Listens to this node only. The flag is stored before the dictionary, so a wait on told also
  // covers onMain.
  const auto token = wb::NotificationCenter::Default().addObserver(
      kTopoWaveboxDeviceClientsChangedNotification, node.get(), {}, [&](const wb::Notification& note) {
        onMain.push_back(MainLoop_IsMainThread());
        told.push_back(note.userInfo);
      });
  const Ref<Dictionary> first = Build("{00:11:22:33:44:aa={hostname=%s}}", "laptop");
  std::thread engine([&] {
    node->setConnectedClients(first.get());
    node->setConnectedClients(first.get());  // the same dictionary again
  });
  // The main loop does not run during the join, so a setter that waited for the main thread would
  // hang here; it has to post the news and return.
  engine.join();
  EXPECT_TRUE(SpinMainLoopUntil([&] { return !told.empty(); }));
  node->setConnectedClients(Dictionary::create().get());
  EXPECT_TRUE(SpinMainLoopUntil([&] { return told.size() == 2; }));
  // Gives a surplus announcement the chance to arrive, so that the count of 2 below also rules out
  // a third.
  QCoreApplication::processEvents();
  // Removed before the ASSERT, which can leave the test early: the observer refers to local
  // vectors and must not outlive them.
  wb::NotificationCenter::Default().removeObserver(token);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
  EXPECT_TRUE(told[0]->equals(*first));
  // Going from some clients to none is announced too, with the empty dictionary as its content.
  EXPECT_TRUE(told[1]->empty());
}

}  // namespace
