/*
 * Drives the topology main window, its view controller and the application delegate through real
 * Qt events, with devices fed in by hand instead of found by discovery. The base fixture gives
 * every test its own preferences folder and a shared application delegate; a test then builds
 * either a bare controller or the full window and reports nodes from a fixture file to the
 * topology manager. Time-dependent behaviour runs on a manual clock, so a test advances the clock
 * and then spins the main loop until the result shows. A derived fixture adds a simulated Wi-Fi
 * radio and plays application state changes against the shared Wi-Fi object. Controllers and
 * windows must go before the delegate they were set up with.
 */
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate_urls_test_support.h"
#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_topo_window_controller.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/desktop_seams.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_device_services.h"
#include "core/platform/localized_strings.h"
#include "host/notify/notification_center.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "testing/fixtures/simulated_wifi_environment.h"
#include "testing/topo_render/topo_render.h"
#include "topology/engine/topo_archive.h"
#include "topology/nodes/topo_tree.h"
#include "update/data_cache_install.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <map>

namespace {

// Lets a test hold modifier keys down without a keyboard: whatever is in the public field is what
// callers asking for the current modifiers get.
class OptionKeyHost final : public UIHost {
 public:
  OptionKeyHost() { UIHost_Install(this); }
  // Leaves no host installed rather than bringing back an earlier one, so two of these must not
  // overlap in lifetime.
  ~OptionKeyHost() override { UIHost_Install(nullptr); }
  UIModifiers currentModifiers() override { return modifiers; }
  UIModifiers modifiers;
};

// Every value becomes a string. Keys that need a number, such as syWV, have to be set on the
// returned dictionary afterwards.
wb::Ref<wb::Dictionary> Record(std::initializer_list<std::pair<const char*, const char*>> entries) {
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  for (const auto& [key, value] : entries) record->set(key, wb::MakeString(value));
  return record;
}

// An unconfigured base station as a Wi-Fi scan finds it: its device-info
// element names the product and marks it unconfigured.
wb::Ref<wb::Dictionary> UnconfiguredScanRecord(const char* bssid, uint8_t productID = 120) {
  ScanRecordFields fields;
  fields.ssid = "Wavebox";
  fields.bssid = bssid;
  fields.ie = DeviceInfoIE(productID, 0x0002);
  return MakeRecord(fields);
}

// Looks the text up in the program's own string table, so the tests compare against the wording in
// use instead of a copy of it. The length is passed along, so the view needs no terminating zero.
QString Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size()));
}

// A main window over an engine that is never started, in a preferences
// folder of its own, with a fixture's devices reported as discovery would.
class MainWindowTest : public ::testing::Test {
 protected:
  // The delegate is installed here because a main window made through
  // WBTopoWindowController_Create takes the shared one and gets no delegate argument.
  void SetUp() override {
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(),
                                                wb::kPreferences_ApplicationDomain, &m_center);
    WaveboxUtilityDeskelAppDelegate_Install(&m_appDelegate);
  }
  void TearDown() override {
    // The controller was set up with the address of m_appDelegate, so it goes before the shared
    // delegate is cleared.
    m_controller.reset();
    WaveboxUtilityDeskelAppDelegate_Install(nullptr);
  }

  // A second call replaces the controller of the first, so a pointer from an earlier call dangles
  // from then on. The new controller is constructed before the old one is destroyed.
  WBTopologyViewController* makeController(QSize size = QSize(760, 560)) {
    m_controller = std::make_unique<WBTopologyViewController>();
    m_controller->resize(size);
    WBTopologyViewController::SetupOptions options;
    options.prefs = m_prefs.get();
    // Counts the request instead of starting the engine. The count runs on over all calls within
    // one test and is not reset with the controller.
    options.startDiscovery = [this](TopoDiscovery*) { ++m_discoveryStarts; };
    m_controller->setup(&m_appDelegate, options);
    return m_controller.get();
  }

  // The main window, its controller set up (discovery not started) before
  // the window shows, as the program does.
  std::unique_ptr<WBTopoWindowController> showMainWindow() {
    // Null makes the controller build its own layer manager over its view, the same way as in the
    // program. The caller owns the result.
    std::unique_ptr<WBTopoWindowController> shell(WBTopoWindowController_Create(nullptr));
    WBTopologyViewController::SetupOptions options;
    options.prefs = m_prefs.get();
    options.startDiscovery = [](TopoDiscovery*) {};
    // Must come before show(), which sets the controller up itself on first use and would then do
    // so without these options.
    shell->topologyViewController()->setup(&m_appDelegate, options);
    shell->show();
    return shell;
  }

  // The fixture's devices under a fresh Internet node, as the engine reports them.
  void report(NetTopoManager* manager, const char* fixtureName) {
    // A failed load ends this function but not the calling test, which carries on with no nodes
    // reported.
    TopoRenderFixture fixture;
    std::string error;
    ASSERT_TRUE(TopoRenderFixture_Load(std::string(WB_TOPO_FIXTURES "/") + fixtureName, &fixture, &error)) << error;
    auto internet = TopoInternetNode::create();
    manager->topologyNodeWasAddedTreeRoot(internet, internet);
    // Seeded with the Internet node, so a device whose parent is "internet" resolves like any
    // other. Devices must be listed after their parent: at() throws for an id not yet in the map.
    std::map<std::string, TopoNodePtr> nodes{{"internet", internet}};
    for (const TopoRenderDevice& device : fixture.devices) {
      auto node = TopoWaveboxDeviceNode::create();
      wb::Ref<wb::Dictionary> info = Record({{"raMA", device.mac.c_str()}, {"name", device.name.c_str()},
                                             {"syNm", device.name.c_str()}, {"syVs", "7.9.1"}});
      // The product ID has to be a number, which Record cannot store, so it is added before the
      // dictionary is handed to the node.
      info->set("syWV", wb::MakeNumber(device.productID));
      node->setInfo(info.get());
      node->setConfigReadStatus(device.readStatus);
      node->setDiscoveryStatus(device.discoveryStatus);
      // The node gets its info, statuses and parent first and is reported to the manager last, so
      // the manager meets a complete node already in its place in the tree.
      attachChildDeviceToParentWithConnectionMedium(node, nodes.at(device.parent), device.medium);
      nodes[device.id] = node;
      manager->topologyNodeWasAddedTreeRoot(node, internet);
    }
    // Leaves out the Internet node, so a test counting all layers has to add one. Each call
    // overwrites the number with that of the latest fixture.
    m_fixtureDevices = static_cast<int>(fixture.devices.size());
  }

  TopoRenderEnvironment m_environment;
  // Declared before m_prefs, which keeps its address, as the folder is declared before the
  // preferences stored in it. Members are destroyed in reverse order, so the preferences go first.
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  WaveboxUtilityDeskelAppDelegate m_appDelegate;
  std::unique_ptr<WBTopologyViewController> m_controller;
  int m_discoveryStarts = 0;
  int m_fixtureDevices = 0;
};

