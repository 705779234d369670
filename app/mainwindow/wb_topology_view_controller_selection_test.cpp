// The topology view controller's answers to clicks and keys (which popover
// a device gets, the Alt and Ctrl rules, the reading popover), its settings
// documents (one per device) and its device password sheet, over devices
// reported to the layer manager with scripted setup controllers.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_device_popover_services.h"
#include "app/mainwindow/wb_enter_password_popover_view_controller.h"
#include "app/mainwindow/wb_mia_popover_view_controller.h"
#include "app/mainwindow/wb_problem_more_info_view_controller.h"
#include "app/mainwindow/wb_small_internet_view_controller.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_unsupported_popover_view_controller.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/desktop_seams.h"
#include "core/platform/localized_strings.h"
#include "document/window/wb_document_controller.h"
#include "host/prefs/preferences.h"
#include "testing/document_setup/fake_setup_controller.h"
#include "testing/topo_render/topo_render.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_tree.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The summary popover as its factory hands it out, standing in for the
// summary's controller (whose model wants a device that was really read).
class StandInSummary final : public QObject, public WBSmallSummaryPopoverContent {
 public:
  // The layer and host are kept as plain pointers and never deleted here. The host is stored so
  // that a test can check whom the factory was given.
  StandInSummary(NetTopoWaveboxDeviceLayer* layer, WBSmallSummaryViewControllerHost* host)
      : m_layer(layer), m_host(host) {}
  // The popover that shows the view may have destroyed it first. The QPointer is null by then, and
  // deleting null does nothing.
  ~StandInSummary() override { delete m_view; }
  // Built on the first call and the same widget after that, so shown() can recognise the summary
  // by comparing this pointer with the popover's content.
  QWidget* view() override {
    if (!m_view) {
      m_view = new QWidget;
      m_view->setObjectName("standInSummary");
      m_view->setFixedSize(200, 120);
    }
    return m_view;
  }
  NetTopoObjectLayer* topoObjectLayer() const override { return m_layer; }
  // Counts on the class rather than the object, because a test wants the count after the summary
  // that was unloaded may be gone.
  void unloadData() override { ++unloads; }
  void closeAllHovers() override {}
  WBSmallSummaryViewControllerHost* host() const { return m_host; }
  static inline int unloads = 0;

 private:
  NetTopoWaveboxDeviceLayer* m_layer;
  WBSmallSummaryViewControllerHost* m_host;
  QPointer<QWidget> m_view;
  void setEditButtonEnabled(bool) override {}
};

// A scripted controller whose task state the test sets.
class TaskController final : public FakeSetupController {
 public:
  // Read from the public field at each call, so a test can change the task of a device that is
  // already in the picture.
  uint32_t taskState() const override { return state; }
  uint32_t state = 0;
};

// Counts beeps for as long as it lives. The constructor installs it and the destructor leaves no
// host installed, so make it before the action under test and don't nest two of them: the inner
// one's end would also remove the outer one.
class BeepHost final : public UIHost {
 public:
  BeepHost() { UIHost_Install(this); }
  ~BeepHost() override { UIHost_Install(nullptr); }
  void beep() override { ++beeps; }
  int beeps = 0;
};

// What addDevice() needs to know about one device. The defaults make a device whose click shows
// the summary, so a test names just the fields that matter to it. Designated initializers must
// follow the declaration order, so a new field belongs where the existing initializers still
// compile.
struct Device {
  const char* name = "Hall";
  int product = 120;
  const char* firmware = "7.9.1";  // null: none
  int32_t read = kTopoConfigRead_OK;
  int32_t discovery = kTopoDiscovery_Complete;
  uint32_t task = 0;
  // Puts the device's controller into m_editable, which the hasSettingsLevel answer from SetUp()
  // consults.
  bool editable = true;  // settings level 3
  const char* ethernetMAC = nullptr;
  const char* deviceID = nullptr;
};

// What the controller shows now.
enum class Shown { None, Summary, Reading, Password, Missing, Unsupported3, Unsupported4, Internet };

// The table is indexed by the enum's value, so its order must match Shown exactly: Shown::Missing
// is 4 and gives "missing". A new enumerator needs its string at the same place, or the index runs
// past the end or names the wrong popover.
const char* ShownName(Shown shown) {
  static const char* names[] = {"none", "summary", "reading", "password", "missing", "unsupported 3", "unsupported 4",
                                "Internet"};
  return names[static_cast<int>(shown)];
}

