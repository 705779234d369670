// The record of configured devices: the application's own default, the
// agent's filter and the agent's notification, over preferences in a folder
// of the test's own.
#include "document/records/monitoring_prefs_record.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/executor.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/monitoring_prefs.h"
#include "testing/network_world/network_world.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;

// The preferences live in a temporary folder, but the notification center is the process-wide
// default. The observer captures this, so it has to be removed in TearDown before the fixture is
// destroyed.
class MonitoringPrefsRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler runs through the main thread's executor, so a test has to let the main loop run
    // before a posted notification shows in m_told.
    m_observer = wb::DistributedNotificationCenter::Default().addObserver(
        kMonitoringPrefs_AgentNotification, MainThreadExecutor(), [this](const wb::Notification&) { ++m_told; });
  }
  void TearDown() override { wb::DistributedNotificationCenter::Default().removeObserver(m_observer); }
  MXPStatus record(const Dictionary* record, bool notify) {
    return MonitoringPrefsRecord_RecordConfiguredDevice(m_prefs, wb::DistributedNotificationCenter::Default(), record,
                                                        notify);
  }
  Ref<Dictionary> devices() {
    wb::ValuePtr value = m_prefs.copyValue(kMonitoringPrefs_ConfiguredDevicesKey);
    // A missing value gives an empty Ref, which the tests read as "nothing stored".
    return Ref<Dictionary>::retain(value ? value->asDictionary() : nullptr);
  }
  Ref<Dictionary> agentFilter() {
    wb::ValuePtr value = m_prefs.copyDomainValue(kMonitoringPrefs_AgentDomain, kMonitoringPrefs_AgentFilterKey);
    return Ref<Dictionary>::retain(value ? value->asDictionary() : nullptr);
  }
  static std::string nameOf(const Dictionary* devices, const char* mac) {
    const wb::Value* entry = devices ? devices->get(mac) : nullptr;
    const wb::Value* name = entry && entry->asDictionary() ? entry->asDictionary()->get("deviceName") : nullptr;
    return name && name->asString() ? name->asString()->str() : "<none>";
  }

  // Declared before m_prefs because members are initialised in order and m_prefs takes the
  // folder's path; destruction in reverse order also keeps the folder until the preferences are
  // gone.
  QTemporaryDir m_folder;
  wb::Preferences m_prefs{m_folder.path().toStdString(), "com.vanto.wavebox.waveboxutility",
                          &wb::NotificationCenter::Default()};
  wb::NotificationObserverToken m_observer = 0;
  std::atomic<int> m_told{0};
};

// A device recorded from a browse record of the simulated network world;
// recording it again under a new name replaces its entry and sets
// "monitorProblems" back, leaving the other device's entry. The agent's
// filter follows only when asked, and then the agent is told.
TEST_F(MonitoringPrefsRecordTest, ARecordedDeviceReplacesItsEntryAndTheAgentHearsOnRequest) {
  wb::testing::NetworkWorld world;
  ASSERT_EQ(world.setUp(), kMXPStatus_NoError);
  wb::testing::StationConfig config;
  config.name = "Attic";
  Ref<Dictionary> attic = world.browseRecord(world.addStation(config));
  config.name = "Cellar";
  // The config is reused, so the second station needs addresses of its own; with the first one's
  // radio MAC it would replace the "Attic" entry instead of adding another.
  config.radioMAC = "02:10:00:00:00:11";
  config.wanMAC = "02:10:00:00:00:10";
  Ref<Dictionary> cellar = world.browseRecord(world.addStation(config));

  EXPECT_EQ(record(attic.get(), false), kMXPStatus_NoError);
  EXPECT_EQ(nameOf(devices().get(), "02:10:00:00:00:01"), "Attic");
  EXPECT_FALSE(agentFilter());
  EXPECT_EQ(m_told.load(), 0);

  EXPECT_EQ(record(cellar.get(), true), kMXPStatus_NoError);
  // Waits for the notification to come through the main loop. The filter is written before the
  // post, so it can be read as soon as the count reaches 1.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_told.load() == 1; }));
  Ref<Dictionary> filter = agentFilter();
  // "Attic" was recorded without telling the agent, yet it is in the filter: the whole dictionary
  // of devices is written, not just the entry added last.
  EXPECT_EQ(nameOf(filter.get(), "02:10:00:00:00:01"), "Attic");
  EXPECT_EQ(nameOf(filter.get(), "02:10:00:00:00:11"), "Cellar");

  // The same device renamed, its problems switched off meanwhile.
  Ref<Dictionary> stored = Ref<Dictionary>::adopt(
      wb::ValueDeepCopy(devices().get(), wb::Mutability::MutableContainers).leak()->asDictionary());
  // The nested entry can be changed here because the deep copy made the inner containers mutable
  // too.
  stored->get("02:10:00:00:00:01")->asDictionary()->set("monitorProblems", wb::MakeBoolean(false));
  ASSERT_EQ(m_prefs.setValue(kMonitoringPrefs_ConfiguredDevicesKey, stored.get()), kMXPStatus_NoError);
  auto renamed = Ref<Dictionary>::adopt(wb::ValueDeepCopy(attic.get(), wb::Mutability::MutableContainers).leak()->asDictionary());
  renamed->set("name", MakeString("Loft"));
  EXPECT_EQ(record(renamed.get(), false), kMXPStatus_NoError);
  Ref<Dictionary> now = devices();
  ASSERT_TRUE(now);
  // The renamed record keeps its MAC address, so it lands on the existing key and the count stays
  // at 2.
  EXPECT_EQ(now->count(), 2u);
  EXPECT_EQ(nameOf(now.get(), "02:10:00:00:00:01"), "Loft");
  EXPECT_EQ(nameOf(now.get(), "02:10:00:00:00:11"), "Cellar");
  const wb::Value* flag = now->get("02:10:00:00:00:01")->asDictionary()->get("monitorProblems");
  // The flag was stored as false just before; true here shows that the entry was rebuilt and not
  // merged with the old one.
  ASSERT_TRUE(flag && flag->asBoolean());
  EXPECT_TRUE(flag->asBoolean()->value());
  world.tearDown();
}