// Checks two things about a bare window: awakeFromNib puts a frame that is too small in one
// dimension back to the full minimum size, and the window stays fully transparent until it has
// painted.
TEST_F(MainWindowTest, TheWindowKeepsTheMinimumInBothDimensionsAndTurnsOpaqueWhenFirstPainted) {
  WBTopoWindow window;
  const QSize minimum = MinimumWindowSize();
  EXPECT_EQ(window.windowOpacity(), 0.0);
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(75, 81, 90));
  // A stored frame too narrow but tall enough: the minimum in both dimensions.
  window.setMinimumSize(0, 0);
  // The width is 100 below the minimum and the height 200 above it. The result must be exactly the
  // minimum, so the sufficient height is given up together with the width. The widget's own
  // minimum was lifted first, or Qt would have refused this size.
  window.resize(minimum.width() - 100, minimum.height() + 200);
  window.awakeFromNib();
  EXPECT_EQ(window.size(), minimum);
  // A frame larger in both stays as it is.
  window.resize(minimum + QSize(50, 60));
  window.awakeFromNib();
  EXPECT_EQ(window.size(), minimum + QSize(50, 60));

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Rendering the window runs its paint code at a known moment, so the opacity can be checked
  // without waiting for the screen to refresh.
  window.grab();
  EXPECT_EQ(window.windowOpacity(), 1.0);
}

// Looks at a window no delegate has been bound to, which shows the enabled state the form itself
// gives its items.
TEST_F(MainWindowTest, TheMenuBarCarriesItsTagsAndOnlyTheWorkingItemsAreEnabled) {
  WBTopoWindow window;
  ASSERT_NE(window.menuWithTag(1000), nullptr);
  ASSERT_NE(window.menuItemWithTag(4001), nullptr);
  ASSERT_NE(window.menuItemWithTag(4002), nullptr);
  std::map<QString, bool> enabled;
  for (QAction* item : window.findChildren<QAction*>()) {
    // Separators and entries that merely open a submenu are left out, since they are no commands
    // of their own.
    if (!item->isSeparator() && item->menu() == nullptr) enabled[item->objectName()] = item->isEnabled();
  }
  for (const auto& [name, isEnabled] : enabled) {
    // Until the application delegate binds the rest.
    const bool works = name == "actionQuit" || name == "actionClose" || name == "actionMinimize" ||
                       name == "actionZoom" || name == "actionServiceAndSupport" || name == "actionAcknowledgements";
    EXPECT_EQ(isEnabled, works) << name.toStdString();
  }
}

// The delegate decides from a count of paused nodes: no source for the count or a count above zero
// forbids writing, and zero allows it.
TEST_F(MainWindowTest, OnlyPausedNodesStopWritingToBaseStations) {
  struct Case {
    const char* state;
    int paused;
    bool writable;
  };
  // Busy and unsupported devices leave the rest writable; a paused read stops every write.
  const Case cases[] = {{"paused", 1, false}, {"busy", 0, true}, {"unsupported", 0, true}, {"writable", 0, true}};
  for (const Case& c : cases) {
    WaveboxUtilityDeskelAppDelegate appDelegate;
    // Before a count function is set the answer is no, so a delegate without an engine cannot be
    // taken for one with nothing paused.
    EXPECT_FALSE(appDelegate.canWriteToBaseStation()) << "no engine";
    // The state name is just a label for the failure message; the count is the one value that
    // reaches the delegate. The lambda refers to the loop's case, which outlives this delegate.
    appDelegate.setPausedNodeCount([&] { return c.paused; });
    EXPECT_EQ(appDelegate.canWriteToBaseStation(), c.writable) << c.state;
  }
  // Over a real engine with nothing paused.
  WBTopologyViewController* controller = makeController();
  // Setting up the controller connected m_appDelegate to its engine. The same call that gave false
  // for a delegate without one now gives true.
  EXPECT_TRUE(m_appDelegate.canWriteToBaseStation());
  EXPECT_EQ(controller->topoManager()->topoDiscoverer()->numPausedNodes(), 0);
}

