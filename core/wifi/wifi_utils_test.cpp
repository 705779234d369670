/*
 * Tests WiFiUtils against a simulated radio and network store, with a clock that moves only when a
 * test moves it. SetUp installs the environment and files the user info of each observed
 * notification under its name. A test starts an operation, lets its worker fall asleep on the
 * clock, advances the clock and spins the main loop until the expected notification has arrived.
 * That order matters, since a step taken before the worker sleeps does not wake it. The recorded
 * lists grow throughout a test, so waits are given running totals.
 */
#include "core/wifi/wifi_utils.h"

#include "core/net/network_link_manager.h"
#include "core/wifi/wifi_device_services.h"
#include "core/wifi/wifi_test_support.h"
#include "device/bsref/bs_device_services.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"
#include "host/wifi/wifi_service_sim.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using wb::Dictionary;
using wb::Notification;
using wb::NotificationCenter;
using wb::Ref;

// One step of the periodic scan timer: the first test makes one scan on activation and five steps
// of this length, and expects six scans.
constexpr auto kTick = std::chrono::seconds(15);

class WiFiUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BSDeviceServices_Register();
    // If this fails, SetUp ends here; GoogleTest skips the test body but still runs TearDown, with
    // no observers added yet.
    ASSERT_EQ(m_environment.install(), 0);
    m_store = m_environment.store;
    m_radio = m_environment.radio;
    for (const char* name :
         {kWiFiUtils_ScanCompleteNotification, kWiFiUtils_DirectedScanStartNotification,
          kWiFiUtils_DirectedScanCompleteNotification, kWiFiUtils_JoinStartNotification,
          kWiFiUtils_JoinCompleteNotification, kWiFiShim_LinkChangeNotification}) {
      // The observers are in place before the WiFiUtils object is fetched below, so nothing it
      // posts from then on is missed.
      m_observers.push_back(NotificationCenter::Default().addObserver(
          name, nullptr, Executor(), [this](const Notification& note) {
            // Delivery on the main thread is also what lets the tests read m_notes without a lock.
            EXPECT_TRUE(MainLoop_IsMainThread());
            // The user info can be null, as it is for the start of a join by name.
            m_notes[note.name].push_back(note.userInfo);
          }));
    }
    m_utils = WiFiUtils::sharedInstance();
  }

  void TearDown() override {
    // The object goes first, while the environment it uses is still installed; the observers
    // capture this fixture, so they must be removed before it is destroyed.
    WiFiUtils::sharedInstanceRelease();
    for (auto token : m_observers) NotificationCenter::Default().removeObserver(token);
    // The query is set through a static member and would otherwise carry over into the next test.
    WiFiUtils::setApplicationActiveQuery(nullptr);
    m_environment.uninstall();
    WiFiDeviceServices_Register(nullptr);
  }

  size_t count(const char* name) { return m_notes[name].size(); }
  // The total counts from SetUp, not from this call: after two joins, waiting for a third means
  // passing 3.
  bool waitFor(const char* name, size_t total) {
    return SpinMainLoopUntil([&] { return count(name) >= total; });
  }
  // Needs at least one recorded notification with user info, so wait for it first. A missing
  // status reads as 1, which keeps it from passing for success (0).
  MXPStatus lastStatus(const char* name) {
    const auto* status = m_notes[name].back()->get(kWiFiUtils_OSStatusKey);
    return status ? static_cast<MXPStatus>(status->asNumber()->int64Value()) : 1;
  }
  // A missing record list and an empty one both give 0.
  size_t lastRecordCount(const char* name) {
    const auto* records = m_notes[name].back()->get(kWiFiUtils_ScanInfoKey);
    return records ? records->asArray()->count() : 0;
  }
  // Advances the clock once `waiters` threads are asleep on it.
  void advance(ClockDuration by, int waiters = 1) {
    // A worker that began a six-second sleep just after a six-second step would need another six
    // seconds, and the test would wait in vain. A failed assertion here ends only this helper, not
    // the calling test.
    ASSERT_TRUE(ManualClock::waitForWaiters(waiters, kTestBound));
    m_clock.advance(by);
  }
  // Asks the simulated radio directly, so the WiFiUtils semaphore and record table are not
  // involved. Gives null when the scan finds no record at that index.
  Ref<Dictionary> radioRecord(const char* name, size_t index = 0) {
    std::vector<Ref<Dictionary>> records;
    const std::string ssid = name;
    EXPECT_EQ(m_radio->defaultInterface()->scan(&ssid, &records), 0);
    return records.size() > index ? records[index] : nullptr;
  }
  // One periodic scan driven by the timer; `tick` moves the clock first.
  void periodicScan(size_t number, bool tick = true) {
    if (tick) m_clock.advance(kTick);
    ASSERT_TRUE(waitFor(kWiFiUtils_ScanCompleteNotification, number));
    // The notification can arrive before its worker has ended; waiting for the count to reach 0
    // keeps one scan from running into the next.
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_utils->runningWorkerCount() == 0; }));
  }
  bool tableHas(const char* bssid) { return m_utils->unmergedScanInfoDict()->contains(bssid); }

  // Being declared first, the clock is constructed before the environment and the other members
  // and destroyed after them.
  ManualClock m_clock;
  SimulatedWiFiEnvironment m_environment;
  std::shared_ptr<wb::NetConfigFakeStore> m_store;
  std::shared_ptr<wb::SimulatedWiFiService> m_radio;
  std::vector<wb::NotificationObserverToken> m_observers;
  std::map<std::string, std::vector<Ref<Dictionary>>> m_notes;
  WiFiUtils* m_utils = nullptr;
};

