// The main road of WBSetupController in the simulated network world: a
// controller for a station's record reads it, its settings delegate gets
// the settings, an edit of the network name is written to the device, and
// the committed settings store the device's and the network's passwords.
// Under scripts/keychain-integration the same runs against a real Secret
// Service (the Wi-Fi passwords stay in the simulated Wi-Fi's store).
#include "setup/controllers/wb_setup_controller.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/wifi/wifi_shim.h"
#include "device/mxp/mxp_types.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "host/keychain/keychain_backend.h"
#include "settings/settings_screens.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;
using Ask = ScriptedUser::Ask;

constexpr char kWiFiPassword[] = "radio-pass";  // the fixture's, so that the device and its network agree
constexpr char kNewName[] = "Box Renamed";

// Inside the integration script's network namespace loopback starts down:
// the simulated stations listen on it, so it goes up first. False when it
// cannot.
bool LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up && !(request.ifr_flags & IFF_UP)) {
    request.ifr_flags |= IFF_UP;
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

class SetupControllerWorldTest : public SetupControllerTest {
 protected:
  // What a read of a simulator on loopback may take in real time.
  static constexpr std::chrono::milliseconds kDeviceBound{60000};

  void SetUp() override {
    SetupControllerTest::SetUp();
    if (std::getenv("WB_KEYCHAIN_INTEGRATION")) {
      ASSERT_TRUE(LoopbackUp());
      m_secretService = std::make_unique<ThreadNotingKeychain>(wb::KeychainBackend_SecretService());
      wb::KeychainBackend_Install(m_secretService.get());
    }
    StationConfig config;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon")};
    config.wifiPassword = kWiFiPassword;
    m_station = &m_world.addStation(config);
    // An administrator's read gives the device password, and the device
    // has its WAN address.
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("syPW"), *MakeString(config.adminPassword)), kMXPStatus_NoError);
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("waMA"), *MakeString(config.wanMAC)), kMXPStatus_NoError);
    ASSERT_EQ(m_world.joinHost(config.networkName, kWiFiPassword), kMXPStatus_NoError);
    // The host remembers the network it joined.
    ASSERT_EQ(WiFiShim_KeychainPasswordSet(MakeString(config.networkName).get(), MakeString(kWiFiPassword).get()), 0);
    m_record = discoveredRecord();
    ASSERT_TRUE(m_record);
  }
  void TearDown() override {
    if (m_controller) {
      removeDevicePasswords();
      m_controller->closeAllConnections(true);
    }
    SetupControllerTest::TearDown();
    if (m_secretService) wb::KeychainBackend_Install(nullptr);
  }
  void removeDevicePasswords() {
    DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
      for (const std::string& mac : {m_station->config.wanMAC, m_station->config.radioMAC}) {
        KeychainWrapper::removeKeychainPasswordForMACAddress(mac.c_str());
      }
    });
  }
  // The station's record as a browse on its network finds it.
  Ref<Dictionary> discoveredRecord() {
    Ref<wb::Array> found;
    Worker browse([&] {
      return _CopyBrowsedDevicesWithTimeout(assistant(), MakeString(m_station->config.radioMAC).get(), nullptr, false,
                                            30, &found);
    });
    EXPECT_TRUE(advanceUntil([&] { return browse.done(); }));
    for (const wb::ValuePtr& entry : found ? found->items() : std::span<const wb::ValuePtr>()) {
      Dictionary* record = entry ? entry->asDictionary() : nullptr;
      if (record && BSUtilities_RecordHasMACAddress(record, m_station->config.radioMAC.c_str()))
        return Ref<Dictionary>::retain(record);
    }
    return nullptr;
  }
  bool progressed(uint32_t selector) {
    for (const Report& report : m_user->reports(Kind::Progress))
      if (report.selector == selector) return true;
    return false;
  }
  // Moves the clock a step at a time until `done`; false when it never holds.
  bool advanceUntil(const std::function<bool()>& done) {
    for (int seconds = 0; seconds < 600; ++seconds) {
      if (SpinMainLoopUntilDoneOrClockWait(done)) return true;
      m_world.advance(std::chrono::seconds(1));
    }
    return SpinMainLoopPollingUntil(done);
  }
  // The controller's read of the device to its end: the status of 17.
  MXPStatus read() {
    m_user->clearReports();
    EXPECT_EQ(m_controller->readAllPropertiesFromBaseAsync(), kMXPStatus_NoError);
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return progressed(eBSConfigurationProgressSelector_ReadComplete); },
                                         kDeviceBound));
    DrainMainLoop();
    for (const Report& report : m_user->reports(Kind::Progress))
      if (report.selector == eBSConfigurationProgressSelector_ReadComplete) return report.status;
    return 1;
  }
  // The network name as the device gave it on the last read.
  std::string deviceNetworkName() {
    wb::ValuePtr name;
    m_controller->copyValueOrigForSettingPath(&name, "WiFi.radios.[1].raNm");
    return Text(name.get());
  }

  NetworkWorld::Station* m_station = nullptr;
  std::unique_ptr<ThreadNotingKeychain> m_secretService;
};