// Runs setup twice over an existing SavedTopos folder, first without the option key and then with
// it. The folder must survive the first pass and be renamed in the second.
TEST_F(MainWindowTest, AltAtLaunchMovesTheSavedTopologiesAsideBeforeSetup) {
  std::string base;
  ASSERT_TRUE(TopoArchive_CopyBasePath(&base));
  const QString saved = QString::fromStdString(base + "/SavedTopos");
  for (const bool alt : {false, true}) {
    ASSERT_TRUE(QDir().mkpath(saved));
    // Has to be installed before makeController, because the modifiers are read while the
    // controller is being set up.
    OptionKeyHost host;
    host.modifiers.option = alt;
    makeController();
    EXPECT_EQ(QDir(saved).exists(), !alt) << alt;
    // The counter covers both passes: 1 after the first and 2 after the second, so moving the
    // folder aside does not keep discovery from starting.
    EXPECT_EQ(m_discoveryStarts, alt ? 2 : 1);
    m_controller.reset();
  }
  // The renamed folder keeps its old name plus a dash and a suffix. One match means the pass
  // without the key left no copy behind.
  EXPECT_EQ(QDir(QString::fromStdString(base)).entryList({"SavedTopos-*"}, QDir::Dirs).size(), 1);
}

// Feeds unconfigured networks to a shown main window and moves a manual clock past the ten-second
// mark. The assistant must start when all records share one default name and the user has not
// touched the window.
TEST_F(MainWindowTest, AutostartStartsTheAssistantOnceForOneUnconfiguredNetwork) {
  struct Case {
    const char* what;
    std::vector<wb::Ref<wb::Dictionary>> records;
    std::function<void(WBTopoWindowController&)> interaction;
    std::vector<std::string> started;
  };
  // The three interactions reach the window by different routes, a mouse press and a key press on
  // the content view and a triggered menu action. Any one of them must call the automatic start
  // off.
  auto click = [](WBTopoWindowController& c) { QTest::mouseClick(c.window()->contentView(), Qt::LeftButton); };
  auto key = [](WBTopoWindowController& c) { QTest::keyClick(c.window()->contentView(), Qt::Key_A); };
  auto menu = [](WBTopoWindowController& c) { c.window()->findChild<QAction*>("actionZoom")->trigger(); };
  // Two radios of one device: the same default name.
  const auto sameName = [] {
    // The two addresses differ in the first byte alone, 02 against 06, and count as one device. In
    // the table below, addresses ending in 01 and 04 count as two names and start nothing. The
    // address expected to start is that of the first record.
    return std::vector{UnconfiguredScanRecord("02:00:00:00:01:01"), UnconfiguredScanRecord("06:00:00:00:01:01")};
  };
  // A record as browsing gives it, with an empty BSSID. The assistant must then be started with
  // the raMA address, which is why the case expects the one ending in 03. Its product ID sits in
  // the nested txt dictionary.
  wb::Ref<wb::Dictionary> browsed = Record({{"name", "Base B"}, {"raMA", "02:00:00:00:00:03"}, {"BSSID", ""}});
  wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
  txt->set("syWV", wb::MakeNumber(120));
  browsed->set("txt", txt);
  const std::vector<Case> cases{
      {"one default name", sameName(), nullptr, {"02:00:00:00:01:01"}},
      {"empty BSSID", {browsed}, nullptr, {"02:00:00:00:00:03"}},
      {"two names", {UnconfiguredScanRecord("02:00:00:00:00:01"), UnconfiguredScanRecord("02:00:00:00:00:04")}, nullptr,
       {}},
      {"click", sameName(), click, {}},
      {"key press", sameName(), key, {}},
      {"menu choice", sameName(), menu, {}},
  };
  for (const Case& c : cases) {
    // A new clock for each case, so the 9 and 1 seconds below add up to 10 from the moment this
    // case's window was made.
    ManualClock clock;
    WaveboxUtilityDeskelAppDelegate appDelegate;
    RecordingURLAssistantSteps steps;
    steps.installIn(appDelegate);
    // Installed before the window controller is made, since the controller takes the shared
    // delegate at that point.
    WaveboxUtilityDeskelAppDelegate_Install(&appDelegate);
    std::unique_ptr<WBTopoWindowController> shell(WBTopoWindowController_Create(nullptr));
    shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell->window()));
    for (const auto& record : c.records) shell->topologyViewController()->unconfiguredWaveboxNetworkAdded(record.get());
    if (c.interaction) c.interaction(*shell);
    // One second short of the limit nothing may have started, even in the cases that will start
    // the assistant.
    clock.advance(std::chrono::seconds(9));
    QCoreApplication::processEvents();
    EXPECT_TRUE(steps.assistantsStarted.empty()) << c.what;
    clock.advance(std::chrono::seconds(1));
    // Returns as soon as an assistant starts. A case that expects none waits a short 100 ms to
    // give a wrong start the chance to appear, while the others may take up to 2 seconds.
    SpinMainLoopPollingUntil([&] { return !steps.assistantsStarted.empty(); },
                             std::chrono::milliseconds(c.started.empty() ? 100 : 2000));
    // Later checks never come: the timer fires once.
    clock.advance(std::chrono::seconds(30));
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.assistantsStarted, c.started) << c.what;
    // The assistant runs as a sheet on the main window, discovery paused.
    EXPECT_EQ(appDelegate.runningAssistant(), !c.started.empty()) << c.what;
    // In the cases that start nothing there may be no assistant controller, so its host window is
    // checked just when one exists.
    if (appDelegate.assistantController()) {
      EXPECT_EQ(appDelegate.assistantController()->hostWindow(), shell->window()) << c.what;
    }
    // The single "pause" also shows that discovery has not been resumed while the assistant is
    // still running.
    EXPECT_EQ(steps.discoverySteps, c.started.empty() ? std::vector<std::string>{} : std::vector<std::string>{"pause"})
        << c.what;
    // The window goes first because it uses this case's delegate, which dies at the end of the
    // loop body. The fixture's delegate is then put back so that the shared pointer does not
    // dangle.
    shell.reset();
    WaveboxUtilityDeskelAppDelegate_Install(&m_appDelegate);
  }
}

