// The NetworkManager back end against the NetworkManager mock that
// scripts/wifi-integration runs on a private system bus; skipped elsewhere.
#include "host/wifi/wifi_service_nm.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/wifi/nm_bus_internal.h"
#include "host/syslog/system_log.h"
#include "testing/nm_mock_control.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace wb {
namespace {

using testing_support::NMMock;

constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kManager = "/org/freedesktop/NetworkManager";
// Security flag bits, passed to addAccessPoint as its last argument. 0x188 is 0x100 + 0x80 + 0x08;
// 0x288 keeps the two CCMP bits and has 0x200 in place of 0x100, which the scan test expects as
// key selector 1 instead of 2.
constexpr uint kSecWEP40 = 0x1;
constexpr uint kSecWPA2PSK = 0x188;  // CCMP pairwise and group, PSK
constexpr uint kSecPSK = 0x100;      // what the mock's joins accept
constexpr uint kSecEnterprise = 0x288;
// The join test searches the captured log for this text, so it must not be a piece of any ordinary
// log line.
constexpr char kPassphrase[] = "pw-Secret-4711";

std::string _Text(const Dictionary& record, const char* key) {
  const Value* value = record.get(key);
  return value && value->isString() ? value->asString()->str() : std::string("<none>");
}

// Takes a null record so that it can be chained to _Dict: without an RSN_IE dictionary the cipher
// reads as -1, the value the table uses for no suites.
int64_t _Int(const Dictionary* record, const char* key) {
  const Value* value = record ? record->get(key) : nullptr;
  return value && value->isNumber() ? value->asNumber()->int64Value() : -1;
}

// The result is borrowed from the record and is null when the key is missing; _Int and _Selectors
// accept that null.
const Dictionary* _Dict(const Dictionary& record, const char* key) {
  const Value* value = record.get(key);
  return value ? value->asDictionary() : nullptr;
}

// Keeps the order of the array. A null dictionary or a missing key gives an empty list, the same
// as an empty array does.
std::vector<int64_t> _Selectors(const Dictionary* suites, const char* key) {
  std::vector<int64_t> out;
  const Value* value = suites ? suites->get(key) : nullptr;
  for (const auto& item : value && value->asArray() ? value->asArray()->items() : std::span<const ValuePtr>())
    out.push_back(item->asNumber()->int64Value());
  return out;
}

bool _Logged(const SystemLogCapture& capture, const std::string& text) {
  for (const auto& line : capture.texts()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Gives each test a reset mock and a service connected to its bus. Two helpers run a blocking call
// on a second thread under a manual clock: scanPastTheBound moves the clock to end a scan,
// withoutTimePassing proves that a call ends with the clock at rest.
class NetworkManagerBackEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp here and the test body does not run, so nothing below needs a
    // bus that is not there.
    if (!NMMock::available()) GTEST_SKIP() << "runs under scripts/wifi-integration only";
    // The reset comes before Create, so that the service does not start with the devices of the
    // test before.
    ASSERT_TRUE(m_mock.reset()) << m_mock.lastError().toStdString();
    std::string reason;
    ASSERT_EQ(NetworkManagerWiFiService::Create(NMMock::busAddress(), std::chrono::seconds(5), &m_service, &reason), 0)
        << reason;
  }
  void TearDown() override { m_service.reset(); }

  // One Wi-Fi device, disconnected.
  QString addDevice() {
    QString device = m_mock.addWiFiDevice("wlan0", "wlan0", 30);
    EXPECT_FALSE(device.isEmpty()) << m_mock.lastError().toStdString();
    return device;
  }
  // Scans; returns at once when the mock reports its scan, else after the
  // bound on the manual clock.
  std::vector<Ref<Dictionary>> scanPastTheBound(WiFiInterface& wifi, const std::string* ssid = nullptr) {
    ManualClock clock;
    std::vector<Ref<Dictionary>> records;
    int status = -1;
    std::thread scanner([&] { status = wifi.scan(ssid, &records); });
    // The clock may move only once scan waits on it: an earlier advance would not count towards a
    // wait that starts later, and join would hang. This is an EXPECT because leaving here would
    // destroy a running thread, which ends the process.
    EXPECT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    clock.advance(kNMScanBound);
    scanner.join();
    EXPECT_EQ(status, 0);
    return records;
  }
  // Runs `work` on a thread with a manual clock that never moves: it must end by itself.
  template <class Work>
  auto withoutTimePassing(Work work) {
    // Declared before the future: the destructor of a future from std::async waits for its work,
    // so the clock must outlive it.
    ManualClock clock;
    auto result = std::async(std::launch::async, work);
    if (result.wait_for(kTestBound) != std::future_status::ready) {
      ADD_FAILURE() << "it waited for the program's clock";
      // Lets a call that does wait on the clock run on to its bound, so that the test fails with a
      // message instead of hanging in get().
      clock.advance(std::chrono::minutes(5));
    }
    return result.get();
  }

  NMMock m_mock;
  std::shared_ptr<NetworkManagerWiFiService> m_service;
};

// The wired device must not show up by any route, while the unavailable Wi-Fi device is still
// listed and found by name. With wlan0 at state 20 and wlan1 at 30, the default passes over the
// first.
TEST_F(NetworkManagerBackEndTest, WiFiDevicesAreTheInterfacesAndTheFirstAvailableIsTheDefault) {
  m_mock.addEthernetDevice("eth0", "eth0", 100);
  m_mock.addWiFiDevice("wlan0", "wlan0", 20);  // unavailable
  m_mock.addWiFiDevice("wlan1", "wlan1", 30);
  EXPECT_EQ(m_service->interfaceNames(), (std::vector<std::string>{"wlan0", "wlan1"}));
  auto wifi = m_service->defaultInterface();
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->name(), "wlan1");
  EXPECT_TRUE(wifi->powerOn());
  EXPECT_FALSE(m_service->interfaceWithName("wlan0")->powerOn());
  EXPECT_FALSE(m_service->interfaceWithName("eth0"));
  // The same interface object is asked again, so powerOn has to follow the manager's switch as
  // well as the state of the device, which this does not set.
  m_mock.setProperty(kManager, "org.freedesktop.NetworkManager", "WirelessEnabled", false);
  EXPECT_FALSE(wifi->powerOn()) << "the wireless switch is off";
}

