/*
 * Runs the application delegate's menu commands against a fake document, selection and device
 * controller, and checks which commands are enabled and where each one ends up. The fixture
 * replaces the process-wide document services with lambdas that read its own members, so a test
 * changes the world by setting a member and then asks the delegate again. Commands that reach the
 * document layer leave a name in m_calls, those that reach a document are noted in the document
 * itself, and those that reach a device appear in the fake controller's write log. The services
 * are saved before each test and put back after it. One later test swaps the recorded commands for
 * the real registrations, to follow a click on a sheet's button down to the device.
 */
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"

#include "app/mainwindow/recording_document_test_support.h"
#include "app/mainwindow/wb_document_command_services.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_types.h"
#include "document/sheets/confirmation_sheets.h"
#include "document/sheets/sheet_app_delegate.h"
#include "document/sheets/wb_wps_view_controller.h"
#include "document/window/document_command_services.h"
#include "host/prefs/preferences.h"
#include "testing/document_setup/fake_setup_controller.h"
#include "testing/topo_render/topo_render.h"
#include "topology/nodes/topo_node.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return QString::fromStdString(text->str());
}

// A setup controller whose task state the test sets.
class TaskStateController final : public FakeSetupController {
 public:
  uint32_t taskState() const override { return state; }
  // State 0 is the one the delegate takes as idle; the table below also uses 3 and 6.
  uint32_t state = 0;
};

// Stands for a device that was read: the fake answers capabilities and
// values itself, so the handle is only ever compared with null.
BSRef ReadDeviceHandle() {
  // Being static gives the handle one non-null address that stays valid for the whole run.
  static int device;
  return reinterpret_cast<BSRef>(&device);
}

std::shared_ptr<TaskStateController> Controller(uint32_t state = 0) {
  auto controller = std::make_shared<TaskStateController>();
  controller->state = state;
  return controller;
}

wb::Ref<wb::Dictionary> Info(const char* version) {
  wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
  info->set("name", wb::MakeString("Base"));
  // Without a version the key is left out altogether, which is a case of its own: the delegate
  // lets such a device restart, while it refuses one at 7.3.
  if (version != nullptr) info->set("syVs", wb::MakeString(version));
  return info;
}

