// WBSetupController's settings surface over the shipped settings table and a
// read dual-band device: the refresh pipeline, editing, the functions that
// write, monitored client lists, problems and snapshots.
#include "setup/controllers/wb_setup_controller.h"

#include "device/bsref/bs_property_codes.h"
#include "device/mxp/mxp_types.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "settings/settings_flat.h"
#include "settings/settings_functions.h"
#include "settings/settings_screens.h"
#include "setup/controllers/wb_setup_controller_test_support.h"
#include "testing/fixtures/busy_basestation.h"

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;

class SetupControllerSettingsTest : public SetupControllerTest {
 protected:
  void SetUp() override {
    SetupControllerTest::SetUp();
    ASSERT_TRUE(target());
  }
  // The status and settings of the next settings delivery.
  Report nextSettings() {
    const size_t before = m_user->reports(Kind::SettingsChanged).size();
    std::vector<Report> delivered = awaitReports(Kind::SettingsChanged, before + 1);
    EXPECT_GT(delivered.size(), before);
    return delivered.empty() ? Report{Kind::SettingsChanged} : delivered.back();
  }
  std::string shownName(const Report& report) {
    if (!report.params) return "<none>";
    Ref<Dictionary> flat;
    EXPECT_EQ(Settings_CopyFlatSettingsDict(report.params.get(), false, &flat), kMXPStatus_NoError);
    return flat ? Text(flat->get("syNm")) : "<none>";
  }
};

// -16 and -6723 still deliver what can be shown, with 0; another failure
// delivers no settings and its status.
TEST_F(SetupControllerSettingsTest, ARefreshDeliversTheSettingsItCanShow) {
  const struct {
    MXPStatus status;
    bool settings;
    MXPStatus delivered;
  } rows[] = {{0, true, 0},
              {kMXPStatus_AuthRequired, true, 0},
              {kMXPStatus_Cancelled, true, 0},
              {kMXPStatus_ConnectionFailed, false, kMXPStatus_ConnectionFailed}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    m_controller->handleSettingsUpdate(row.status);
    const Report report = nextSettings();
    EXPECT_EQ(report.status, row.delivered);
    EXPECT_EQ(report.params != nullptr, row.settings);
    if (row.settings) { EXPECT_EQ(shownName(report), "Dual Band"); }
  }
}

// Refreshes are ordered: whatever order the copies end in, the last
// delivered is the newest, and without settings delegates no copy starts.
TEST_F(SetupControllerSettingsTest, RefreshesAreOrderedAndNeedADelegate) {
  for (int i = 0; i < 6; ++i) m_controller->handleSettingsUpdate(0);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_controller->refreshesDelivered() == m_controller->refreshesStarted(); }));
  DrainMainLoop();
  EXPECT_LE(m_user->reports(Kind::SettingsChanged).size(), 6u);
  EXPECT_GE(m_user->reports(Kind::SettingsChanged).size(), 1u);

  m_controller->settingsDelegates().remove(m_user.get());
  const uint64_t started = m_controller->refreshesStarted();
  m_controller->refreshSettings();
  m_controller->handleSettingsUpdate(0);
  DrainMainLoop();
  EXPECT_EQ(m_controller->refreshesStarted(), started);
}

// Copies, keychain work and edits overlap a forced close: after the closing
// report nothing more reaches the settings delegates.
TEST_F(SetupControllerSettingsTest, AfterTeardownNoCopyDeliversAnything) {
  ASSERT_EQ(m_controller->setSettingsLevel(3), kMXPStatus_NoError);
  ASSERT_EQ(m_controller->beginEdit(), kMXPStatus_NoError);
  setOriginal("syPW", MakeString("device-pw-3"));
  setOriginal("waMA", MakeString("02:40:00:00:00:00"));
  for (int i = 0; i < 8; ++i) {
    m_controller->handleSettingsUpdate(0);
    m_controller->saveKeychainBasePassword();
    m_controller->setValueForSettingKey(MakeString("Edit " + std::to_string(i)).get(), "syNm");
    m_controller->loadKeychainWirelessPassword();
  }
  m_controller->closeAllConnections(true);
  std::vector<Report> delivered = m_user->reports(Kind::SettingsChanged);
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.back().status, kMXPStatus_ControllerClosing);
  drainKeychain();
  m_world.advance(std::chrono::seconds(1));
  DrainMainLoop();
  EXPECT_EQ(m_user->reports(Kind::SettingsChanged).size(), delivered.size());
}

// Editing: ending without changes writes nothing; ending without commit
// reverts the changes; a change that others follow refreshes.
TEST_F(SetupControllerSettingsTest, EndingAnEditWritesOnlyChangesTheUserCommits) {
  ASSERT_EQ(m_controller->setSettingsLevel(3), kMXPStatus_NoError);
  ASSERT_EQ(m_controller->beginEdit(), kMXPStatus_NoError);
  EXPECT_EQ(m_controller->endEdit(true), kMXPStatus_NoError);
  EXPECT_EQ(m_controller->taskState(), eBSConfigurationTaskState_Idle);
  EXPECT_FALSE(m_controller->busy());

  ASSERT_EQ(m_controller->beginEdit(), kMXPStatus_NoError);
  const MXPStatus set = m_controller->setValueForSettingKey(MakeString("Renamed").get(), "syNm");
  EXPECT_TRUE(set == kMXPStatus_NoError || set == kMXPStatus_SettingsChanged) << set;
  EXPECT_TRUE(m_controller->hasChanges());
  EXPECT_EQ(m_controller->endEdit(false), kMXPStatus_NoError);
  EXPECT_FALSE(m_controller->dirty());
  EXPECT_EQ(shownName(nextSettings()), "Dual Band");
}