// A record leaves the table at the third scan in a row that misses it, and a sighting starts the
// count again. The 5 GHz HomeNet record is missed in scan 2, seen in 3 and missed in 4, 5 and 6,
// so it goes at 6; without the restart it would already be gone at 5.
TEST_F(WiFiUtilsTest, PeriodicScansMergeAndAgeTheRecordTable) {
  m_utils->activateScanning(true);
  // No tick is needed for the first scan, because activation starts it.
  periodicScan(1, false);
  EXPECT_EQ(lastStatus(kWiFiUtils_ScanCompleteNotification), 0);
  EXPECT_EQ(lastRecordCount(kWiFiUtils_ScanCompleteNotification), 6u);
  EXPECT_EQ(m_utils->unmergedScanInfoArray()->count(), 6u);

  const char* cafe = "02:11:22:33:44:30";
  const char* home5 = "02:11:22:33:44:02";
  m_radio->setNetworkVisible(cafe, false);
  m_radio->setNetworkVisible(home5, false);
  periodicScan(2);
  EXPECT_EQ(lastRecordCount(kWiFiUtils_ScanCompleteNotification),
            4u);  // this scan's records, not the table
  m_radio->setNetworkVisible(home5, true);
  periodicScan(3);
  EXPECT_TRUE(tableHas(cafe));  // missed twice: still listed
  m_radio->setNetworkVisible(home5, false);
  periodicScan(4);
  EXPECT_FALSE(tableHas(cafe));  // missed a third time: gone
  periodicScan(5);
  EXPECT_TRUE(tableHas(home5));  // seen in between, so missed only twice since
  periodicScan(6);
  EXPECT_FALSE(tableHas(home5));
  EXPECT_EQ(m_utils->unmergedScanInfoArray()->count(), 4u);
  EXPECT_EQ(m_radio->scanCount(), 6);
}

