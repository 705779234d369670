/*
 * Runs the simulated Wi-Fi service through scanning, joining, change notification and stored
 * passwords. Each test loads the fixture anew, so a network hidden or a password deleted in one is
 * not carried into the next. A join takes a record from an earlier scan, which is why scans come
 * before associate. Where the join delay matters, associate blocks on a second thread while the
 * test thread moves a manual clock.
 */
#include "host/wifi/wifi_service_sim.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace wb {
namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
// failed load can therefore return null, and callers must assert the pointer before using it.
std::shared_ptr<SimulatedWiFiService> _LoadFixture() {
  std::shared_ptr<SimulatedWiFiService> service;
  EXPECT_EQ(SimulatedWiFiService::CreateFromFile(WB_TEST_DATA_DIR "/sim_radio.plist", &service), 0);
  return service;
}

TEST(SimulatedWiFiService, ScansTheFixturesNetworks) {
  auto service = _LoadFixture();
  ASSERT_TRUE(service);
  auto wifi = service->defaultInterface();
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->name(), "wlan0");
  std::vector<Ref<Dictionary>> records;
  ASSERT_EQ(wifi->scan(nullptr, &records), 0);
  EXPECT_EQ(records.size(), 6u);
  const std::string name = "HomeNet";
  ASSERT_EQ(wifi->scan(&name, &records), 0);
  EXPECT_EQ(records.size(), 2u);
  // Two access points share this name. Hiding one by its BSSID takes the count from 2 to 1, where
  // hiding by name would leave none.
  service->setNetworkVisible("02:11:22:33:44:02", false);
  ASSERT_EQ(wifi->scan(&name, &records), 0);
  EXPECT_EQ(records.size(), 1u);
  // Comes last because the error stays set until setScanError(0).
  service->setScanError(-3905);
  EXPECT_EQ(wifi->scan(nullptr, &records), -3905);
}

TEST(SimulatedWiFiService, JoinTakesItsDelayAndDrivesTheNetworkStore) {
  ManualClock clock;
  auto service = _LoadFixture();
  ASSERT_TRUE(service);
  auto store = std::make_shared<NetConfigFakeStore>();
  service->attachNetConfig(store);
  auto wifi = service->defaultInterface();
  std::vector<Ref<Dictionary>> records;
  const std::string name = "HomeNet";
  ASSERT_EQ(wifi->scan(&name, &records), 0);
  ASSERT_FALSE(records.empty());

  std::string wrong = "nope";
  std::string right = "home-pass-1";
  int status = 1;
  std::thread joiner([&] { status = wifi->associate(*records[0], &wrong, nullptr, false); });
  // The joiner must already be waiting on the clock before time moves. If the advance came first,
  // the delay could start from the later time and joiner.join() would hang.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(std::chrono::seconds(2));
  joiner.join();
  // status is read only after join(), so the other thread's write is complete.
  EXPECT_EQ(status, kWiFiServiceError_PasswordWrong);
  EXPECT_FALSE(wifi->bssid());

  joiner = std::thread([&] { status = wifi->associate(*records[0], &right, nullptr, false); });
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(std::chrono::seconds(2));
  joiner.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(wifi->ssid().value_or(""), "HomeNet");
  auto ipv4 = store->copyValue(NetConfigKey_ServiceState("wlan0", kNetConfigEntity_IPv4));
  ASSERT_TRUE(ipv4);
  EXPECT_TRUE(ipv4->get(kNetConfigKey_NetworkSignature));

  wifi->disassociate();
  EXPECT_FALSE(wifi->bssid());
  EXPECT_FALSE(store->copyValue(NetConfigKey_ServiceState("wlan0", kNetConfigEntity_IPv4)));
}

TEST(SimulatedWiFiService, JoinDisassociationAndPowerEachCallTheChangeHandlerOnce) {
  auto service = _LoadFixture();
  ASSERT_TRUE(service);
  auto wifi = service->defaultInterface();
  std::vector<std::string> changes;
  int posted = 0;
  service->setChangeHandler(
      [&](std::function<void()> work) {
        // Runs the work inline, so changes is up to date as soon as each call returns.
        ++posted;
        work();
      },
      [&](const std::string& ifName) { changes.push_back(ifName); });
  std::vector<Ref<Dictionary>> records;
  const std::string name = "CafeOpen";
  ASSERT_EQ(wifi->scan(&name, &records), 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(changes.empty()) << "a scan is no change";

  ASSERT_EQ(wifi->associate(*records[0], nullptr, nullptr, false), 0);
  EXPECT_EQ(changes, std::vector<std::string>{"wlan0"});
  wifi->disassociate();
  wifi->disassociate();  // no longer associated: nothing changes
  EXPECT_EQ(changes.size(), 2u);
  service->setPower(false);
  service->setPower(false);
  // The join, the first disassociation and the first power-off make 3; the repeated calls add
  // nothing.
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_EQ(posted, 3) << "every call goes through the executor";

  service->setChangeHandler(nullptr, nullptr);
  service->setPower(true);
  EXPECT_EQ(changes.size(), 3u);
}

TEST(SimulatedWiFiService, PasswordItemsByNetworkName) {
  auto service = _LoadFixture();
  ASSERT_TRUE(service);
  const std::string name = "HomeNet";
  // The span only points into name, which must outlive it.
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  std::string password;
  EXPECT_EQ(service->findPassword(bytes, 1, &password), 0);
  EXPECT_EQ(password, "home-pass-1");
  EXPECT_EQ(service->deletePassword(bytes, 1), 0);
  EXPECT_EQ(service->findPassword(bytes, 1, &password), kWiFiServiceError_ItemNotFound);
}

}  // namespace
}  // namespace wb
