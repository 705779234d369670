/*
 * Scripts a FakeSetupController as the device, loads a WBInternetModel from it and checks the
 * model's properties and the writes that come back. A test sets features and values first, then
 * calls load(), which builds a new model and reads the device once. writes() returns the logged
 * writes and empties the log, so an expectation covers just the steps since the previous call.
 * Many tests compare the whole list, which pins the order as well as the values. The node load and
 * the validation list are tested on a bare model without a controller.
 */
#include "document/models/wb_internet_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_types.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_internet_model_test_support.h"
#include "document/models/wb_wireless_model.h"
#include "host/syslog/system_log.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Write = FakeSetupController::Write;

// Work queued while one pass runs can need another pass, hence several. The count is fixed, so the
// drain ends even if events keep coming.
void _DrainMainLoop() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The value's type shows in the text: a boolean reads "true" or "false", so "bs6S=false" and
// "bs6S=0" are different writes. A null value reads "<null>", while an empty string leaves nothing
// after the "=", as in "waIP=". The number 7 and the string "7" look the same.
std::string _Text(const wb::Value* value) {
  if (!value) return "<null>";
  if (value->asString()) return value->asString()->str();
  if (value->asNumber()) return std::to_string(value->asNumber()->int64Value());
  if (value->asBoolean()) return value->asBoolean()->value() ? "true" : "false";
  return "<other>";
}

// The topology node's side of a node load: values by settings key.
class NodeSource : public WBModelDataSource {
 public:
  // Refuses any read by setting code, so a value the model takes from this source can only have
  // come by settings key.
  MXPStatus copyValueForBSSetting(wb::ValuePtr*, uint32_t) override {
    return kMXPStatus_Unsupported;
  }
  // An absent key answers an error and leaves *outValue untouched. Tests leave keys out on purpose
  // to drive the model to its fallback, as from "waC1" to "waD1".
  MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) override {
    // The map holds std::string keys, so the lookup compares text and not pointers; `key` must not
    // be null.
    const auto found = values.find(key);
    if (found == values.end()) return kMXPStatus_NoMemory;
    *outValue = found->second;
    return kMXPStatus_NoError;
  }
  std::map<std::string, wb::ValuePtr> values;
};

// The document's side of the models' observations of one another.
class BaseModelDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(WBBaseModel* baseModel READ baseModel CONSTANT)
 public:
  // The property gives the key path "self.baseModel.wireless.networkMode" its first step when the
  // document is the observed root.
  WBBaseModel* baseModel() { return &m_base; }

 private:
  // Held by value, so the pointer handed out stays the same for the document's whole life, as
  // CONSTANT promises.
  WBBaseModel m_base;
};

class InternetModelTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so features and values scripted by one test do not
  // reach the next.
  void SetUp() override {
    // Menu titles are compared with their English text, so the string resources must be found
    // before a model loads.
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    m_fake = FakeSetupController::create();
    // Stops here on a null fake, before the next line dereferences it. TearDown still runs then,
    // so it has to cope with a half-built fixture.
    ASSERT_TRUE(m_fake);
    InternetTest_ScriptDevice(*m_fake);
    code("waD1", wb::MakeString("198.51.100.53"));
    code("bsPC", wb::MakeNumber(0));
    code("peUN", wb::MakeString("attic"));
    // One of the texts PasswordsReachNoLogLine searches the log for; change both together.
    code("pePW", wb::MakeString("pppoe-pw-1"));
  }
  // The model goes first, then the events it may have left queued are delivered while the fake and
  // the handle still exist. The handle is released last.
  void TearDown() override {
    m_model.reset();
    _DrainMainLoop();
    if (m_handle) BSRelease(m_handle);
  }

  // The value stays scripted until the same code is set again, so a loop over cases must set each
  // code it varies on every round. Call it before load() for the model to read the value.
  void code(const char* text, wb::ValuePtr value) {
    m_fake->setValueForCode(FourCCFromNSString(text), value);
  }
  // A device handle with the capabilities the device model itself tests.
  void deviceHandle(std::initializer_list<const char*> features) {
    // m_handle keeps one reference and TearDown releases one, so call this at most once in a test.
    m_handle = InternetTest_DeviceHandle(*m_fake, features);
    ASSERT_NE(m_handle, nullptr);
  }
  // The model loaded from the fake, as the document leaves it: loaded, and
  // the write log empty.
  WBInternetModel& load() {
    // Destroys the model of an earlier load(), so references and options pointers taken from that
    // one must not be used afterwards.
    m_model = std::make_unique<WBInternetModel>();
    // The controller has to be in place before loadData, which reads through it.
    m_model->setSetupController(m_fake);
    m_model->loadData();
    m_model->setDataLoaded(true);
    return *m_model;
  }
  // The writes by code since the last call, as "code=value".
  std::vector<std::string> writes() {
    std::vector<std::string> found;
    for (const Write& write : m_fake->writeLog()) {
      // Keeps the log's order. Writes of other kinds are left out of the result but cleared with
      // the rest, so an empty result speaks only for writes by code and by settings key.
      if (write.kind == Write::Kind::BSSetting || write.kind == Write::Kind::SettingKey) {
        found.push_back(write.key + "=" + _Text(write.value.get()));
      }
    }
    m_fake->clearWriteLog();
    return found;
  }

  std::shared_ptr<FakeSetupController> m_fake;
  std::unique_ptr<WBInternetModel> m_model;
  // Owned; null unless the test called deviceHandle.
  BSRef m_handle = nullptr;
};

}  // namespace

