// The wireless model over a scripted controller (menus, reactions,
// validation, keys) and over a real controller on a read dual-band device
// model (what load and save do to the radios).
#include "document/models/wb_wireless_model.h"

#include "core/platform/localized_strings.h"
#include "core/platform/qstring_text.h"
#include "core/platform/user_contact_names.h"
#include "document/models/key_value_coding.h"
#include "document/models/model_values.h"
#include "document/models/wb_base_model.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/document_setup/fake_setup_controller.h"
#include "testing/fixtures/wpa_reference_key.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

using Write = FakeSetupController::Write;

std::string Path(uint32_t code, int radio = -1) { return BSSettingKeyForRadio(code, radio)->str(); }

// Separators are items too and appear as -1, so one list comparison checks order and grouping
// together.
QList<qint64> Tags(const WBMenuItems& items) {
  QList<qint64> tags;
  for (const WBMenuItem& item : items) tags.append(item.tag);
  return tags;
}

// Two lowercase digits a byte, high half first, so leading zeros stay: 0x0a gives "0a". The
// model's keys have the same form and can be compared as text.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Holds the Option key for the life of the object.
struct OptionKeyHeld {
  OptionKeyHeld() { WBMenuItems_SetOptionKeyQuery([] { return true; }); }
  // The query outlives this object unless it is cleared, and later tests would then build their
  // menus as if Option were held.
  ~OptionKeyHeld() { WBMenuItems_SetOptionKeyQuery(nullptr); }
};

// The network model's router mode, as the document's key path reaches it.
class StandInNetworkModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(qint64 routerMode READ routerMode WRITE setRouterMode NOTIFY routerModeChanged)
 public:
  qint64 routerMode() const { return m_routerMode; }
  // Signals even when the value is unchanged. The router mode test relies on this: it sets the
  // same mode in consecutive cases and still needs the model to react.
  void setRouterMode(qint64 mode) {
    m_routerMode = mode;
    emit routerModeChanged();
  }
 signals:
  void routerModeChanged();

 private:
  qint64 m_routerMode = 0;
};

// Root of the observed path "self.baseModel.network.routerMode". The base model is a member, so
// its address is fixed for the document's life, as CONSTANT promises.
class StandInDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(WBBaseModel* baseModel READ baseModel CONSTANT)
 public:
  WBBaseModel* baseModel() { return &m_baseModel; }

 private:
  WBBaseModel m_baseModel;
};

}  // namespace

class WirelessModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    m_controller = FakeSetupController::create();
    // The second list holds hidden values, which are offered only when hidden ones are asked for,
    // as with Option held or when the current value is one of them.
    m_controller->setPossibleValues("bsNM", {0, 1, 20, 3}, {10});
    m_controller->setPossibleValues("bsSM", {1, 2, 4, 7, 9, 12}, {8});
    m_controller->setPossibleValues("bsGS", {1, 7});
    // The mode is kept under the plain key as well as under its setting path. setMode changes only
    // the path, so the two can differ in a test that calls it.
    m_controller->setValueForKey("bsNM", wb::MakeNumber(0));
    setMode(0);
    m_controller->setValueForPath(Path('bsSM'), wb::MakeNumber(7));
    m_controller->setValueForPath(Path('raNm', 0), wb::MakeString("Home"));
    // The path for every radio and the one for radio 0 hold the same password, so a save that
    // leaves it alone has nothing to write.
    m_controller->setValueForPath(Path('bsSK'), wb::MakeString("secret-pass"));
    m_controller->setValueForPath(Path('bsSK', 0), wb::MakeString("secret-pass"));
  }
  void setMode(int64_t mode) { m_controller->setValueForPath(Path('bsNM'), wb::MakeNumber(mode)); }
  // Clearing the log comes last, so writes made while loading never count. The previous model is
  // destroyed, and references to it or its options with it.
  WBWirelessModel& load() {
    m_model = std::make_unique<WBWirelessModel>();
    m_model->setSetupController(m_controller);
    m_model->loadData();
    m_model->setDataLoaded(true);
    m_controller->clearWriteLog();
    return *m_model;
  }
  // The values written to a path, in order.
  std::vector<std::string> writesTo(const std::string& key) const {
    std::vector<std::string> values;
    for (const Write& write : m_controller->writeLog()) {
      // The match is exact: a write to one radio's path does not count as a write to the path for
      // every radio.
      if (write.key != key) continue;
      // Values are compared as text, so a number reads "7" and a boolean "false".
      const QVariant value = ModelValue_ToVariant(write.value.get());
      values.push_back(value.toString().toStdString());
    }
    return values;
  }

  // Declared before the model and so destroyed after it: the controller is still there while the
  // model's destructor runs.
  std::shared_ptr<FakeSetupController> m_controller;
  std::unique_ptr<WBWirelessModel> m_model;
};