// The delegate over a document, a selection and an engine's counts the
// test sets, with the document layer's commands recorded.
class AppCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These services are shared by the whole process, and the lambdas set below capture this
    // fixture. TearDown has to put the saved ones back, or a later test would call into a
    // destroyed object.
    m_savedDocuments = WBDocumentServices_Shared();
    m_savedCommands = WBDocumentCommandServices_Shared();
    WBDocumentServices& documents = WBDocumentServices_Shared();
    // The member is read at each call, so opening or resetting m_document is enough to change the
    // current document.
    documents.currentDocument = [this]() -> WBDocumentInterface* { return m_document.get(); };
    // The list of open documents follows the same member, so resetting it also makes the delegate
    // see a remembered document as closed.
    documents.documents = [this] {
      return m_document ? std::vector<WBDocumentInterface*>{m_document.get()} : std::vector<WBDocumentInterface*>{};
    };
    WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
    // Starting from empty services means that what is not set below counts as unregistered, among
    // it the printer command.
    commands = {};
    commands.showRestartConfirmation = [this] { m_calls.emplace_back("restartConfirmation"); };
    commands.showRestoreConfirmation = [this] { m_calls.emplace_back("restoreConfirmation"); };
    // The end callback is dropped, so the sheet never reports its end here and the delegate keeps
    // holding the plain object it is given.
    commands.beginRestoreProgressSheet = [this](QWidget* host, SheetDidEnd) -> std::unique_ptr<QObject> {
      m_calls.emplace_back("progressSheet");
      m_progressHost = host;
      return std::make_unique<QObject>();
    };
    commands.importConfigurationFile = [this](WBDocumentInterface*) { m_calls.emplace_back("import"); };
    commands.exportConfigurationFile = [this](WBDocumentInterface*) { m_calls.emplace_back("export"); };
    commands.passwordModelsValid = [this](WBDocumentInterface*) { return m_modelsValid; };
    commands.guestNetworkEnabled = [this](WBDocumentInterface*) { return m_guestNetwork; };
    commands.selectedWirelessSecurityMode = [this](WBDocumentInterface*) { return m_securityMode; };
    commands.revealPasswords = [this](WBDocumentInterface*) { m_calls.emplace_back("reveal"); };
    commands.showDiagsAndUsage = [this](WBDocumentInterface*) { m_calls.emplace_back("diags"); };
    // These lookups take the place of the topology engine and its view, so most tests need neither
    // a main window nor a topology controller.
    m_delegate.setPausedNodeCount([this] { return m_paused; });
    m_delegate.setWaitingRemovalCount([this] { return m_waitingRemoval; });
    m_delegate.setSelectionLookup([this] { return m_selection; });
    // The summary popover shows the selected base station.
    m_delegate.setSummaryPopoverLookup([this]() -> std::shared_ptr<WBSetupController> {
      return m_selection && m_selection->baseStation ? m_selection->controller : nullptr;
    });
  }
  void TearDown() override {
    WBDocumentServices_Shared() = m_savedDocuments;
    WBDocumentCommandServices_Shared() = m_savedCommands;
  }

  RecordingDocument& openDocument(uint32_t taskState = 0) {
    m_document = std::make_unique<RecordingDocument>();
    m_document->controller = Controller(taskState);
    return *m_document;
  }
  // The default controller is made anew at each call, so two selections do not share a task state
  // or a log.
  void select(int32_t readStatus, const char* version, std::shared_ptr<WBSetupController> controller = Controller()) {
    WaveboxUtilityDeskelAppDelegate::SelectedItem item;
    item.baseStation = true;
    item.configReadStatus = readStatus;
    item.info = Info(version);
    item.controller = std::move(controller);
    m_selection = item;
  }
  // Taking empties the record, so each expectation sees just the calls made since the one before.
  std::vector<std::string> takeCalls() { return std::exchange(m_calls, {}); }

  // Declared ahead of the delegate, so it is set up before the delegate exists and torn down after
  // it is gone.
  TopoRenderEnvironment m_environment;
  WaveboxUtilityDeskelAppDelegate m_delegate;
  std::unique_ptr<RecordingDocument> m_document;
  std::optional<WaveboxUtilityDeskelAppDelegate::SelectedItem> m_selection;
  int m_paused = 0;
  int m_waitingRemoval = 0;
  bool m_modelsValid = true;
  bool m_guestNetwork = false;
  int64_t m_securityMode = 0;
  std::vector<std::string> m_calls;
  QWidget* m_progressHost = nullptr;
  WBDocumentServices m_savedDocuments;
  WBDocumentCommandServices m_savedCommands;
};