// Manual IPv6 and the wide-area feature are switched on so that the load sets many properties
// whose observers would otherwise react. The empty write list shows that loadingData held them
// back, and the flag must be down again at the end.
TEST_F(InternetModelTest, LoadingWritesNothing) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  m_fake->setFeature(FourCCFromNSString("wHLN"));
  code("bs6C", wb::MakeNumber(2));
  WBInternetModel& model = load();
  EXPECT_EQ(writes(), std::vector<std::string>{});
  EXPECT_FALSE(model.loadingData());
  EXPECT_FALSE(model.modelChanged());
  EXPECT_EQ(model.configureViaValues().size(), 3);
  EXPECT_EQ(model.pppoeIdleDisconnectValues().size(), 3);
  EXPECT_EQ(model.internetOptions()->pppoeIdleDisconnect().toLongLong(), 600);
  EXPECT_EQ(model.dynamicWanIPAddress(), "203.0.113.5");
  EXPECT_TRUE(model.internetOptions()->dataLoaded());
}

TEST_F(InternetModelTest, ExtendingDeviceShowsDHCPUnlessStatic) {
  struct Case {
    int64_t networkMode;
    int64_t method;
    qint64 shown;
  };
  // Mode 20 replaces PPPoE by DHCP (method 2 shown as 6) but keeps static 7 and DHCP 6. Modes 0
  // and 1 show method 2 as it is.
  const Case cases[] = {{20, 2, 6}, {20, 7, 7}, {20, 6, 6}, {0, 2, 2}, {1, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.networkMode << " method " << c.method);
    m_fake->setValueForPath("WiFi.radios.[*].bsNM", wb::MakeNumber(c.networkMode));
    code("bsIC", wb::MakeNumber(c.method));
    EXPECT_EQ(load().connectionMethod(), c.shown);
    // The replacement is for display during the load: "bsIC" on the device keeps its old value
    // until something else writes it.
    EXPECT_EQ(writes(), std::vector<std::string>{});
  }
}

TEST_F(InternetModelTest, MethodChangesWriteThrough) {
  code("bsIC", wb::MakeNumber(7));
  WBInternetModel& model = load();
  model.setConnectionMethod(6);
  // Leaving static for DHCP empties the three addresses first and sends the method last. The next
  // steps, 6 to 7 and 7 to 2, send the method alone.
  EXPECT_EQ(writes(), (std::vector<std::string>{"waIP=", "waSM=", "waRA=", "bsIC=6"}));
  EXPECT_EQ(model.dynamicWanIPAddress(), "");
  EXPECT_EQ(model.dynamicSubnetMask(), "");
  EXPECT_EQ(model.dynamicRouterAddress(), "");
  EXPECT_TRUE(model.modelChanged());

  model.setConnectionMethod(7);
  EXPECT_EQ(writes(), std::vector<std::string>{"bsIC=7"});
  model.setConnectionMethod(2);
  EXPECT_EQ(writes(), std::vector<std::string>{"bsIC=2"});
}

