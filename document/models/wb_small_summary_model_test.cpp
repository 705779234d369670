/*
 * Checks the summary model, its client outline and the problem records against a scripted
 * controller and the text tables. The model tests share a pattern: SetUp provides a basic device,
 * a test changes a few settings, calls loadData and compares the properties with literals or with
 * texts looked up at run time. The controller also notes which keys were read, so a test can tell
 * a value that was skipped from one that was absent. The later tests work on client nodes and
 * problem records directly, with no controller.
 */
#include "document/models/wb_small_summary_model.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/summary_test_controller.h"
#include "document/models/wb_summary_model.h"
#include "document/records/wb_problem_code.h"
#include "settings/settings_presentation.h"
#include "settings/settings_setting_keys.h"

#include <gtest/gtest.h>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using namespace summary_test;

namespace {

// Looks texts up in the table the model uses, so expectations do not depend on its wording. A
// missing key comes back as the key itself, which a test further down relies on.
QString Settings(const char* key) { return QString::fromStdString(LocString_FromTable(key, "WaveboxSettings")->str()); }

// Holds the derived WBSummaryModel, so each load here runs the base loading and the outline built
// on top of it.
class SummaryModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because both the model and the expected values look texts up in these tables.
    LocString_SetResourceFolder(WB_RESOURCE_FOLDER);
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without the
    // device handle.
    ASSERT_EQ(BSCreateWithRecord(&m_device, Dict({{"syWV", Int(120)}, {"syVs", Text("7.9.1")}}).get()),
              kMXPStatus_NoError);
    controller = std::make_shared<SummaryController>();
    controller->setDeviceHandle(m_device);
    controller->setValueForCode('syNm', Text("Attic"));
    controller->setValueForCode('laIP', Text("10.0.1.1"));
    controller->setValueForCode('syVs', Text("7.9.1"));
    controller->setValueForCode('srcv', Text("79100.1"));
    // channelText needs both kinds of value: the one at the radio's path tells whether the radio
    // is off, the one under the band's key is the channel shown.
    controller->setValueForPath("WiFi.radios.[0].bsRC", Int(6));
    controller->setValueForKey("radioChannel2_4GHz", Int(6));
    controller->setValueForKey("radioChannel5GHz", Int(6));
    controller->setValueForPath("WiFi.radios.[0].raNm", Text("Home"));
    model.setSetupController(controller);
  }
  void TearDown() override {
    // The model gives up the controller, and the fixture its own reference, before the device
    // handle the controller was given is released.
    model.setSetupController(nullptr);
    controller.reset();
    BSRelease(m_device);
  }

  BSRef m_device = nullptr;
  std::shared_ptr<SummaryController> controller;
  WBSummaryModel model;
};

// "waIP" is never set, so ipAddress falls back to "laIP". The 'sbDB' feature is not set either,
// which keeps fiveChannel empty although SetUp gives "radioChannel5GHz" a value.
TEST_F(SummaryModelTest, ReadsDeviceValuesWithTheLANAddressWhenThereIsNoWANAddress) {
  model.loadData();
  EXPECT_EQ(model.baseStationName(), "Attic");
  EXPECT_EQ(model.ipAddress(), "10.0.1.1");
  EXPECT_EQ(model.firmwareVersion(), "7.9.1");
  EXPECT_EQ(model.firmwareSourceVersion(), "79100.1");
  EXPECT_EQ(model.networkName(), "Home");
  EXPECT_TRUE(model.wirelessInfoPresent());
  EXPECT_FALSE(model.itsADuelly());
  EXPECT_TRUE(model.fiveChannel().isEmpty());
  // Builds the text as channelText does: channel 6 leads to "bsRC.6", whose text replaces the "%@"
  // of the format.
  EXPECT_EQ(model.twoDotFourChannel(), Settings("WiFiChannelDetailFormat").replace("%@", Settings("bsRC.6")));
  EXPECT_FALSE(model.saveData());
  EXPECT_TRUE(model.valid());
  EXPECT_EQ(model.errors(), nullptr);
}