// Tag -1 before 3 is the separator. It is missing when 3 comes first, as nothing stands above it,
// and 10 is appended only in the case where it is the current mode.
TEST_F(WirelessModelTest, NetworkModeMenuListsLegacyWDSOnlyWhileCurrentAndSeparatesOff) {
  const struct {
    int64_t mode;
    std::vector<int64_t> offered;
    QList<qint64> tags;
  } cases[] = {
      {0, {0, 1, 20, 3}, {0, 1, 20, -1, 3}},
      {10, {0, 1, 20, 3}, {0, 1, 20, -1, 3, 10}},
      {1, {0, 1, 20, 3}, {0, 1, 20, -1, 3}},
      {3, {3, 0}, {3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    m_controller->setPossibleValues("bsNM", c.offered, {10});
    setMode(c.mode);
    EXPECT_EQ(Tags(load().networkModes()), c.tags);
  }
  // The last case's model is still loaded, and there mode 3 leads the menu.
  EXPECT_EQ(m_model->networkModes().front().title, QString::fromStdString(LocString_FromTable("bsNM.3", "WaveboxSettings")->str()));
}

TEST_F(WirelessModelTest, NetworkModeSelectsItsTabAndWritesThroughOnlyOnceLoaded) {
  WBWirelessModel& model = load();
  const struct {
    int64_t mode;
    int64_t tab;
  } cases[] = {{1, 1}, {20, 2}, {3, 3}, {10, 0}, {0, 0}, {7, 0}};
  // Each mode differs from the one before, starting from the loaded 0, so every step is a real
  // change. Mode 7 has no tab of its own and falls back to tab 0.
  for (const auto& c : cases) {
    model.setNetworkMode(c.mode);
    EXPECT_EQ(model.selectedNetworkModeIndex(), c.tab) << c.mode;
  }
  // No save was called: each change wrote itself at once, and 7 went out as it was.
  EXPECT_EQ(writesTo("bsNM"), (std::vector<std::string>{"1", "20", "3", "10", "0", "7"}));
  EXPECT_FALSE(model.loadedOnceFlag());
  m_controller->clearWriteLog();
  model.setDataLoaded(false);
  // Going from 7 to 1 is a real change, so the empty log is due to the cleared loaded flag and not
  // to an unchanged value.
  model.setNetworkMode(1);
  EXPECT_TRUE(writesTo("bsNM").empty());
}

TEST_F(WirelessModelTest, LeavingCreateForJoinOrExtendEmptiesTheName) {
  const struct {
    int64_t from, to;
    bool emptied;
  } cases[] = {{0, 1, true}, {0, 20, true}, {0, 3, false}, {1, 20, false}, {20, 0, false}};
  // Only leaving mode 0 for 1 or 20 empties the name. Switching off keeps it, as does moving
  // between 1 and 20 or back to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    setMode(c.from);
    WBWirelessModel& model = load();
    model.setNetworkMode(c.to);
    EXPECT_EQ(model.networkName().isEmpty(), c.emptied);
    // The emptied name is written once, to the path for every radio, without waiting for a save.
    EXPECT_EQ(writesTo(Path('raNm')), c.emptied ? std::vector<std::string>{""} : std::vector<std::string>{});
  }
}

TEST_F(WirelessModelTest, ANameTheScanDoesNotKnowMeansNoSecurityAndKeepsThePassword) {
  setMode(1);
  WBWirelessModel& model = load();
  model.setNetworkName("Nowhere");
  // The controller holds security mode 7, so 1 can only come from the reaction to the unknown
  // name.
  EXPECT_EQ(model.selectedWirelessSecurityMode(), 1);
  EXPECT_EQ(model.wirelessPassword(), "secret-pass");
  EXPECT_EQ(model.wirelessPasswordVerify(), "secret-pass");
}

TEST_F(WirelessModelTest, EnterpriseModesOnlyForACreatedNetworkEvenWithOption) {
  for (int64_t mode : {0, 1, 20}) {
    SCOPED_TRACE(mode);
    setMode(mode);
    WBWirelessModel& model = load();
    // Taken after load(), whose menus were built without Option; the explicit rebuild is what
    // brings in the hidden mode.
    OptionKeyHeld option;
    model.buildWirelessSecurity();
    const QList<qint64> tags = Tags(model.wirelessSecurityModes());
    EXPECT_TRUE(tags.contains(8));  // the hidden mode, with Option
    // The two checks together mean both or neither: the first alone would pass with one enterprise
    // mode in a joined network's menu, and the second alone with one missing from a created
    // network's.
    EXPECT_EQ(tags.contains(9) && tags.contains(12), mode == 0);
    EXPECT_EQ(tags.contains(9) || tags.contains(12), mode == 0);
  }
}

TEST_F(WirelessModelTest, SecurityMenuGroupsAndKeepsTheCurrentHiddenMode) {
  m_controller->setValueForPath(Path('bsSM'), wb::MakeNumber(8));
  WBWirelessModel& model = load();
  // 8 is hidden but current: asked again with hidden values.
  EXPECT_EQ(Tags(model.wirelessSecurityModes()), (QList<qint64>{1, -1, 2, -1, 4, 7, -1, 9, 12, 8}));
  EXPECT_EQ(model.selectedWirelessSecurityMode(), 8);
  // Separators count in the index: in 1, -1, 2, -1, 4 the mode 4 stands at index 4.
  EXPECT_EQ(model.securityModeIndexForBSSecMode(4), 4);
  EXPECT_EQ(model.securityModeIndexForBSSecMode(5), kWBNotFound);
  EXPECT_EQ(model.selectedSecurityTab(), 1);
  // Rebuilding the menus (a pop-up opens) is no edit.
  m_controller->setFeature('GstN');
  load().buildWirelessSecurity();
  // The guest menu comes from its own allowed values, 1 and 7, with a separator after the open
  // mode.
  EXPECT_EQ(Tags(m_model->guestWirelessSecurityModes()), (QList<qint64>{1, -1, 7}));
  EXPECT_FALSE(m_model->modelChanged());
}

TEST_F(WirelessModelTest, PasswordValidation) {
  const struct {
    const char* what;
    int64_t networkMode, security;
    const char *password, *verify;
    bool guest;
    int64_t guestSecurity;
    const char *guestPassword, *guestVerify;
    std::vector<std::string> errors;  // "code setting"
  } cases[] = {
      {"both empty", 0, 7, "", "", false, 1, "", "", {"gErE bsSK"}},
      {"differ", 0, 7, "abcdefgh", "abcdefgx", false, 1, "", "", {"gErJ bsSK"}},
      {"equal", 0, 7, "abcdefgh", "abcdefgh", false, 1, "", "", {}},
      {"open network", 0, 1, "", "", false, 1, "", "", {}},
      {"wireless off", 3, 7, "", "", false, 1, "", "", {}},
      {"enterprise", 0, 9, "", "x", false, 1, "", "", {"gErE raI1", "gErE raSe"}},
      {"guest off is not checked", 0, 1, "", "", false, 7, "", "", {}},
      {"guest open is not checked", 0, 1, "", "", true, 1, "", "", {}},
      {"guest empty", 0, 1, "", "", true, 7, "", "", {"gErE bsGP"}},
      {"guest differs", 0, 7, "", "", true, 7, "a", "b", {"gErE bsSK", "gErJ bsGP"}},
  };
  // One model serves all the cases, so each case sets every field; a value left out would carry
  // over from the case before.
  WBWirelessModel& model = load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model.setNetworkMode(c.networkMode);
    model.setSelectedWirelessSecurityMode(c.security);
    model.setWirelessPassword(c.password);
    model.setWirelessPasswordVerify(c.verify);
    model.setEnableGuestNetwork(c.guest);
    model.setSelectedGuestWirelessSecurityMode(c.guestSecurity);
    model.setGuestNetworkPassword(c.guestPassword);
    model.setGuestNetworkPasswordVerify(c.guestVerify);
    // The model takes this record over. Being empty, it causes the two errors of the enterprise
    // case, where the password fields are not compared at all.
    model.setRadiusSettings(new WBRadiusSettings);
    std::vector<std::string> found;
    // The named reference keeps the array alive while the loop walks its items; a temporary would
    // be gone before the first pass.
    wb::Ref<wb::Array> errors = model.errors();
    for (const wb::ValuePtr& error : errors->items()) {
      const wb::Dictionary* e = error->asDictionary();
      found.push_back(e->get(kValidationErrorKey_ErrFormat)->asString()->str() + " " +
                      e->get(kValidationErrorKey_BSSetting)->asString()->str());
    }
    // Order counts: the main network's error comes before the guest's. Two empty passwords are
    // equal but still give the "empty" error, and only that one.
    EXPECT_EQ(found, c.errors);
    EXPECT_EQ(model.valid(), c.errors.empty());
  }
}