TEST_F(NetworkManagerBackEndTest, AccessPointsBecomeScanRecords) {
  SystemLogCapture capture;
  QString device = addDevice();
  m_mock.addAccessPoint(device, "open", "Cafe", "02:AA:00:00:00:01", 2, 2412, 80, 0);
  QString wep = m_mock.addAccessPoint(device, "wep", "Old", "02:AA:00:00:00:02", 2, 5180, 50, kSecWEP40);
  QString wpa2 = m_mock.addAccessPoint(device, "wpa2", "Home", "02:AA:00:00:00:03", 2, 5745, 100, kSecWPA2PSK);
  QString office = m_mock.addAccessPoint(device, "eap", "Office", "02:AA:00:00:00:04", 2, 2437, 0, kSecEnterprise);
  QString hidden = m_mock.addAccessPoint(device, "hidden", "x", "02:AA:00:00:00:05", 1, 2484, 30, 0);
  // WEP carries no WPA or RSN flags; the others announce RSN only.
  for (const QString& ap : {wep, wpa2, office}) {
    // The condition holds for the WEP access point alone, so it ends with both flag sets at zero
    // while wpa2 and office keep their RSN flags.
    if (ap != wpa2 && ap != office) m_mock.setProperty(ap, kAccessPoint, "RsnFlags", 0u);
    m_mock.setProperty(ap, kAccessPoint, "WpaFlags", 0u);
  }
  m_mock.setProperty(hidden, kAccessPoint, "Ssid", QByteArray());

  auto wifi = m_service->defaultInterface();
  ASSERT_TRUE(wifi);
  std::vector<Ref<Dictionary>> records = scanPastTheBound(*wifi);
  // Stops here on a wrong count, since the loop below indexes the records by row and relies on
  // their being in the order of addition.
  ASSERT_EQ(records.size(), 5u);
  // The numbers follow from the access points above. RSSI is -100 plus 0.6 per point of strength:
  // 80 gives -100 + 48 = -52. Channels at 2.4 GHz are (MHz - 2407) / 5, so 2437 gives 6, with 2484
  // as the special case 14; at 5 GHz (5745 - 5000) / 5 gives 149.
  struct Row {
    const char* ssid;
    const char* bssid;
    int64_t channel;
    int64_t rssi;
    // 0x01 marks an infrastructure network, 0x02 an ad hoc one and 0x10 privacy, as in the 802.11
    // capability field. The WEP network has 0x10 although it gets no suite dictionary.
    int64_t capabilities;
    int64_t apMode;
    int64_t rsnCipher;  // -1: no RSN suites
    // Key management suites as the RSN element numbers them: 1 for 802.1X and 2 for a pre-shared
    // key. Cipher 4 in the field above is CCMP.
    std::vector<int64_t> rsnSelectors;
  } rows[] = {
      {"Cafe", "02:aa:00:00:00:01", 1, -52, 0x01, 2, -1, {}},
      {"Old", "02:aa:00:00:00:02", 36, -70, 0x11, 2, -1, {}},
      {"Home", "02:aa:00:00:00:03", 149, -40, 0x11, 2, 4, {2}},
      {"Office", "02:aa:00:00:00:04", 6, -100, 0x11, 2, 4, {1}},
      {"<none>", "02:aa:00:00:00:05", 14, -82, 0x02, 1, -1, {}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const Dictionary& record = *records[i];
    SCOPED_TRACE(row.bssid);
    EXPECT_EQ(_Text(record, "SSID_STR"), row.ssid);
    EXPECT_EQ(_Text(record, "BSSID"), row.bssid);
    EXPECT_EQ(_Int(&record, "CHANNEL"), row.channel);
    EXPECT_EQ(_Int(&record, "RSSI"), row.rssi);
    EXPECT_EQ(_Int(&record, "CAPABILITIES"), row.capabilities);
    EXPECT_EQ(_Int(&record, "AP_MODE"), row.apMode);
    EXPECT_EQ(_Int(_Dict(record, "RSN_IE"), "IE_KEY_RSN_MCIPHER"), row.rsnCipher);
    EXPECT_EQ(_Selectors(_Dict(record, "RSN_IE"), "IE_KEY_RSN_AUTHSELS"), row.rsnSelectors);
    EXPECT_FALSE(record.contains("WPA_IE"));
    EXPECT_FALSE(record.contains("IE")) << "this namespace has no Wi-Fi interface to dump";
  }
  EXPECT_TRUE(_Logged(capture, "no scan dump of wlan0"));

  // The mock announces WPA and RSN alike: both dictionaries, with the WPA pair.
  m_mock.addAccessPoint(device, "mixed", "Mixed", "02:AA:00:00:00:06", 2, 2462, 60, kSecWPA2PSK);
  const std::string mixed = "Mixed";
  records = scanPastTheBound(*wifi, &mixed);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(_Int(_Dict(*records[0], "WPA_IE"), "IE_KEY_WPA_MCIPHER"), 4);
  EXPECT_EQ(_Selectors(_Dict(*records[0], "WPA_IE"), "IE_KEY_WPA_AUTHSELS"), std::vector<int64_t>{2});
}

// Both scans run with the clock at rest, so what ends them must be the change of LastScan and not
// the bound.
TEST_F(NetworkManagerBackEndTest, ALastScanChangeEndsTheScanAndADirectedScanNamesTheNetwork) {
  QString device = addDevice();
  m_mock.addAccessPoint(device, "cafe", "Cafe", "02:AA:00:00:00:01", 2, 2412, 80, 0);
  m_mock.addAccessPoint(device, "home", "Home", "02:AA:00:00:00:02", 2, 2437, 80, 0);
  // LastScan must exist before the scan, as the script below adds one to it: 1000 becomes 1001.
  // The qlonglong makes it a 64-bit integer on the bus.
  ASSERT_TRUE(m_mock.addProperty(device, kWireless, "LastScan", QVariant::fromValue(qlonglong(1000))));
  ASSERT_TRUE(m_mock.addMethod(device, kWireless, "RequestScan", "a{sv}", "",
                               "self.scanned = [bytes(s).decode() for s in args[0].get('ssids', [])]\n"
                               "self.Set('org.freedesktop.NetworkManager.Device.Wireless', 'LastScan',"
                               " dbus.Int64(self.Get('org.freedesktop.NetworkManager.Device.Wireless', 'LastScan') + 1))"))
      << m_mock.lastError().toStdString();
  ASSERT_TRUE(m_mock.addMethod(device, kWireless, "TestScanned", "", "as", "ret = self.scanned"));
  auto wifi = m_service->defaultInterface();
  const std::string name = "Cafe";
  std::vector<Ref<Dictionary>> records;
  EXPECT_EQ(withoutTimePassing([&] { return wifi->scan(&name, &records); }), 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(_Text(*records[0], "SSID_STR"), "Cafe");
  QDBusMessage scanned = m_mock.call(device, kWireless, "TestScanned");
  EXPECT_EQ(scanned.arguments().value(0).toStringList(), QStringList{"Cafe"});

  // Refused because a scan runs: that scan's end serves.
  ASSERT_TRUE(m_mock.addMethod(device, kWireless, "RequestScan", "a{sv}", "",
                               "self.Set('org.freedesktop.NetworkManager.Device.Wireless', 'LastScan', dbus.Int64(5000))\n"
                               "raise dbus.exceptions.DBusException('already scanning',"
                               " name='org.freedesktop.NetworkManager.Device.NotAllowed')"));
  // The script sets LastScan before it raises, since raising ends it; a change that arrives ahead
  // of the refusal must therefore count. The vector goes in with one record and comes out with
  // two, so scan replaces its contents and does not append.
  EXPECT_EQ(withoutTimePassing([&] { return wifi->scan(nullptr, &records); }), 0);
  EXPECT_EQ(records.size(), 2u);
}

// Five access points, each odd in one way. A bad strength costs just the RSSI, and name bytes that
// are not UTF-8 are kept: these two give records. An overlong name, an unusable address and a name
// of the wrong type each drop the access point.
TEST_F(NetworkManagerBackEndTest, MalformedAccessPointsAreSkippedWithALogLine) {
  SystemLogCapture capture;
  QString device = addDevice();
  QString strength = m_mock.addAccessPoint(device, "strength", "Typed", "02:AA:00:00:00:01", 2, 2412, 80, 0);
  // An 802.11 network name has at most 32 bytes, so 40 is over the limit.
  m_mock.addAccessPoint(device, "long", QString(40, QLatin1Char('L')), "02:AA:00:00:00:02", 2, 2412, 80, 0);
  QString address = m_mock.addAccessPoint(device, "address", "NoAddress", "02:AA:00:00:00:03", 2, 2412, 80, 0);
  QString name = m_mock.addAccessPoint(device, "name", "NameOfText", "02:AA:00:00:00:04", 2, 2412, 80, 0);
  QString latin = m_mock.addAccessPoint(device, "latin", "x", "02:AA:00:00:00:05", 2, 2412, 80, 0);
  m_mock.setProperty(strength, kAccessPoint, "Strength", QStringLiteral("strong"));
  m_mock.setProperty(address, kAccessPoint, "HwAddress", QStringLiteral("not an address"));
  m_mock.setProperty(name, kAccessPoint, "Ssid", QStringLiteral("NameOfText"));
  m_mock.setProperty(latin, kAccessPoint, "Ssid", QByteArray("Caf\xe9", 4));  // not UTF-8

  std::vector<Ref<Dictionary>> records = scanPastTheBound(*m_service->defaultInterface());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(_Text(*records[0], "SSID_STR"), "Typed");
  EXPECT_FALSE(records[0]->contains("RSSI"));
  EXPECT_EQ(_Text(*records[1], "SSID_STR"), std::string("Caf\xe9", 4)) << "the bytes as they are";
  EXPECT_TRUE(_Logged(capture, "Strength of"));
  EXPECT_TRUE(_Logged(capture, "a network name of 40 bytes"));
  EXPECT_TRUE(_Logged(capture, "no usable BSSID"));
  EXPECT_TRUE(_Logged(capture, "no network name of type ay"));
}

// Replaces the mock's join so that its active connection ends in `state`
// with `reason`, as NetworkManager reports a failed activation.
std::string _JoinEndingIn(int state, int reason) {
  // The mock first makes the join as usual, so that the connection and its active object exist,
  // and then overwrites the state. For (4, 9) that means State 4 and a StateChanged signal
  // carrying 4 and 9.
  std::string code =
      "(conn, active) = self.add_and_activate_connection(self, args[0], args[1], args[2])\n"
      "o = objects[active]\n"
      "o.Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(" +
      std::to_string(state) + "))\n";
  // A negative reason sends no signal: (1, -1) leaves the join at state 1, with nothing to end it.
  if (reason >= 0) {
    code += "o.EmitSignal('org.freedesktop.NetworkManager.Connection.Active', 'StateChanged', 'uu', [dbus.UInt32(" +
            std::to_string(state) + "), dbus.UInt32(" + std::to_string(reason) + ")])\n";
  }
  // The reply leaves after the signal, so the end of the join is announced before the service has
  // been told the path of the active connection.
  return code + "ret = (conn, active)";
}

TEST_F(NetworkManagerBackEndTest, JoinOutcomesGiveTheInterfacesCodes) {
  SystemLogCapture capture;
  QString device = addDevice();
  m_mock.addAccessPoint(device, "home", "Home", "02:AA:00:00:00:03", 2, 2437, 90, kSecPSK);
  auto wifi = m_service->defaultInterface();
  std::vector<Ref<Dictionary>> records = scanPastTheBound(*wifi);
  ASSERT_EQ(records.size(), 1u);
  const std::string passphrase = kPassphrase;

  EXPECT_EQ(withoutTimePassing([&] { return wifi->associate(*records[0], &passphrase, nullptr, true); }), 0);
  EXPECT_EQ(wifi->ssid().value_or("<none>"), "Home");
  EXPECT_EQ(wifi->bssid().value_or("<none>"), "02:aa:00:00:00:03");
  wifi->disassociate();
  EXPECT_FALSE(wifi->ssid());

  struct Case {
    const char* name;
    int state;
    int reason;
    int expected;
  } cases[] = {
      {"missing secrets", 4, 9, kWiFiServiceError_PasswordNeeded},
      {"refused secrets", 4, 10, kWiFiServiceError_PasswordWrong},
      {"another failure", 4, 2, kWiFiServiceError_JoinFailed},
  };
  // Each round installs the method again in place of the one before. The state is 4 in all of
  // them, so the reason alone picks the code: 9 asks for a password, 10 calls it wrong, and 2 is a
  // plain failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_mock.addMethod(kManager, "org.freedesktop.NetworkManager", "AddAndActivateConnection",
                                 "a{sa{sv}}oo", "oo", _JoinEndingIn(c.state, c.reason).c_str()));
    EXPECT_EQ(withoutTimePassing([&] { return wifi->associate(*records[0], &passphrase, nullptr, true); }),
              c.expected);
    EXPECT_TRUE(m_mock.savedConnections().isEmpty()) << "a failed join keeps no connection";
  }

  // A join that never ends ends at the bound.
  ASSERT_TRUE(m_mock.addMethod(kManager, "org.freedesktop.NetworkManager", "AddAndActivateConnection", "a{sa{sv}}oo",
                               "oo", _JoinEndingIn(1, -1).c_str()));
  {
    ManualClock clock;
    int status = 0;
    std::thread joiner([&] { status = wifi->associate(*records[0], &passphrase, nullptr, true); });
    ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    // State 1 stays and no signal comes, so this advance is what ends the join; the wait for a
    // waiter had to come first.
    clock.advance(kNMJoinBound);
    joiner.join();
    EXPECT_EQ(status, kWiFiServiceError_AuthTimeout);
  }

  // Records the service cannot join.
  auto noName = Dictionary::create();
  // A BSSID alone does not make a record that can be joined here; the network name is required.
  noName->set("BSSID", MakeString("02:aa:00:00:00:03"));
  EXPECT_EQ(wifi->associate(*noName, &passphrase, nullptr, true), kWiFiServiceError_BadRecord);
  // The scan record still holds the name and address, so NetworkNotFound shows that a join looks
  // at the access points present now. The script without end is still installed, and a join that
  // got as far as activation would not end with this code.
  m_mock.removeAccessPoint(device, QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/home"));
  EXPECT_EQ(wifi->associate(*records[0], &passphrase, nullptr, true), kWiFiServiceError_NetworkNotFound);

  // Without a line in the log the loop below would pass without checking anything.
  ASSERT_FALSE(capture.texts().empty());
  for (const auto& line : capture.texts()) EXPECT_EQ(line.find(kPassphrase), std::string::npos) << line;
}

