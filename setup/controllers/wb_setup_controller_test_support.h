#pragma once
// The fixture of WBSetupController's tests: the simulated network world (its
// Wi-Fi, the in-memory keychain and the test clock), the shipped settings
// table, a controller with a scripted user as its question, setup, settings
// and configuration delegate, and a recorder of the devices it records for
// monitoring. Reports come from the controller's own configuration context.
// Test code only.
#include "core/keychain/keychain_wrapper.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_monitoring.h"
#include "device/mxp/mxp_types.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "host/runtime/dispatch_queue.h"
#include "settings/settings_table.h"
#include "settings/settings_test_support.h"
#include "setup/controllers/assistant_callback_test_support.h"
#include "setup/controllers/monitoring_prefs.h"
#include "setup/controllers/wb_setup_controller.h"
#include "testing/assistant_script/scripted_user.h"
#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/network_world/network_world.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The devices recorded for monitoring, by name.
struct RecordedDevices {
  static std::vector<std::string>& names() {
    static std::vector<std::string> recorded;
    return recorded;
  }
  static MXPStatus record(const wb::Dictionary* record, bool) {
    const wb::Value* name = record ? record->get("name") : nullptr;
    names().push_back(name && name->asString() ? name->asString()->str() : "<no name>");
    return kMXPStatus_NoError;
  }
};

using Report = ScriptedUser::Report;
using Kind = ScriptedUser::Report::Kind;

class SetupControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    wb::KeychainBackend_Install(&m_keychain);
    SettingsProtocol_Initialize();
    // Devices with profiles are prepared once the program named its default
    // profile, as the application does at start-up.
    BSSetDefaultProfileName("Profile 1");
    RecordedDevices::names().clear();
    MonitoringPrefs_SetRecorder(RecordedDevices::record);
    m_controller = WBSetupController::setupController();
    ASSERT_TRUE(m_controller);
    m_user = std::make_shared<ScriptedUser>();
    m_controller->setUiDelegate(m_user.get());
    m_controller->setupDelegates().add(m_user);
    m_controller->settingsDelegates().add(m_user);
  }
  void TearDown() override {
    // As an owner does: the forced close waits for settings copies in flight,
    // which would otherwise go on reading the device past the test's end.
    m_controller->closeAllConnections(true);
    m_controller.reset();
    drainKeychain();
    DrainMainLoop();
    // What the test let go of goes as the program's event loop takes it: the
    // objects left to deleteLater (a closed document holds its controller),
    // then each monitoring channel they stopped, which frees itself on a
    // later turn of the main loop when it was stopped during a delivery.
    EXPECT_TRUE(SpinMainLoopPollingUntil([] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return MXPMonitoringClient_LiveCount() == 0;
    })) << MXPMonitoringClient_LiveCount() << " monitoring channel(s) left open";
    MonitoringPrefs_SetRecorder(nullptr);
    m_world.tearDown();
  }

  BSConfigurationContextRef config() const { return m_controller->configContext(); }
  AssistantContextRef assistant() const { return BSConfiguration_GetAssistantContext(config()); }
  // The target: a browse record of `product`, its model filled from the
  // device fixture and marked read.
  BSRef target(const char* fixture = "basestation_dualband", uint32_t product = 120) {
    m_record = wb::settings_testing::BaseStationRecord(product);
    m_controller->setHailnetRecord(m_record.get());
    BSRef ref = m_controller->bsRef();
    EXPECT_NE(ref, nullptr);
    if (!ref) return nullptr;
    EXPECT_EQ(wb::testing::LoadFixtureIntoModel(fixture, ref->model, true, nullptr), kMXPStatus_NoError) << fixture;
    // As a read does, radios kept as separate properties also appear in "WiFi".
    if (!ref->model->HasFeature(MXPCode("wiPL"))) {
      EXPECT_EQ(BSSynthesizeWiFiFromLegacyProperties(ref), kMXPStatus_NoError);
    }
    ref->model->SetReadSettingsDone();
    return ref;
  }
  // A read value of the device model.
  void setOriginal(const char* path, wb::ValuePtr value) {
    ASSERT_EQ(BSSetPropertyCFOrig(m_controller->bsRef(), path, value.get()), kMXPStatus_NoError) << path;
  }
  // A report from the controller's own configuration context, delivered.
  void post(uint32_t selector, MXPStatus status, const wb::Dictionary* dictionary = nullptr) {
    BSAssistant_ProgressWithDictionary(assistant(), selector, status, dictionary);
    DrainMainLoop();
  }
  // Waits until the keychain queue has run what was queued before.
  void drainKeychain() {
    std::atomic<bool> done{false};
    DispatchQueue_Async(WBSetupController::keychainQueue(), [&] { done.store(true); });
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return done.load(); }));
    DrainMainLoop();
  }
  // The reports of a kind once `count` of them arrived.
  std::vector<Report> awaitReports(Kind kind, size_t count) {
    SpinMainLoopPollingUntil([&] { return m_user->reports(kind).size() >= count; });
    return m_user->reports(kind);
  }
  // The device password stored under a MAC address, or "<none>".
  static std::string storedDevicePassword(const char* mac) {
    std::string found = "<none>";
    DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
      std::optional<wb::KeychainSecret> secret = KeychainWrapper::keychainPasswordForMACAddress(mac);
      if (secret) found = std::string(secret->text());
    });
    return found;
  }
  std::string storedWiFiPassword(const std::string& name) {
    std::string password;
    std::span<const uint8_t> ssid(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    return m_world.wifi().radio->findPassword(ssid, 1, &password) == 0 ? password : std::string("<none>");
  }

  wb::testing::NetworkWorld m_world;  // installs the manual clock
  ThreadNotingKeychain m_keychain{&m_world.keychain()};
  std::shared_ptr<ScriptedUser> m_user;
  std::shared_ptr<WBSetupController> m_controller;
  wb::Ref<wb::Dictionary> m_record;
};

inline std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}