// "ip6N" is set but "PPE6" is not, so PPPoE cannot keep the native mode 0.
TEST_F(InternetModelTest, PPPoEWithoutNativeIPv6TunnelsAndWaitsForTheSave) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  code("bs6C", wb::MakeNumber(1));
  code("bs6M", wb::MakeNumber(0));
  WBInternetModel& model = load();
  WBInternetOptions* options = model.internetOptions();
  ASSERT_TRUE(options->showIPv6Mode());
  ASSERT_TRUE(options->canChangeIPv6Mode());

  model.setConnectionMethod(2);
  EXPECT_EQ(options->ipv6Mode(), 1u);
  EXPECT_FALSE(options->canChangeIPv6Mode());
  EXPECT_TRUE(options->shareIPv6Connection());  // a tunnel is always shared
  // Even "bsIC" is held back here, though a method change otherwise goes out at once. Both it and
  // the new mode reach the device with saveData.
  EXPECT_EQ(writes(), std::vector<std::string>{});

  EXPECT_TRUE(model.saveData());
  const std::vector<std::string> saved = writes();
  EXPECT_NE(std::find(saved.begin(), saved.end(), "bsIC=2"), saved.end());
  EXPECT_NE(std::find(saved.begin(), saved.end(), "bs6M=1"), saved.end());
}

// The same change as in the test before, now with "PPE6": the mode stays 0 and may still be
// changed, and "bsIC=2" is written immediately.
TEST_F(InternetModelTest, PPPoEWithNativeIPv6KeepsTheMode) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  m_fake->setFeature(FourCCFromNSString("PPE6"));
  code("bs6C", wb::MakeNumber(1));
  WBInternetModel& model = load();
  model.setConnectionMethod(2);
  EXPECT_EQ(model.internetOptions()->ipv6Mode(), 0u);
  EXPECT_TRUE(model.internetOptions()->canChangeIPv6Mode());
  EXPECT_EQ(writes(), std::vector<std::string>{"bsIC=2"});
}

TEST_F(InternetModelTest, OnlyAParsedWANAddressIsWrittenAtOnce) {
  WBInternetModel& model = load();
  // Each text fails as an IPv4 address for its own reason: three parts, five parts, empty, a part
  // above 255, and a name.
  for (const char* text : {"10.0.1", "10.0.1.2.3", "", "10.0.1.256", "host.example"}) {
    model.setWanIPAddress(text);
    EXPECT_EQ(writes(), std::vector<std::string>{}) << text;
  }
  model.setWanIPAddress("10.0.1.2");
  EXPECT_EQ(writes(), std::vector<std::string>{"waIP=10.0.1.2"});
}

TEST_F(InternetModelTest, IPv6WANAddressShown) {
  struct Case {
    int64_t config;
    const char* configured;
    const char* current;
    const char* shown;
  };
  // With configuration 2 the current address wins unless it is empty or "::"; then the configured
  // one is shown, and a configured "::" shows as nothing. With configuration 1 only the current
  // address counts. With 0 nothing is shown, even when both are present.
  const Case cases[] = {
      {2, "2001:db8::2", "::", "2001:db8::2"},
      {2, "2001:db8::2", "2001:db8::7", "2001:db8::7"},
      {2, "::", "", ""},
      {1, "2001:db8::2", "", ""},
      {1, "2001:db8::2", "2001:db8::7", "2001:db8::7"},
      {0, "2001:db8::2", "2001:db8::7", ""},
  };
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  m_fake->setFeature(FourCCFromNSString("i6G2"));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.config << " " << c.configured << " " << c.current);
    code("bs6C", wb::MakeNumber(c.config));
    code("6Wad", wb::MakeString(c.configured));
    code("6CWa", wb::MakeString(c.current));
    EXPECT_EQ(load().ipv6WANAddressToDisplay().toStdString(), c.shown);
  }
  // An edit of the configured address follows the same rule.
  code("bs6C", wb::MakeNumber(2));
  // A current "::" counts as no address, so the edits below show the configured one without
  // another load.
  code("6CWa", wb::MakeString("::"));
  WBInternetModel& model = load();
  model.internetOptions()->setIpv6WANAddress("2001:db8::3");
  EXPECT_EQ(model.ipv6WANAddressToDisplay(), "2001:db8::3");
  model.internetOptions()->setIpv6WANAddress("::");
  EXPECT_EQ(model.ipv6WANAddressToDisplay(), "");
}