// The message is chosen by rank: unconfigured devices first, then remote ones, then more than one
// network interface, and otherwise the plain text. The remote case also has two interfaces, which
// shows that remote devices outrank them.
TEST_F(MainWindowTest, TheNoDevicesTextFollowsWhatTheListsHold) {
  struct Case {
    const char* what;
    bool unconfigured, remote;
    int interfaces;
    const char* key;
  };
  const Case cases[] = {
      {"nothing on one interface", false, false, 1, "NoFoundDevices"},
      {"nothing, no interface", false, false, 0, "NoFoundDevices"},
      {"nothing on two interfaces", false, false, 2, "NoFoundDevices.OtherDevicesInMenu"},
      {"remote", false, true, 2, "NoFoundDevices.RemoteDevicesInMenu"},
      {"unconfigured before remote", true, true, 2, "NoFoundDevices.NewDevicesInMenu"},
  };
  for (const Case& c : cases) {
    // A new controller per case starts with empty lists, so nothing added for one case can affect
    // the text of the next.
    WBTopologyViewController* controller = makeController();
    EXPECT_TRUE(controller->noFoundDevicesLabel()->isHidden());
    if (c.unconfigured) controller->unconfiguredWaveboxNetworkAdded(UnconfiguredScanRecord("02:00:00:00:00:09").get());
    if (c.remote) controller->remoteWaveboxBaseStationAdded(Record({{"name", "Far"}, {"raMA", "02:00:00:00:00:08"}}).get());
    for (int i = 0; i < c.interfaces; ++i) {
      // Names run eth0, eth1 and so on. Two interfaces are the smallest number that changes the
      // text; one gives the same message as none.
      controller->networkInterfaceAddedDisplayName("eth" + std::to_string(i), "Ethernet " + std::to_string(i));
    }
    controller->noDevicesFoundYet();
    EXPECT_FALSE(controller->noFoundDevicesLabel()->isHidden()) << c.what;
    EXPECT_EQ(controller->noFoundDevicesLabel()->text(), Localized(c.key)) << c.what;
  }
  // Once a base station has been seen the message stays away.
  WBTopologyViewController* controller = makeController();
  // Reporting a device marks the topology as seen and hides the activity indicator. A late
  // noDevicesFoundYet must then leave the label hidden.
  report(controller->topoManager(), "one_base_station.topo");
  EXPECT_TRUE(controller->deviceHasBeenSeen());
  EXPECT_TRUE(controller->activityIndicator()->isHidden());
  controller->noDevicesFoundYet();
  EXPECT_TRUE(controller->noFoundDevicesLabel()->isHidden());
}

// Set up before the window shows, as the program does: the first fitting
// sees a view that has not been laid out yet. Once the window is up, the
// stations found and after any later resize, every layer of the picture
// lies inside the visible area, and the area is drawn on.
TEST_F(MainWindowTest, ThePictureLiesInsideTheVisibleAreaAfterSetUpBeforeTheWindowShows) {
  std::unique_ptr<WBTopoWindowController> shell = showMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell->window()));
  WBTopologyViewController* controller = shell->topologyViewController();
  NetTopoView* view = controller->topoView();
  auto expectEveryLayerVisible = [&](const char* when) {
    // Layers move to their places by animation. Measured before the end, they would still be
    // somewhere along the way.
    TopoRender_FinishAnimations(view->scene());
    const QRect visible = view->viewport()->rect();
    int layers = 0;
    for (const auto& row : controller->topoManager()->rows()) {
      for (NetTopoObjectLayer* layer : row) {
        ++layers;
        // The layer's scene rectangle becomes a polygon in the viewport's coordinates, so scale
        // and scroll position are included before it is compared with the visible area.
        const QRect shown = view->mapFromScene(layer->sceneBoundingRect()).boundingRect();
        EXPECT_TRUE(visible.contains(shown)) << when << ": \"" << layer->label().toStdString() << "\" at "
                                             << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                             << shown.height() << " outside " << visible.width() << "x"
                                             << visible.height();
      }
    }
    EXPECT_EQ(layers, m_fixtureDevices + 1) << when << ": the Internet and each station";
    const QImage picture = view->viewport()->grab().toImage();
    int drawn = 0;
    for (int y = 0; y < picture.height(); y += 2) {
      // Samples every second pixel in both directions and counts those unlike the top left corner.
      // A picture of 400 by 300 pixels gives 200 times 150, or 30000 samples, of which more than
      // 1000 must differ.
      for (int x = 0; x < picture.width(); x += 2) drawn += picture.pixel(x, y) != picture.pixel(0, 0);
    }
    EXPECT_GT(drawn, 1000) << when << ": the visible area is one colour";
  };
  for (const char* fixture : {"one_base_station.topo", "wireless_distribution.topo"}) {
    SCOPED_TRACE(fixture);
    // The next report brings an Internet node of its own, so the previous tree must be gone or the
    // layer count would include both.
    controller->topoManager()->topologyDestroyEntireTree();
    QCoreApplication::processEvents();
    report(controller->topoManager(), fixture);
    expectEveryLayerVisible("found");
    // Growing and then shrinking by the same amount makes the view fit the picture twice more, the
    // second time at the size it started from.
    shell->window()->resize(shell->window()->size() + QSize(160, 120));
    QCoreApplication::processEvents();
    expectEveryLayerVisible("enlarged");
    shell->window()->resize(shell->window()->size() - QSize(160, 120));
    QCoreApplication::processEvents();
    expectEveryLayerVisible("back to its size");
  }
}