TEST_F(WiFiUtilsTest, LookUpsOverTheTable) {
  m_utils->activateScanning(true);
  periodicScan(1, false);
  // HomeNet is seen on both bands; the 2.4 GHz record is the one kept.
  auto merged = m_utils->mergedScanInfoArray();
  // Six records make five, since the two HomeNet records share a name.
  EXPECT_EQ(merged->count(), 5u);
  for (const auto& item : merged->items()) {
    const auto* record = item->asDictionary();
    if (WiFiUtils::scanInfoNetworkName(record)->str() == "HomeNet") {
      EXPECT_EQ(WiFiUtils::scanInfoBSSIDStr(record)->str(), "02:11:22:33:44:01");
    }
  }
  EXPECT_EQ(m_utils->unconfiguredScanInfosOfType(kWiFiType_2_4GHz)->count(), 2u);
  EXPECT_EQ(m_utils->unconfiguredScanInfosOfType(kWiFiType_5GHz)->count(), 0u);
  // kWiFiType_None matches nothing; it does not mean "no filter".
  EXPECT_EQ(m_utils->unconfiguredScanInfosOfType(kWiFiType_None)->count(), 0u);

  // The table spells its addresses with colons, so finding this one with dashes shows that the
  // separator does not matter.
  auto found = m_utils->scanInfoForMACAddress(wb::MakeString("02-11-22-33-44-10").get());
  ASSERT_TRUE(found);
  EXPECT_EQ(WiFiUtils::scanInfoNetworkName(found.get())->str(), "Wavebox Setup 4d2a");
  EXPECT_FALSE(m_utils->scanInfoForMACAddress(wb::MakeString("00:00:00:00:00:00").get()));
  // The merged list leaves this 5 GHz record out, so the look-up by name must search the unmerged
  // records.
  auto home5 = m_utils->scanInfoForName(wb::MakeString("HomeNet").get(), kWiFiType_5GHz);
  ASSERT_TRUE(home5);
  EXPECT_EQ(WiFiUtils::scanInfoBSSIDStr(home5.get())->str(), "02:11:22:33:44:02");
  EXPECT_FALSE(m_utils->scanInfoForName(wb::MakeString("HomeNet").get(), kWiFiType_None));
  auto password = m_utils->getNetworkPasswordForNetworkNamed(wb::MakeString("HomeNet").get());
  ASSERT_TRUE(password);
  EXPECT_EQ(password->str(), "home-pass-1");
}

TEST_F(WiFiUtilsTest, TicksWithWiFiOffOrTheAppInactive) {
  m_radio->setPower(false);
  m_utils->activateScanning(true);
  // Ticks without power make no scan, yet scanning stays switched on, so the timer can pick up
  // again later.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    m_clock.advance(kTick);
  }
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_utils->isScanningActive(); }));
  EXPECT_EQ(m_radio->scanCount(), 0);
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_Unsupported);

  m_radio->setPower(true);
  // Scanning resumes on the next tick after power returns, without a second activation. The scan
  // count below ties the notification to a real scan.
  periodicScan(1);
  EXPECT_EQ(m_radio->scanCount(), 1);

  // An inactive application parks the timer and switches scanning off.
  WiFiUtils::setApplicationActiveQuery([] { return false; });
  m_utils->setScanOnlyWhenAppActive(true);
  m_clock.advance(kTick);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !m_utils->isScanningActive(); }));
  // Still 1: the tick that switched scanning off did not scan.
  EXPECT_EQ(m_radio->scanCount(), 1);
}