// Runs a real topology view controller over scripted devices. addDevice() puts a device below the
// Internet node, click() and doubleClick() hand presses to the controller, and shown(),
// documentCount() and passwordSheetWindow() read back what came of them.
class SelectionTest : public ::testing::Test {
 protected:
  // The app delegate, the registrations and the summary factory are all in place before the
  // controller is made and shown, so that whatever it looks up finds the test's versions.
  void SetUp() override {
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    WaveboxUtilityDeskelAppDelegate_Install(&m_appDelegate);
    WBDocumentServices_RegisterDocumentLayer();
    WBDevicePopovers_Register();
    WBSmallSummaryPopoverServices_Shared().make = [](NetTopoWaveboxDeviceLayer* layer,
                                                     WBSmallSummaryViewControllerHost* host)
        -> std::unique_ptr<WBSmallSummaryPopoverContent> { return std::make_unique<StandInSummary>(layer, host); };
    // Standard() is shared by the whole process, so the key gets a known value here and again in
    // TearDown().
    wb::Preferences::Standard().setValue("dontAddToKeychain", wb::MakeBoolean(false).get());
    m_controller = std::make_unique<WBTopologyViewController>();
    m_controller->resize(760, 560);
    WBTopologyViewController::SetupOptions options;
    options.prefs = m_prefs.get();
    // No discovery is started; the devices in the picture are those that addDevice() reports.
    options.startDiscovery = [](TopoDiscovery*) {};
    // Looks the node up at each call, not once at setup, because devices are added later. A node
    // that isn't in the map yet, as while addDevice() is still reporting it, gets null.
    options.setupControllerOfNode = [this](const TopoWaveboxDeviceNode& node) -> std::shared_ptr<WBSetupController> {
      const auto found = m_controllers.find(&node);
      return found != m_controllers.end() ? found->second : nullptr;
    };
    // Grants level 3 to the controllers in m_editable and refuses every other level, whatever the
    // controller.
    options.hasSettingsLevel = [this](const WBSetupController& controller, int32_t level) {
      return level == 3 && m_editable.count(&controller) != 0;
    };
    m_controller->setup(&m_appDelegate, options);
    m_controller->show();
    m_internet = TopoInternetNode::create();
    // The Internet node is its own tree root. It must be there before the first addDevice(), which
    // attaches its device to it.
    m_controller->topoManager()->topologyNodeWasAddedTreeRoot(m_internet, m_internet);
  }
  // The order matters: documents close while the controller still exists, and the controller goes
  // before the nodes and the setup controllers that its options look up through this fixture.
  void TearDown() override {
    closeDocuments();
    m_controller.reset();
    m_nodes.clear();
    m_controllers.clear();
    // A test may have set this to true; without the reset the value would reach the tests that run
    // after it in the same process.
    wb::Preferences::Standard().setValue("dontAddToKeychain", wb::MakeBoolean(false).get());
    WaveboxUtilityDeskelAppDelegate_Install(nullptr);
    WBSmallSummaryPopoverServices_Shared().make = nullptr;
  }