// Walks through combinations of document, selection and engine counts. The rows show who decides:
// a selection overrides the document for restart and restore, whereas passwords, import and export
// follow the document alone.
TEST_F(AppCommandsTest, TheEnablingPropertiesFollowTheDocumentTheSelectionAndTheEngine) {
  struct Case {
    const char* what;
    bool document;
    uint32_t documentTask;
    std::optional<int32_t> selectedReadStatus;  // nothing: no selection
    const char* version;
    int paused, waitingRemoval;
    bool restart, restore, passwords, import;
  };
  // Some rows exist to separate neighbouring rules. A node waiting for removal blocks restore but
  // not restart. Task 6 blocks restart but not passwords, and task 3 blocks both. Versions 7.3 and
  // 7.3.1 lie on either side of the firmware limit.
  const Case cases[] = {
      {"nothing open", false, 0, {}, nullptr, 0, 0, false, false, false, false},
      {"an idle document", true, 0, {}, nullptr, 0, 0, true, true, true, true},
      {"a paused node elsewhere", true, 0, {}, nullptr, 1, 0, false, false, true, true},
      {"a selected paused device over a document", true, 0, kTopoConfigRead_Paused, nullptr, 0, 0, false, false, true,
       true},
      {"a selected device without a version", false, 0, kTopoConfigRead_OK, nullptr, 0, 0, true, true, false, false},
      {"a selected device at 7.3", true, 0, kTopoConfigRead_OK, "7.3", 0, 0, false, false, true, true},
      {"a selected device at 7.3.1", false, 0, kTopoConfigRead_OK, "7.3.1", 0, 0, true, true, false, false},
      {"a node waiting for removal", true, 0, {}, nullptr, 0, 1, true, false, true, true},
      {"a disk task on the document", true, 6, {}, nullptr, 0, 0, false, false, true, true},
      {"a restart on the document", true, 3, {}, nullptr, 0, 0, false, false, false, true},
  };
  for (const Case& c : cases) {
    // Both are cleared first, so a row without a document or selection does not inherit that of
    // the row before.
    m_document.reset();
    m_selection.reset();
    if (c.document) openDocument(c.documentTask);
    if (c.selectedReadStatus) select(*c.selectedReadStatus, c.version);
    m_paused = c.paused;
    m_waitingRemoval = c.waitingRemoval;
    EXPECT_EQ(m_delegate.canRestartBaseStation(), c.restart) << c.what;
    EXPECT_EQ(m_delegate.canRestoreBaseStationToDefaults(), c.restore) << c.what;
    EXPECT_EQ(m_delegate.canShowPasswords(), c.passwords) << c.what;
    EXPECT_EQ(m_delegate.canImport(), c.import) << c.what;
    EXPECT_EQ(m_delegate.canExport(), c.import) << c.what;
    // No main window is set yet, so no sheet can interfere and the paused count alone decides this
    // one.
    EXPECT_EQ(m_delegate.canConfigureOther(), c.paused == 0) << c.what;
  }
  // A selected node that is no base station stops both, whatever is open.
  openDocument();
  // A default item is a selection whose baseStation is false, which is different from no
  // selection: it blocks the commands even though an idle document is open.
  m_selection = WaveboxUtilityDeskelAppDelegate::SelectedItem{};
  m_paused = 0;
  m_waitingRemoval = 0;
  EXPECT_FALSE(m_delegate.canRestartBaseStation());
  EXPECT_EQ(m_delegate.setupControllerForCurrentItem(), nullptr);
  // A sheet on the main window stops another configure session.
  RecordingSheetPresenter presenter;
  QWidget mainWindow;
  // The controller is a child of the window but is deleted by hand further down, to show that the
  // delegate's pointer to it becomes null by itself.
  auto* topology = new WBTopologyViewController(&mainWindow);
  m_delegate.setMainWindow(&mainWindow, topology);
  EXPECT_TRUE(m_delegate.canConfigureOther());
  QDialog sheet;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindow(&mainWindow, &sheet);
  EXPECT_TRUE(m_delegate.mainWindowHasSheet());
  EXPECT_FALSE(m_delegate.canConfigureOther());
  NSWindowModalSheetCompat::endSheetModalForSheetWindow(&mainWindow, &sheet);
  EXPECT_TRUE(m_delegate.canConfigureOther());
  delete topology;
  EXPECT_EQ(m_delegate.wbtvc(), nullptr);
}

// Plays the menu's aboutToShow signal by hand and looks at the item's presence and place, since
// the delegate removes it from the menu instead of disabling it.
TEST_F(AppCommandsTest, TheDiagnosticsItemFollowsTheDeviceOnEveryOpening) {
  WBTopoWindow window;
  m_delegate.bindMainMenu(&window);
  QMenu* menu = window.findChild<QMenu*>("menuBaseStation");
  QAction* passwords = window.menuItemWithTag(4001);
  QAction* diags = window.menuItemWithTag(4002);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(diags, nullptr);
  // The two controllers differ in the "AnSt" feature alone; both have a handle, so the missing
  // feature is what makes the item go.
  auto withStats = FakeSetupController::create();
  withStats->setDeviceHandle(ReadDeviceHandle());
  withStats->setFeature(MXPCode("AnSt"));
  auto without = FakeSetupController::create();
  without->setDeviceHandle(ReadDeviceHandle());
  RecordingDocument& document = openDocument();
  // The order covers each transition: shown at first, taken out, still out on a second opening,
  // then put back. The last step proves that the removed action was kept alive and returns to its
  // place.
  for (const bool stats : {true, false, false, true}) {
    document.controller = stats ? std::shared_ptr<WBSetupController>(withStats) : without;
    emit menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.contains(diags), stats);
    if (stats) {
      // The place is checked relative to the item tagged 4001, because the delegate inserts after
      // that item and not at a fixed index.
      EXPECT_EQ(items.indexOf(diags), items.indexOf(passwords) + 1);
      EXPECT_TRUE(diags->isEnabled());
    }
  }
  // The command asks the document's general model for the sheet.
  diags->trigger();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"diags"});
}

