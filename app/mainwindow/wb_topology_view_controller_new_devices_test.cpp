/*
 * Drives the pull-down without a real popup in all but the screenshot test: the fixture emits the
 * menu's show and hide signals and reads the resulting actions back as plain values. Records are
 * built by hand and fed to the controller as list changes, and choices are made by triggering the
 * actions. The cases check merging and counting, the section titles, the interface switch and what
 * a choice starts, with a recorder standing in for the assistant. The controller keeps a pointer
 * to its delegate, so it has to be destroyed before it.
 */
#include "app/mainwindow/wb_topology_view_controller.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "core/platform/system_version.h"
#include "core/wifi/wifi_test_support.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/topo_render/topo_render.h"
#include "topology/engine/topo_discovery.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the same table as the controller, so expectations hold in whatever language the test runs.
// Unlike the controller's lookup it has no fallback for a missing text.
QString Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return QString::fromStdString(text->str());
}

// Flags of the device-info element.
constexpr uint16_t kUnconfigured = 0x0002;
// Adds up to 0x0882 and contains the unconfigured bit 0x0002, so these records count as new
// devices too.
constexpr uint16_t kStreamingReceiver = 0x0002 | 0x0080 | 0x0800;  // station only, audio

// The network name is the same throughout; records differ by address, product and flags.
wb::Ref<wb::Dictionary> ScanRecord(const char* bssid, uint8_t productID, uint16_t flags = kUnconfigured) {
  ScanRecordFields fields;
  fields.ssid = "Wavebox Setup";
  fields.bssid = bssid;
  fields.ie = DeviceInfoIE(productID, flags);
  return MakeRecord(fields);
}

// A certified accessory: no device-info element, its accessory element
// announcing the accessory configuration.
wb::Ref<wb::Dictionary> AccessoryRecord(const char* bssid) {
  ScanRecordFields fields;
  fields.ssid = "Speaker Setup";
  fields.bssid = bssid;
  fields.ie = AccessoryIE({1, 2}, 4);
  return MakeRecord(fields);
}

// Two calls with the same arguments give equal but separate records, which lets a test remove an
// entry through a copy.
wb::Ref<wb::Dictionary> RemoteRecord(const char* name, const char* mac) {
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  record->set("name", wb::MakeString(name));
  record->set("raMA", wb::MakeString(mac));
  return record;
}

// The comparison operator lets a test compare an entire menu in one expectation. Headers have tag
// 0, because an unset property converts to 0.
struct MenuItem {
  QString title;
  int tag;
  bool enabled;
  bool checked;
  bool operator==(const MenuItem&) const = default;
};

// GoogleTest prints mismatching items through this operator.
std::ostream& operator<<(std::ostream& out, const MenuItem& item) {
  return out << "{" << item.title.toStdString() << ", " << item.tag << ", " << item.enabled << ", " << item.checked << "}";
}

// The MAC addresses the delegate starts the assistant for, from now on
// (the delegate's main window is the controller); no assistant opens.
std::vector<std::string>& RecordAssistantStarts(WaveboxUtilityDeskelAppDelegate& appDelegate,
                                                WBTopologyViewController* controller) {
  // Static so that the lambda, which captures nothing, can still reach it after this function has
  // returned. Every call empties it, and references from earlier calls refer to the same vector.
  static std::vector<std::string> starts;
  starts.clear();
  WaveboxUtilityDeskelAppDelegate::URLAssistantSteps steps;
  steps.makeAssistant = [](const wb::Dictionary* parameters, WaveboxAssistantControllerDelegate*, QWidget*) {
    const wb::Value* mac = parameters->get(kWaveboxAssistantParam_DeviceMACAddr);
    // A missing address is recorded as an empty string, so a start without one still shows up in
    // the comparison.
    starts.push_back(mac && mac->asString() ? mac->asString()->str() : std::string());
    return std::unique_ptr<WaveboxAssistantController>();
  };
  steps.pauseDiscovery = [] {};
  appDelegate.setURLAssistantSteps(steps);
  appDelegate.setMainWindow(controller, controller);
  return starts;
}