TEST_F(MainWindowTest, FittingKeepsTheScaleBetweenTheMinimumAndOneAndStopsCentringOnceTheUserScrolls) {
  // A small picture in a large view: scale 1.0, the picture fills the visible area.
  {
    // Declared inside the block because the next makeController call destroys this controller.
    WBTopologyViewController* controller = makeController(QSize(1200, 900));
    controller->show();
    report(controller->topoManager(), "one_base_station.topo");
    controller->syncTopoContentSize();
    NetTopoLayoutRootLayer* root = controller->topoView()->topoRootLayer();
    EXPECT_EQ(root->layoutScale(), 1.0);
    EXPECT_EQ(root->frame().size(), controller->topoView()->visibleContentSize());
    // Both requests lie outside the permitted range and are clamped: 3.0 stays at 1.0, and 0.01
    // becomes the layout's own minimum scale.
    controller->zoomTopoToNewAbsoluteScale(3.0);
    EXPECT_EQ(root->layoutScale(), 1.0) << "never enlarged";
    controller->zoomTopoToNewAbsoluteScale(0.01);
    EXPECT_EQ(root->layoutScale(), root->minimumLayoutScale());
    EXPECT_FALSE(controller->userInteractedWithThisTopology()) << "zooming is no scrolling by the user";
  }
  // A large picture in a small view: the minimum scale, scrolled towards its anchor.
  WBTopologyViewController* controller = makeController(QSize(320, 240));
  controller->show();
  report(controller->topoManager(), "mixed_twenty.topo");
  controller->syncTopoContentSize();
  NetTopoLayoutRootLayer* root = controller->topoView()->topoRootLayer();
  EXPECT_EQ(root->layoutScale(), root->minimumLayoutScale());
  QScrollBar* scroll = controller->topoView()->horizontalScrollBar();
  // The scroll position that brings the anchor to the middle of the view. An anchor at x 900 with
  // scale 0.5 and a view centre at 160 gives 450 - 160 = 290, capped at the scroll bar's maximum.
  // A negative result means no scrolling.
  const double expected = root->anchorNodeCenterPosition().x() * root->layoutScale() -
                          controller->topoView()->frameGeometry().center().x();
  EXPECT_EQ(scroll->value(), expected > 0 ? std::min(static_cast<int>(expected), scroll->maximum()) : 0);
  EXPECT_GE(scroll->value(), 0);
  EXPECT_FALSE(controller->userInteractedWithThisTopology());
  // The user scrolls back: later fitting leaves the scroll where the user put it.
  scroll->setValue(0);
  // A scroll bar signals just actual changes. Going to 0 may change nothing if it was there
  // already, so the step to 1 makes sure that a scroll is noticed.
  scroll->setValue(1);
  EXPECT_TRUE(controller->userInteractedWithThisTopology());
  // Fitting again would move the scroll back towards the anchor if the user's scroll had not been
  // remembered.
  controller->syncTopoContentSize();
  EXPECT_EQ(scroll->value(), 1);
  // Until the topology goes.
  controller->topologyWillBeDestroyed();
  EXPECT_FALSE(controller->userInteractedWithThisTopology());
}

TEST_F(MainWindowTest, TheMainWindowDrawsOneDeviceLayerPerFixtureDevice) {
  std::unique_ptr<WBTopoWindowController> shell = showMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell->window()));
  WBTopologyViewController* controller = shell->topologyViewController();
  report(controller->topoManager(), "wireless_distribution.topo");
  controller->syncTopoContentSize();
  // The layout's moves run to their end.
  QCoreApplication::processEvents();
  for (QGraphicsItem* item : controller->topoView()->scene()->items()) {
    auto* layer = qobject_cast<TopoLayer*>(item->toGraphicsObject());
    QVariantAnimation* animation = layer != nullptr ? TopoLayer_FrameAnimation(layer) : nullptr;
    // Jumps to the last frame instead of waiting in real time. Items that are no topology layers,
    // or have no animation, come out as null above and are passed over.
    if (animation != nullptr) animation->setCurrentTime(animation->totalDuration());
  }
  QCoreApplication::processEvents();

  const QImage picture = shell->window()->grab().toImage();
  // The grabbed image is measured in device pixels, so the window size is multiplied by the
  // picture's pixel ratio; at ratio 2 a width of 760 gives 1520.
  EXPECT_EQ(picture.size(), shell->window()->size() * picture.devicePixelRatio());
  const QRgb first = picture.pixel(0, 0);
  bool oneColour = true;
  for (int y = 0; y < picture.height() && oneColour; y += 3) {
    // Ends both loops at the first sampled pixel that differs from the corner.
    for (int x = 0; x < picture.width() && oneColour; x += 3) oneColour = picture.pixel(x, y) == first;
  }
  EXPECT_FALSE(oneColour);
  int deviceLayers = 0;
  for (QGraphicsItem* item : controller->topoView()->scene()->items()) {
    const QGraphicsObject* object = item->toGraphicsObject();
    // Compares the exact class. A cast would also accept subclasses, and the Internet layer must
    // not be counted as a device.
    if (object != nullptr && object->metaObject() == &NetTopoWaveboxDeviceLayer::staticMetaObject) ++deviceLayers;
  }
  EXPECT_GT(m_fixtureDevices, 1);
  EXPECT_EQ(deviceLayers, m_fixtureDevices);

  // A real double-click at a device selects it and shows its popover beside
  // it (the reading one: the fixture's devices have no setup controller),
  // and opens no document; Return is no command of the picture.
  NetTopoWaveboxDeviceLayer* main = nullptr;
  // Finds the station by its label, so the fixture has to keep a device named "Main Station". The
  // cast gives null if that label belongs to another kind of layer.
  for (const auto& row : controller->topoManager()->rows()) {
    for (NetTopoObjectLayer* layer : row) {
      if (layer->label() == "Main Station") main = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
    }
  }
  ASSERT_NE(main, nullptr);
  NetTopoView* view = controller->topoView();
  const QPoint centre = view->mapFromScene(main->sceneBoundingRect().center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(controller->selectedTopologyNodes(), std::vector<NetTopoObjectLayer*>{main});
  ASSERT_NE(controller->popover(), nullptr);
  EXPECT_TRUE(controller->popover()->isShown());
  EXPECT_NE(controller->statusController(), nullptr);
  // The device's rectangle on the screen, since the popover's geometry is in global coordinates.
  // Only the corner needs mapping; the size is the same in both systems.
  const QRect device = QRect(view->viewport()->mapToGlobal(view->mapFromScene(main->sceneBoundingRect()).boundingRect().topLeft()),
                             view->mapFromScene(main->sceneBoundingRect()).boundingRect().size());
  EXPECT_GT(controller->popover()->geometry().left(), device.center().x());
  // Return must not open the selected device. The check after it looks for visible top-level
  // windows with the document window's object name.
  QTest::keyClick(view, Qt::Key_Return);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(top->isVisible() && top->objectName() == "WBDocumentWindow");
  }
  // A press in the window outside the popover closes it and deselects.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(controller->popover(), nullptr);
  EXPECT_TRUE(controller->selectedTopologyNodes().empty());

  // For review: the window with the pull-down open.
  QPushButton* pullDown = controller->newDevicesPopUp();
  QMenu* menu = pullDown->menu();
  menu->popup(pullDown->mapToGlobal(QPoint(0, pullDown->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  // This test has put nothing into the lists behind the menu, so it holds a single entry that
  // cannot be chosen.
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_FALSE(menu->actions().front()->isEnabled());
  QImage shot = shell->window()->grab().toImage();
  {
    // The menu is a window of its own and does not appear in the main window's grab, so it is
    // painted in at its place. The block ends the painter before the image is saved.
    QPainter painter(&shot);
    const QPoint at = shell->window()->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0)));
    painter.drawPixmap(at, menu->grab());
  }
  ASSERT_TRUE(QDir().mkpath(WB_SCREENSHOT_DIR));
  EXPECT_TRUE(shot.save(WB_SCREENSHOT_DIR "/main-window-pull-down-open.png"));
  menu->hide();
}

