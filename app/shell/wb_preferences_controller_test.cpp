// The preferences window over preferences in a folder of the test's own and
// the monitoring agent's notifications on a private session bus, watched
// from a second connection as the agent would.
#include "app/shell/wb_preferences_controller.h"

#include "app/mainwindow/wb_preferences_window_service.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/system_version.h"
#include "host/notify/distributed_notifications.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/executor.h"
#include "testing/host_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Gives each test two connections to one private bus: the window posts through m_center, and
// m_agent listens in the agent's place and notes what arrives in `heard`. Preferences go to a
// temporary folder, so the user's own settings are not touched.
class PreferencesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_bus.address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(m_folder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_folder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_local);
    m_center = wb::DistributedNotificationCenter::Create(m_bus.address());
    m_agent = wb::DistributedNotificationCenter::Create(m_bus.address());
    // Checked before anything else, since the tests count what crosses from one connection to the
    // other.
    ASSERT_TRUE(m_center->isDistributed() && m_agent->isDistributed());
    for (const char* name : {kMonitoringAgent_QuitNotification, "com.vanto.wavebox.agent"}) {
      // Delivery goes through the main thread's executor, so `heard` needs no lock, but it fills
      // only while the main loop is being run.
      m_agent->addObserver(name, MainThreadExecutor(), [this](const wb::Notification& note) {
        heard.push_back(note.name == kMonitoringAgent_QuitNotification ? "quit" : "reload");
      });
    }
  }
  // The constructor reads the stored settings, so anything a test wants shown must be stored
  // before this call.
  std::unique_ptr<WBPreferencesController> open() {
    return std::make_unique<WBPreferencesController>(*m_prefs, *m_center);
  }
  // Writes straight to the preferences and posts nothing, so whatever is heard later comes from
  // the window.
  void setAgent(const char* key, wb::ValuePtr value) {
    ASSERT_EQ(m_prefs->setDomainValue("com.vanto.wavebox.agent", key, value.get()), kMXPStatus_NoError);
  }
  wb::ValuePtr agent(const char* key) { return m_prefs->copyDomainValue("com.vanto.wavebox.agent", key); }
  // A missing value or one of another type matches neither true nor false, so a check for false
  // also proves that something was stored.
  bool agentIs(const char* key, bool value) {
    wb::ValuePtr stored = agent(key);
    return stored && stored->isBoolean() && stored->asBoolean()->value() == value;
  }
  // Waits until the agent heard `count` notifications (and a little more for any extra).
  Strings heardAfter(size_t count) {
    // Runs the main loop until enough has arrived, then for another 100 ms to catch surplus
    // notifications. A count of 0 makes the first wait end at once.
    SpinMainLoopPollingUntil([&] { return heard.size() >= count; });
    SpinMainLoopPollingUntil([] { return false; }, std::chrono::milliseconds(100));
    Strings out;
    // Empties the record, so the next call reports just what came after this one.
    out.swap(heard);
    return out;
  }
  bool markerExists() const { return QFileInfo::exists(QString::fromStdString(MonitoringAgent_MarkerPath(*m_prefs))); }

  // Declared ahead of the connections so that the bus outlives them; likewise the folder and the
  // local centre come before the preferences that use them.
  wb::testing_support::PrivateSessionBus m_bus;
  QTemporaryDir m_folder;
  wb::NotificationCenter m_local;
  std::unique_ptr<wb::Preferences> m_prefs;
  std::unique_ptr<wb::DistributedNotificationCenter> m_center, m_agent;
  Strings heard;
};