// A controller over an engine that is never started, its pull-down's menu
// opened the way the button opens it.
class NewDevicesMenuTest : public ::testing::Test {
 protected:
  // The preferences come before the controller, whose setup options take a pointer to them.
  void SetUp() override {
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    WaveboxUtilityDeskelAppDelegate_Install(&m_appDelegate);
    remake(&m_appDelegate);
  }
  // A fresh controller with empty lists.
  void remake(WaveboxUtilityDeskelAppDelegate* appDelegate) {
    // Destroys the old controller first; the assignment alone would build the new one while the
    // old one still exists.
    m_controller.reset();
    m_controller = std::make_unique<WBTopologyViewController>();
    m_controller->resize(760, 560);
    WBTopologyViewController::SetupOptions options;
    options.prefs = m_prefs.get();
    options.startDiscovery = [](TopoDiscovery*) {};
    m_controller->setup(appDelegate, options);
  }
  void TearDown() override {
    // The controller goes before the delegate is uninstalled, since its setup was given that
    // delegate.
    m_controller.reset();
    WaveboxUtilityDeskelAppDelegate_Install(nullptr);
  }

  QMenu* menu() const { return m_controller->newDevicesPopUp()->menu(); }
  // Emitting the signal runs the controller's slot directly, so the actions are complete when they
  // are read. This depends on the signals being connected, which happens at the first list change
  // or layout and not in setup.
  std::vector<MenuItem> open() {
    emit menu()->aboutToShow();
    std::vector<MenuItem> items;
    for (QAction* action : menu()->actions()) {
      if (action->isSeparator()) {
        items.push_back({"---", 0, false, false});
      } else {
        items.push_back({action->text(), action->property("tag").toInt(), action->isEnabled(), action->isChecked()});
      }
    }
    return items;
  }
  // Must follow open(), otherwise the controller still takes the menu for open and keeps the
  // button's title frozen.
  void close() { emit menu()->aboutToHide(); }
  // The returned action is good until the next open(), which clears the menu and deletes it.
  QAction* item(const QString& title) const {
    for (QAction* action : menu()->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  static QString defaultName(const wb::Dictionary* record) {
    return QString::fromStdString(WBTopologyViewController::defaultBaseNameForUnconfiguredItem(record).value_or(""));
  }

  TopoRenderEnvironment m_environment;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  WaveboxUtilityDeskelAppDelegate m_appDelegate;
  // Declared last and therefore destroyed first, while the preferences and the delegate it was
  // given still exist.
  std::unique_ptr<WBTopologyViewController> m_controller;
};

TEST_F(NewDevicesMenuTest, OneDeviceSeenOnTwoRadiosIsOneItemAndCountsOnce) {
  EXPECT_TRUE(m_controller->newDevicesPopUp()->isHidden()) << "hidden until the first list change";
  // Product 0 of a plain base station has no default name: neither listed nor counted.
  m_controller->unconfiguredWaveboxNetworkAdded(ScanRecord("02:00:00:00:00:07", 0).get());
  EXPECT_EQ(WBTopologyViewController::defaultBaseNameForUnconfiguredItem(ScanRecord("02:00:00:00:00:07", 0).get()),
            std::nullopt);
  EXPECT_TRUE(m_controller->newDevicesPopUp()->isHidden());
  const auto twoFour = ScanRecord("02:00:00:a1:b2:c3", 120);
  // Same address as above except for the first octet, 06 in place of 02, the way a second radio of
  // one device differs.
  const auto five = ScanRecord("06:00:00:a1:b2:c3", 120);
  m_controller->unconfiguredWaveboxNetworkAdded(twoFour.get());
  EXPECT_FALSE(m_controller->newDevicesPopUp()->isHidden());
  m_controller->unconfiguredWaveboxNetworkAdded(five.get());
  const QString name = defaultName(twoFour.get());
  // The default name ends in the last six digits of the address without colons, which both radios
  // share.
  ASSERT_TRUE(name.endsWith(" a1b2c3")) << name.toStdString();
  EXPECT_EQ(m_controller->newDevicesPopUp()->text(), Localized("NewAndRemoteDevicesWithCount").replace("%@", "1"));
  const std::vector<MenuItem> items = open();
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0], (MenuItem{Localized("NewBaseStations"), 0, false, false}));
  EXPECT_EQ(items[1], (MenuItem{name, 1, true, false}));
  // Counts across the whole menu, so a second item further down would be noticed as well.
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const MenuItem& i) { return i.tag == 1; }), 1);
  // While the menu is open the title stays; it follows again once it closed.
  m_controller->unconfiguredWaveboxNetworkAdded(ScanRecord("02:00:00:00:00:99", 121).get());
  EXPECT_EQ(m_controller->newDevicesPopUp()->text(), Localized("NewAndRemoteDevicesWithCount").replace("%@", "1"));
  close();
  EXPECT_EQ(m_controller->newDevicesPopUp()->text(), Localized("NewAndRemoteDevicesWithCount").replace("%@", "2"));
  // Removing one radio's record takes both out.
  m_controller->unconfiguredWaveboxNetworkRemoved(five.get());
  // The remaining device is the one ending in 99, added while the menu was open.
  EXPECT_EQ(m_controller->uniquedUnconfiguredWaveboxNetwork().size(), 1u);
  EXPECT_EQ(m_controller->newDevicesPopUp()->text(), Localized("NewAndRemoteDevicesWithCount").replace("%@", "1"));
}