// The frame as the window would take it from the defaults, before it shows.
QRect RestoredFrame(wb::Preferences& prefs) {
  WBTopoWindow window;
  // The stored frame is applied within this call, so the geometry can be read without showing the
  // window.
  window.autosaveFrameIn(&prefs);
  return window.geometry();
}

// Takes doubles so that the cases can store values no window could have, such as a negative width
// or a height of 1e9.
wb::Ref<wb::Dictionary> Frame(double x, double y, double width, double height) {
  wb::Ref<wb::Dictionary> frame = wb::Dictionary::create();
  frame->set("x", wb::MakeNumber(x));
  frame->set("y", wb::MakeNumber(y));
  frame->set("width", wb::MakeNumber(width));
  frame->set("height", wb::MakeNumber(height));
  return frame;
}

// Stores frames of different kinds and reads back what a new window makes of them. A frame that is
// too small in either dimension keeps its position and gets the full minimum size, while a
// malformed or absurd one is ignored as a whole.
TEST_F(MainWindowTest, TheStoredFrameIsRestoredUnderTheMinimumInBothDimensions) {
  const QSize minimum = MinimumWindowSize();
  // A window that was never given stored preferences shows the form's own size, the fallback for
  // frames that are ignored.
  const QSize formSize = WBTopoWindow().size();
  wb::Ref<wb::Dictionary> noHeight = Frame(40, 30, 700, 600);
  noHeight->remove("height");
  struct Case {
    const char* what;
    wb::ValuePtr stored;
    QRect expected;  // an empty rectangle: the form's own frame
  };
  const std::vector<Case> cases{
      {"nothing stored", nullptr, QRect()},
      {"a usable frame", Frame(40, 30, 700, 600), QRect(40, 30, 700, 600)},
      {"too narrow only", Frame(40, 30, minimum.width() - 1, 600), QRect(QPoint(40, 30), minimum)},
      {"too low only", Frame(40, 30, 700, minimum.height() - 100), QRect(QPoint(40, 30), minimum)},
      {"too small in both", Frame(40, 30, 10, 10), QRect(QPoint(40, 30), minimum)},
      {"not a dictionary", wb::MakeString("40 30 700 600"), QRect()},
      {"a missing height", noHeight, QRect()},
      {"a negative width", Frame(40, 30, -700, 600), QRect()},
      {"beyond any screen's size", Frame(40, 30, 700, 1e9), QRect()},
  };
  for (const Case& c : cases) {
    m_prefs->setValue(kWBTopoWindow_FrameKey, c.stored.get());
    const QRect frame = RestoredFrame(*m_prefs);
    // For an ignored frame just the size is compared, as the table gives no position for the
    // form's own frame.
    if (c.expected.isEmpty()) {
      EXPECT_EQ(frame.size(), formSize) << c.what;
    } else {
      EXPECT_EQ(frame, c.expected) << c.what;
    }
  }
  // A frame no screen shows comes back whole on the primary screen.
  m_prefs->setValue(kWBTopoWindow_FrameKey, Frame(50000, 50000, 700, 600).get());
  const QRect frame = RestoredFrame(*m_prefs);
  // The size survives unchanged; just the position is replaced, so that the frame meets the
  // primary screen's usable area again.
  EXPECT_EQ(frame.size(), QSize(700, 600));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(frame));
}