// The address is read at the top level, else under "txt"; records without
// an address or a name change nothing.
TEST_F(MonitoringPrefsRecordTest, TheAddressComesFromTheTopOrTheTXTAndRefusalsChangeNothing) {
  auto txt = Dictionary::create();
  txt->set("raMA", MakeString("02:20:00:00:00:01"));
  auto txtOnly = Dictionary::create();
  txtOnly->set("txt", txt);
  txtOnly->set("name", MakeString("Garden"));
  EXPECT_EQ(record(txtOnly.get(), false), kMXPStatus_NoError);
  EXPECT_EQ(nameOf(devices().get(), "02:20:00:00:00:01"), "Garden");

  auto noName = Dictionary::create();
  noName->set("raMA", MakeString("02:20:00:00:00:02"));
  auto noAddress = Dictionary::create();
  noAddress->set("name", MakeString("Shed"));
  auto emptyAddress = Dictionary::create();
  emptyAddress->set("raMA", MakeString(""));
  emptyAddress->set("name", MakeString("Shed"));
  const struct {
    const Dictionary* record;
    MXPStatus status;
  } refusals[] = {{nullptr, kMXPStatus_BadArgument},
                  {noName.get(), kMXPStatus_NotFound},
                  {noAddress.get(), kMXPStatus_NotFound},
                  {emptyAddress.get(), kMXPStatus_NoMemory}};
  for (const auto& refusal : refusals) {
    // Each refusal asks for the agent to be notified, so the checks below also show that a refused
    // record returns before the agent's filter is touched.
    EXPECT_EQ(record(refusal.record, true), refusal.status);
  }
  // The one device left is "Garden" from the accepted record above.
  EXPECT_EQ(devices()->count(), 1u);
  EXPECT_FALSE(agentFilter());
  EXPECT_EQ(m_told.load(), 0);
}

// Registered, the service records through the program's preferences.
TEST(MonitoringPrefsService, TheRegisteredRecorderAnswersAndNoneGivesUnsupported) {
  // The recorder is shared by the whole process, so the test starts from none and clears it again
  // at the end; otherwise later tests would record through the program's preferences.
  MonitoringPrefs_SetRecorder(nullptr);
  EXPECT_EQ(MonitoringPrefs_RecordConfiguredDevice(nullptr, false), kMXPStatus_Unsupported);
  MonitoringPrefsRecord_Register();
  // The null record tells the two cases apart without storing anything: BadArgument can only come
  // from the registered function, which refuses before it uses the preferences.
  EXPECT_EQ(MonitoringPrefs_RecordConfiguredDevice(nullptr, false), kMXPStatus_BadArgument);
  MonitoringPrefs_SetRecorder(nullptr);
}

}  // namespace