  static void closeDocuments() {
    for (WBDocumentInterface* document : WBDocumentServices_Shared().documents()) document->windowForSheet()->close();
    QCoreApplication::processEvents();
    // An object given to deleteLater() waits for control to return to an event loop, which doesn't
    // happen inside a test body. Sending the deferred deletions by hand makes the closed windows
    // really go, so that QPointers to them turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Makes a node from the description, reports it to the layer manager and returns the layer that
  // the manager made for it. The info, read status and discovery status are set before the report,
  // so the layer starts from the final state. The setup controller is registered last.
  NetTopoWaveboxDeviceLayer* addDevice(const Device& device) {
    auto node = TopoWaveboxDeviceNode::create();
    wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
    // The last part is the count of devices so far plus 10, so the first device ends in 10 and the
    // second in 11. Starting at 10 keeps two digits for up to 90 devices, and the addresses stay
    // distinct within a test.
    const std::string mac = "00:11:22:33:44:" + std::to_string(10 + m_nodes.size());
    info->set("raMA", wb::MakeString(mac));
    info->set("name", wb::MakeString(device.name));
    info->set("syNm", wb::MakeString(device.name));
    info->set("syWV", wb::MakeNumber(device.product));
    // A null field leaves its key out of the dictionary altogether, which is a different case from
    // an empty string.
    if (device.firmware != nullptr) info->set("syVs", wb::MakeString(device.firmware));
    if (device.ethernetMAC != nullptr) info->set("waMA", wb::MakeString(device.ethernetMAC));
    if (device.deviceID != nullptr) info->set("deviceID", wb::MakeString(device.deviceID));
    node->setInfo(info.get());
    node->setConfigReadStatus(device.read);
    node->setDiscoveryStatus(device.discovery);
    // Attached to its parent before being reported, so the manager meets a node that already has
    // its place in the tree.
    attachChildDeviceToParentWithConnectionMedium(node, m_internet, kTopoConnectionMedium_Ethernet);
    m_controller->topoManager()->topologyNodeWasAddedTreeRoot(node, m_internet);
    auto controller = std::make_shared<TaskController>();
    controller->state = device.task;
    // The controller's record is the same dictionary object as the node's info, not a second one
    // with equal contents.
    controller->setHailnetRecordForTest(info);
    // A device whose read did not succeed can't be edited yet; its document opens in the reading
    // state, as a later test checks.
    controller->setHasEditMode(device.read == kTopoConfigRead_OK);
    if (device.editable) m_editable.insert(controller.get());
    m_controllers[node.get()] = controller;
    m_nodes.push_back(node);
    // The cast gives null if the node has no layer or one of another class, so a test that can't
    // be sure should check the result.
    return dynamic_cast<NetTopoWaveboxDeviceLayer*>(node->context());
  }
  // The static_cast holds because addDevice() stores nothing but TaskControllers. A layer whose
  // node didn't come from addDevice() makes at() throw.
  TaskController* controllerOf(NetTopoWaveboxDeviceLayer* layer) {
    return static_cast<TaskController*>(m_controllers.at(layer->waveboxNode().get()).get());
  }
  NetTopoInternetLayer* internetLayer() const {
    for (const auto& row : m_controller->topoManager()->rows()) {
      for (NetTopoObjectLayer* layer : row) {
        if (auto* internet = qobject_cast<NetTopoInternetLayer*>(layer)) return internet;
      }
    }
    return nullptr;
  }

  // Calls the controller's mouse handler directly, so neither hit testing nor a mouse release is
  // involved. A null layer stands for a press that hit no layer.
  void click(TopoLayer* layer, int count = 1, UIModifiers keys = {}) {
    NetTopoMouseEvent event;
    event.clickCount = count;
    event.modifiers = keys;
    m_controller->mouseDownInTopoView(m_controller->topoView(), event, layer);
  }
  // A double-click arrives as two presses, the first with count 1 and the second with count 2,
  // both with the same keys. The controller therefore handles a single click first, and what that
  // did is part of what these tests see.
  void doubleClick(TopoLayer* layer, UIModifiers keys) {
    click(layer, 1, keys);
    click(layer, 2, keys);
  }

  // Names the popover by its content widget. The reading view and the summary are recognised by
  // pointer, the others by class. A missing popover, one that exists but is hidden, and unknown
  // content all give None.
  Shown shown() const {
    WBPopover* popover = m_controller->popover();
    if (popover == nullptr || !popover->isShown()) return Shown::None;
    QWidget* content = popover->contentWidget();
    if (content == nullptr) return Shown::None;
    if (content == m_controller->statusController()) return Shown::Reading;
    if (m_controller->ssvc() != nullptr && content == m_controller->ssvc()->view()) return Shown::Summary;
    if (qobject_cast<WBEnterPasswordPopoverViewController*>(content) != nullptr) return Shown::Password;
    if (qobject_cast<WBMIAPopoverViewController*>(content) != nullptr) return Shown::Missing;
    if (qobject_cast<WBSmallInternetViewController*>(content) != nullptr) return Shown::Internet;
    if (auto* unsupported = qobject_cast<WBUnsupportedPopoverViewController*>(content)) {
      // Any reason other than the product counts as Unsupported4, the firmware case in the click
      // table.
      return unsupported->unsupportedReason() == kUnsupportedReason_Product ? Shown::Unsupported3 : Shown::Unsupported4;
    }
    return Shown::None;
  }
  size_t documentCount() const { return WBDocumentServices_Shared().documents().size(); }
  // A controller that still exists but is no longer running counts as no sheet, so null means that
  // nothing is being asked.
  QWidget* passwordSheetWindow() const {
    WBPasswordSheetInterface* sheet = m_controller->passwordSheetController();
    return sheet != nullptr && sheet->isRunning() ? sheet->window() : nullptr;
  }
  // The text is typed before Cancel too, so tests can check what becomes of a password that was
  // typed and then cancelled. The ASSERT leaves just this helper: without a sheet the calling test
  // goes on and fails at its own checks.
  void answerPasswordSheet(const char* password, bool ok) {
    QWidget* sheet = passwordSheetWindow();
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QLineEdit*>("passwordField")->setText(password);
    sheet->findChild<QPushButton*>(ok ? "okButton" : "cancelButton")->click();
    QCoreApplication::processEvents();
  }

  // Members are built in this order and destroyed in reverse, so the environment outlasts all the
  // others, and the folder and notification center outlast the preferences that were given them.
  TopoRenderEnvironment m_environment;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  WaveboxUtilityDeskelAppDelegate m_appDelegate;
  std::unique_ptr<WBTopologyViewController> m_controller;
  std::shared_ptr<TopoInternetNode> m_internet;
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> m_nodes;
  std::map<const TopoWaveboxDeviceNode*, std::shared_ptr<TaskController>> m_controllers;
  // Holds bare addresses for comparison; m_controllers keeps the objects themselves alive.
  std::set<const WBSetupController*> m_editable;
};

constexpr UIModifiers kPlain{};
constexpr UIModifiers kAlt{.option = true};
// The Ctrl key of the test names is the command field of UIModifiers, and Alt is the option field.
constexpr UIModifiers kCtrl{.command = true};
constexpr UIModifiers kAltCtrl{.option = true, .command = true};

// One row of the click table: a device, the press or presses on it, and what must be there
// afterwards. The last two fields default to no document and no new window, so just the rows that
// open something spell them out.
struct ClickCase {
  const char* what;
  Device device;
  UIModifiers keys;
  int clicks;  // 1 or 2 (a double-click: its two presses)
  Shown expected;
  size_t documents = 0;
  bool newWindow = false;
};

// All rows run against one controller, and their devices stay in the picture, so each pass has to
// end with nothing shown, selected or open before the next begins.
TEST_F(SelectionTest, EachClickOnADeviceShowsThePopoverItsStateCallsFor) {
  // Neighbouring rows mark the limits: firmware 7.3 is refused and 7.3.1 accepted, and product 102
  // is refused even with the default firmware 7.9.1. The Alt rows show what an Alt-double-click
  // needs to open a document: no task, settings level 3 and a supported product. If one fails, the
  // popover of a plain click appears instead.
  const ClickCase cases[] = {
      {"a read device", {}, kPlain, 1, Shown::Summary},
      {"product 102 with current firmware", {.product = 102}, kPlain, 1, Shown::Unsupported3},
      {"product 3", {.product = 3}, kPlain, 1, Shown::Unsupported3},
      {"firmware 7.3", {.firmware = "7.3"}, kPlain, 1, Shown::Unsupported4},
      {"no firmware version", {.firmware = nullptr}, kPlain, 1, Shown::Unsupported4},
      {"firmware 7.3.1", {.firmware = "7.3.1"}, kPlain, 1, Shown::Summary},
      {"read failed", {.read = kTopoConfigRead_Failed}, kPlain, 1, Shown::Password},
      {"no stored password", {.read = kTopoConfigRead_NoStoredPassword}, kPlain, 1, Shown::Password},
      {"not found", {.read = kTopoConfigRead_NotFound}, kPlain, 1, Shown::Missing},
      {"still being discovered", {.discovery = kTopoDiscovery_Processing}, kPlain, 1, Shown::Reading},
      {"read in progress", {.read = kTopoConfigRead_InProgress}, kPlain, 1, Shown::Reading},
      {"a plain double-click", {}, kPlain, 2, Shown::Summary},
      {"Ctrl-click", {}, kCtrl, 1, Shown::None},
      {"Ctrl-double-click", {}, kCtrl, 2, Shown::None},
      {"a single Alt-click", {}, kAlt, 1, Shown::None},
      {"Alt-double-click during a task", {.task = 1}, kAlt, 2, Shown::Summary},
      {"Alt-double-click without settings level 3", {.editable = false}, kAlt, 2, Shown::Summary},
      {"Alt-double-click on product 102", {.product = 102}, kAlt, 2, Shown::Unsupported3},
      {"Alt-double-click", {}, kAlt, 2, Shown::None, 1, true},
      {"Alt-Ctrl-double-click", {}, kAltCtrl, 2, Shown::None, 1, false},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    NetTopoWaveboxDeviceLayer* layer = addDevice(c.device);
    ASSERT_NE(layer, nullptr);
    if (c.clicks == 2) {
      doubleClick(layer, c.keys);
    } else {
      click(layer, 1, c.keys);
    }
    // Compared as names, so that a failure prints "password" and "summary" instead of two numbers.
    EXPECT_STREQ(ShownName(shown()), ShownName(c.expected));
    EXPECT_EQ(documentCount(), c.documents);
    // The row that expects true comes just before the Alt-Ctrl row that expects false, so the
    // table also shows that the setting doesn't stick from one opening to the next.
    EXPECT_EQ(m_controller->showSettingsInNewWindow(), c.newWindow);
    // Opening deselects; everything else keeps the device selected, at least visually.
    EXPECT_EQ(m_controller->selectedTopologyNodes().empty(), c.documents != 0);
    // A press on the root layer is a click on the empty background. It must clear the popover and
    // the selection whatever the row left behind, including the Ctrl rows, which select without
    // showing a popover.
    click(m_controller->topoView()->topoRootLayer());
    EXPECT_EQ(shown(), Shown::None);
    EXPECT_TRUE(m_controller->selectedTopologyNodes().empty());
    EXPECT_EQ(m_controller->selectedTopologyObject(), nullptr);
    closeDocuments();
  }
}

// The Internet has no settings document to open, so the Alt rule for devices must not swallow its
// popover.
TEST_F(SelectionTest, TheInternetGetsItsPopoverAlsoFromAnAltDoubleClick) {
  NetTopoInternetLayer* internet = internetLayer();
  ASSERT_NE(internet, nullptr);
  click(internet);
  EXPECT_EQ(shown(), Shown::Internet);
  // A press on no layer closes the popover just as a press on the root layer does.
  click(nullptr);
  EXPECT_EQ(shown(), Shown::None);
  doubleClick(internet, kAlt);
  EXPECT_EQ(shown(), Shown::Internet);
  EXPECT_EQ(documentCount(), 0u);
}

TEST_F(SelectionTest, ClickingTheShownLayerAgainRebuildsNothingAndAnotherLayerReplacesThePopover) {
  NetTopoWaveboxDeviceLayer* hall = addDevice({});
  NetTopoWaveboxDeviceLayer* attic = addDevice({.name = "Attic"});
  click(hall);
  WBPopover* first = m_controller->popover();
  QWidget* content = first->contentWidget();
  WBSmallSummaryPopoverContent* summary = m_controller->ssvc();
  // Saved after the first summary is up, so the later comparisons count just the unloads from here
  // on.
  const int unloads = StandInSummary::unloads;
  click(hall);
  // Together with the press before it this makes a plain double-click, which must not rebuild the
  // popover either.
  click(hall, 2);
  EXPECT_EQ(m_controller->popover(), first);
  EXPECT_EQ(first->contentWidget(), content);
  EXPECT_TRUE(first->isShown());
  // Its summary stays loaded: it still follows the device.
  EXPECT_EQ(m_controller->ssvc(), summary);
  EXPECT_EQ(StandInSummary::unloads, unloads);
  EXPECT_EQ(static_cast<StandInSummary*>(summary)->host(), m_controller.get());
  click(attic);
  ASSERT_NE(m_controller->popover(), first);
  EXPECT_EQ(shown(), Shown::Summary);
  EXPECT_EQ(StandInSummary::unloads, unloads + 1);  // Hall's, as Attic's came
  EXPECT_EQ(m_controller->selectedTopologyObject(), attic);
  // The user closing it deselects.
  m_controller->popover()->performClose();
  EXPECT_TRUE(m_controller->selectedTopologyNodes().empty());
  EXPECT_EQ(m_controller->popover(), nullptr);
  // The popover is already gone, so there is nothing to dismiss and the answer is false.
  EXPECT_FALSE(m_controller->dismissPopoverIfVisible());
}

// Follows a device from the reading popover to the summary. The controller remembers the device as
// deferredDisplayDevice(), and the report that its discovery is complete swaps the popover and
// clears that.
TEST_F(SelectionTest, TheReadingPopoverWaitsForTheDiscoveryAndThenGivesWayToTheSummary) {
  NetTopoWaveboxDeviceLayer* layer = addDevice({.name = "Cellar", .discovery = kTopoDiscovery_Processing});
  click(layer);
  ASSERT_EQ(shown(), Shown::Reading);
  QWidget* view = m_controller->statusController();
  EXPECT_EQ(view->size(), QSize(300, 117));
  auto* spinner = view->findChild<QProgressBar*>("readingSpinner");
  ASSERT_NE(spinner, nullptr);
  // Measured from the bottom left. The 16-point spinner is centred in the height of 117 with the
  // half point rounded up: (117 - 16 + 1) / 2 = 51.
  EXPECT_EQ(BottomLeftGeometry_Frame(spinner), QRect(10, 51, 16, 16));
  EXPECT_EQ(spinner->maximum(), 0);  // indeterminate
  auto* text = view->findChild<QLabel*>("readingText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().contains("Cellar")) << text->text().toStdString();
  EXPECT_TRUE(text->wordWrap());
  EXPECT_EQ(text->font().pointSizeF(), 11);
  const QRect frame = BottomLeftGeometry_Frame(text);
  EXPECT_EQ(frame.x(), 36);
  // The text starts 10 after the spinner's right edge, 10 + 16 + 10 = 36, and may reach 36 + 254 =
  // 290, which leaves the same margin of 10 at the right of the 300.
  EXPECT_LE(frame.width(), 254);
  // The height depends on how the text wraps, so the position is computed from it with the
  // spinner's rounding. A label 28 high would sit at (117 - 28 + 1) / 2 = 45.
  EXPECT_EQ(frame.y(), (117 - frame.height() + 1) / 2);
  EXPECT_EQ(m_controller->deferredDisplayDevice(), layer);
  // A second click while it waits adds nothing.
  WBPopover* popover = m_controller->popover();
  click(layer);
  EXPECT_EQ(m_controller->popover(), popover);
  EXPECT_EQ(m_controller->statusController(), view);
  // Another device's discovery is not this one's.
  NetTopoWaveboxDeviceLayer* other = addDevice({.name = "Other"});
  // This device is itself fully discovered, so the report is a genuine one; it is ignored because
  // the popover waits for another layer.
  m_controller->deviceDiscoveryComplete(other);
  EXPECT_EQ(shown(), Shown::Reading);
  // The status changes before the report, so the controller is told about a device that by now
  // counts as discovered.
  layer->waveboxNode()->setDiscoveryStatus(kTopoDiscovery_Complete);
  m_controller->deviceDiscoveryComplete(layer);
  EXPECT_EQ(shown(), Shown::Summary);
  EXPECT_EQ(m_controller->deferredDisplayDevice(), nullptr);
}

TEST_F(SelectionTest, OnlyCtrlRIsTheRefreshKey) {
  // Each row misses Ctrl-R by one thing: an extra Shift or Alt, no modifier, or another key. The
  // modifiers must match exactly; checking just that Ctrl is among them would let the first and
  // third rows through.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } others[] = {{Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
                {Qt::Key_R, Qt::NoModifier},
                {Qt::Key_R, Qt::ControlModifier | Qt::AltModifier},
                {Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_T, Qt::ControlModifier}};
  BeepHost host;
  for (const auto& other : others) {
    QKeyEvent event(QEvent::KeyPress, other.key, other.modifiers);
    EXPECT_FALSE(m_controller->handleKeyEquivalent(m_controller->topoView(), event));
  }
  EXPECT_EQ(host.beeps, 0);
  // Keys that are refused still count as the user having done something.
  EXPECT_TRUE(m_appDelegate.userInteractedWithApp());
}

// ---- documents

TEST_F(SelectionTest, EditOpensOneDocumentPerDeviceFoundAgainByEthernetAddressOrIdentifier) {
  // This device has both an Ethernet address and an identifier, so the later devices can each
  // match its document by one of the two alone.
  NetTopoWaveboxDeviceLayer* hall = addDevice({.ethernetMAC = "00:aa:bb:cc:dd:01", .deviceID = "hall-id"});
  m_controller->showBaseStationInfoInSeparateWindowWithDevice(hall);
  ASSERT_EQ(documentCount(), 1u);
  WBDocumentInterface* document = WBDocumentServices_Shared().documents().front();
  // The document works on the device's own setup controller, the same object and not a second one
  // for the same device.
  EXPECT_EQ(document->setupController().get(), controllerOf(hall));
  EXPECT_EQ(document->topoObjectLayer(), hall);
  EXPECT_EQ(document->identifier(), "hall-id");
  EXPECT_TRUE(document->windowForSheet()->isVisible());
  // Again, also while it shows as a sheet: the same one comes forward.
  document->setDisplayedAsASheet(true);
  click(hall);
  m_controller->showBaseStationInfoInSeparateWindowWithDevice(hall);
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_EQ(m_controller->selectedTopologyObject(), hall);  // the selection stays
  // Another node of the same Ethernet address (the device seen again).
  NetTopoWaveboxDeviceLayer* again = addDevice({.ethernetMAC = "00:aa:bb:cc:dd:01"});
  m_controller->showBaseStationInfoInSeparateWindowWithDevice(again);
  EXPECT_EQ(documentCount(), 1u);
  // Without an Ethernet address the identifier finds it.
  NetTopoWaveboxDeviceLayer* byID = addDevice({.deviceID = "hall-id"});
  m_controller->showBaseStationInfoInSeparateWindowWithDevice(byID);
  EXPECT_EQ(documentCount(), 1u);
  // Neither an Ethernet address nor a known identifier, so no open document matches and a second
  // one opens.
  NetTopoWaveboxDeviceLayer* attic = addDevice({.name = "Attic", .deviceID = "attic-id"});
  m_controller->showBaseStationInfoInSeparateWindowWithDevice(attic);
  EXPECT_EQ(documentCount(), 2u);
}

TEST_F(SelectionTest, ADeviceThatCannotEditYetOpensInTheReadingStateWithItsName) {
  // The empty name is the second pass on purpose: its text must not still carry the name from the
  // pass before.
  for (const char* name : {"Cellar", ""}) {
    SCOPED_TRACE(name);
    NetTopoWaveboxDeviceLayer* layer = addDevice({.name = name, .read = kTopoConfigRead_InProgress});
    m_controller->showBaseStationInfoInSeparateWindowWithDevice(layer);
    ASSERT_EQ(documentCount(), 1u);
    QWidget* window = WBDocumentServices_Shared().documents().front()->windowForSheet();
    // Without this flag a window with no reading label at all would pass, since the check inside
    // the loop would never run.
    bool reading = false;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      // isVisibleTo() leaves out labels on hidden pages of the window, which findChildren() also
      // returns.
      if (label->isVisibleTo(window) && label->text().startsWith("Reading")) {
        reading = true;
        EXPECT_EQ(label->text().contains("Cellar"), std::string(name) == "Cellar") << label->text().toStdString();
      }
    }
    EXPECT_TRUE(reading);
    // The next pass expects exactly one document again.
    closeDocuments();
  }
}