TEST_F(InternetModelTest, WideAreaCapabilityDecidesTheSheetResize) {
  // Use this reference only until the second load() below, which destroys the model behind it.
  WBInternetModel& without = load();
  EXPECT_FALSE(without.wideAreaHailnetSupported());
  EXPECT_FALSE(without.internetOptions()->resizeSheet());
  EXPECT_TRUE(without.internetOptions()->dataLoaded());

  m_fake->setFeature(FourCCFromNSString("wHLN"));
  // The capability is given twice, as a feature of the fake and on the device handle.
  deviceHandle({"wHLN"});
  code("wbEn", wb::MakeBoolean(true));
  code("wbHN", wb::MakeString("home.example.net"));
  code("wbHP", wb::MakeString("wide-pw-1"));
  WBInternetModel& with = load();
  EXPECT_TRUE(with.wideAreaHailnetSupported());
  EXPECT_TRUE(with.internetOptions()->resizeSheet());
  EXPECT_TRUE(with.canShowWideAreaHailnetUI());
  EXPECT_TRUE(with.internetOptions()->enableWideAreaHailnet());
  EXPECT_EQ(with.internetOptions()->wideAreaHailnetHostname(), "home.example.net");
}

TEST_F(InternetModelTest, LinkLocalHidesTheIPv6Rows) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  deviceHandle({"i6NR"});
  code("bs6C", wb::MakeNumber(2));
  // Manual configuration with a tunnel makes all four rows visible at first. Without that start
  // the checks for hidden rows would prove nothing, hence the ASSERTs.
  code("bs6M", wb::MakeNumber(1));
  WBInternetModel& model = load();
  WBInternetOptions* options = model.internetOptions();
  ASSERT_TRUE(options->showIPv6Mode());
  ASSERT_TRUE(options->showIPv6TunnelRemoteAddress());
  ASSERT_TRUE(options->showIPv6ConnectionSharing());
  ASSERT_TRUE(options->showIPv6LANIPAddress());

  options->setIpv6Config(0);
  EXPECT_FALSE(options->showIPv6Mode());
  EXPECT_FALSE(options->showIPv6ConnectionSharing());
  EXPECT_FALSE(options->shareIPv6Connection());
  EXPECT_FALSE(options->showIPv6TunnelRemoteAddress());
  EXPECT_FALSE(options->showIPv6LANIPAddress());
  EXPECT_FALSE(options->showIPv6PrefixDelegation());
  EXPECT_TRUE(options->resizeSheet());
  // One edit changes several properties; the flag that brackets them must be down again when the
  // setter returns.
  EXPECT_FALSE(options->adjustingSeveralProperties());

  // Called only to empty the log, so that the list below holds just what the save wrote.
  writes();
  EXPECT_TRUE(model.saveData());
  const std::vector<std::string> saved = writes();
  EXPECT_NE(std::find(saved.begin(), saved.end(), "bs6C=0"), saved.end());
  // Values of hidden rows stay off the wire: the save sends "bs6C=0" but neither the mode nor the
  // tunnel's remote address. Five characters cover the code and its "=".
  for (const std::string& write : saved) {
    EXPECT_NE(write.substr(0, 5), "bs6M=");
    EXPECT_NE(write.substr(0, 5), "6Wte=");
  }
}

