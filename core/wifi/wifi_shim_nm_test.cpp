// The shim over the NetworkManager back end, against the NetworkManager mock
// that scripts/wifi-integration runs on a private system bus; skipped elsewhere.
#include "core/wifi/wifi_shim.h"

#include "core/log/log.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "host/wifi/wifi_service_nm.h"
#include "host/wifi/wifi_service_sim.h"
#include "testing/nm_mock_control.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::testing_support::NMMock;

constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kManager = "/org/freedesktop/NetworkManager";

// Each test gets a reset mock with one Wi-Fi device, a back end connected to it and a shim on top.
// The back end is shared before WiFiShim_Create, because the shim opens the default interface of
// the service shared at that moment. If SetUp skips or fails, TearDown still runs, so m_shim stays
// null until a shim exists.
class WiFiShimOverNetworkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NMMock::available()) GTEST_SKIP() << "runs under scripts/wifi-integration only";
    ASSERT_TRUE(m_mock.reset()) << m_mock.lastError().toStdString();
    m_device = m_mock.addWiFiDevice("wlan0", "wlan0", 30);
    std::string reason;
    std::shared_ptr<wb::NetworkManagerWiFiService> service;
    ASSERT_EQ(wb::NetworkManagerWiFiService::Create(NMMock::busAddress(), std::chrono::seconds(5), &service, &reason),
              0)
        << reason;
    wb::WiFiService_SetShared(service);
    m_store = std::make_shared<wb::NetConfigFakeStore>();
    m_store->addService("wlan0", "wlan0", wb::kNetConfigType_WiFi);
    m_store->commitChanges();
    wb::NetConfigStore_SetShared(m_store);
    ASSERT_EQ(WiFiShim_Create(&m_shim), 0);
  }
  // Users of the service and the store go first, then the two shared pointers are cleared, so a
  // later test cannot pick up this test's objects.
  void TearDown() override {
    if (m_shim) WiFiShim_Release(m_shim);
    WiFiUtils::sharedInstanceRelease();
    wb::NetConfigStore_SetShared(nullptr);
    wb::WiFiService_SetShared(nullptr);
  }
  // A broad scan through the shim, past NetworkManager's scan bound.
  Ref<Array> scan() {
    // Time stands still until the advance below, so the scan needs its own thread: called here, it
    // would wait for a clock that this same thread has to move. The advance comes after a waiter
    // is seen, since a wait begun later would find no time passed and leave join hanging.
    ManualClock clock;
    Ref<Array> records;
    MXPStatus status = -1;
    std::thread scanner([&] { status = WiFiShim_ScanInfo(m_shim, nullptr, kWiFiType_Both, &records); });
    EXPECT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    clock.advance(wb::kNMScanBound);
    scanner.join();
    EXPECT_EQ(status, 0);
    return records;
  }

  NMMock m_mock;
  QString m_device;
  std::shared_ptr<wb::NetConfigFakeStore> m_store;
  WiFiShimContextRef m_shim = nullptr;
};

TEST_F(WiFiShimOverNetworkManagerTest, ScanRecordsGiveTheSecurityModes) {
  m_mock.addAccessPoint(m_device, "open", "Cafe", "02:AA:00:00:00:01", 2, 2412, 80, 0);
  QString wep = m_mock.addAccessPoint(m_device, "wep", "Old", "02:AA:00:00:00:02", 2, 5180, 50, 0x1);
  QString wpa2 = m_mock.addAccessPoint(m_device, "wpa2", "Home", "02:AA:00:00:00:03", 2, 5745, 90, 0x188);
  QString eap = m_mock.addAccessPoint(m_device, "eap", "Office", "02:AA:00:00:00:04", 2, 2437, 90, 0x288);
  m_mock.addAccessPoint(m_device, "mixed", "Mixed", "02:AA:00:00:00:05", 2, 2462, 90, 0x188);
  // wpa2 and mixed are added with the same 0x188, and these lines make them differ: wpa2 keeps
  // RsnFlags alone, while mixed keeps both sets and must read as WPA/WPA2 Personal. wep loses both
  // sets and must still not read as open.
  m_mock.setProperty(wep, kAccessPoint, "RsnFlags", 0u);
  for (const QString& ap : {wep, wpa2, eap}) m_mock.setProperty(ap, kAccessPoint, "WpaFlags", 0u);

  Ref<Array> records = scan();
  ASSERT_TRUE(records);
  // Listed in the order the access points were added, as records are compared by index.
  const int expected[] = {kWiFiSecurityMode_Open, kWiFiSecurityMode_WEP, kWiFiSecurityMode_WPA2Personal,
                          kWiFiSecurityMode_WPA2Enterprise, kWiFiSecurityMode_WPAWPA2Personal};
  ASSERT_EQ(records->count(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WiFiShim_ScanInfoSecurityMode(records->at(i)->asDictionary()), expected[i]);
  }
}