TEST_F(WiFiUtilsTest, DirectedScansRetrySixSecondsApart) {
  auto nowhere = wb::MakeString("Nowhere");
  ASSERT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(nowhere.get(), kWiFiType_Both, 3),
            0);
  // The semaphore is taken before the start call returns and held through the sleeps between
  // attempts, so each operation tried here is refused at once and not queued.
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_InUse);
  EXPECT_EQ(m_utils->joinNetworkWithNameAsyncPasswordRememberChoice(nowhere.get(), nullptr, 0),
            kMXPStatus_InUse);
  EXPECT_EQ(m_utils->dissassociateSync(), kMXPStatus_InUse);
  EXPECT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(nowhere.get(), kWiFiType_Both, 1),
            kMXPStatus_InUse);
  // Three attempts need only two sleeps, twelve seconds in all; the last attempt ends without one,
  // so the wait after the loop needs no further step.
  for (int attempt = 1; attempt < 3; ++attempt) {
    // Each attempt scans once, then sleeps six seconds before the next.
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_radio->scanCount() == attempt; }));
    advance(std::chrono::seconds(6));
  }
  ASSERT_TRUE(waitFor(kWiFiUtils_DirectedScanCompleteNotification, 1));
  EXPECT_EQ(m_radio->scanCount(), 3);
  EXPECT_EQ(lastStatus(kWiFiUtils_DirectedScanCompleteNotification), kMXPStatus_NotFound);
  EXPECT_EQ(count(kWiFiUtils_DirectedScanStartNotification), 1u);
  EXPECT_EQ(m_notes[kWiFiUtils_DirectedScanStartNotification][0]
                ->get(kWiFiUtils_NameKey)
                ->asString()
                ->str(),
            "Nowhere");
  EXPECT_EQ(count(kWiFiUtils_JoinStartNotification), 0u);

  // A retry count of 0 acts like 1: both scan once and finish without sleeping.
  for (int retries : {0, 1}) {
    SCOPED_TRACE(retries);
    const int before = m_radio->scanCount();
    const size_t done = count(kWiFiUtils_DirectedScanCompleteNotification);
    // Starting right after a completion notification works because the semaphore is free again by
    // the time the notification is delivered.
    ASSERT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(nowhere.get(), kWiFiType_Both,
                                                                   retries),
              0);
    ASSERT_TRUE(waitFor(kWiFiUtils_DirectedScanCompleteNotification, done + 1));
    EXPECT_EQ(m_radio->scanCount(), before + 1);
  }

  ASSERT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(wb::MakeString("HomeNet").get(),
                                                                 kWiFiType_Both, 3),
            0);
  // The fourth completion: one from the three attempts, two from the loop and this one. The
  // network is found at the first attempt, so the clock need not move.
  ASSERT_TRUE(waitFor(kWiFiUtils_DirectedScanCompleteNotification, 4));
  EXPECT_EQ(lastStatus(kWiFiUtils_DirectedScanCompleteNotification), 0);
  EXPECT_EQ(lastRecordCount(kWiFiUtils_DirectedScanCompleteNotification), 2u);
  EXPECT_TRUE(m_utils->unmergedScanInfoDict()->empty());  // directed scans leave the table alone

  Ref<wb::Array> records;
  // The synchronous form is refused here because it would hold up the loop that delivers the
  // notifications.
  EXPECT_EQ(
      m_utils->scanInfoViaDirectedScanSyncWifiTypeScanInfo(nowhere.get(), kWiFiType_Both, &records),
      kMXPStatus_OnMainThread);
  EXPECT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(nullptr, kWiFiType_Both, 1),
            kMXPStatus_BadArgument);
}