TEST_F(NetworkManagerBackEndTest, AJoinNotRememberedLeavesNoSavedConnection) {
  QString device = addDevice();
  m_mock.addAccessPoint(device, "cafe", "Cafe", "02:AA:00:00:00:01", 2, 2412, 80, 0);
  auto wifi = m_service->defaultInterface();
  std::vector<Ref<Dictionary>> records = scanPastTheBound(*wifi);
  ASSERT_EQ(records.size(), 1u);

  // The mock has no volatile connections: the one added is deleted once deactivated.
  ASSERT_EQ(withoutTimePassing([&] { return wifi->associate(*records[0], nullptr, nullptr, false); }), 0);
  EXPECT_EQ(m_mock.savedConnections().size(), 1);
  wifi->disassociate();
  EXPECT_TRUE(m_mock.savedConnections().isEmpty());

  // Remembered: it stays.
  ASSERT_EQ(withoutTimePassing([&] { return wifi->associate(*records[0], nullptr, nullptr, true); }), 0);
  wifi->disassociate();
  EXPECT_EQ(m_mock.savedConnections().size(), 1);

  // Where NetworkManager offers volatile connections, it makes one and deletes nothing itself.
  ASSERT_TRUE(m_mock.addMethod(kManager, "org.freedesktop.NetworkManager", "AddAndActivateConnection2",
                               "a{sa{sv}}ooa{sv}", "ooa{sv}",
                               "self.persist = str(args[3].get('persist', ''))\n"
                               "(conn, active) = self.add_and_activate_connection(self, args[0], args[1], args[2])\n"
                               "ret = (conn, active, dbus.Dictionary({}, signature='sv'))"));
  // The script above keeps the persist option, found in the fourth argument that
  // AddAndActivateConnection2 has and AddAndActivateConnection lacks; this method hands it back.
  ASSERT_TRUE(m_mock.addMethod(kManager, "org.freedesktop.NetworkManager", "TestPersist", "", "s", "ret = self.persist"));
  ASSERT_EQ(withoutTimePassing([&] { return wifi->associate(*records[0], nullptr, nullptr, false); }), 0);
  EXPECT_EQ(m_mock.call(kManager, "org.freedesktop.NetworkManager", "TestPersist").arguments().value(0).toString(),
            QStringLiteral("volatile"));
  wifi->disassociate();
  EXPECT_EQ(m_mock.savedConnections().size(), 1) << "NetworkManager drops a volatile one itself";
}