TEST_F(NewDevicesMenuTest, TheHeaderNamesWhatKindsOfDeviceAreNew) {
  struct Case {
    const char* what;
    std::vector<wb::Ref<wb::Dictionary>> records;
    const char* header;
  };
  const std::vector<Case> cases{
      {"nothing new", {}, "NoUnconfiguredDevices"},
      {"base stations", {ScanRecord("02:00:00:00:00:01", 120), ScanRecord("02:00:00:00:00:02", 121)}, "NewBaseStations"},
      {"streaming receivers only",
       {ScanRecord("02:00:00:00:00:03", 118, kStreamingReceiver), ScanRecord("02:00:00:00:00:04", 118, kStreamingReceiver)},
       "NewSonacastSpeakers"},
      {"a base station and an accessory",
       {ScanRecord("02:00:00:00:00:05", 120), AccessoryRecord("02:00:00:00:00:06")},
       "NewBaseStationsAndSonacastDevices"},
  };
  for (const Case& c : cases) {
    // A new controller per case, as the lists would otherwise carry over and change the title.
    remake(&m_appDelegate);
    for (const auto& record : c.records) m_controller->unconfiguredWaveboxNetworkAdded(record.get());
    // As the window's first layout does.
    m_controller->handleFrameResize();
    const std::vector<MenuItem> items = open();
    ASSERT_FALSE(items.empty()) << c.what;
    EXPECT_EQ(items[0], (MenuItem{Localized(c.header), 0, false, false})) << c.what;
    // The addresses within a case end differently, so merging must not reduce the number.
    EXPECT_EQ(m_controller->uniquedUnconfiguredWaveboxNetwork().size(), c.records.size()) << c.what;
    close();
  }
}

TEST_F(NewDevicesMenuTest, RemoteBaseStationsAppearOnlyWhereTheSystemPolicyAllowsThem) {
  m_controller->remoteWaveboxBaseStationAdded(RemoteRecord("Far Base", "02:00:00:00:00:31").get());
  m_controller->remoteWaveboxBaseStationAdded(RemoteRecord("cabin base", "02:00:00:00:00:32").get());
  // The records are kept whatever the system version; the policy applies when the menu is built.
  EXPECT_EQ(m_controller->remoteBaseStations().size(), 2u);
  const std::vector<MenuItem> items = open();
  const bool remoteSection = std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return i.tag == 2; });
  // This system's version compares as at least 10.15: no remote section.
  EXPECT_EQ(remoteSection, !SystemVersion_IsAtLeast10_15());
  // The full comparison shows that the section's separator and its header are missing as well, not
  // just its items.
  EXPECT_EQ(items, std::vector<MenuItem>{(MenuItem{Localized("NoUnconfiguredDevices"), 0, false, false})});
  close();
  // A newly built record, not the one added, so this exercises removal by equal content.
  m_controller->remoteWaveboxBaseStationRemoved(RemoteRecord("Far Base", "02:00:00:00:00:31").get());
  ASSERT_EQ(m_controller->remoteBaseStations().size(), 1u);
}

