// The start-up choice of the Wi-Fi back end where NetworkManager cannot
// serve: buses of the test's own, never the machine's.
#include "host/wifi/wifi_service.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "host/wifi/wifi_service_sim.h"
#include "testing/host_test_support.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>

namespace wb {
namespace {

// Points the choice at `address` for as long as it lives.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) m_before = before;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (m_before) setenv("DBUS_SYSTEM_BUS_ADDRESS", m_before->c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> m_before;
};

// Takes every call to its path and never answers.
class SilentObject : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

// Owns "org.freedesktop.NetworkManager" on the bus at `address` with a
// SilentObject at its path, on a connection of its own. The calls the object
// takes are delivered on this thread, as events posted to it that hold its
// connection: the object leaves the tree and is deleted (its events with it)
// while the connection is still open, and only then does the connection close.
class SilentNetworkManager {
 public:
  explicit SilentNetworkManager(const std::string& address) {
    QDBusConnection owner = QDBusConnection::connectToBus(QString::fromStdString(address), kName);
    m_serving = owner.registerService(QStringLiteral("org.freedesktop.NetworkManager")) &&
                owner.registerVirtualObject(kPath, m_object.get());
  }
  ~SilentNetworkManager() {
    QDBusConnection(kName).unregisterObject(kPath);
    m_object.reset();
    QDBusConnection::disconnectFromBus(kName);
  }
  bool serving() const { return m_serving; }

 private:
  inline static const QString kName = QStringLiteral("wb-test-silent-owner");
  inline static const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
  std::unique_ptr<SilentObject> m_object = std::make_unique<SilentObject>();
  bool m_serving = false;
};

bool _Logged(const SystemLogCapture& capture, const char* text) {
  for (const auto& line : capture.texts()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// One powered interface and no networks.
void _ExpectEmptyRadio(const std::shared_ptr<WiFiService>& service) {
  ASSERT_TRUE(std::dynamic_pointer_cast<SimulatedWiFiService>(service));
  auto wifi = service->defaultInterface();
  ASSERT_TRUE(wifi);
  EXPECT_TRUE(wifi->powerOn());
  std::vector<Ref<Dictionary>> records;
  EXPECT_EQ(wifi->scan(nullptr, &records), 0);
  EXPECT_TRUE(records.empty());
}

TEST(WiFiServiceChoice, WithoutASystemBusTheRadioIsSimulated) {
  QTemporaryDir folder;
  SystemBusAddress address("unix:path=" + folder.path().toStdString() + "/no-bus");
  SystemLogCapture capture;
  _ExpectEmptyRadio(WiFiService_CreateForHost());
  EXPECT_TRUE(_Logged(capture, "a simulated radio with no networks, for the system bus does not answer"));
}

TEST(WiFiServiceChoice, ABusWithoutNetworkManagerGivesTheSimulatedRadio) {
  testing_support::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  SystemBusAddress address(bus.address());
  SystemLogCapture capture;
  _ExpectEmptyRadio(WiFiService_CreateForHost());
  EXPECT_TRUE(_Logged(capture, "no NetworkManager on the system bus"));
}

TEST(WiFiServiceChoice, ANetworkManagerThatDoesNotAnswerInOneSecondIsPassedOver) {
  testing_support::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  SilentNetworkManager silent(bus.address());
  ASSERT_TRUE(silent.serving());
  SystemBusAddress address(bus.address());
  SystemLogCapture capture;
  std::shared_ptr<WiFiService> service;
  {
    ManualClock clock;
    auto chosen = std::async(std::launch::async, [] { return WiFiService_CreateForHost(); });
    EXPECT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    clock.advance(std::chrono::seconds(1));
    if (chosen.wait_for(kTestBound) != std::future_status::ready) {
      ADD_FAILURE() << "the choice waits longer than one second";
      clock.advance(std::chrono::minutes(1));
    }
    service = chosen.get();
  }
  _ExpectEmptyRadio(service);
  EXPECT_TRUE(_Logged(capture, "NetworkManager does not answer in time"));
}

}  // namespace
}  // namespace wb