TEST_F(SetupControllerWorldTest, AReadAnEditAndAWriteStoreThePasswordsOfTheRenamedNetwork) {
  m_user->script(Ask::Password, ScriptedUser::Reply(0, m_station->config.adminPassword, kAssistantCallbackRemember_Yes));
  m_controller->setHailnetRecord(m_record.get());
  ASSERT_TRUE(m_controller->bsRef());

  // 1. The read, and the settings of level 1.
  ASSERT_EQ(read(), kMXPStatus_NoError);
  EXPECT_TRUE(progressed(eBSConfigurationProgressSelector_ReadStart));
  EXPECT_FALSE(m_controller->busy());
  std::vector<Report> settings = awaitReports(Kind::SettingsChanged, 1);
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings.back().status, kMXPStatus_NoError);
  ASSERT_TRUE(settings.back().params);
  const wb::Value* level = settings.back().params->get(kSettingsKey_Level);
  ASSERT_TRUE(level && level->asNumber());
  EXPECT_EQ(level->asNumber()->int64Value(), 1);

  // 2. At level 3 the network is renamed and the edit written.
  ASSERT_EQ(m_controller->setSettingsLevel(3), kMXPStatus_NoError);
  ASSERT_EQ(m_controller->beginEdit(), kMXPStatus_NoError);
  const MXPStatus set = m_controller->setValueForSettingKey(MakeString(kNewName).get(), "raNm");
  ASSERT_TRUE(set == kMXPStatus_NoError || set == kMXPStatus_SettingsChanged) << set;
  // What the read stored goes, so that only the commit can store it again.
  drainKeychain();
  removeDevicePasswords();
  m_controller->setKeychainBasePassword(nullptr);
  m_controller->setRememberBasePassword(true);
  ASSERT_EQ(storedDevicePassword(m_station->config.wanMAC.c_str()), "<none>");
  m_user->clearReports();
  ASSERT_EQ(m_controller->endEdit(true), kMXPStatus_NoError);
  EXPECT_TRUE(m_controller->busy());
  auto ended = [&] { return !m_user->reports(Kind::SetupComplete).empty(); };
  ASSERT_TRUE(SpinMainLoopPollingUntil(
      [&] { return ended() || progressed(eBSConfigurationProgressSelector_SettingsCommitted); }, kDeviceBound));
  ASSERT_TRUE(advanceUntil([&] { return ended() || progressed(eBSConfigurationProgressSelector_ReadStart); }));
  ASSERT_TRUE(SpinMainLoopPollingUntil(ended, kDeviceBound));
  DrainMainLoop();
  const Report completion = m_user->reports(Kind::SetupComplete).front();
  EXPECT_EQ(completion.status, kMXPStatus_NoError);
  ASSERT_TRUE(completion.params);
  EXPECT_EQ(deviceNetworkName(), kNewName);
  EXPECT_TRUE(m_world.scanRecord(kNewName));
  EXPECT_FALSE(m_controller->busy());
  EXPECT_EQ(RecordedDevices::names(), std::vector<std::string>{"Box"});

  // 3. The committed settings stored the device password under "waMA" and
  // the Wi-Fi password under the new name.
  drainKeychain();
  EXPECT_EQ(Text(m_controller->bestKeychainMACAddress().get()), m_station->config.wanMAC);
  EXPECT_EQ(storedDevicePassword(m_station->config.wanMAC.c_str()), m_station->config.adminPassword);
  EXPECT_EQ(storedWiFiPassword(kNewName), kWiFiPassword);
  EXPECT_EQ(Text(m_controller->keychainWiFiPassword().get()), kWiFiPassword);
  EXPECT_EQ(m_keychain.mainThreadCalls() + (m_secretService ? m_secretService->mainThreadCalls() : 0), 0);
}

// A wrong stored password: the read ends with -16 and the device's items
// are removed.
TEST_F(SetupControllerWorldTest, AWrongStoredPasswordEndsTheReadAndRemovesTheItems) {
  DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
    for (const std::string& mac : {m_station->config.wanMAC, m_station->config.radioMAC}) {
      EXPECT_EQ(WBSetupController::updateKeychainBasePasswordForMACAddressWithBaseName(
                    MakeString("wrong-pw-2k").get(), MakeString(mac).get(), MakeString("Box").get()),
                kMXPStatus_NoError);
    }
  });
  m_user->setImplements(AssistantCallbackUIDelegate::Operation::AskUserForPassword, false);
  m_controller->setHailnetRecord(m_record.get());
  EXPECT_EQ(read(), kMXPStatus_AuthRequired);
  drainKeychain();
  EXPECT_EQ(storedDevicePassword(m_station->config.wanMAC.c_str()), "<none>");
  EXPECT_EQ(storedDevicePassword(m_station->config.radioMAC.c_str()), "<none>");
  EXPECT_FALSE(m_controller->keychainBasePassword());
  // The settings the delegate can show still come.
  std::vector<Report> settings = awaitReports(Kind::SettingsChanged, 1);
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings.back().status, kMXPStatus_NoError);
}

}  // namespace