TEST_F(WiFiUtilsTest, JoinsRunOnWorkersAndAnnounceStartAndEnd) {
  auto home = radioRecord("HomeNet");
  ASSERT_TRUE(home);
  // This refusal comes from the call itself and no start is announced, whereas the wrong password
  // further down is accepted at first and fails only in the completion notification.
  EXPECT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(
                home.get(), wb::MakeString("").get(), 0),
            kMXPStatus_AuthRequired);
  EXPECT_EQ(count(kWiFiUtils_JoinStartNotification), 0u);

  ASSERT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(
                home.get(), wb::MakeString("home-pass-1").get(), 0),
            0);
  // Already true when the start call returns, before the main loop has run.
  EXPECT_TRUE(m_utils->isJoinInProgress());
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_InUse);
  EXPECT_EQ(m_utils->clearScanCacheSync(), kMXPStatus_InUse);
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinStartNotification, 1));
  EXPECT_TRUE(m_notes[kWiFiUtils_JoinStartNotification][0]->equals(*home));
  // Joining this network sleeps two seconds on the clock, so it completes only after this step.
  advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinCompleteNotification, 1));
  EXPECT_EQ(lastStatus(kWiFiUtils_JoinCompleteNotification), 0);
  EXPECT_FALSE(m_utils->isJoinInProgress());

  auto info = m_utils->getCurrentAssociationInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->get("SSID_STR")->asString()->str(), "HomeNet");
  EXPECT_TRUE(m_utils->isCurrentlyAssociatedToAnInfrastructureNetwork(nullptr));

  // The association reaches the network store and the shim's link monitor.
  ASSERT_TRUE(waitFor(kWiFiShim_LinkChangeNotification, 1));
  const auto& link = m_notes[kWiFiShim_LinkChangeNotification].back();
  EXPECT_EQ(link->get(kNetworkLinkManager_LinkChangeKey_WiFiName)->asString()->str(), "HomeNet");
  EXPECT_EQ(link->get(kNetworkLinkManager_LinkChangeKey_LinkState)->asNumber()->int64Value(), 1);

  // Wrong password, by name with the stored one, and an open network.
  ASSERT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(
                home.get(), wb::MakeString("nope").get(), 0),
            0);
  advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinCompleteNotification, 2));
  EXPECT_EQ(lastStatus(kWiFiUtils_JoinCompleteNotification), kMXPStatus_AuthRequired);
  // With no password given, the stored one is used, and the join succeeds.
  ASSERT_EQ(m_utils->joinNetworkWithNameAsyncPasswordRememberChoice(wb::MakeString("HomeNet").get(),
                                                                    nullptr, 0),
            0);
  advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinCompleteNotification, 3));
  EXPECT_EQ(lastStatus(kWiFiUtils_JoinCompleteNotification), 0);
  // The open network joins without sleeping, so no clock step is needed.
  ASSERT_EQ(m_utils->joinNetworkWithNameAsyncPasswordRememberChoice(
                wb::MakeString("CafeOpen").get(), nullptr, 0),
            0);
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinCompleteNotification, 4));
  EXPECT_EQ(lastStatus(kWiFiUtils_JoinCompleteNotification), 0);
  EXPECT_FALSE(
      m_notes[kWiFiUtils_JoinStartNotification].back());  // no user info for a join by name
  // Without a usable password the call still returns 0 and the failure arrives in the completion
  // notification, again without a sleep.
  ASSERT_EQ(m_utils->joinNetworkWithNameAsyncPasswordRememberChoice(wb::MakeString("Office").get(),
                                                                    nullptr, 0),
            0);
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinCompleteNotification, 5));
  EXPECT_EQ(lastStatus(kWiFiUtils_JoinCompleteNotification), kMXPStatus_AuthRequired);

  // Lets the last worker end first, because dissassociateSync is refused while another operation
  // holds the semaphore.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_utils->runningWorkerCount() == 0; }));
  EXPECT_EQ(m_utils->dissassociateSync(), 0);
  // After leaving, the call still gives a dictionary; the absent STATE entry, not a null result,
  // shows that there is no association.
  EXPECT_FALSE(m_utils->getCurrentAssociationInfo()->contains("STATE"));
}

TEST_F(WiFiUtilsTest, CancelFreesTheSemaphoreOnceAndSilencesTheCancelledWorker) {
  auto home = radioRecord("HomeNet");
  ASSERT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(
                home.get(), wb::MakeString("home-pass-1").get(), 0),
            0);
  // Waits until the join is asleep, so the cancel lands in the middle of it and not before the
  // worker has started.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  m_utils->cancelAsync();
  // Cancelling ends the operation at once for callers, although its worker goes on sleeping.
  EXPECT_FALSE(m_utils->isJoinInProgress());

  // Restart: a new operation takes the semaphore the cancel gave back.
  auto nowhere = wb::MakeString("Nowhere");
  ASSERT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(nowhere.get(), kWiFiType_Both, 2),
            0);
  // The cancelled join ends (2 s) while the directed scan waits (6 s).
  advance(std::chrono::seconds(2), 2);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_utils->runningWorkerCount() == 1; }));
  // The cancelled worker has ended by now. Had it freed the semaphore a second time, this scan
  // would be let in beside the directed one.
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_InUse);
  // The clock now stands eight seconds after the directed scan went to sleep, past its six.
  advance(std::chrono::seconds(6));
  ASSERT_TRUE(waitFor(kWiFiUtils_DirectedScanCompleteNotification, 1));
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_utils->runningWorkerCount() == 0; }));

  // Exactly one unit is free: one start succeeds, the next is refused.
  ASSERT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(
                home.get(), wb::MakeString("home-pass-1").get(), 0),
            0);
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_InUse);
  advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitFor(kWiFiUtils_JoinCompleteNotification, 1));
  // Gives a stray completion from the cancelled join a chance to arrive before the count is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(count(kWiFiUtils_JoinCompleteNotification), 1u);  // none from the cancelled join
  // The cancelled join had already announced its start; only its completion is held back.
  EXPECT_EQ(count(kWiFiUtils_JoinStartNotification), 2u);
}

}  // namespace