// The cases share one set of preferences and build on each other: the third still has updates on
// and the launch check off from the second, and the last still shows "Daily" from the third.
TEST_F(PreferencesWindowTest, TheWindowShowsTheStoredSettingsAndOneWeekForAnUnknownInterval) {
  struct Case {
    const char* what;
    std::function<void()> store;
    bool onLaunch, updates;
    const char* item;
    bool monitor, configured, wideArea;
  };
  // The wide-area box is filled only on systems where it is visible, so the expected state depends
  // on the running system.
  const bool wideAreaShown = SystemVersion_IsAtLeast10_9();
  const std::vector<Case> cases{
      {"an empty agent domain", [] {}, true, false, "Weekly", false, false, false},
      {"an interval of no item, updates on",
       [&] {
         // Matches no item of the list, so the window has to fall back to "Weekly".
         setAgent("monitorUpdatesInterval", wb::MakeNumber(12345));
         setAgent("monitorUpdates", wb::MakeBoolean(true));
         m_prefs->setValue("dontCheckForUpdates", wb::MakeBoolean(true).get());
       },
       false, true, "Weekly", false, false, false},
      {"a daily interval, monitoring of configured devices only, wide area on",
       [&] {
         setAgent("monitorUpdatesInterval", wb::MakeNumber(86400));
         setAgent("monitorProblems", wb::MakeBoolean(true));
         setAgent("monitorFiltered", wb::MakeBoolean(true));
         setAgent("noWideAreaBrowsing", wb::MakeBoolean(false));
       },
       false, true, "Daily", true, true, wideAreaShown},
      {"values that are no Booleans count as off",
       [&] {
         // A number 1 and the text "YES" replace the stored Booleans. Wide area stays checked,
         // because its own setting is still the false stored by the third case.
         setAgent("monitorProblems", wb::MakeNumber(1));
         setAgent("monitorUpdates", wb::MakeString("YES"));
       },
       false, false, "Daily", false, false, wideAreaShown},
  };
  for (const Case& c : cases) {
    c.store();
    // A new window for each case, because the controls are filled during construction.
    auto window = open();
    EXPECT_EQ(window->checkForUpdatesOnLaunchCheckbox()->isChecked(), c.onLaunch) << c.what;
    EXPECT_EQ(window->checkForUpdatesAutomaticallyCheckbox()->isChecked(), c.updates) << c.what;
    EXPECT_EQ(window->checkForUpdatesPopupbox()->isEnabled(), c.updates) << c.what;
    EXPECT_EQ(window->checkForUpdatesPopupbox()->currentText().toStdString(), c.item) << c.what;
    EXPECT_EQ(window->monitorDevicesCheckbox()->isChecked(), c.monitor) << c.what;
    EXPECT_EQ(window->monitorDevicesConfiguredCheckbox()->isEnabled(), c.monitor) << c.what;
    EXPECT_EQ(window->monitorDevicesConfiguredCheckbox()->isChecked(), c.configured) << c.what;
    // Follows monitoring on every system, as the box is enabled or disabled before the system
    // version is looked at.
    EXPECT_EQ(window->monitorDevicesHailnetCheckbox()->isEnabled(), c.monitor) << c.what;
    EXPECT_EQ(window->monitorDevicesHailnetCheckbox()->isChecked(), c.wideArea) << c.what;
  }
  // Showing never writes: the unknown interval stays until an item is chosen.
  wb::ValuePtr interval = agent("monitorUpdatesInterval");
  ASSERT_TRUE(interval && interval->asNumber());
  // The interval the third case stored, which opening two windows over it has not changed.
  EXPECT_EQ(interval->asNumber()->int64Value(), 86400);
  EXPECT_EQ(heardAfter(0), Strings{});
}

// The marker and the agent's quit follow both kinds of monitoring; switching
// monitoring off writes its two companions every time, and each write is
// followed by its own reload notification.
TEST_F(PreferencesWindowTest, MonitoringOffQuitsTheAgentOnlyWithUpdatesOffAndEveryWriteIsAnnounced) {
  auto window = open();
  // A click by code toggles the box and sends clicked, so the handler runs as it does for a user.
  window->monitorDevicesCheckbox()->click();  // on
  EXPECT_TRUE(agentIs("monitorProblems", true));
  EXPECT_TRUE(markerExists());
  EXPECT_EQ(heardAfter(1), Strings{"reload"});
  EXPECT_TRUE(window->monitorDevicesConfiguredCheckbox()->isEnabled());

  window->checkForUpdatesAutomaticallyCheckbox()->click();  // updates on
  EXPECT_TRUE(window->checkForUpdatesPopupbox()->isEnabled());
  EXPECT_EQ(heardAfter(1), Strings{"reload"});
  window->monitorDevicesCheckbox()->click();  // off, updates still on: the agent stays
  EXPECT_TRUE(markerExists());
  // One reload for each of the three writes: the filter flag, wide-area browsing and
  // monitorProblems. There is no quit, since monitorUpdates is still true.
  EXPECT_EQ(heardAfter(3), (Strings{"reload", "reload", "reload"}));
  EXPECT_TRUE(agentIs("monitorFiltered", false));
  EXPECT_TRUE(agentIs("noWideAreaBrowsing", true));
  EXPECT_FALSE(window->monitorDevicesConfiguredCheckbox()->isEnabled());
  EXPECT_FALSE(window->monitorDevicesHailnetCheckbox()->isChecked());

  window->checkForUpdatesAutomaticallyCheckbox()->click();  // updates off: the agent goes
  EXPECT_FALSE(markerExists());
  // The order matters: the changed value is stored and announced first, and the marker step then
  // finds both kinds off and posts the quit.
  EXPECT_EQ(heardAfter(2), (Strings{"reload", "quit"}));
  window->monitorDevicesCheckbox()->click();
  window->monitorDevicesCheckbox()->click();  // off again, with both companions as they were
  // Switching on gives one reload; switching off gives three and then the quit, five in all. The
  // two dependent settings are written again although their values do not change.
  EXPECT_EQ(heardAfter(5), (Strings{"reload", "reload", "reload", "reload", "quit"}));
  EXPECT_TRUE(agentIs("monitorFiltered", false));
  EXPECT_TRUE(agentIs("noWideAreaBrowsing", true));
  EXPECT_TRUE(agentIs("monitorProblems", false));
}