TEST_F(NewDevicesMenuTest, InterfacesAreListedFromTwoWithTheCurrentOneChecked) {
  m_controller->networkInterfaceAddedDisplayName("wlan0", "Wi-Fi");
  EXPECT_EQ(open().size(), 1u) << "one interface: no section";
  close();
  // Added second but expected first below: the sort ignores case and puts "ethernet" before
  // "Wi-Fi".
  m_controller->networkInterfaceAddedDisplayName("eth0", "ethernet");
  // Ignored: an interface already listed, an empty name or display name.
  m_controller->networkInterfaceAddedDisplayName("eth0", "Other");
  m_controller->networkInterfaceAddedDisplayName("eth1", "");
  m_controller->networkInterfaceAddedDisplayName("", "Nameless");
  const std::vector<MenuItem> before = open();
  // Neither interface is checked yet, because the engine has no current one that matches.
  EXPECT_EQ(before, (std::vector<MenuItem>{{Localized("NoUnconfiguredDevices"), 0, false, false},
                                           {"---", 0, false, false},
                                           {Localized("NetworkInterfaces"), 0, false, false},
                                           {"ethernet", 3, true, false},
                                           {"Wi-Fi", 3, true, false}}));
  // Choosing one switches the engine to it.
  QAction* wifi = item("Wi-Fi");
  // Goes through the menu's triggered signal, as a click would, and so reaches the controller's
  // selection slot.
  wifi->trigger();
  close();
  TopoDiscovery* engine = m_controller->topoManager()->topoDiscoverer();
  // The engine takes on the new interface through the main loop, so the test keeps it turning for
  // up to five seconds.
  SpinMainLoopPollingUntil([&] { return engine->currentNetworkInterface() == "wlan0"; }, std::chrono::seconds(5));
  ASSERT_EQ(engine->currentNetworkInterface(), "wlan0");
  const std::vector<MenuItem> after = open();
  // Reopening rebuilds the items, so the check mark seen here comes from the engine's state and
  // not from the item that was triggered.
  EXPECT_EQ(after.back(), (MenuItem{"Wi-Fi", 3, true, true}));
  EXPECT_EQ(after[after.size() - 2], (MenuItem{"ethernet", 3, true, false}));
  close();
  // A removed interface leaves the list.
  m_controller->networkInterfaceRemoved("eth0");
  // One interface is left, which drops the whole section and leaves the single header for no new
  // devices.
  EXPECT_EQ(open().size(), 1u);
}