// A network name that is not UTF-8 reaches core/wifi as the same bytes from
// either back end, and is refused alike where a name must be text.
TEST_F(WiFiShimOverNetworkManagerTest, ANameThatIsNotUTF8IsTreatedAsTheSimulatedRadiosIs) {
  QString ap = m_mock.addAccessPoint(m_device, "latin", "x", "02:AA:00:00:00:01", 2, 2412, 80, 0x100);
  m_mock.addAccessPoint(m_device, "text", "Caf\u00e9", "02:AA:00:00:00:02", 2, 2412, 80, 0x100);
  // Four bytes: C, a, f and 0xE9. In UTF-8, 0xE9 opens a three-byte sequence, so with nothing
  // after it the name is not valid text. The x given on creation is a placeholder that the raw
  // Ssid property replaces.
  const std::string latin("Caf\xe9", 4);
  m_mock.setProperty(ap, kAccessPoint, "Ssid", QByteArray(latin.data(), qsizetype(latin.size())));
  Ref<Array> records = scan();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->count(), 2u);

  auto simulated = Dictionary::create();
  simulated->set(kScanInfoKey_SSID, wb::MakeString(latin));
  // The name is checked before the lookup: both names with the stray byte give NotUTF8, and the
  // valid one gets as far as the stored passwords and gives NotFound.
  struct Case {
    const char* name;
    const Dictionary* record;
    MXPStatus expected;
  } cases[] = {
      {"not UTF-8, from NetworkManager", records->at(0)->asDictionary(), kMXPStatus_NotUTF8},
      {"not UTF-8, simulated", simulated.get(), kMXPStatus_NotUTF8},
      {"UTF-8, from NetworkManager", records->at(1)->asDictionary(), kMXPStatus_NotFound},  // nothing stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<wb::String> password;
    EXPECT_EQ(WiFiShim_KeychainPasswordCopy(c.record, &password), c.expected);
  }
  EXPECT_EQ(records->at(0)->asDictionary()->get(kScanInfoKey_SSID)->asString()->str(), latin);
}

TEST_F(WiFiShimOverNetworkManagerTest, JoinStatusesAreTheShims) {
  SystemLogCapture capture;
  LogUtils_ApplyConfigString(".*:level=all");  // the most verbose level
  m_mock.addAccessPoint(m_device, "home", "Home", "02:AA:00:00:00:03", 2, 2437, 90, 0x100);
  Ref<Array> records = scan();
  ASSERT_TRUE(records);
  // Borrowed from records, which has to outlive both joins.
  const Dictionary* home = records->at(0)->asDictionary();
  auto passphrase = wb::MakeString("pw-Secret-4711");
  {
    ManualClock clock;  // the join ends by itself
    EXPECT_EQ(WiFiShim_JoinNetwork(m_shim, home, passphrase.get(), kJoinNetworkRememberChoice_Remember), 0);
  }
  EXPECT_EQ(WiFiShim_Dissassociate(m_shim), 0);

  // Replaces the mock's method with one that still creates the connection, but sets its state to 4
  // and emits StateChanged with 4 and 10 before returning the two paths. The signal thus leaves
  // ahead of the reply, and the join must not lose it. Record and pass phrase are unchanged, so
  // only the service's answer turns 0 into AuthRequired.
  ASSERT_TRUE(m_mock.addMethod(kManager, "org.freedesktop.NetworkManager", "AddAndActivateConnection", "a{sa{sv}}oo",
                               "oo",
                               "(conn, active) = self.add_and_activate_connection(self, args[0], args[1], args[2])\n"
                               "o = objects[active]\n"
                               "o.Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(4))\n"
                               "o.EmitSignal('org.freedesktop.NetworkManager.Connection.Active', 'StateChanged',"
                               " 'uu', [dbus.UInt32(4), dbus.UInt32(10)])\n"
                               "ret = (conn, active)"));
  EXPECT_EQ(WiFiShim_JoinNetwork(m_shim, home, passphrase.get(), kJoinNetworkRememberChoice_Remember),
            kMXPStatus_AuthRequired)
      << "a refused pass phrase";
  LogUtils_ApplyConfigString(".*:level=off");
  // Gives the loop its meaning: with nothing captured it would pass without having looked at a
  // line.
  ASSERT_FALSE(capture.texts().empty());
  for (const auto& line : capture.texts()) EXPECT_EQ(line.find("pw-Secret-4711"), std::string::npos) << line;
}

}  // namespace