TEST_F(PreferencesWindowTest, EachControlWritesItsOwnSetting) {
  wb::Ref<wb::Dictionary> configured = wb::Dictionary::create();
  wb::Ref<wb::Dictionary> device = wb::Dictionary::create();
  device->set("deviceName", wb::MakeString("Attic"));
  device->set("monitorProblems", wb::MakeBoolean(true));
  configured->set("02:10:00:00:00:01", device);
  // Goes into the application's domain, where the window looks for configured devices, and not
  // into the agent's.
  ASSERT_EQ(m_prefs->setValue("configuredWaveboxIDs", configured.get()), kMXPStatus_NoError);
  // Has to be stored before the window opens: otherwise the dependent boxes would be disabled, and
  // clicking a disabled box does nothing.
  setAgent("monitorProblems", wb::MakeBoolean(true));
  auto window = open();

  window->monitorDevicesConfiguredCheckbox()->click();  // on: the configured devices become the filter
  EXPECT_TRUE(agentIs("monitorFiltered", true));
  wb::ValuePtr filter = agent("monitorFilter");
  ASSERT_TRUE(filter && filter->asDictionary());
  EXPECT_TRUE(wb::ValueEquals(filter.get(), configured.get()));
  // One click makes two writes, the flag and the filter, and each has its own reload.
  EXPECT_EQ(heardAfter(2), (Strings{"reload", "reload"}));
  // Without configured devices the filter goes.
  ASSERT_EQ(m_prefs->setValue("configuredWaveboxIDs", nullptr), kMXPStatus_NoError);
  window->monitorDevicesConfiguredCheckbox()->click();
  // The first click switches filtering off with one write; this one switches it on again with two,
  // the second storing null and so removing the filter. That makes the three reloads expected
  // below.
  window->monitorDevicesConfiguredCheckbox()->click();
  EXPECT_FALSE(agent("monitorFilter"));
  EXPECT_EQ(heardAfter(3), (Strings{"reload", "reload", "reload"}));

  // The box starts out clear because noWideAreaBrowsing was never stored, so a single click checks
  // it and stores false.
  window->monitorDevicesHailnetCheckbox()->click();  // on: wide-area browsing allowed
  EXPECT_TRUE(agentIs("noWideAreaBrowsing", false));
  QComboBox* interval = window->checkForUpdatesPopupbox();
  interval->setCurrentIndex(interval->findText(QStringLiteral("Monthly")));
  // Changing the index by code does not send activated, so the signal is sent by hand to stand for
  // the user's choice.
  emit interval->activated(interval->currentIndex());
  wb::ValuePtr seconds = agent("monitorUpdatesInterval");
  ASSERT_TRUE(seconds && seconds->asNumber());
  // The tag of "Monthly" is 30 days in seconds: 30 times 86400.
  EXPECT_EQ(seconds->asNumber()->int64Value(), 2592000);
  window->checkForUpdatesOnLaunchCheckbox()->click();  // off
  wb::ValuePtr dont = m_prefs->copyValue("dontCheckForUpdates");
  EXPECT_TRUE(dont && dont->isBoolean() && dont->asBoolean()->value());
  // The two reloads belong to the wide-area box and the interval; the launch checkbox adds none.
  EXPECT_EQ(heardAfter(2), (Strings{"reload", "reload"}));  // the program's own default is not the agent's

  window->show();
  window->adjustSize();
  SaveScreenshot(QStringLiteral("preferences"), window->grab().toImage());
}

// Tests the link between the command and the shell without opening a real window. The first check
// needs a process in which nothing has been registered yet.
TEST(PreferencesWindowService, TheCommandOpensWhatTheShellRegistered) {
  EXPECT_FALSE(WBPreferencesWindow_Show(nullptr));
  // A marker value that is never dereferenced. As it is not null, finding null afterwards proves
  // that the registered function ran and was handed the argument.
  QWidget* openedOver = reinterpret_cast<QWidget*>(1);
  WBPreferencesWindow_Register([&](QWidget* over) { openedOver = over; });
  EXPECT_TRUE(WBPreferencesWindow_Show(nullptr));
  EXPECT_EQ(openedOver, nullptr);
  // The registered function refers to a local variable, so it is removed before that variable goes
  // out of scope.
  WBPreferencesWindow_Register(nullptr);
}

}  // namespace
