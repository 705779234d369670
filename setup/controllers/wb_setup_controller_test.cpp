// WBSetupController's life and its progress fan-out: reports from its own
// configuration context reach the setup and settings delegates, with the
// busy, completion, target and Wi-Fi bookkeeping around them.
#include "setup/controllers/wb_setup_controller.h"

#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "settings/settings_screens.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

namespace {

using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;

class SetupControllerFanOutTest : public SetupControllerTest {};

TEST_F(SetupControllerFanOutTest, AMonitoringMessageUpdatesLastHeardAndSendsNoProgress) {
  EXPECT_FALSE(m_controller->lastHeardFromDevice());
  auto message = Dictionary::create();
  message->set("event", MakeString("clients"));
  post(eBSConfigurationProgressSelector_MonitoringMessage, 0, message.get());
  EXPECT_TRUE(m_controller->lastHeardFromDevice());
  EXPECT_TRUE(m_user->reports(Kind::Progress).empty());
  std::vector<Report> messages = m_user->reports(Kind::MonitoringMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Text(messages[0].params->get("event")), "clients");

  // A failing report leaves the date alone.
  const std::optional<double> heard = m_controller->lastHeardFromDevice();
  m_world.advance(std::chrono::seconds(5));
  post(eBSConfigurationProgressSelector_ReadStart, kMXPStatus_ConnectionFailed);
  EXPECT_EQ(m_controller->lastHeardFromDevice(), heard);
}

// Reports 5 and 6 carry a scan record, 7 and 8 a browse record: the
// delegates get the record's entries and its display name.
TEST_F(SetupControllerFanOutTest, RecordReportsCarryTheRecordsEntriesAndDisplayName) {
  ScanRecordFields fields;
  fields.ssid = "Garden Net";
  Ref<Dictionary> scan = MakeRecord(fields);
  Ref<Dictionary> browse = wb::settings_testing::BaseStationRecord(120);
  const struct {
    uint32_t selector;
    Ref<Dictionary> record;
    const char* key;
    const char* value;
    const char* name;
  } rows[] = {
      {eBSConfigurationProgressSelector_JoinStart, scan, "SSID_STR", "Garden Net", "Garden Net"},
      {eBSConfigurationProgressSelector_JoinComplete, scan, "SSID_STR", "Garden Net", "Garden Net"},
      {eBSConfigurationProgressSelector_WaitForBaseStart, browse, "raNm", "Advertised", "Recorded Name"},
      {eBSConfigurationProgressSelector_WaitForBaseComplete, browse, "raNm", "Advertised", "Recorded Name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selector);
    m_user->clearReports();
    post(row.selector, 0, row.record.get());
    std::vector<Report> progress = m_user->reports(Kind::Progress);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].selector, row.selector);
    EXPECT_EQ(Text(progress[0].params->get(row.key)), row.value);
    EXPECT_EQ(Text(progress[0].params->get(kBSAssistantProgressKey_StringParameter)), row.name);
  }
  // Another report is handed on as the engine made it.
  m_user->clearReports();
  post(eBSConfigurationProgressSelector_ReadStart, 0, scan.get());
  ASSERT_EQ(m_user->reports(Kind::Progress).size(), 1u);
  EXPECT_EQ(m_user->reports(Kind::Progress)[0].params->get(kBSAssistantProgressKey_DictionaryParameter), scan.get());
}

// Report 13: a failed write hands over no information and records nothing
// for monitoring; a write that succeeded hands over the device's
// information and records the device.
TEST_F(SetupControllerFanOutTest, ACompletionHandsOverInformationAndRecordsTheDeviceOnlyOnSuccess) {
  target();
  post(eBSConfigurationProgressSelector_Complete, kMXPStatus_ConnectionFailed);
  std::vector<Report> completions = m_user->reports(Kind::SetupComplete);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].status, kMXPStatus_ConnectionFailed);
  EXPECT_FALSE(completions[0].params);
  EXPECT_TRUE(RecordedDevices::names().empty());
  ASSERT_EQ(m_user->reports(Kind::SettingsTaskComplete).size(), 1u);

  post(eBSConfigurationProgressSelector_Complete, 0);
  completions = m_user->reports(Kind::SetupComplete);
  ASSERT_EQ(completions.size(), 2u);
  ASSERT_TRUE(completions[1].params);
  EXPECT_TRUE(completions[1].params->get(kSetupBaseStationInfoKey_GeneralInfo));
  EXPECT_EQ(RecordedDevices::names(), std::vector<std::string>{"Recorded Name"});
}

// The read the engine makes itself during a write (no manual read) neither
// touches the keychain nor ends the busy state; the write's end does.
TEST_F(SetupControllerFanOutTest, TheEnginesOwnReadLeavesTheKeychainAndTheBusyState) {
  target();
  m_controller->handleBusyStart();
  const int calls = m_keychain.calls();
  post(eBSConfigurationProgressSelector_ReadComplete, 0);
  drainKeychain();
  EXPECT_TRUE(m_controller->busy());
  EXPECT_EQ(m_keychain.calls(), calls);
  post(eBSConfigurationProgressSelector_Complete, 0);
  EXPECT_FALSE(m_controller->busy());
}