TEST_F(NetworkManagerBackEndTest, TheCurrentNetworkAndItsChangesOnTheHandlersExecutor) {
  QString device = addDevice();
  QString ap = m_mock.addAccessPoint(device, "home", "Home", "02:AA:00:00:00:03", 2, 2437, 90, kSecPSK);
  QString connection = m_mock.addWiFiConnection(device, "home", QStringLiteral("Home"));
  // The executor keeps what it is given; the test runs it, as a queue would.
  std::mutex lock;
  // The lock guards this list, so the executor may be called from a thread other than the test's.
  // changes needs no lock: it grows when the test itself runs posted work.
  std::vector<std::function<void()>> posted;
  std::vector<std::string> changes;
  m_service->setChangeHandler(
      [&](std::function<void()> work) {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back(std::move(work));
      },
      [&](const std::string& ifName) { changes.push_back(ifName); });
  // Takes the list out under the lock and runs it without: the mutex is not recursive, so work
  // that led to another post would otherwise block. The result tells whether there was any work,
  // which lets this serve as the condition to wait for.
  auto runPosted = [&] {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> guard(lock);
      work.swap(posted);
    }
    for (auto& item : work) item();
    return !work.empty();
  };
  auto wifi = m_service->defaultInterface();
  EXPECT_FALSE(wifi->ssid());

  m_mock.addActiveConnection(device, connection, ap, "ac0", 2);  // sets the device active
  ASSERT_TRUE(SpinMainLoopPollingUntil(runPosted));
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "wlan0") << "only through the executor";
  EXPECT_EQ(wifi->ssid().value_or("<none>"), "Home");
  EXPECT_EQ(wifi->bssid().value_or("<none>"), "02:aa:00:00:00:03");
  EXPECT_EQ(wifi->mode(), WiFiInterfaceMode::Station);

  // One event may bring several changes, so the wait below is for growth past this count, not for
  // an exact number.
  const size_t before = changes.size();
  m_mock.setDeviceDisconnected(device);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] {
    runPosted();
    return changes.size() > before;
  }));
  EXPECT_FALSE(wifi->ssid());
  EXPECT_FALSE(wifi->bssid());
}