TEST_F(AppCommandsTest, APrinterNeedsWPSAPersonalSecurityModeAndARouterOrBridgeMode) {
  struct Case {
    const char* what;
    bool handle, wps;
    int networkMode, securityMode;
    bool printer;
  };
  // Each refused row changes one condition of the accepted first row, so a failure points at a
  // single check. The second row takes the last value of both accepted lists, 20 and 13.
  const Case cases[] = {
      {"WPA2 personal, mode 0", true, true, 0, 6, true},
      {"mode 20 and security 13", true, true, 20, 13, true},
      {"security mode 9", true, true, 0, 9, false},
      {"network mode 1", true, true, 1, 6, false},
      {"no WPS", true, false, 0, 6, false},
      {"not read yet", false, true, 0, 6, false},
  };
  for (const Case& c : cases) {
    auto controller = FakeSetupController::create();
    if (c.handle) controller->setDeviceHandle(ReadDeviceHandle());
    if (c.wps) controller->setFeature(MXPCode("WSC-"));
    // This is the path the delegate builds when it asks for all radios. The value is a plain
    // number, so the branch for a list of radios is not exercised here.
    controller->setValueForPath("WiFi.radios.[*].bsNM", wb::MakeNumber(c.networkMode));
    controller->setValueForPath("WiFi.radios.[*].bsSM", wb::MakeNumber(c.securityMode));
    // With nothing selected, the delegate falls back to the controller of the current document.
    openDocument().controller = controller;
    EXPECT_EQ(m_delegate.canAddWiFiPrinter(), c.printer) << c.what;
  }
}

// Follows both stages of the refusal: first the panes' own models, then the controller's errors
// filtered down to those that concern passwords.
TEST_F(AppCommandsTest, ShowPasswordsRefusesWhileAPasswordSettingIsInvalid) {
  struct Case {
    const char* what;
    bool modelsValid;
    std::vector<const char*> errors;
    bool guest;
    int64_t securityMode;
    std::vector<std::string> shown;  // empty: revealed
  };
  // In the first row "syNm" is dropped because it is no password setting. The next three rows
  // repeat a name error with the network open, with a guest network and in mode 6, and only the
  // open one reveals. "quick" marks the list from the document's quick validation, shown when a
  // pane is invalid.
  const std::vector<Case> cases{
      {"a device password error", true, {"bsSK", "syNm"}, false, 0, {"bsSK"}},
      {"only a network name error, open network", true, {"raNm"}, false, 0, {}},
      {"a network name error with a guest network", true, {"raNm"}, true, 0, {"raNm"}},
      {"a network name error under WPA2", true, {"raNm", "bsGP"}, false, 6, {"raNm", "bsGP"}},
      {"an invalid pane", false, {}, false, 0, {"quick"}},
  };
  for (const Case& c : cases) {
    RecordingDocument& document = openDocument();
    auto controller = FakeSetupController::create();
    wb::Ref<wb::Array> errors = wb::Array::create();
    for (const char* setting : c.errors) errors->append(ValidationError(setting));
    controller->setValidationErrors(errors);
    document.controller = controller;
    m_modelsValid = c.modelsValid;
    m_guestNetwork = c.guest;
    m_securityMode = c.securityMode;
    // Discards anything recorded earlier, so the checks below see this row's calls alone.
    takeCalls();
    m_delegate.showPasswords();
    if (c.shown.empty()) {
      // Reveal and error list exclude each other, so both branches check the presence of one and
      // the absence of the other.
      EXPECT_EQ(takeCalls(), std::vector<std::string>{"reveal"}) << c.what;
      EXPECT_TRUE(document.shownErrors.empty()) << c.what;
    } else {
      EXPECT_TRUE(takeCalls().empty()) << c.what;
      ASSERT_EQ(document.shownErrors.size(), 1u) << c.what;
      EXPECT_EQ(document.shownErrors.front(), c.shown) << c.what;
    }
    // The panes' edits reach the controller before its validation.
    EXPECT_EQ(document.commands.empty(), !c.modelsValid) << c.what;
  }
}

