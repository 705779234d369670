/*
 * Checks the shim's statuses and returned records against a simulated radio. A test puts networks,
 * join results or errors into the radio, calls the shim through the fixture's context and compares
 * what comes back. Time is a manual clock, so a call that waits, such as a repeated broad scan or
 * the join of HomeNet, runs on a second thread while the test thread advances the clock. The
 * environment must be installed before the context is made and removed after it is released.
 */
#include "core/wifi/wifi_shim.h"

#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/wifi/wifi_service_sim.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;

class WiFiShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_environment.install(), 0);
    m_store = m_environment.store;
    m_radio = m_environment.radio;
    ASSERT_EQ(WiFiShim_Create(&m_shim), 0);
  }
  void TearDown() override {
    if (m_shim) WiFiShim_Release(m_shim);
    WiFiUtils::sharedInstanceRelease();  // a link status makes the shared object
    m_environment.uninstall();
  }
  // Scans for one name and returns its first record, retained because the array that holds it goes
  // away on return. A scan that finds nothing leaves the array null, and the result is then null
  // too.
  Ref<Dictionary> record(const char* name) {
    Ref<Array> records;
    EXPECT_EQ(WiFiShim_ScanInfo(m_shim, wb::MakeString(name).get(), kWiFiType_Both, &records), 0);
    return records ? Ref<Dictionary>::retain(records->at(0)->asDictionary()) : nullptr;
  }
  // joinStatus is what the radio answers when the network is joined, so a test can pick the
  // service code the shim has to translate. An open network keeps the default RSN fields.
  void addNetwork(const char* name, const char* bssid, int joinStatus, bool secured) {
    auto fields = ScanRecordFields();
    fields.ssid = name;
    fields.bssid = bssid;
    fields.privacy = secured;
    if (secured) {
      fields.rsnCipher = 4;
      fields.rsnAKMs = {2};
    }
    auto entry = Dictionary::create();
    entry->set("record", MakeRecord(fields));
    entry->set("joinStatus", wb::MakeNumber(joinStatus));
    m_radio->addNetwork(entry);
  }

  // Declared first, so the clock exists before the environment is built and outlives it.
  ManualClock m_clock;
  SimulatedWiFiEnvironment m_environment;
  std::shared_ptr<wb::NetConfigFakeStore> m_store;
  std::shared_ptr<wb::SimulatedWiFiService> m_radio;
  WiFiShimContextRef m_shim = nullptr;
};

TEST_F(WiFiShimTest, NoServiceNoContext) {
  wb::WiFiService_SetShared(nullptr);
  WiFiShimContextRef context = nullptr;
  EXPECT_EQ(WiFiShim_Create(&context), kMXPStatus_NotFound);
  EXPECT_FALSE(context);
  // There is still no service here, so BadArgument rather than NotFound shows that the
  // out-parameter is checked first.
  EXPECT_EQ(WiFiShim_Create(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(WiFiShim_ClearScanCache(nullptr), kMXPStatus_NotInitialized);
  EXPECT_EQ(WiFiShim_Release(nullptr), kMXPStatus_BadArgument);
  Ref<Array> records;
  EXPECT_EQ(WiFiShim_ScanInfo(nullptr, nullptr, kWiFiType_Both, &records),
            kMXPStatus_NotInitialized);
}

TEST_F(WiFiShimTest, BroadScanFindingNothingTriesTwentyTimesOneSecondApart) {
  for (const char* bssid : {"02:11:22:33:44:01", "02:11:22:33:44:02", "02:11:22:33:44:10",
                            "02:11:22:33:44:20", "02:11:22:33:44:30", "02:11:22:33:44:40"}) {
    m_radio->setNetworkVisible(bssid, false);
  }
  // Preset to an array, with a non-zero status below, so the null and the 0 expected later must
  // come from the shim.
  Ref<Array> records = Array::create();
  MXPStatus status = 1;
  std::thread scanner(
      [&] { status = WiFiShim_ScanInfo(m_shim, nullptr, kWiFiType_Both, &records); });
  // Nineteen steps for twenty scans, as no wait follows the last one. The scan count is awaited
  // first because it proves the scanner has left the previous wait; the waiter seen next then
  // belongs to this attempt, and the advance cannot come too early.
  for (int attempt = 1; attempt < 20; ++attempt) {
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_radio->scanCount() == attempt; }));
    ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    m_clock.advance(std::chrono::seconds(1));
  }
  scanner.join();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(records);
  EXPECT_EQ(m_radio->scanCount(), 20);

  // A scan for one name is tried once.
  EXPECT_EQ(WiFiShim_ScanInfo(m_shim, wb::MakeString("HomeNet").get(), kWiFiType_Both, &records),
            0);
  EXPECT_EQ(m_radio->scanCount(), 21);
  // The next scan runs on the test thread with nobody to move the clock, so the error must end it
  // at once; waiting for another attempt would hang.
  m_radio->setScanError(-3905);
  EXPECT_EQ(WiFiShim_ScanInfo(m_shim, nullptr, kWiFiType_Both, &records), -3905);
}