TEST_F(NetworkManagerBackEndTest, SavedConnectionsAreProfilesAndHoldThePasswords) {
  QString device = addDevice();
  m_mock.addAccessPoint(device, "cafe", "Cafe", "02:AA:00:00:00:01", 2, 2412, 80, 0);
  m_mock.addAccessPoint(device, "home", "Home", "02:AA:00:00:00:03", 2, 2437, 90, kSecPSK);
  m_mock.addWiFiConnection(device, "cafe", QStringLiteral("Cafe"));
  QString home = m_mock.addWiFiConnection(device, "home", QStringLiteral("Home"));
  QVariantMap connection{{QStringLiteral("type"), QStringLiteral("802-11-wireless")},
                         {QStringLiteral("id"), QStringLiteral("Office")}};
  QVariantMap wireless{{QStringLiteral("ssid"), QByteArray("Office")}};
  QVariantMap security{{QStringLiteral("key-mgmt"), QStringLiteral("wpa-eap")}};
  NMSettings office{{QStringLiteral("connection"), connection},
                    {QStringLiteral("802-11-wireless"), wireless},
                    {QStringLiteral("802-11-wireless-security"), security}};
  ASSERT_EQ(m_mock.call(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                        "org.freedesktop.NetworkManager.Settings", "AddConnection", {QVariant::fromValue(office)})
                .type(),
            QDBusMessage::ReplyMessage);

  std::vector<WiFiNetworkProfile> profiles = m_service->defaultInterface()->networkProfiles();
  ASSERT_EQ(profiles.size(), 3u);
  // The mock's timestamp counts from 1970, the profile's from 2001: 1374828522 - 978307200 =
  // 396521322.
  const double mockTimestamp = 1374828522 - kClockSecondsFrom1970To2001;
  EXPECT_EQ(profiles[0].ssid, "Cafe");
  EXPECT_EQ(profiles[0].securityKind, 0);
  EXPECT_EQ(profiles[0].lastConnected, mockTimestamp);
  EXPECT_EQ(profiles[1].ssid, "Home");
  EXPECT_EQ(profiles[1].securityKind, 4);
  EXPECT_EQ(profiles[2].ssid, "Office");
  EXPECT_EQ(profiles[2].securityKind, 10);
  EXPECT_FALSE(profiles[2].lastConnected);

  // The mock keeps secrets apart from the reply NetworkManager gives: these
  // methods answer as it does.
  ASSERT_TRUE(m_mock.addMethod(home, "org.freedesktop.NetworkManager.Settings.Connection", "GetSecrets", "s",
                               "a{sa{sv}}",
                               "s = self.settings.get(args[0], {})\n"
                               "ret = {args[0]: {k: v for k, v in s.items() if k == 'psk'}}"));
  ASSERT_TRUE(m_mock.addMethod(home, "org.freedesktop.NetworkManager.Settings.Connection", "ClearSecrets", "", "",
                               "self.settings['802-11-wireless-security'].pop('psk', None)"));
  const std::string name = "Home";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  std::string password;
  // Home is saved but has no psk yet: a connection without a password answers with the same code
  // as a network without a connection.
  EXPECT_EQ(m_service->findPassword(bytes, 1, &password), kWiFiServiceError_ItemNotFound);
  EXPECT_EQ(m_service->setPassword(bytes, 1, kPassphrase), 0);
  EXPECT_EQ(m_service->findPassword(bytes, 1, &password), 0);
  EXPECT_EQ(password, kPassphrase);
  EXPECT_EQ(m_service->deletePassword(bytes, 1), 0);
  EXPECT_EQ(m_service->findPassword(bytes, 1, &password), kWiFiServiceError_ItemNotFound);

  // A secret that an agent keeps, or that this user may not read.
  ASSERT_TRUE(m_mock.addMethod(home, "org.freedesktop.NetworkManager.Settings.Connection", "GetSecrets", "s",
                               "a{sa{sv}}",
                               "raise dbus.exceptions.DBusException('not allowed',"
                               " name='org.freedesktop.NetworkManager.Settings.Connection.PermissionDenied')"));
  // Writing must still work when reading is refused, so setPassword may not depend on GetSecrets
  // succeeding. The refusal then reaches the caller of findPassword as a missing item, not as a
  // code of its own.
  EXPECT_EQ(m_service->setPassword(bytes, 1, kPassphrase), 0);
  EXPECT_EQ(m_service->findPassword(bytes, 1, &password), kWiFiServiceError_ItemNotFound);

  // A network without a saved connection gets one that does not connect by itself.
  const std::string other = "Elsewhere";
  std::span<const uint8_t> otherBytes(reinterpret_cast<const uint8_t*>(other.data()), other.size());
  EXPECT_EQ(m_service->deletePassword(otherBytes, 1), kWiFiServiceError_ItemNotFound);
  const int before = m_mock.savedConnections().size();
  EXPECT_EQ(m_service->setPassword(otherBytes, 1, kPassphrase), 0);
  EXPECT_EQ(m_mock.savedConnections().size(), before + 1);
}

TEST_F(NetworkManagerBackEndTest, TheStartUpChoiceTakesNetworkManagerWhenItAnswers) {
  // Both this address and the capture must be in place before CreateForHost, which finds the mock
  // through the variable and logs its choice. The last argument replaces a value that is already
  // set.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", NMMock::busAddress().c_str(), 1);
  SystemLogCapture capture;
  auto service = WiFiService_CreateForHost();
  EXPECT_TRUE(std::dynamic_pointer_cast<NetworkManagerWiFiService>(service));
  EXPECT_TRUE(_Logged(capture, "the NetworkManager back end"));
}

}  // namespace
}  // namespace wb