// The feature is needed for the 5 GHz text to be filled at all. Both bands resolve to radio index
// 0 on this device, so the single value 3000 turns both texts to the off format.
TEST_F(SummaryModelTest, AnOffRadioShowsTheOffFormatAndNeverReadsItsChannelKey) {
  controller->setFeature('sbDB');
  controller->setValueForPath("WiFi.radios.[0].bsRC", Int(3000));
  model.loadData();
  const QString off = Settings("WiFiChannelOffDetailFormat").replace("%@", Settings("bsRC.3000"));
  EXPECT_TRUE(model.itsADuelly());
  EXPECT_EQ(model.twoDotFourChannel(), off);
  EXPECT_EQ(model.fiveChannel(), off);
  // SetUp gave both keys the value 6, so only the record of reads can show that they were skipped.
  EXPECT_FALSE(controller->read("radioChannel2_4GHz"));
  EXPECT_FALSE(controller->read("radioChannel5GHz"));
}

// Mode 3 has to win over the name "Home" that SetUp stored for the same radio.
TEST_F(SummaryModelTest, WirelessOffGivesTheOffNameAndNoWirelessInfo) {
  controller->setValueForPath("WiFi.radios.[0].bsNM", Int(3));
  model.loadData();
  EXPECT_EQ(model.networkName(), Settings("raNm.off"));
  EXPECT_FALSE(model.wirelessInfoPresent());
}

// Walks through the three outcomes of rebuildProblems: none, exactly one and more than one. In the
// last case one reported and one ignored problem add up to 2, so ignored ones count in the status.
TEST_F(SummaryModelTest, ProblemStatusCountsProblemsAndIgnoredOnes) {
  struct {
    std::initializer_list<const char*> problems, ignored;
    const char* statusKey;  // null: "OK"
  } cases[] = {{{}, {}, nullptr}, {{"waNI"}, {}, "Problems.1"}, {{"waNI"}, {"opNW"}, "Problems.2"}};
  for (const auto& c : cases) {
    // Both keys are written in each round because the cases share one controller; a list left over
    // from the case before would change the count.
    controller->setValueForKey("problemCodes", Problems(c.problems));
    controller->setValueForKey("problemCodes.ignored", Problems(c.ignored));
    model.loadData();
    const qsizetype count = model.arrangedProblems().size();
    SCOPED_TRACE(count);
    if (!c.statusKey) {
      EXPECT_EQ(model.status(), Settings("OK"));
    } else {
      const QString format = QString::fromStdString(LocString_FromTable(c.statusKey, "WaveboxUtilityDeskel")->str());
      EXPECT_EQ(model.status(), QString(format).replace("%@", QString::number(count)));
    }
  }
  // The device's order: the problems that count, then the ignored ones.
  EXPECT_EQ(model.arrangedProblems().at(0)->problemCode(), uint32_t('waNI'));
  EXPECT_EQ(model.arrangedProblems().at(1)->problemCode(), uint32_t('opNW'));
}

// Three loads with different states: the first sets a baseline of one problem, the second in state
// 1 must leave list and status alone, and the third in state 6 must take over both problems.
TEST_F(SummaryModelTest, ProblemsReadDuringAWriteWaitForAnIdleOrDiskTaskLoad) {
  controller->setValueForKey("problemCodes", Problems({"waNI"}));
  model.loadData();
  ASSERT_EQ(model.arrangedProblems().size(), 1);
  const QString oneProblem = model.status();

  controller->setValueForKey("problemCodes", Problems({"waNI", "waNL"}));
  // With edit mode off, state 1 is the only reason left for loadDeviceValues to read the codes.
  controller->setHasEditMode(false);
  controller->state = 1;
  // The first load has already read "problemCodes"; without this the check below would pass on
  // that earlier read.
  controller->keysRead.clear();
  model.loadData();
  EXPECT_TRUE(controller->read("problemCodes"));  // a write reads them ...
  EXPECT_EQ(model.arrangedProblems().size(), 1);  // ... but keeps the list shown
  EXPECT_EQ(model.status(), oneProblem);

  controller->state = 6;
  // State 6 lets a new list through but does not cause the codes to be read, so edit mode has to
  // be on again. Otherwise the load would show an empty list.
  controller->setHasEditMode(true);
  model.loadData();
  EXPECT_EQ(model.arrangedProblems().size(), 2);
}