TEST_F(WiFiShimTest, JoinStatusesAreMapped) {
  struct Case {
    int service;
    MXPStatus shim;
  } cases[] = {{-25299, 0}, {-3900, -16}, {-3912, -16}, {-3924, -16}, {-3905, -3905}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    const std::string name = "Mapped" + std::to_string(index);
    // index is raised only here, after the name has used it, so the first case gets Mapped0 and an
    // address ending in 00. Distinct names keep a scan from finding an earlier case's network.
    const std::string bssid = "02:00:00:00:01:0" + std::to_string(index++);
    addNetwork(name.c_str(), bssid.c_str(), c.service, false);
    EXPECT_EQ(WiFiShim_JoinNetwork(m_shim, record(name.c_str()).get(), nullptr, 0), c.shim);
  }
  EXPECT_EQ(WiFiShim_JoinNetwork(m_shim, nullptr, nullptr, 0), kMXPStatus_BadArgument);
}

TEST_F(WiFiShimTest, JoinByNameTakesTheStoredPasswordOfASecuredNetwork) {
  // The radio would accept this join with status 0, so the AuthRequired comes from the shim
  // finding no stored password.
  addNetwork("Locked", "02:00:00:00:02:01", 0, true);
  EXPECT_EQ(WiFiShim_JoinNetworkNamedAndCopyScanInfo(m_shim, wb::MakeString("Locked").get(),
                                                     nullptr, kWiFiType_Both, 0, nullptr),
            kMXPStatus_AuthRequired);
  EXPECT_EQ(WiFiShim_JoinNetworkNamedAndCopyScanInfo(m_shim, wb::MakeString("Nowhere").get(),
                                                     nullptr, kWiFiType_Both, 0, nullptr),
            kMXPStatus_NoMemory);  // the scan found nothing at all

  Ref<Dictionary> joined;
  EXPECT_EQ(WiFiShim_JoinNetworkNamedAndCopyScanInfo(m_shim, wb::MakeString("CafeOpen").get(),
                                                     nullptr, kWiFiType_Both, 0, &joined),
            0);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->get(kScanInfoKey_SSID)->asString()->str(), "CafeOpen");

  // This join waits on the manual clock, hence the thread and the two-second advance once it is
  // waiting. No password is passed, so the stored one has to serve. The association read
  // afterwards must show HomeNet in place of CafeOpen.
  std::thread joiner([&] {
    EXPECT_EQ(WiFiShim_JoinNetworkNamedAndCopyScanInfo(m_shim, wb::MakeString("HomeNet").get(),
                                                       nullptr, kWiFiType_Both, 0, nullptr),
              0);
  });
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  m_clock.advance(std::chrono::seconds(2));
  joiner.join();
  Ref<Dictionary> info;
  ASSERT_EQ(WiFiShim_CopyCurrentAssociationInfo(m_shim, &info), 0);
  EXPECT_EQ(info->get(kScanInfoKey_SSID)->asString()->str(), "HomeNet");
  EXPECT_EQ(info->get(kWiFiShim_AssociationKey_State)->asNumber()->int64Value(), 4);
  EXPECT_EQ(info->get(kWiFiShim_AssociationKey_APMode)->asNumber()->int64Value(), 2);

  ASSERT_EQ(WiFiShim_Dissassociate(m_shim), 0);
  ASSERT_EQ(WiFiShim_CopyAssociationInfoForIfName(wb::MakeString("wlan0").get(), &info), 0);
  EXPECT_EQ(info->count(), 1u);  // idle: only "AP_MODE"
  EXPECT_EQ(WiFiShim_CopyAssociationInfoForIfName(wb::MakeString("eth7").get(), &info),
            kMXPStatus_NotFound);
}