TEST_F(WirelessModelTest, SaveWritesTheNameToEveryRadioAndNoSecurityModeZero) {
  WBWirelessModel& model = load();
  model.setNetworkName("Renamed");
  ASSERT_TRUE(model.saveData());
  // A single write to the path without a radio index stands for all radios.
  EXPECT_EQ(writesTo(Path('raNm')), std::vector<std::string>{"Renamed"});
  EXPECT_EQ(writesTo(Path('bsSM')), std::vector<std::string>{"7"});
  // The password every radio holds is not written again; a new one is.
  EXPECT_TRUE(writesTo(Path('bsSK')).empty());
  model.setWirelessPassword("new-pass-1");
  ASSERT_TRUE(model.saveData());
  // The log still covers the first save too, so one entry proves that only the changed password
  // was written.
  EXPECT_EQ(writesTo(Path('bsSK')), std::vector<std::string>{"new-pass-1"});
  // The network mode is written only when it differs from the protocol's.
  EXPECT_TRUE(writesTo("bsNM").empty());
  m_controller->clearWriteLog();
  model.setSelectedWirelessSecurityMode(0);
  // The log was cleared because the earlier saves had written mode 7. Mode 0 is skipped, yet the
  // save succeeds.
  ASSERT_TRUE(model.saveData());
  EXPECT_TRUE(writesTo(Path('bsSM')).empty());
  // A failing write ends the save.
  m_controller->injectStatus(FakeSetupController::Operation::SetSettingPath, -6700, Path('raNm'));
  // Only the write to the name's path is made to fail, and that is enough to turn the whole save
  // into false.
  EXPECT_FALSE(model.saveData());
}