// The first half shows that the commands guard themselves and do not rely on a disabled menu item.
// The second half repeats them with a document, to show that the silence came from its absence.
TEST_F(AppCommandsTest, WithoutADocumentTheDocumentCommandsDoNothing) {
  m_delegate.importConfigurationFile();
  m_delegate.exportConfigurationFile();
  m_delegate.showPasswords();
  m_delegate.showDiagsAndUsage();
  EXPECT_TRUE(takeCalls().empty());
  openDocument();
  m_delegate.importConfigurationFile();
  m_delegate.exportConfigurationFile();
  m_delegate.showDiagsAndUsage();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"import", "export", "diags"}));
}

TEST_F(AppCommandsTest, RestartOfAnEditedDocumentOffersUpdateCancelAndDontUpdate) {
  RecordingSheetPresenter presenter;
  struct Case {
    const char* what;
    std::function<void(WBAlert*)> answer;
    std::vector<std::string> commands;
  };
  // The answers go by button position, which is also how the delegate reads them: 0 is Update, 1
  // is Cancel. The third is given through its keyboard shortcut, so the key equivalent is tested
  // along with the restart.
  const std::vector<Case> cases{
      {"Update", [](WBAlert* alert) { alert->buttons()[0]->click(); }, {"saveToBase"}},
      {"Cancel", [](WBAlert* alert) { alert->buttons()[1]->click(); }, {}},
      {"Ctrl+D", [](WBAlert* alert) { QTest::keyClick(alert, Qt::Key_D, Qt::ControlModifier); }, {"restartBaseStation"}},
  };
  for (const Case& c : cases) {
    RecordingDocument& document = openDocument();
    document.edited = true;
    // Emptied for each row, so that exactly one alert is expected every time.
    presenter.presented.clear();
    m_delegate.restartBaseStation();
    ASSERT_EQ(presenter.presented.size(), 1u) << c.what;
    EXPECT_EQ(presenter.presented.front().host, &document.window);
    auto* alert = qobject_cast<WBAlert*>(presenter.presented.front().sheet);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), Localized("UpdateChanges"));
    EXPECT_EQ(alert->informativeText(), Localized("UpdateLost"));
    ASSERT_EQ(alert->buttons().size(), 3u);
    EXPECT_EQ(alert->buttons()[0]->text(), Localized("Update"));
    EXPECT_EQ(alert->buttons()[1]->text(), Localized("kCancel"));
    EXPECT_EQ(alert->buttons()[2]->text(), Localized("DontUpdate"));
    c.answer(alert);
    EXPECT_EQ(document.commands, c.commands) << c.what;
    // The alert takes the place of the usual confirmation, so that one must not be asked for as
    // well, not even after the restart answer.
    EXPECT_TRUE(takeCalls().empty()) << c.what;
  }
  // Without edits the confirmation sheet asks first.
  openDocument();
  m_delegate.restartBaseStation();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"restartConfirmation"});
  // The recorded confirmation shows no sheet, so the test gives the user's OK by calling the
  // method that follows it.
  m_delegate.restartBaseStationDoIt();
  EXPECT_EQ(m_document->commands, std::vector<std::string>{"restartBaseStation"});
}