// Covers the three moments a frame is written: on hiding, half a second after the last move, and
// on closing. The manual clock keeps the delayed write from happening early.
TEST_F(MainWindowTest, TheFrameIsStoredAfterTheUserStopsMovingAndWhenTheWindowCloses) {
  ManualClock clock;
  // Reads the frame back from the preferences and gives an empty rectangle when nothing usable is
  // stored. A stored dictionary must hold all four numbers, which are read without a check.
  auto stored = [this]() -> QRect {
    wb::ValuePtr value = m_prefs->copyValue(kWBTopoWindow_FrameKey);
    const wb::Dictionary* frame = value ? value->asDictionary() : nullptr;
    if (frame == nullptr) return QRect();
    auto n = [frame](const char* key) { return static_cast<int>(frame->get(key)->asNumber()->int64Value()); };
    return QRect(n("x"), n("y"), n("width"), n("height"));
  };
  {
    WBTopoWindow window;
    window.autosaveFrameIn(m_prefs.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hiding writes the frame without waiting and so gives a known stored value, against which the
    // delayed write can be told apart.
    window.hide();
    const QRect shown = stored();
    EXPECT_FALSE(shown.isEmpty()) << "hiding stores the frame";
    window.show();
    window.setGeometry(QRect(60, 50, 720, 610));
    // Read back from the window instead of assumed, because the window system may adjust a
    // requested frame.
    const QRect moved = window.geometry();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), shown) << "not while the user may still be moving it";
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(SpinMainLoopUntil([&] { return stored() == moved; }));

    window.setGeometry(QRect(70, 60, 730, 620));
    const QRect last = window.geometry();
    // The clock is not advanced after this second move, so the frame found in the preferences can
    // have come from closing alone.
    window.close();
    EXPECT_EQ(stored(), last) << "closing stores at once";
  }
  // The next launch's window takes the frame the last one left.
  EXPECT_EQ(RestoredFrame(*m_prefs), stored());
}

// Binds the delegate to a new window for each value of supportFullScreen. The item tagged 1005
// must leave the application menu every time, and the full-screen command appears just for a true
// boolean, not for the string "YES".
TEST_F(MainWindowTest, LaunchPruningRemovesItem1005AndOffersFullScreenOnlyWhenAsked) {
  struct Case {
    const char* what;
    wb::ValuePtr supportFullScreen;
    bool fullScreenItem;
  };
  const std::vector<Case> cases{
      {"not set", nullptr, false},
      {"false", wb::MakeBoolean(false), false},
      {"not a boolean", wb::MakeString("YES"), false},
      {"true", wb::MakeBoolean(true), true},
  };
  for (const Case& c : cases) {
    m_prefs->setValue("supportFullScreen", c.supportFullScreen.get());
    WBTopoWindow window;
    QMenu* application = window.menuWithTag(1000);
    ASSERT_NE(application, nullptr);
    // Taken before the extra item is added. An equal count after pruning shows that exactly that
    // item's worth was removed, and it must hold in the case with the full-screen command too.
    const qsizetype items = application->actions().size();
    auto* item1005 = new QAction(QStringLiteral("Pruned"), &window);
    item1005->setProperty("tag", 1005);
    application->addAction(item1005);
    // An item with the tag in another menu is not the one pruned.
    auto* elsewhere = new QAction(QStringLiteral("Elsewhere"), &window);
    elsewhere->setProperty("tag", 1005);
    window.findChild<QMenu*>("menuWindow")->addAction(elsewhere);

    m_appDelegate.awakeFromNib(&window, *m_prefs);
    EXPECT_FALSE(application->actions().contains(item1005)) << c.what;
    EXPECT_EQ(application->actions().size(), items) << c.what;
    EXPECT_TRUE(window.findChild<QMenu*>("menuWindow")->actions().contains(elsewhere)) << c.what;
    EXPECT_NE(window.findChild<QAction*>("actionCheckForUpdates"), nullptr);
    QAction* fullScreen = window.findChild<QAction*>("actionFullScreen");
    EXPECT_EQ(fullScreen != nullptr, c.fullScreenItem) << c.what;
    // The rest needs the full-screen command and applies to the last case alone.
    if (fullScreen == nullptr) continue;
    window.show();
    // The first trigger enters full screen and changes the item's text to the way back; the second
    // leaves it again.
    fullScreen->trigger();
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(fullScreen->text(), QStringLiteral("Exit Full Screen"));
    fullScreen->trigger();
    EXPECT_FALSE(window.isFullScreen());
  }
}