// The two flags have separate sources: ignored comes from the controller's state, ignorable from
// the code alone. 'opNW' arrives in the ordinary list and is still ignored, since its state is 1.
TEST_F(SummaryModelTest, ProblemRecordsTakeTheControllersIgnoreStateAndTheTablesIgnorableFlag) {
  controller->setValueForKey("problemCodes", Problems({"oTMP", "opNW"}));
  controller->setProblemState('opNW', 1);
  model.loadData();
  ASSERT_EQ(model.arrangedProblems().size(), 2);
  const WBProblemCode* temperature = model.arrangedProblems()[0];
  const WBProblemCode* network = model.arrangedProblems()[1];
  EXPECT_FALSE(temperature->ignored());
  EXPECT_FALSE(temperature->ignorable());
  EXPECT_TRUE(network->ignored());
  EXPECT_TRUE(network->ignorable());
  // The index follows the reported order. 'nope' is searched for and not found, while 0 is turned
  // away before the search.
  EXPECT_EQ(model.indexOfProblemWithProblemCode('opNW'), 1);
  EXPECT_EQ(model.indexOfProblemWithProblemCode('nope'), kWBSummaryNotFound);
  EXPECT_EQ(model.indexOfProblemWithProblemCode(0), kWBSummaryNotFound);
}

// Four clients cover the naming rules: m1 has an IP and a MAC address, m2 only a MAC address, m3
// no field rows at all, and m4 a reported name.
TEST_F(SummaryModelTest, ClientNamesFallBackToTheAddressThenTheMACAndGuestsAreMarked) {
  // Makes one field row. The default type 1 is none of 2, 3 and 15, so a format key given with it
  // is used as the format itself.
  auto field = [](const char* label, wb::ValuePtr value, int64_t uiType = 1, const char* formatKey = nullptr) {
    Ref<Dictionary> row = Dict({{kSettingsSettingKey_LabelKey, Text(label)},
                                {kSettingsSettingKey_Value, value},
                                {kSettingsSettingKey_UIType, Int(uiType)}});
    if (formatKey) row->set(kSettingsSettingKey_ValueFormatKey, Text(formatKey));
    return row;
  };
  // The second-level query carries the MAC address, and the controller answers it from the rows
  // stored under that address. That is why the fields of a client are registered below as
  // rows["m1"] and so on.
  auto entry = [](const char* mac, const char* value) {
    return Dict({{kSettingsSettingKey_Value, Text(value)}, {"subPropertyInfo", Dict({{"macAddr", Text(mac)}})}});
  };
  controller->rows["connectedClientList"] =
      List({entry("m1", ""), entry("m2", "Guest"), entry("m3", ""), entry("m4", "")});
  // The two formatted fields take different routes: quality has type 2 and joins key and value to
  // "connectionStats.Quality.3", while RSSI has type 1 and fills "%@ dBm" directly.
  controller->rows["m1"] = List({field("connectedClient.ipaddress", Text("10.0.1.5")),
                                 field("connectedClient.hwaddress", Text("m1")),
                                 field("connectionStats.Quality", Int(3), 2, "connectionStats.Quality"),
                                 field("RSSI", Int(-60), 1, "%@ dBm")});
  controller->rows["m2"] = List({field("connectedClient.hwaddress", Text("m2"))});
  controller->rows["m4"] = List({field("connectedClient.name", Text("Laptop")),
                                 field("connectedClient.ipaddress", Text("10.0.1.6"))});
  model.loadData();
  const auto& clients = model.arrangedClients();
  ASSERT_EQ(clients.size(), 4u);
  EXPECT_EQ(clients[0].name, "10.0.1.5");
  // The fallback changes name alone; hostname holds only what the device reported.
  EXPECT_TRUE(clients[0].hostname.isEmpty());
  EXPECT_EQ(clients[0].quality, Settings("connectionStats.Quality.3"));
  EXPECT_EQ(clients[0].signalStrength, "-60 dBm");
  EXPECT_FALSE(clients[0].guest);
  EXPECT_EQ(clients[1].name, "m2");
  EXPECT_TRUE(clients[1].guest);
  EXPECT_EQ(clients[2].name, "");
  EXPECT_FALSE(clients[2].guest);  // no fields: the guest flag is never set
  EXPECT_EQ(clients[3].name, "Laptop");
  EXPECT_EQ(clients[3].hostname, "Laptop");
  const QString summary =
      QString::fromStdString(LocString_FromTable("connectedDevices.0", "WaveboxUtilityDeskel")->str());
  // Four clients select the plural text. Its placeholder is "%d", where the other formats tested
  // here use "%@".
  EXPECT_EQ(model.connectedDevicesSummary(), QString(summary).replace("%d", "4"));

  // The outline of a local device: one node per client with six facts.
  ASSERT_EQ(model.connectedDeviceTree().size(), 4u);
  const WBConnectedClientNode& first = model.connectedDeviceTree()[0];
  EXPECT_EQ(first.key, "10.0.1.5");
  EXPECT_FALSE(first.isLeaf);
  // Stops before the indexing below if the size is wrong. Facts that were not reported keep their
  // row with an empty value, so the IP address is at position 2 even though the speed is missing.
  ASSERT_EQ(first.children.size(), 6u);
  EXPECT_EQ(first.children[2].key, Settings("connectedClient.ipaddress"));
  EXPECT_EQ(first.children[2].value, "10.0.1.5");
  EXPECT_TRUE(first.children[2].isLeaf);
  EXPECT_EQ(first.children[1].value, "");  // no speed known
}