TEST_F(WirelessModelTest, EquivalentKeys) {
  WBWirelessModel& model = load();
  // The IEEE 802.11i test vector: "password" on "IEEE".
  model.setSelectedWirelessSecurityMode(7);
  model.setWirelessPassword("password");
  model.setNetworkName("IEEE");
  // The network name salts the WPA key derivation, so the same password gives another key under
  // another name. The result is 256 bits, hence 64 digits.
  EXPECT_EQ(model.wirelessPSKCrypt(), "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
  // All four modes share one derivation, checked here against a separately computed reference key.
  for (int64_t mode : {4, 5, 6, 7}) {
    model.setSelectedWirelessSecurityMode(mode);
    model.setWirelessPassword("correct horse battery");
    model.setNetworkName("Dual Net");
    EXPECT_EQ(model.wirelessPSKCrypt().toStdString(),
              Hex(wb::testing::WPAReferenceKey("correct horse battery", "Dual Net")))
        << mode;
  }
  model.setSelectedWirelessSecurityMode(8);
  model.setWirelessPassword("twelve-chars");
  // Twelve characters give no key and thirteen do. The key is then the password's own bytes in
  // hex, starting with 74 for "t", 26 digits in all.
  EXPECT_TRUE(model.wirelessPSKCrypt().isNull());
  model.setWirelessPassword("thirteen-char");
  EXPECT_EQ(model.wirelessPSKCrypt(), "746869727465656e2d63686172");
  model.setSelectedWirelessSecurityMode(1);
  EXPECT_TRUE(model.wirelessPSKCrypt().isNull());
  // A WEP form stores the password into the device model first.
  m_controller->clearWriteLog();
  model.setSelectedWirelessSecurityMode(2);
  model.setWirelessPassword("hello");
  // This is "hello" in hex. The read below must replace it: getting it back would mean the getter
  // had skipped its store.
  m_controller->setValueForPath(Path('bsSK'), wb::MakeString("68656c6c6f"));
  EXPECT_EQ(model.wirelessPSKCryptWEPHex(), "hello");
  // The one write comes from reading the key; setting the mode and the password wrote nothing.
  EXPECT_EQ(writesTo(Path('bsSK')), std::vector<std::string>{"hello"});
}

TEST_F(WirelessModelTest, RouterModeDecidesTheGuestControls) {
  m_controller->setFeature('GstN');
  m_controller->setValueForPath(Path('bsGN'), wb::MakeString("Guests"));
  WBWirelessModel& model = load();
  StandInNetworkModel network;
  StandInDocument document;
  document.baseModel()->setWireless(&model);
  document.baseModel()->setNetwork(&network);
  KeyValue_AddObserver(&document, &model, "self.baseModel.network.routerMode", kKeyValueObservingOption_New);
  const struct {
    int64_t networkMode, routerMode;
    bool extendFeature, shown;
  } cases[] = {{0, 0, false, true}, {0, 3, false, true}, {0, 1, false, false},
               {20, 1, true, true}, {20, 0, false, false}, {1, 0, true, false}};
  // In a created network, router modes 0 and 3 show the controls and 1 hides them. An extended one
  // shows them with the feature, even in router mode 1, and a joined one hides them even with it.
  for (const auto& c : cases) {
    model.setNetworkMode(c.networkMode);
    model.setSupportsExtendGuestNetwork(c.extendFeature);
    // Turned on beforehand, so that a hidden case proves the guest network is switched off along
    // with its controls.
    model.setEnableGuestNetwork(true);
    // Comes last because its signal starts the reaction, which reads the values set above.
    network.setRouterMode(c.routerMode);
    EXPECT_EQ(model.shouldHideGuestNetworkControls(), !c.shown) << c.networkMode << "/" << c.routerMode;
    EXPECT_EQ(model.enableGuestNetwork(), c.shown);
  }
  // Without a controller the router mode is not followed.
  model.setSetupController(nullptr);
  model.setShouldHideGuestNetworkControls(false);
  network.setRouterMode(1);
  EXPECT_FALSE(model.shouldHideGuestNetworkControls());
  // The model belongs to the fixture and outlives the local document, so the observation must end
  // while both exist.
  KeyValue_RemoveObserver(&document, &model, "self.baseModel.network.routerMode");
}

TEST_F(WirelessModelTest, DefaultGuestNameIsLookedUpOffTheMainThread) {
  m_controller->setFeature('GstN');
  WBWirelessModel& model = load();
  // Not loaded: the main thread itself could not load the names.
  UserContactNames_Release();
  // Loading fails on the main thread, so a name that turns up later cannot have been loaded there.
  ASSERT_EQ(UserContactNames_Load(), -6703);
  model.setEnableGuestNetwork(true);
  // The setter returns with the lookup still pending, as the answer needs the main loop, which has
  // not run yet.
  EXPECT_EQ(model.pendingGuestNameLookups(), 1);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return model.pendingGuestNameLookups() == 0; }));
  EXPECT_FALSE(model.guestNetworkName().isEmpty());
  EXPECT_EQ(model.guestNetworkName().toStdString(), DefaultName_ForGuestNetwork()->str());
  // A name the user typed meanwhile stays.
  model.setEnableGuestNetwork(false);
  // The guest name is emptied so that turning the network on starts a second lookup.
  model.setGuestNetworkName(QString());
  model.setEnableGuestNetwork(true);
  // Set before the main loop runs again, so the answer finds a name already there and must leave
  // it.
  model.setGuestNetworkName("Typed");
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return model.pendingGuestNameLookups() == 0; }));
  EXPECT_EQ(model.guestNetworkName(), "Typed");
}