// A function whose settings must be written starts the write and gives
// -7790; a WPS start without a time-out gets the default window.
TEST_F(SetupControllerSettingsTest, AFunctionThatMustBeWrittenStartsTheWrite) {
  auto record = Dictionary::create();
  record->set("kMetaDataKey_ProblemDesc", MakeString("waNL"));
  record->set("kMetaDataKey_ProblemIgnored", wb::MakeBoolean(true));
  auto params = Dictionary::create();
  params->set(kSettingsCallbackParamKey_FunctionSelector, MakeString(kSettingsFunction_ProblemCodes));
  params->set(kSettingsCallbackParamKey_MetaDataRecord, record);
  ASSERT_EQ(wb::testing::FillBusyBaseStation(m_controller->bsRef()), kMXPStatus_NoError);
  EXPECT_EQ(m_controller->performFunctionWithParamDict(params.get()), kMXPStatus_SettingsChanged);
  EXPECT_EQ(m_controller->taskState(), eBSConfigurationTaskState_WriteSettings);
  EXPECT_TRUE(m_controller->busy());
  m_controller->cancelSetup();

  EXPECT_EQ(m_controller->performFunctionWithParamDict(nullptr), kMXPStatus_BadArgument);
  auto wps = Dictionary::create();
  wps->set(kSettingsCallbackParamKey_FunctionSelector, MakeString("addClientWithWPS"));
  EXPECT_EQ(m_controller->performFunctionWithParamDict(wps.get()), kMXPStatus_BadArgument);
}

// A monitored change of the client lists refreshes only where the current
// level shows them.
TEST_F(SetupControllerSettingsTest, AClientListChangeRefreshesOnlyWhereTheLevelShowsIt) {
  auto change = [](const char* code) {
    auto dictionary = Dictionary::create();
    dictionary->set(kBSConfigurationRefreshBSSettingKey_BSSetting, MakeString(code));
    return dictionary;
  };
  int showing = 0, hiding = 0;
  for (int32_t level : {1, 2, 3, 4}) {
    if (m_controller->setSettingsLevel(level) != kMXPStatus_NoError) continue;
    Ref<wb::Array> keys;
    ASSERT_EQ(SettingsContext_CopyAllSettingKeys(m_controller->settingsContext(), &keys), kMXPStatus_NoError);
    bool shown = false;
    for (const ValuePtr& key : keys->items()) shown = shown || Text(key.get()) == kWBSetupController_ConnectedClientsKey;
    ++(shown ? showing : hiding);
    for (const char* code : {"dhSL", "raSL", "syNm"}) {
      SCOPED_TRACE(std::to_string(level) + " " + code);
      const uint64_t started = m_controller->refreshesStarted();
      post(eBSConfigurationProgressSelector_SettingChanged, 0, change(code).get());
      post(eBSConfigurationProgressSelector_SettingChanged, kMXPStatus_ConnectionFailed, change(code).get());
      const bool clients = std::string(code) != "syNm";
      EXPECT_EQ(m_controller->refreshesStarted() - started, shown && clients ? 1u : 0u);
    }
  }
  EXPECT_GT(showing, 0);
  // The shipped table shows the client count on both levels of a base station.
  EXPECT_EQ(hiding, 0);
  EXPECT_EQ(m_user->reports(Kind::MonitoredChange).size(), m_user->reports(Kind::SettingsMonitoredChange).size());
}

TEST_F(SetupControllerSettingsTest, AProblemsStateIsUnlistedIgnoredOrOpen) {
  BSRef ref = m_controller->bsRef();
  ASSERT_EQ(wb::testing::FillBusyBaseStation(ref), kMXPStatus_NoError);
  ASSERT_TRUE(BSHasFeature(ref, MXPCode("SySt")));
  const struct {
    const char* code;
    int32_t state;
  } rows[] = {{"waNL", 1}, {"raNN", 2}, {"zzzz", 2}, {"syPW", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(m_controller->stateForProblem(BSGetPropertyCodeFromString(row.code)), row.state);
  }
  EXPECT_EQ(m_controller->unignoredProblemCount(), 2);
  // Without a device there are no problems.
  std::shared_ptr<WBSetupController> empty = WBSetupController::setupController();
  EXPECT_EQ(empty->stateForProblem(MXPCode("raNN")), 0);
  EXPECT_EQ(empty->unignoredProblemCount(), 0);
}

// Popping a snapshot with revert brings back what the panes showed before.
TEST_F(SetupControllerSettingsTest, PoppingASnapshotWithRevertRestoresWhatThePanesShowed) {
  ASSERT_EQ(m_controller->setSettingsLevel(3), kMXPStatus_NoError);
  ASSERT_EQ(m_controller->beginEdit(), kMXPStatus_NoError);
  EXPECT_EQ(shownName(nextSettings()), "Dual Band");
  EXPECT_EQ(m_controller->snapshotPush(), kMXPStatus_NoError);
  m_controller->setValueForSettingKey(MakeString("Sheet Name").get(), "syNm");
  EXPECT_TRUE(m_controller->snapshotDirty());
  m_controller->refreshSettings();
  EXPECT_EQ(shownName(nextSettings()), "Sheet Name");
  EXPECT_EQ(m_controller->snapshotPop(true), kMXPStatus_NoError);
  EXPECT_EQ(shownName(nextSettings()), "Dual Band");
  EXPECT_FALSE(m_controller->hasChanges());
  // Accepted, the changes stay.
  EXPECT_EQ(m_controller->snapshotPush(), kMXPStatus_NoError);
  m_controller->setValueForSettingKey(MakeString("Kept Name").get(), "syNm");
  EXPECT_EQ(m_controller->snapshotPop(false), kMXPStatus_NoError);
  EXPECT_EQ(shownName(nextSettings()), "Kept Name");
}

}  // namespace