// Relies on the feed having no version for this device: the disabled line then takes the place of
// the versions, followed by the separator and the item for other versions.
TEST_F(SummaryModelTest, WithoutOffersTheFirmwareMenuHasThreeItems) {
  model.loadData();
  EXPECT_TRUE(model.newestFirmwareVersion().isEmpty());
  const auto items = model.firmwareMenuItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, QString::fromStdString(LocString_FromTable("NoUpdatesAvailable", "WaveboxUtilityDeskel")->str()));
  EXPECT_FALSE(items[0].enabled);
  EXPECT_EQ(items[0].action, WBFirmwareMenuItem::Action::None);
  EXPECT_EQ(items[1].action, WBFirmwareMenuItem::Action::Separator);
  EXPECT_EQ(items[2].action, WBFirmwareMenuItem::Action::UpdateFirmwareOther);
}

// The null handle sends loadData into the record branch. "problemCodes" is filled on purpose: the
// list has to be empty because the key is not read, not because there is nothing to read.
TEST_F(SummaryModelTest, WithoutADeviceHandleTheBrowseRecordFillsTheIdentity) {
  controller->setDeviceHandle(nullptr);
  controller->setValueForKey("problemCodes", Problems({"waNI"}));
  controller->setHailnetRecordForTest(Dict({{"name", Text("Cellar")}}));
  model.loadData();
  EXPECT_EQ(model.ipAddress(), "0.0.0.0");
  EXPECT_FALSE(model.wirelessInfoPresent());
  EXPECT_TRUE(model.arrangedProblems().isEmpty());
  EXPECT_FALSE(controller->read("problemCodes"));
}

// No "connectedClientList" rows are set, so the nodes can only come from "raSL". The entry with
// "dwds" true drops out, which leaves "aa" and "cc".
TEST_F(SummaryModelTest, ARemoteDocumentsOutlineComesFromTheStationListWithoutPeers) {
  QObject document;
  document.setProperty("isRemoteOrConfigOther", true);
  model.setDocument(&document);
  controller->setValueForKey(
      "raSL", List({Dict({{"macAddress", Text("aa")}, {"rssi_local", Int(-60)}, {"txrate_local", Int(144)},
                          {"phy_mode", Text("ac")}}),
                    Dict({{"macAddress", Text("peer")}, {"dwds", wb::MakeBoolean(true)}}),
                    Dict({{"macAddress", Text("cc")}})}));
  model.loadData();
  const auto& tree = model.connectedDeviceTree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].key, "aa");
  // Unlike the outline of a local device, this one has rows only for known facts: five for "aa",
  // two for "cc". Positions therefore shift with the data, and the last row of "cc" is at index 1.
  ASSERT_EQ(tree[0].children.size(), 5u);
  EXPECT_EQ(tree[0].children[1].value, "144 Mbit/s");
  EXPECT_EQ(tree[0].children[3].value, "-60 dBm");
  EXPECT_EQ(tree[0].children[4].value, "ac");
  // Only an address: zero bars and the address.
  ASSERT_EQ(tree[1].children.size(), 2u);
  EXPECT_EQ(tree[1].children[0].value, Settings("connectionStats.Quality.0"));
  EXPECT_EQ(tree[1].children[1].key, Settings("connectedClient.hwaddress"));
  EXPECT_EQ(tree[1].children[1].value, "cc");
  // The document lives on this test's stack and is destroyed before the fixture's model, so the
  // model has to let go of it here.
  model.setDocument(nullptr);
}