TEST_F(WirelessModelTest, LegacyRadioModeNineShowsAsAModernModeWithAutomaticChannels) {
  m_controller->setValueForPath(Path('bs8M'), wb::MakeNumber(9));
  m_controller->setValueForPath(Path('raCA'), wb::MakeBoolean(false));
  for (bool has80211n : {true, false}) {
    // Mode 9 shows as 6 with this feature and as 2 without it. Both channels become automatic
    // although the device says they are not.
    m_controller->setFeature('802n', has80211n);
    WBWirelessOptions* options = load().wirelessOptions();
    EXPECT_EQ(options->radioMode(), has80211n ? 6 : 2);
    EXPECT_TRUE(options->twoPointFourGigaherzChannelAuto());
    EXPECT_TRUE(options->fiveGigaherzChannelAuto());
  }
}

TEST_F(WirelessModelTest, SingleRadioSavesTheBandOfItsRadioMode) {
  m_controller->setPossibleValues("radioChannel2_4GHz", {1, 6, 11});
  m_controller->setPossibleValues("radioChannel5GHz", {36, 149});
  const struct {
    int radioMode;
    const char* channel;
  } cases[] = {{4, "149"}, {5, "149"}, {8, "149"}, {10, "149"}, {2, "11"}, {6, "11"}};
  // Modes 4, 5, 8 and 10 save the 5 GHz channel, 2 and 6 the 2.4 GHz one. Both bands get distinct
  // channels, so saving the wrong one would show.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radioMode);
    WBWirelessOptions* options = load().wirelessOptions();
    // One radio: the lists hold only what the protocol offers.
    EXPECT_EQ(options->fiveGigaherzChannels(), (QStringList{"36", "149"}));
    options->setRadioMode(c.radioMode);
    options->setTwoPointFourGigaherzChannelAuto(false);
    options->setTwoPointFourGigaherzChannel(11);
    options->setFiveGigaherzChannelAuto(false);
    options->setFiveGigaherzChannel(149);
    m_controller->clearWriteLog();
    ASSERT_TRUE(m_model->saveData());
    EXPECT_EQ(writesTo(Path('raCA')), std::vector<std::string>{"false"});
    EXPECT_EQ(writesTo(Path('bsRC')), std::vector<std::string>{c.channel});
  }
}

TEST_F(WirelessModelTest, ARegionOutsideTheAllowedValuesIsNotWrittenUntilOneIsPicked) {
  m_controller->setPossibleValues("syRe", {3, 5});
  m_controller->setValueForCode('syRe', wb::MakeNumber(9));
  WBWirelessModel& model = load();
  // Region 9 is not among the allowed 3 and 5, so there is no index to select.
  EXPECT_EQ(model.wirelessOptions()->selectedRegulatoryRegion(), kWBNotFound);
  ASSERT_TRUE(model.saveData());
  // The save still succeeds; without a selection it just leaves the device's region alone.
  EXPECT_TRUE(writesTo("syRe").empty());
  // This is an index into the allowed values, not a region number: index 1 of 3, 5 writes 5.
  model.wirelessOptions()->setSelectedRegulatoryRegion(1);
  ASSERT_TRUE(model.saveData());
  EXPECT_EQ(writesTo("syRe"), std::vector<std::string>{"5"});
}

#include "wb_wireless_model_test.moc"