// The IPv6 menus title each value by what it means: configuration 0 is
// link-local only, 1 automatic, 2 manual.
TEST_F(InternetModelTest, IPv6ConfigurationMenuTitlesFollowTheValues) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  deviceHandle({"i6NR"});
  code("bs6C", wb::MakeNumber(1));
  code("bs6M", wb::MakeNumber(0));
  WBInternetModel& model = load();
  const std::map<int64_t, QString> expected = {
      {0, QStringLiteral("Link-local only")}, {1, QStringLiteral("Automatically")}, {2, QStringLiteral("Manually")}};
  for (const WBMenuItem& item : model.ipv6ConfigurationMethods()) {
    // The device may offer values beyond the three, and those are not judged.
    if (item.isSeparator() || !expected.count(item.tag)) continue;
    EXPECT_EQ(item.title, expected.at(item.tag)) << item.tag;
  }
  // The loop would pass on an empty menu; this demands at least the item for the configured value
  // 1.
  EXPECT_GE(WBMenuItems_IndexOfTag(model.ipv6ConfigurationMethods(), 1), 0);
}

TEST_F(InternetModelTest, NativeSharingNeedsRouterModeOutsideClientMode) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  code("bs6C", wb::MakeNumber(1));
  code("bs6M", wb::MakeNumber(0));
  code("bs6S", wb::MakeNumber(1));
  deviceHandle({"i6NR"});
  WBInternetModel& model = load();
  WBInternetOptions* options = model.internetOptions();
  EXPECT_TRUE(options->ipv6RouterModeSupported());
  EXPECT_TRUE(options->canEnableIPv6ConnectionSharing());
  EXPECT_TRUE(options->shareIPv6Connection());
  EXPECT_TRUE(options->showIPv6PrefixDelegation());
  EXPECT_TRUE(options->showIPv6LANIPAddress());
  EXPECT_FALSE(options->canEnterIPv6LANIPAddress());  // automatic: shown, not entered

  // Prefix delegation and the LAN address depend on sharing in native mode, so both rows go when
  // it is switched off.
  options->setShareIPv6Connection(false);
  EXPECT_FALSE(options->showIPv6PrefixDelegation());
  EXPECT_FALSE(options->showIPv6LANIPAddress());
  writes();
  EXPECT_TRUE(model.saveData());
  const std::vector<std::string> saved = writes();
  // Scripted as the number 1 but written back as a boolean, hence "false" and not "0".
  EXPECT_NE(std::find(saved.begin(), saved.end(), "bs6S=false"), saved.end());
}

TEST_F(InternetModelTest, JoiningANetworkFixesTheIPv6Mode) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  code("bs6C", wb::MakeNumber(1));
  code("bs6M", wb::MakeNumber(0));
  WBInternetModel& model = load();
  // Without a device handle only the menus are rebuilt.
  KeyValueChange change;
  // Built by hand with just the new value, which is what an observer registered with
  // kKeyValueObservingOption_New gets.
  change.hasNew = true;
  change.newValue = qint64{1};
  model.observeValueForKeyPath(kInternetModel_NetworkModePath, nullptr, change, nullptr);
  EXPECT_EQ(writes(), std::vector<std::string>{});

  deviceHandle({});
  model.observeValueForKeyPath(kInternetModel_NetworkModePath, nullptr, change, nullptr);
  // The same change delivered again, now with a handle, sends the method first and then the mode
  // 2.
  EXPECT_EQ(writes(), (std::vector<std::string>{"bsIC=6", "bs6M=2"}));
  EXPECT_EQ(model.internetOptions()->ipv6Mode(), 2u);
  EXPECT_FALSE(model.internetOptions()->canChangeIPv6Mode());
  // The fixed mode is not offered by itself: the menu includes the hidden value.
  EXPECT_EQ(model.ipv6WANModes().size(), 3);
}

TEST_F(InternetModelTest, SaveWritesAndStopsAtTheFirstFailure) {
  code("bsIC", wb::MakeNumber(7));
  WBInternetModel& model = load();
  model.setPrimaryDNSServer(QString());  // null: written as the empty string
  writes();
  EXPECT_TRUE(model.saveData());
  // The exact order of a save: addresses, DNS servers and domain, method, PPPoE account, PPPoE
  // options, and the wide-area switch at the end. "ip6N" is not set by this test, and no IPv6 code
  // appears.
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "waIP=203.0.113.5", "waSM=255.255.255.0", "waRA=203.0.113.1",
                          "waD1=", "waD2=", "waDN=", "bsIC=7", "peUN=attic", "pePW=pppoe-pw-1",
                          "peSN=", "bsPC=0", "peID=600", "wbEn=false"}));

  m_fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_OutOfRange, "waD2",
                       1);
  EXPECT_FALSE(model.saveData());
  // The refused "waD2" is itself in the log, because the fake records the attempt. Nothing after
  // it is sent, and the four writes before it are not taken back.
  EXPECT_EQ(writes(), (std::vector<std::string>{"waIP=203.0.113.5", "waSM=255.255.255.0",
                                                "waRA=203.0.113.1", "waD1=", "waD2="}));
}