TEST_F(WiFiShimTest, PreferredNetworksMapTheSecurityKinds) {
  // Turns the entries into name and mode pairs. Vectors compare element by element, so the
  // expectations fix the order as well as the contents.
  auto modes = [&](bool securedOnly) {
    Ref<Array> entries;
    EXPECT_EQ(WiFiShim_PreferredNetworksCopy(m_shim, securedOnly, &entries), 0);
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& item : entries->items()) {
      const auto* entry = item->asDictionary();
      out.emplace_back(entry->get(kWiFiShim_PreferredNetwork_SSID)->asString()->str(),
                       entry->get(kWiFiShim_PreferredNetwork_SecMode)->asNumber()->int64Value());
    }
    return out;
  };
  using Entries = std::vector<std::pair<std::string, int64_t>>;
  // The WPA3 profile (kind 11) is never listed.
  EXPECT_EQ(modes(false), (Entries{{"HomeNet", 5}, {"CafeOpen", 1}, {"Office", 10}}));
  EXPECT_EQ(modes(true), (Entries{{"HomeNet", 5}, {"Office", 10}}));
  // Even without a context the caller gets an empty array to walk, not a null one.
  Ref<Array> entries;
  EXPECT_EQ(WiFiShim_PreferredNetworksCopy(nullptr, false, &entries), kMXPStatus_NotInitialized);
  EXPECT_TRUE(entries && entries->empty());
}

TEST_F(WiFiShimTest, PasswordItemsAutoJoinAndLinkStatus) {
  auto name = wb::MakeString("Guest");
  ASSERT_EQ(WiFiShim_KeychainPasswordSet(name.get(), wb::MakeString("guest-pw").get()), 0);
  auto entry = Dictionary::create();
  // Copying takes a scan record, while setting and deleting take the name; a record holding just
  // the SSID is enough to find the item.
  entry->set(kScanInfoKey_SSID, name);
  Ref<wb::String> password;
  ASSERT_EQ(WiFiShim_KeychainPasswordCopy(entry.get(), &password), 0);
  EXPECT_EQ(password->str(), "guest-pw");
  ASSERT_EQ(WiFiShim_KeychainPasswordDelete(name.get()), 0);
  EXPECT_EQ(WiFiShim_KeychainPasswordCopy(entry.get(), &password), kMXPStatus_NotFound);
  EXPECT_EQ(WiFiShim_KeychainPasswordSet(wb::MakeString("").get(), name.get()),
            kMXPStatus_BadArgument);

  // Starts as true, so the false must have been written by the call.
  bool on = true;
  EXPECT_EQ(WiFiShim_GetAutoJoinState(m_shim, &on), 0);
  EXPECT_FALSE(on);
  EXPECT_EQ(WiFiShim_ClearScanCache(m_shim), 0);
  EXPECT_TRUE(WiFiShim_WiFiIsOn(m_shim));

  Ref<Dictionary> link;
  ASSERT_EQ(WiFiShim_CopyLinkStatus(m_shim, &link), 0);
  EXPECT_EQ(link->get("kNetworkLinkManager_LinkChangeKey_IfName")->asString()->str(), "wlan0");
}

}  // namespace