// Clearing the target during a write waits for its end; a new target
// during a restart changes nothing.
TEST_F(SetupControllerFanOutTest, TheTargetDoesNotChangeUnderARunningTask) {
  target();
  ASSERT_EQ(BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_WriteSettings), kMXPStatus_NoError);
  m_controller->handleBusyStart();
  m_controller->setHailnetRecord(nullptr);
  EXPECT_EQ(m_controller->hailnetRecord(), m_record.get());
  ASSERT_EQ(BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_Idle), kMXPStatus_NoError);
  post(eBSConfigurationProgressSelector_Complete, kMXPStatus_Cancelled);
  EXPECT_EQ(m_controller->hailnetRecord(), nullptr);

  target();
  ASSERT_EQ(BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_Restart), kMXPStatus_NoError);
  Ref<Dictionary> other = wb::settings_testing::BaseStationRecord(119);
  m_controller->setHailnetRecord(other.get());
  EXPECT_EQ(m_controller->hailnetRecord(), m_record.get());
  BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_Idle);
}

// Without force, a running task keeps both contexts; with force the
// settings delegates hear -6752 with the device name, and a report queued
// before the close reaches nobody.
TEST_F(SetupControllerFanOutTest, ClosingKeepsAnActiveTaskUnlessForcedAndThenTellsTheSettingsDelegates) {
  target();
  m_controller->setActiveTask(true);
  EXPECT_EQ(m_controller->closeAllConnections(), kMXPStatus_NoError);
  EXPECT_FALSE(m_controller->closed());
  EXPECT_TRUE(m_controller->bsRef());

  // A disk task's channel holds no completion the close would wait for.
  ASSERT_EQ(BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_DiskTask), kMXPStatus_NoError);
  BSAssistant_ProgressWithDictionary(assistant(), eBSConfigurationProgressSelector_ReadStart, 0, nullptr);
  m_user->clearReports();
  EXPECT_EQ(m_controller->closeAllConnections(true), kMXPStatus_NoError);
  EXPECT_TRUE(m_controller->closed());
  std::vector<Report> closing = m_user->reports(Kind::SettingsChanged);
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_EQ(closing[0].status, kMXPStatus_ControllerClosing);
  ASSERT_TRUE(closing[0].params);
  EXPECT_TRUE(closing[0].params->get(kSettingsKey_GroupsArray));
  DrainMainLoop();
  EXPECT_EQ(m_user->reports().size(), 1u);
  // Closed, the controller answers without contexts.
  EXPECT_EQ(m_controller->readAllPropertiesFromBaseAsync(), kMXPStatus_NotInitialized);
  EXPECT_EQ(m_controller->cancelSetup(), kMXPStatus_NotInUse);
  EXPECT_FALSE(m_controller->targetBaseInfoDict());
  EXPECT_EQ(m_controller->refreshSettings(), kMXPStatus_NoError);
  DrainMainLoop();
  EXPECT_EQ(m_user->reports().size(), 1u);
}

// A fan-out walks the members it started with: one added meanwhile hears
// the next report, one removed meanwhile still hears this one, one
// destroyed meanwhile is skipped.
TEST_F(SetupControllerFanOutTest, AFanOutWalksTheMembersItStartedWith) {
  auto added = std::make_shared<ScriptedUser>();
  auto removed = std::make_shared<ScriptedUser>();
  auto destroyed = std::make_shared<ScriptedUser>();
  std::weak_ptr<ScriptedUser> gone = destroyed;
  m_controller->setupDelegates().add(removed);
  m_controller->setupDelegates().add(destroyed);
  m_user->onReport([&](const Report& report) {
    if (report.kind != Kind::Progress || report.selector != eBSConfigurationProgressSelector_ReadStart) return;
    m_controller->setupDelegates().add(added);
    m_controller->setupDelegates().remove(removed.get());
    destroyed.reset();
  });
  post(eBSConfigurationProgressSelector_ReadStart, 0);
  m_user->onReport(nullptr);
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(added->reports(Kind::Progress).size(), 0u);
  EXPECT_EQ(removed->reports(Kind::Progress).size(), 1u);
  post(eBSConfigurationProgressSelector_ReadComplete, 0);
  EXPECT_EQ(added->reports(Kind::Progress).size(), 1u);
  EXPECT_EQ(removed->reports(Kind::Progress).size(), 1u);
  EXPECT_EQ(m_user->reports(Kind::Progress).size(), 2u);
  EXPECT_EQ(m_controller->setupDelegates().size(), 2u);
}

// A write or a device task turns periodic scanning off while it runs and
// back on at its end; a task whose start fails clears activeTask again.
TEST_F(SetupControllerFanOutTest, DeviceWorkSavesPeriodicScanningAndRestoresItAtTheEnd) {
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  ASSERT_TRUE(wifi);
  const struct {
    const char* name;
    uint32_t end;
  } rows[] = {{"write", eBSConfigurationProgressSelector_Complete}, {"restart", eBSConfigurationProgressSelector_TaskComplete}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    wifi->activateScanning(true);
    ASSERT_TRUE(wifi->isScanningActive());
    m_controller->setupWiFiState();
    EXPECT_FALSE(wifi->isScanningActive());
    post(row.end, kMXPStatus_Cancelled);
    EXPECT_TRUE(wifi->isScanningActive());
    wifi->activateScanning(false);
  }
  // While another task runs the restart cannot start, and nothing stays active.
  ASSERT_EQ(BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_DiskTask), kMXPStatus_NoError);
  wifi->activateScanning(true);
  EXPECT_EQ(m_controller->taskRestartAsync(), kMXPStatus_Busy);
  EXPECT_FALSE(m_controller->activeTask());
  EXPECT_FALSE(m_controller->busy());
  EXPECT_TRUE(wifi->isScanningActive());
  wifi->activateScanning(false);
  BSConfiguration_SetTaskState(config(), eBSConfigurationTaskState_Idle);
}

}  // namespace