TEST_F(InternetModelTest, WideAreaSwitchSucceedsOnlyWithARefresh) {
  // Drops the answers injected so far, so that the first save gets a plain 0 for "wbEn".
  m_fake->clearInjectedStatuses();
  WBInternetModel& model = load();
  model.internetOptions()->setEnableWideAreaHailnet(true);
  model.internetOptions()->setWideAreaHailnetHostname("home.example.net");
  writes();
  EXPECT_FALSE(model.saveData());  // 0 instead of -7790
  std::vector<std::string> saved = writes();
  // The save ends at the switch: the host name set above is not sent after the wrong answer.
  EXPECT_EQ(saved.back(), "wbEn=true");

  m_fake->injectStatus(FakeSetupController::Operation::SetSettingKey, kMXPStatus_SettingsChanged,
                       "wbEn");
  EXPECT_TRUE(model.saveData());
  saved = writes();
  // With -7790 the three registration texts follow the switch. User and password were not set and
  // go out as empty strings.
  EXPECT_EQ(std::vector<std::string>(saved.end() - 4, saved.end()),
            (std::vector<std::string>{"wbEn=true", "wbHN=home.example.net", "wbHU=", "wbHP="}));
}

TEST_F(InternetModelTest, NodeLoadFallsBackToTheConfiguredDNS) {
  NodeSource node;
  node.values["waRA"] = wb::MakeString("203.0.113.1");
  node.values["waD1"] = wb::MakeString("198.51.100.53");
  node.values["waC2"] = wb::MakeString("198.51.100.54");
  node.values["waD2"] = wb::MakeString("198.51.100.99");
  node.values["connected"] = wb::MakeBoolean(true);
  WBInternetModel model;
  ASSERT_TRUE(model.implements(WBDataModel::Operation::LoadDataFromDataSource));
  model.loadDataFromDataSource(&node);
  EXPECT_EQ(model.routerAddress(), "203.0.113.1");
  // "waC1" is absent, so "waD1" is taken. For the second server both keys exist and "waC2" wins:
  // .54, not .99.
  EXPECT_EQ(model.primaryDNSServer(), "198.51.100.53");
  EXPECT_EQ(model.secondaryDNSServer(), "198.51.100.54");
  EXPECT_EQ(model.currentWANDomainName(), "");
  EXPECT_TRUE(model.connected());
  EXPECT_EQ(model.wanIPAddress(), QString());
  // A null source changes nothing, so the router address from the first load is still there.
  model.loadDataFromDataSource(nullptr);
  EXPECT_EQ(model.routerAddress(), "203.0.113.1");
}

TEST_F(InternetModelTest, CopyAndOptionsReplacement) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  code("bs6C", wb::MakeNumber(2));
  code("6Wad", wb::MakeString("2001:db8::2"));
  WBInternetModel& model = load();
  std::unique_ptr<WBInternetModel> copy = model.copy();
  EXPECT_EQ(copy->wanIPAddress(), "203.0.113.5");
  EXPECT_EQ(copy->pppoeAccountPassword(), "pppoe-pw-1");
  EXPECT_EQ(copy->internetOptions()->ipv6WANAddress(), "2001:db8::2");
  // The copy has its own options object with equal values, so an edit on one side does not reach
  // the other.
  EXPECT_NE(copy->internetOptions(), model.internetOptions());
  EXPECT_EQ(copy->dynamicWanIPAddress(), QString());
  EXPECT_EQ(copy->ipv6WANAddressToDisplay(), QString());

  // Replacing the options is no edit of the model; the reactions follow the new object.
  std::unique_ptr<WBInternetOptions> replacement = model.internetOptions()->copy();
  replacement->setDataLoaded(false);
  // release() hands the object to the setter, which owns it from here on and destroys the previous
  // options; pointers to those must not be kept.
  model.setInternetOptions(replacement.release());
  EXPECT_FALSE(model.modelChanged());
  model.internetOptions()->setIpv6WANAddress("2001:db8::4");
  EXPECT_EQ(model.ipv6WANAddressToDisplay(), "2001:db8::4");
}