// With no document open, the commands have to reach the selected device's controller by way of the
// popover lookup. The later steps then open and close a document between command and answer.
TEST_F(AppCommandsTest, WithoutADocumentRestartAndRestoreGoThroughThePopoversNode) {
  RecordingSheetPresenter presenter;
  QWidget mainWindow;
  auto controller = FakeSetupController::create();
  select(kTopoConfigRead_OK, "7.9.1", controller);
  m_delegate.restartBaseStation();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"restartConfirmation"});
  m_delegate.restartBaseStationDoIt();
  m_delegate.restoreBaseStationToDefaults();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"restoreConfirmation"});
  m_delegate.restoreBaseStationToDefaultsDoIt();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"progressSheet"});
  std::vector<std::string> tasks;
  // The log also has room for other kinds of writes, so the tasks are picked out: one from the
  // restart and one from the restore.
  for (const auto& write : controller->writeLog()) {
    if (write.kind == FakeSetupController::Write::Kind::Task) tasks.push_back(write.key);
  }
  EXPECT_EQ(tasks.size(), 2u);
  // A document opened meanwhile is the one a later restore acts on, its sheet on the document's window.
  RecordingDocument& document = openDocument();
  m_delegate.restoreBaseStationToDefaults();
  m_delegate.restoreBaseStationToDefaultsDoIt();
  EXPECT_EQ(m_progressHost, &document.window);
  EXPECT_EQ(document.commands, std::vector<std::string>{"restoreBaseStationToDefaults"});
  // The count is still 2, which shows that the open document took this restore and the popover's
  // device was left alone.
  EXPECT_EQ(controller->writeLog().size(), 2u);
  // A document closed after the command is not reached.
  m_delegate.restartBaseStation();
  m_document.reset();
  m_selection.reset();
  m_delegate.restartBaseStationDoIt();
  EXPECT_EQ(m_delegate.curDoc(), nullptr);
}

TEST_F(AppCommandsTest, HelpOpensOnlyAWebAddressAndBeepsWithoutAcknowledgements) {
  RecordingUIHost host;
  m_delegate.showServiceAndSupport();
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened.front().scheme(), "https");
  host.opened.clear();
  m_delegate.showAcknowledgements();
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_TRUE(host.opened.front().toLocalFile().endsWith("Acknowledgements.txt"));
  EXPECT_EQ(host.beeps, 0);
  // A resources folder without the file.
  QTemporaryDir empty;
  // The folder is remembered and set back before the last checks, because it is shared and other
  // tests read their texts from it.
  const std::string resources = LocString_CopyResourceFolder()->str();
  LocString_SetResourceFolder(empty.path().toUtf8().constData());
  m_delegate.showAcknowledgements();
  LocString_SetResourceFolder(resources.c_str());
  EXPECT_EQ(host.beeps, 1);
  // Still the one file opened earlier: the failed attempt beeped and opened nothing.
  EXPECT_EQ(host.opened.size(), 1u);
}

TEST_F(AppCommandsTest, TheMenuItemsFollowTheirPropertiesWhenTheirMenuOpens) {
  WBTopoWindow window;
  m_delegate.bindMainMenu(&window);
  QAction* restart = window.findChild<QAction*>("actionRestart");
  QAction* import = window.findChild<QAction*>("actionImport");
  QAction* about = window.findChild<QAction*>("actionAbout");
  QMenu* file = window.findChild<QMenu*>("menuFile");
  QMenu* baseStation = window.findChild<QMenu*>("menuBaseStation");
  // Binding validates the items once, so they are already disabled here although no menu has been
  // opened.
  EXPECT_FALSE(restart->isEnabled());
  EXPECT_FALSE(import->isEnabled());
  EXPECT_FALSE(about->isEnabled()) << "no about box registered";
  openDocument();
  // Opening a document changes no item by itself; the opening of a menu does. Each menu validates
  // all bound items, not just its own.
  emit file->aboutToShow();
  EXPECT_TRUE(import->isEnabled());
  emit baseStation->aboutToShow();
  EXPECT_TRUE(restart->isEnabled());
  restart->trigger();
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"restartConfirmation"});
  // The registered about box opens, and counts as the user's interaction.
  int aboutBoxes = 0;
  m_delegate.setAboutBoxCommand([&] { ++aboutBoxes; });
  // Registering the command does not refresh the menu, so the test asks for it; in use, the next
  // opening of a menu would do it.
  m_delegate.validateMenuItems();
  ASSERT_TRUE(about->isEnabled());
  about->trigger();
  EXPECT_EQ(aboutBoxes, 1);
  EXPECT_TRUE(m_delegate.userInteractedWithApp());
  // A paused node anywhere stops the restart but leaves the import, which asks only for a
  // document.
  m_paused = 1;
  m_delegate.validateMenuItems();
  EXPECT_FALSE(restart->isEnabled());
  EXPECT_TRUE(import->isEnabled());
}