// Wi-Fi scanning over the simulated radio as the program's activation changes.
class ActivationTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    BSDeviceServices_Register();
    // The simulated radio has to be in place before the shared Wi-Fi object is made below, since
    // that object is built over whatever radio it finds.
    ASSERT_EQ(m_radio.install(), 0);
    // A fresh one over the simulated radio (earlier engines made one over none).
    WiFiUtils::sharedInstanceRelease();
    m_wifi = WiFiUtils::sharedInstance();
    m_delegate.setWiFiUtils(m_wifi);
    // Installs a query for the real application state, which the next statement replaces. In the
    // opposite order the tests would depend on whether their window has the focus.
    m_delegate.watchApplicationState(qGuiApp);
    // The state this test plays, in place of the real one the watch installed.
    WiFiUtils::setApplicationActiveQuery([this] { return m_active; });
  }
  // Lets scan workers finish before taking away what they use: first the Wi-Fi object, then the
  // query that refers to this fixture, then the radio.
  void TearDown() override {
    // A cancelled directed scan's worker ends after its pauses between retries.
    for (int i = 0; i < 5 && m_wifi->runningWorkerCount() > 0; ++i) {
      // The worker's pauses run on the manual clock, so time is moved on by 6 seconds up to five
      // times, with a real wait of at most 3 seconds after each step.
      m_clock.advance(std::chrono::seconds(6));
      SpinMainLoopPollingUntil([&] { return m_wifi->runningWorkerCount() == 0; }, std::chrono::seconds(3));
    }
    ASSERT_EQ(m_wifi->runningWorkerCount(), 0);
    WiFiUtils::sharedInstanceRelease();
    WiFiUtils::setApplicationActiveQuery(nullptr);
    m_radio.uninstall();
    MainWindowTest::TearDown();
  }
  // Plays an activation change by emitting the application's signal itself. The flag is set first,
  // so a handler that asks for the active state gets the new one.
  void become(Qt::ApplicationState state) {
    m_active = state == Qt::ApplicationActive;
    emit qGuiApp->applicationStateChanged(state);
    QCoreApplication::processEvents();
  }

  ManualClock m_clock;
  SimulatedWiFiEnvironment m_radio;
  WiFiUtils* m_wifi = nullptr;
  WaveboxUtilityDeskelAppDelegate m_delegate;
  // Starts as inactive, the state in which the periodic scan test begins.
  bool m_active = false;
};

// Scanning that was on when the program resigned comes back with the next activation, and scanning
// that was off stays off. The delegate therefore has to remember the state and not simply switch
// scanning on.
TEST_F(ActivationTest, ResigningStopsScanningAndTheNextActivationResumesIt) {
  become(Qt::ApplicationActive);
  m_wifi->activateScanning(true);
  // A directed scan runs when the program resigns: it is cancelled.
  ASSERT_EQ(m_wifi->scanInfoViaDirectedScanAsyncWifiTypeRetries(wb::MakeString("Nowhere").get(), kWiFiType_Both, 3), 0);
  ASSERT_TRUE(m_wifi->isScanInProgress());
  become(Qt::ApplicationInactive);
  // Checked apart from the scanning switch: the directed scan was started on its own and must be
  // cancelled as well.
  EXPECT_FALSE(m_wifi->isScanInProgress());
  EXPECT_FALSE(m_wifi->isScanningActive());
  become(Qt::ApplicationHidden);  // still not active: nothing changes
  EXPECT_FALSE(m_wifi->isScanningActive());
  become(Qt::ApplicationActive);
  EXPECT_TRUE(m_wifi->isScanningActive());

  // Scanning off when the program resigns stays off after it returns.
  m_wifi->activateScanning(false);
  become(Qt::ApplicationInactive);
  become(Qt::ApplicationActive);
  EXPECT_FALSE(m_wifi->isScanningActive());
}

TEST_F(ActivationTest, TheFirstActivationLimitsPeriodicScansToTheActiveTime) {
  // Before it, an inactive program still scans.
  m_wifi->activateScanning(true);
  // The active flag is still false here, yet the first periodic scan takes place. The limit to
  // active time begins with the first activation.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_radio.radio->scanCount() == 1; }));
  EXPECT_TRUE(m_wifi->isScanningActive());
  become(Qt::ApplicationActive);
  // Changed without the signal, so the resign handler does not run and it is left to the periodic
  // tick to notice the state.
  m_active = false;  // the next tick finds the program inactive: scanning stops
  // Moves the manual clock on to the next periodic tick, which finds the program inactive and
  // turns scanning off.
  m_clock.advance(std::chrono::seconds(15));
  EXPECT_TRUE(SpinMainLoopUntil([&] { return !m_wifi->isScanningActive(); }));
}

// Posts the notification that product images were refreshed and records which product IDs the
// controller passes on. Zero, a non-number and a missing ID must lead to no redraw.
TEST_F(MainWindowTest, UpdatedProductImagesRedrawThatProductsBaseStations) {
  std::vector<uint32_t> refreshed;
  // Built here instead of through makeController, which offers no way to set the refresh callback.
  // The callback refers to the local list, so the controller must not outlive this test body.
  m_controller = std::make_unique<WBTopologyViewController>();
  WBTopologyViewController::SetupOptions options;
  options.prefs = m_prefs.get();
  options.startDiscovery = [](TopoDiscovery*) {};
  options.refreshBaseStationNodes = [&](TopoDiscovery*, uint32_t productID) { refreshed.push_back(productID); };
  m_controller->setup(&m_appDelegate, options);
  struct Case {
    const char* what;
    wb::ValuePtr productID;
    std::vector<uint32_t> refreshed;
  };
  const std::vector<Case> cases{
      {"a product", wb::MakeNumber(108), {108}},
      {"product 0", wb::MakeNumber(0), {}},
      {"not a number", wb::MakeString("108"), {}},
      {"no product", nullptr, {}},
  };
  auto post = [](const wb::ValuePtr& productID) {
    wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
    // A null value leaves the key out altogether, which is the case of a notification without a
    // product.
    if (productID) info->set("productID", productID);
    // Goes to the default notification center that the controller listens on, not to the fixture's
    // own, which serves the preferences.
    wb::NotificationCenter::Default().post(kDataCache_AssetsRefreshNotification, nullptr, info);
    // From the installing thread in the program; handled on the main thread.
    QCoreApplication::processEvents();
  };
  for (const Case& c : cases) {
    refreshed.clear();
    post(c.productID);
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return refreshed == c.refreshed; }, std::chrono::milliseconds(200)))
        << c.what;
  }
  // Once the controller is gone nothing is called.
  refreshed.clear();
  // Destroying the controller must end its observation; the same post that gave 108 above may no
  // longer reach the callback.
  m_controller.reset();
  post(wb::MakeNumber(108));
  EXPECT_TRUE(refreshed.empty());
}

}  // namespace