TEST_F(InternetModelTest, SettingsToValidate) {
  WBInternetModel model;
  wb::Ref<wb::Array> codes = model.internetOptionsSettingsToValidate();
  ASSERT_EQ(codes->count(), 14u);
  EXPECT_EQ(codes->at(0)->asNumber()->int64Value(), MXPCode("bs6C"));
  EXPECT_EQ(codes->at(13)->asNumber()->int64Value(), MXPCode("wbHP"));
  // Compares pointers: the second call returns the same array, built once and kept by the model.
  EXPECT_EQ(model.internetOptionsSettingsToValidate().get(), codes.get());
}

TEST_F(InternetModelTest, PasswordsReachNoLogLine) {
  SystemLogCapture log;
  // Opens all categories at the most detailed level, since the observation trace is where a
  // password would show up. The capture must exist before this so that it sees the lines.
  LogUtils_ApplyConfigString(":level=all");
  m_fake->setFeature(FourCCFromNSString("wHLN"));
  deviceHandle({"wHLN"});
  code("wbEn", wb::MakeBoolean(true));
  code("wbHN", wb::MakeString("home.example.net"));
  code("wbHP", wb::MakeString("wide-secret-1"));
  WBInternetModel& model = load();
  model.setPppoeAccountPassword("pppoe-secret-2");
  model.internetOptions()->setWideAreaHailnetPassword("wide-secret-3");
  // Makes the password write itself fail, so that the lines logged on the error path are searched
  // too.
  m_fake->injectStatus(FakeSetupController::Operation::SetBSSetting, kMXPStatus_OutOfRange, "wbHP");
  EXPECT_FALSE(model.saveData());
  // The level applies to the whole process and would otherwise stay raised for the tests that
  // follow.
  LogUtils_ApplyConfigString(":level=notice");
  bool sawTrace = false;
  for (const std::string& line : log.texts()) {
    if (line.find("pppoeAccountPassword") != std::string::npos) sawTrace = true;
    // Shortened texts match several values: "wide-secret" finds both the loaded "wide-secret-1"
    // and the edited "wide-secret-3".
    for (const char* secret : {"pppoe-pw-1", "pppoe-secret", "wide-secret"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  // Without this the test would pass with tracing off, when no line could hold a password anyway.
  EXPECT_TRUE(sawTrace);
}

TEST_F(InternetModelTest, FollowsTheWirelessModelsNetworkModeThroughTheDocument) {
  m_fake->setFeature(FourCCFromNSString("ip6N"));
  code("bs6C", wb::MakeNumber(1));
  code("bs6M", wb::MakeNumber(0));
  deviceHandle({});
  WBInternetModel& model = load();
  writes();
  WBWirelessModel wireless;
  BaseModelDocument document;
  document.baseModel()->setInternet(&model);
  document.baseModel()->setWireless(&wireless);
  // As the document registers the Internet model.
  KeyValue_AddObserver(&document, &model, QString::fromLatin1(kInternetModel_NetworkModePath),
                       kKeyValueObservingOption_New, &document);
  // Reaches the model through the key path and not by a direct call, so it also covers the
  // registration and each step of the path.
  wireless.setNetworkMode(1);
  const std::vector<std::string> written = writes();
  EXPECT_NE(std::find(written.begin(), written.end(), "bs6M=2"), written.end());
  EXPECT_FALSE(model.internetOptions()->canChangeIPv6Mode());
  // The observer has to go while the document and the wireless model still live; both are locals
  // and end with the test, before the Internet model does.
  KeyValue_RemoveObserver(&document, &model, QString::fromLatin1(kInternetModel_NetworkModePath));
}

#include "wb_internet_model_test.moc"