// The document layer's registration makes the program's delegate the one
// the confirmation sheets answer, and its restart, restore and printer
// sheets the ones the commands put up: OK reaches the selected base station.
TEST_F(AppCommandsTest, TheConfirmationSheetsAnswerTheProgramsDelegate) {
  RecordingSheetPresenter presenter;
  QWidget mainWindow;
  ASSERT_TRUE(ShowActive(&mainWindow));
  // These registrations replace the fixture's recorded commands, so they have to come after SetUp;
  // from here on real sheets appear and m_calls is no longer the place to look.
  DocumentCommandServices_Register();
  WBWPSViewController_Register();
  // The sheets answer to the installed delegate and not to one handed to them, so without this
  // line a click on OK would not reach m_delegate.
  WaveboxUtilityDeskelAppDelegate_Install(&m_delegate);
  auto controller = FakeSetupController::create();
  select(kTopoConfigRead_OK, nullptr, controller);
  m_delegate.restartBaseStation();
  ASSERT_EQ(presenter.presented.size(), 1u);
  QPushButton* ok = presenter.presented.back().sheet->findChild<QPushButton*>("_ok");
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  m_delegate.restoreBaseStationToDefaults();
  ASSERT_EQ(presenter.presented.size(), 2u);
  ok = presenter.presented.back().sheet->findChild<QPushButton*>("_ok");
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  // Deferred deletions normally wait for the event loop, which is not running here, so they are
  // delivered by hand before the results are examined.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(controller->writeLog().size(), 2u);
  EXPECT_EQ(controller->writeLog()[0].kind, FakeSetupController::Write::Kind::Task);
  // The restore's progress sheet went up too, and it is held.
  EXPECT_EQ(presenter.presented.size(), 3u);
  // The printer sheet: without a document it sits on the main window.
  m_delegate.setMainWindow(&mainWindow, nullptr);
  auto printerStation = FakeSetupController::create();
  printerStation->setDeviceHandle(ReadDeviceHandle());
  printerStation->setFeature(MXPCode("WSC-"));
  printerStation->setValueForPath("WiFi.radios.[*].bsNM", wb::MakeNumber(0));
  printerStation->setValueForPath("WiFi.radios.[*].bsSM", wb::MakeNumber(6));
  // A fresh selection takes the place of the first device, whose controller has neither the handle
  // nor the "WSC-" feature that the printer command asks for.
  select(kTopoConfigRead_OK, nullptr, printerStation);
  ASSERT_TRUE(m_delegate.canAddWiFiPrinter());
  m_delegate.addWiFiPrinter();
  ASSERT_EQ(presenter.presented.size(), 4u);
  EXPECT_EQ(presenter.presented.back().host, &mainWindow);
  presenter.presented.back().sheet->reject();
  QCoreApplication::processEvents();
  // The installed pointer refers to a member of this fixture, so it has to be withdrawn before the
  // fixture is destroyed.
  WaveboxUtilityDeskelAppDelegate_Install(nullptr);
  WBSheetAppDelegate_Install(nullptr);
}

// For review: the Base Station and File menus as a device with every
// capability shows them.
TEST_F(AppCommandsTest, MenuScreenshots) {
  WBTopoWindow window;
  m_delegate.bindMainMenu(&window);
  auto controller = FakeSetupController::create();
  controller->setDeviceHandle(ReadDeviceHandle());
  controller->setFeature(MXPCode("AnSt"));
  openDocument().controller = controller;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const char* name : {"menuBaseStation", "menuFile", "menuHelp"}) {
    QMenu* menu = window.findChild<QMenu*>(name);
    // popup() returns at once where exec() would block, and it emits aboutToShow, so the delegate
    // arranges the menu before it is captured.
    menu->popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Dropping the first four letters turns "menuBaseStation" into "basestation", so the picture
    // is named "main-menu-basestation".
    SaveScreenshot(QString("main-menu-%1").arg(QString(name).mid(4).toLower()), menu->grab().toImage());
    menu->hide();
  }
}

}  // namespace