TEST_F(NewDevicesMenuTest, ChoicesStartTheAssistantOrWithAltOrCtrlAConfigureSession) {
  RecordingUIHost host;
  const auto base = ScanRecord("02:00:00:00:00:41", 120);
  // The controller copies the entries of a reported record, so this flag travels with the listed
  // one to the delegate.
  base->set("KEY_REQUIRES_JOIN", wb::MakeBoolean(true));
  const auto accessory = AccessoryRecord("02:00:00:00:00:42");
  struct Case {
    const char* what;
    const wb::Dictionary* record;
    bool alt, ctrl;
    std::vector<std::string> sessions;
    std::vector<std::string> assistants;
  };
  // An accessory is not of the base station kind, so Alt makes no difference to it and the
  // assistant starts. The two key cases with a base station open a session and no assistant.
  const std::vector<Case> cases{
      {"no key", base.get(), false, false, {}, {"02:00:00:00:00:41"}},
      {"Alt: edit it unconfigured", base.get(), true, false, {"configureUnconfigured"}, {}},
      {"Ctrl: join it first", base.get(), false, true, {"joinUnconfigured"}, {}},
      {"Alt with an accessory", accessory.get(), true, false, {}, {"02:00:00:00:00:42"}},
  };
  for (const Case& c : cases) {
    // A delegate per case, so that its list of sessions starts empty.
    WaveboxUtilityDeskelAppDelegate appDelegate;
    // With no paused node the delegate allows writing, which enables the device items.
    appDelegate.setPausedNodeCount([] { return 0; });
    remake(&appDelegate);
    std::vector<std::string>& assistants = RecordAssistantStarts(appDelegate, m_controller.get());
    m_controller->unconfiguredWaveboxNetworkAdded(base.get());
    m_controller->unconfiguredWaveboxNetworkAdded(accessory.get());
    open();
    // Set before the trigger, because the controller reads the keys at the moment of the choice.
    host.modifiers.option = c.alt;
    host.modifiers.command = c.ctrl;
    QAction* chosen = item(defaultName(c.record));
    ASSERT_NE(chosen, nullptr) << c.what;
    ASSERT_TRUE(chosen->isEnabled()) << c.what;
    chosen->trigger();
    close();
    std::vector<std::string> sessions;
    for (const auto& session : appDelegate.configSessions().sessions()) {
      // Joining first and editing unconfigured both create a session; this flag is what tells them
      // apart.
      sessions.push_back(session->justJoining() ? "joinUnconfigured" : "configureUnconfigured");
    }
    EXPECT_EQ(sessions, c.sessions) << c.what;
    EXPECT_EQ(assistants, c.assistants) << c.what;
    ASSERT_NE(m_controller->unconfiguredInProgress(), nullptr) << c.what;
    EXPECT_EQ(defaultName(m_controller->unconfiguredInProgress()), defaultName(c.record)) << c.what;
    // Its success takes it out of the list.
    m_controller->removeUnconfiguredNetworkOnSuccess();
    // Two devices were listed, so one left means that just the chosen one was removed.
    EXPECT_EQ(m_controller->uniquedUnconfiguredWaveboxNetwork().size(), 1u) << c.what;
    EXPECT_EQ(m_controller->unconfiguredInProgress(), nullptr);
    // The delegate of this case dies at the end of the loop body, so the controller that points to
    // it must go first.
    m_controller.reset();
  }
  remake(&m_appDelegate);
  std::vector<std::string>& assistants = RecordAssistantStarts(m_appDelegate, m_controller.get());
  // Headers do nothing, and devices cannot be chosen while a device is paused.
  m_appDelegate.setPausedNodeCount([] { return 1; });
  m_controller->unconfiguredWaveboxNetworkAdded(base.get());
  const std::vector<MenuItem> items = open();
  // One header and one device: no interfaces were added, and the remote section is absent on this
  // system.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[1].enabled);
  // The header is disabled and stands for no record, so neither an assistant starts nor a device
  // becomes the one in progress.
  item(Localized("NewBaseStations"))->trigger();
  EXPECT_TRUE(assistants.empty());
  EXPECT_EQ(m_controller->unconfiguredInProgress(), nullptr);
}

// For review: the pull-down's menu with new devices and two interfaces.
TEST_F(NewDevicesMenuTest, PullDownScreenshot) {
  m_controller->unconfiguredWaveboxNetworkAdded(ScanRecord("02:00:00:a1:b2:c3", 120).get());
  m_controller->unconfiguredWaveboxNetworkAdded(ScanRecord("02:00:00:d4:e5:f6", 118, kStreamingReceiver).get());
  m_controller->networkInterfaceAddedDisplayName("eth0", "Ethernet");
  m_controller->networkInterfaceAddedDisplayName("wlan0", "Wi-Fi");
  // The window must really be on screen for grabbing, unlike in the other tests.
  m_controller->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller.get()));
  QPushButton* pullDown = m_controller->newDevicesPopUp();
  SaveScreenshot("new-devices-pull-down-title", pullDown->grab().toImage());
  // Opens the real popup at the button's lower left corner; Qt itself then emits the signal that
  // fills the menu.
  menu()->popup(pullDown->mapToGlobal(QPoint(0, pullDown->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu()));
  SaveScreenshot("new-devices-pull-down-menu", menu()->grab().toImage());
  menu()->hide();
}

}  // namespace