TEST_F(SelectionTest, ADeviceInADiskTaskBeepsAndIsDeselected) {
  BeepHost host;
  // A click still shows the summary during this task; it is the request to edit that is turned
  // down.
  NetTopoWaveboxDeviceLayer* layer = addDevice({.task = 6});
  click(layer);
  ASSERT_EQ(shown(), Shown::Summary);
  // Called directly, because an Alt-double-click during a task falls back to the summary, as the
  // click table shows.
  m_controller->showBaseStationInfoInSeparateWindowWithDevice(layer);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_TRUE(m_controller->selectedTopologyNodes().empty());
  EXPECT_EQ(shown(), Shown::None);
}

// ---- passwords

TEST_F(SelectionTest, ThePasswordSheetStoresThePasswordAndThenOpensOrAnswersLaterQuestions) {
  // After an Alt-double-click the window opens once the password is given.
  NetTopoWaveboxDeviceLayer* cellar = addDevice({.name = "Cellar", .read = kTopoConfigRead_NoStoredPassword});
  // Starts from false, so that true at the end proves that giving the password switched it on.
  controllerOf(cellar)->setRememberBasePassword(false);
  doubleClick(cellar, kAlt);
  ASSERT_NE(passwordSheetWindow(), nullptr);
  EXPECT_TRUE(m_controller->askingForPassword());
  answerPasswordSheet("cellar secret", true);
  EXPECT_FALSE(m_controller->askingForPassword());
  EXPECT_EQ(documentCount(), 1u);
  const wb::Value* stored = controllerOf(cellar)->valueForCode(MXPCode("bsDP"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->asString()->str(), "cellar secret");
  EXPECT_TRUE(controllerOf(cellar)->rememberBasePassword());
  closeDocuments();

  // After a plain click (and "dontAddToKeychain"): no window, the password
  // not remembered, and the controller's later questions come here.
  wb::Preferences::Standard().setValue("dontAddToKeychain", wb::MakeBoolean(true).get());
  NetTopoWaveboxDeviceLayer* attic = addDevice({.name = "Attic", .read = kTopoConfigRead_Failed});
  click(attic);
  ASSERT_EQ(shown(), Shown::Password);
  // Uses the popover's real button, so the way from the button to the sheet is tested too. The
  // popover must be closed once the sheet is up.
  m_controller->popover()->contentWidget()->findChild<QPushButton*>("enterPasswordButton")->click();
  EXPECT_EQ(shown(), Shown::None);
  answerPasswordSheet("attic secret", true);
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_FALSE(controllerOf(attic)->rememberBasePassword());
  EXPECT_EQ(controllerOf(attic)->uiDelegate(), m_controller.get());
  controllerOf(attic)->askForPassword(kAssistantCallbackPassword_BaseStation, "Attic");
  answerPasswordSheet("typed again", false);
  // One answer, not two: the password given before was not a question from the setup controller,
  // so it was stored without being reported as an answer.
  ASSERT_EQ(controllerOf(attic)->passwordAnswers().size(), 1u);
  EXPECT_EQ(controllerOf(attic)->passwordAnswers()[0].status, kMXPStatus_Cancelled);
  // The typed text comes along even with the cancelled status, so whoever reads an answer must
  // look at the status before using the password.
  EXPECT_EQ(controllerOf(attic)->passwordAnswers()[0].password, "typed again");
  EXPECT_EQ(controllerOf(attic)->passwordAnswers()[0].remember, kAssistantCallbackRemember_No);
  // A read error other than a password problem ends the role; -16 keeps it.
  m_controller->deviceHadReadErrorStatus(attic, kMXPStatus_AuthRequired);
  EXPECT_EQ(controllerOf(attic)->uiDelegate(), m_controller.get());
  m_controller->deviceHadReadErrorStatus(attic, kMXPStatus_TimedOut);
  EXPECT_EQ(controllerOf(attic)->uiDelegate(), nullptr);
}

// Covers two ways to give up, the Cancel button and a click on the background. Neither may store
// anything, and after the first the same device can be selected and asked about again.
TEST_F(SelectionTest, CancelDeselectsAndAnEmptyClickCancelsTheSheet) {
  NetTopoWaveboxDeviceLayer* attic = addDevice({.name = "Attic", .read = kTopoConfigRead_Failed});
  click(attic);
  m_controller->enterPassword();
  // While the sheet is up a second ask does nothing.
  QWidget* sheet = passwordSheetWindow();
  m_controller->enterPassword();
  // The same window as before, so the second call neither replaced the sheet nor stacked another
  // on it.
  EXPECT_EQ(passwordSheetWindow(), sheet);
  answerPasswordSheet("wrong", false);
  EXPECT_TRUE(m_controller->selectedTopologyNodes().empty());
  // The text typed before Cancel must not reach the controller.
  EXPECT_EQ(controllerOf(attic)->valueForCode(MXPCode("bsDP")), nullptr);

  click(attic);
  m_controller->enterPassword();
  ASSERT_NE(passwordSheetWindow(), nullptr);
  click(m_controller->topoView()->topoRootLayer());
  EXPECT_EQ(passwordSheetWindow(), nullptr);
  EXPECT_FALSE(m_controller->askingForPassword());
  EXPECT_EQ(controllerOf(attic)->valueForCode(MXPCode("bsDP")), nullptr);
}

// Three questions lead to two answers: OK gives the first and the cleared selection the second,
// while the withdrawn question in between adds none. Hence index 1 below belongs to the third
// question.
TEST_F(SelectionTest, AQuestionIsAnsweredOnceUnlessItsControllerWithdrewIt) {
  NetTopoWaveboxDeviceLayer* hall = addDevice({});
  TaskController* controller = controllerOf(hall);
  // Set by hand, since no password sheet has made the view controller the delegate of this device.
  controller->setUiDelegate(m_controller.get());
  // OK: the typed password, remembered.
  controller->askForPassword(kAssistantCallbackPassword_BaseStation, "Hall");
  answerPasswordSheet("hall secret", true);
  // Withdrawn by the controller: no answer.
  controller->askForPassword(kAssistantCallbackPassword_BaseStation, "Hall");
  ASSERT_NE(passwordSheetWindow(), nullptr);
  // The setup controller takes its question back and no longer waits for a reply, so the sheet
  // must go without sending one.
  m_controller->callbackAskCancel();
  EXPECT_EQ(passwordSheetWindow(), nullptr);
  // Ended by a cleared selection: answered as cancelled, so the worker goes on.
  controller->askForPassword(kAssistantCallbackPassword_BaseStation, "Hall");
  click(nullptr);
  ASSERT_EQ(controller->passwordAnswers().size(), 2u);
  EXPECT_EQ(controller->passwordAnswers()[0].status, kMXPStatus_NoError);
  EXPECT_EQ(controller->passwordAnswers()[0].password, "hall secret");
  EXPECT_EQ(controller->passwordAnswers()[0].remember, kAssistantCallbackRemember_Yes);
  EXPECT_EQ(controller->passwordAnswers()[1].status, kMXPStatus_Cancelled);
  EXPECT_FALSE(m_controller->askingForPassword());
}

TEST_F(SelectionTest, TheEnterBasePasswordFunctionTakesThePathOfThePasswordPopover) {
  NetTopoWaveboxDeviceLayer* attic = addDevice({.name = "Attic", .read = kTopoConfigRead_Failed});
  // The parameters name a function but no device, so the password goes to the device selected
  // here.
  click(attic);
  wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
  // Three refusals come first: no dictionary, a dictionary without a selector, and a selector that
  // isn't handled here. The first two are bad arguments, the third is unsupported.
  EXPECT_EQ(m_controller->callbackFunctionWithParamDict(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(m_controller->callbackFunctionWithParamDict(params.get()), kMXPStatus_BadArgument);
  params->set(kSettingsCallbackParamKey_FunctionSelector, wb::MakeString("restartBaseStation"));
  EXPECT_EQ(m_controller->callbackFunctionWithParamDict(params.get()), kMXPStatus_Unsupported);
  params->set(kSettingsCallbackParamKey_FunctionSelector, wb::MakeString("enterBasePassword"));
  EXPECT_EQ(m_controller->callbackFunctionWithParamDict(params.get()), kMXPStatus_NoError);
  answerPasswordSheet("attic secret", true);
  const wb::Value* stored = controllerOf(attic)->valueForCode(MXPCode("bsDP"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->asString()->str(), "attic secret");
}

TEST_F(SelectionTest, TheProblemSheetClosesOnlyWhenItsOwnBaseStationStopsListingTheProblem) {
  NetTopoWaveboxDeviceLayer* hall = addDevice({});
  NetTopoWaveboxDeviceLayer* attic = addDevice({.name = "Attic"});
  // Both devices list the same problem code, so the code alone can't tell whose sheet is open.
  for (NetTopoWaveboxDeviceLayer* layer : {hall, attic}) controllerOf(layer)->setProblemState(MXPCode("waNL"), 1);
  // The device doesn't list this code, so no sheet opens for it.
  m_controller->startProblemMoreInfoSheetForBaseStationProblemCode(hall->waveboxNode()->info().get(), MXPCode("raNN"));
  EXPECT_EQ(m_controller->problemMoreInfoSheet(), nullptr);
  click(hall);
  m_controller->startProblemMoreInfoSheetForBaseStationProblemCode(hall->waveboxNode()->info().get(), MXPCode("waNL"));
  QPointer<QWidget> sheet = m_controller->problemMoreInfoSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(shown(), Shown::None);  // the popover closed
  // Attic's problem ends while Hall still lists its own, so neither update below may close Hall's
  // sheet.
  controllerOf(attic)->setProblemState(MXPCode("waNL"), 0);
  m_controller->updateAnyProblemMoreInfoSheets(attic);
  m_controller->updateAnyProblemMoreInfoSheets(hall);
  EXPECT_TRUE(sheet != nullptr && sheet->isVisible());
  controllerOf(hall)->setProblemState(MXPCode("waNL"), 0);
  m_controller->updateAnyProblemMoreInfoSheets(hall);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Either outcome will do, a deleted sheet or one that is merely hidden; the controller must have
  // let go of it in both cases.
  EXPECT_TRUE(sheet == nullptr || !sheet->isVisible());
  EXPECT_EQ(m_controller->problemMoreInfoSheet(), nullptr);
}

// The sheet hangs on the document's window and is destroyed with it, but its page must survive and
// move into the next sheet. The test closes the document under the open sheet and asks for the
// same problem again.
TEST_F(SelectionTest, TheProblemSheetOfADocumentClosedUnderItComesUpAgainOnTheMainWindow) {
  NetTopoWaveboxDeviceLayer* hall = addDevice({.name = "Hall", .read = kTopoConfigRead_InProgress});
  controllerOf(hall)->setProblemState(MXPCode("waNL"), 1);
  doubleClick(hall, kAlt);
  ASSERT_EQ(documentCount(), 1u);
  QPointer<QWidget> documentWindow = WBDocumentServices_Shared().documents().front()->windowForSheet();
  documentWindow->show();
  // The sheet goes to the current document's window, so this document is made current explicitly
  // instead of relying on window activation.
  WBDocumentController::sharedDocumentController().setCurrentDocument_forTesting(
      WBDocumentController::sharedDocumentController().documents().front());
  m_controller->startProblemMoreInfoSheetForBaseStationProblemCode(hall->waveboxNode()->info().get(), MXPCode("waNL"));
  ASSERT_NE(m_controller->problemMoreInfoSheet(), nullptr);
  ASSERT_EQ(m_controller->problemMoreInfoSheet()->parentWidget(), documentWindow->window());

  // The document goes with the sheet up; the page the sheet showed is kept.
  closeDocuments();
  // Proves that the window was really destroyed and not just hidden; without that the checks below
  // would say nothing about a sheet losing its parent.
  ASSERT_EQ(documentWindow, nullptr);
  EXPECT_EQ(m_controller->problemMoreInfoSheet(), nullptr);
  EXPECT_FALSE(LocString_CopyCurrentTable()) << "the sheet's string table went with it";
  m_controller->startProblemMoreInfoSheetForBaseStationProblemCode(hall->waveboxNode()->info().get(), MXPCode("waNL"));
  QWidget* sheet = m_controller->problemMoreInfoSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parentWidget(), m_controller->window());
  ASSERT_NE(m_controller->problemMoreInfoViewController(), nullptr);
  // The page now sits in the new sheet, so it wasn't lost with the old one.
  EXPECT_EQ(m_controller->problemMoreInfoViewController()->view()->parentWidget(), sheet);
  EXPECT_EQ(m_controller->problemMoreInfoViewController()->problemCode(), MXPCode("waNL"));
  // Taken down here so that the sheet isn't still up when TearDown() destroys the controller.
  m_controller->dismissProblemMoreInfoSheet();
}

// For review: the reading popover beside its device, and a document opened
// from the picture by an Alt-double-click.
TEST_F(SelectionTest, Screenshots) {
  // mkpath() also succeeds if the folder already exists. WB_SCREENSHOT_DIR must be a string
  // literal, since the file names below are joined to it at compile time.
  ASSERT_TRUE(QDir().mkpath(WB_SCREENSHOT_DIR));
  NetTopoWaveboxDeviceLayer* cellar = addDevice({.name = "Cellar", .discovery = kTopoDiscovery_Processing});
  click(cellar);
  ASSERT_EQ(shown(), Shown::Reading);
  // grab() paints the widget into a pixmap, so the picture doesn't depend on what else is on the
  // screen.
  EXPECT_TRUE(m_controller->popover()->grab().save(WB_SCREENSHOT_DIR "/topology-reading-popover.png"));
  NetTopoWaveboxDeviceLayer* hall = addDevice({.name = "Hall", .read = kTopoConfigRead_InProgress});
  // A read still in progress doesn't stop an Alt-double-click from opening the document, so the
  // picture shows it in the reading state.
  doubleClick(hall, kAlt);
  ASSERT_EQ(documentCount(), 1u);
  QWidget* window = WBDocumentServices_Shared().documents().front()->windowForSheet();
  EXPECT_TRUE(window->grab().save(WB_SCREENSHOT_DIR "/topology-document-opened-from-the-picture.png"));
}

}  // namespace