// Changing a child and removing another must stay within the copy: it ends with five children
// while the source keeps six and its old value.
TEST(ConnectedClientNode, ACopyIsIndependentOfItsSource) {
  WBConnectedClient client;
  client.name = QStringLiteral("Phone");
  client.speed = QStringLiteral("54");
  const WBConnectedClientNode source = WBConnectedClientNode::nodeWithClient(client);
  WBConnectedClientNode copy = source;
  copy.children[1].value = QStringLiteral("changed");
  copy.children.pop_back();
  EXPECT_EQ(source.children[1].value, "54");
  EXPECT_EQ(source.children.size(), 6u);
  EXPECT_EQ(source.description(), "Phone");
  // Compares addresses, not contents: repeated calls must hand out the same root object.
  EXPECT_EQ(&WBConnectedClientNode::rootItem(), &WBConnectedClientNode::rootItem());
}

// Only the text tables are needed, since these records are made on their own, without a controller
// or a device.
class ProblemCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { LocString_SetResourceFolder(WB_RESOURCE_FOLDER); }
};

// 'waNI' has a title and a description in the table, 'zzzz' has neither. The unknown code is
// expected to show the "tooNew" title with its own four characters filled in.
TEST_F(ProblemCodeTest, CodesWithoutTextsAreUnknownAndGetTheNewerDeviceTexts) {
  struct {
    uint32_t code;
    bool unknown;
  } cases[] = {{'waNI', false}, {'zzzz', true}};
  for (const auto& c : cases) {
    WBProblemCode problem;
    problem.setProblemCode(c.code);
    // Serves as the trace on a failure and as the argument of the "tooNew" title.
    const std::string key = FourCCToNSString(c.code)->str();
    SCOPED_TRACE(key);
    EXPECT_EQ(problem.isUnknown(), c.unknown);
    if (c.unknown) {
      EXPECT_EQ(problem.localizedProblemCode(), Settings("tooNew").replace("%@", QString::fromStdString(key)));
      EXPECT_EQ(problem.descriptiveText(), Settings("tooNew.description"));
    } else {
      EXPECT_EQ(problem.localizedProblemCode(), Settings("waNI"));
      EXPECT_EQ(problem.descriptiveText(), Settings("waNI.description"));
    }
  }
}

// A missing description alone makes the code unknown, yet its own title is still shown; only the
// description is replaced by the "tooNew" one.
TEST_F(ProblemCodeTest, ACodeWithATitleButNoDescriptionIsUnknown) {
  WBProblemCode problem;
  problem.setProblemCode('gErA');
  const bool hasTitle = Settings("gErA") != "gErA";
  const bool hasDescription = Settings("gErA.description") != "gErA.description";
  // Tests the table, not the class. Should the table gain a description for this code, the test
  // stops here with a message that says why.
  ASSERT_TRUE(hasTitle && !hasDescription) << "fixture: a code with a title and no description";
  EXPECT_EQ(problem.localizedProblemCode(), Settings("gErA"));
  EXPECT_TRUE(problem.isUnknown());
  EXPECT_EQ(problem.descriptiveText(), Settings("tooNew.description"));
}

// Writing the value already held must send no signal and leave changing set. A real change then
// signals, clears changing and marks the model as changed.
TEST_F(ProblemCodeTest, SettingIgnoredToItsValueSendsNothing) {
  WBProblemCode problem;
  problem.setProblemCode('opNW');
  // Both flags are set before the counters are connected, so nothing these calls send is counted.
  problem.setDataLoaded(true);
  problem.setChanging(true);
  int ignored = 0, changed = 0;
  QObject::connect(&problem, &WBProblemCode::ignoredChanged, [&] { ++ignored; });
  QObject::connect(&problem, &WBDataModel::modelChangedChanged, [&] { ++changed; });
  problem.setIgnored(false);
  EXPECT_EQ(ignored, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(problem.changing());
  problem.setIgnored(true);
  EXPECT_EQ(ignored, 1);
  EXPECT_FALSE(problem.changing());
  EXPECT_TRUE(problem.modelChanged());

  // After the change the save parameters carry the code as its four-character text together with
  // the new ignored value.
  Ref<Dictionary> params = problem.saveParamDict();
  EXPECT_EQ(params->get("kSettingsCallbackParamKey_FunctionSelector")->asString()->str(), "problemCodes");
  const Dictionary* record = params->get("kSettingsCallbackParamKey_MetaDataRecord")->asDictionary();
  // Fatal on purpose, as the next two lines dereference the record.
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get(kMetaDataKey_ProblemDesc)->asString()->str(), "opNW");
  EXPECT_TRUE(record->get(kMetaDataKey_ProblemIgnored)->asBoolean()->value());
}

}  // namespace
