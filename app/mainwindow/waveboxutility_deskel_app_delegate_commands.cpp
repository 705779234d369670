// The application delegate's menu commands: the enabling properties the
// main menu's items follow, the commands over the current document or the
// selected base station, and the confirmations' answers.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"

#include "app/mainwindow/wb_document_command_services.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_preferences_window_service.h"
#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_types.h"
#include "host/prefs/preferences.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(app_commands, "app_commands", kLogLevelNotice, 0);

namespace {

// A lookup that yields nothing falls back to the key itself, so a missing entry shows as readable
// key text and not as an empty label. showServiceAndSupport counts on this too, since a bare key
// fails its address check.
QString _Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return text ? QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size())) : QString(key);
}

// A radio setting of the device model as a number: the value at the path,
// or the first number of a list the path gives for several radios.
std::optional<int64_t> _RadioSetting(WBSetupController& controller, const char* code) {
  // The index -1 asks for the path over all radios, not one of them; the tests feed this lookup
  // through "WiFi.radios.[*].bsNM".
  wb::Ref<wb::String> path = BSSettingKeyForRadio(FourCCFromNSString(code), -1);
  wb::ValuePtr value;
  // No path, a failed read and a successful read that delivers no value all end as "no setting",
  // so callers need a single check.
  if (!path || controller.copyValueForSettingPath(&value, path->str().c_str()) != kMXPStatus_NoError || !value) {
    return std::nullopt;
  }
  // With several radios the first entry speaks for all: a list of 20 and 0 gives 20. An empty
  // list, or a first entry that is null or not a number, gives no value even when later entries
  // would.
  if (const wb::Array* list = value->asArray()) {
    if (list->count() == 0) return std::nullopt;
    const wb::Number* first = list->at(0) != nullptr ? list->at(0)->asNumber() : nullptr;
    if (first == nullptr) return std::nullopt;
    return first->int64Value();
  }
  const wb::Number* number = value->asNumber();
  if (number == nullptr) return std::nullopt;
  return number->int64Value();
}

// A setting that could not be read matches no list, so an unreadable radio mode disables a command
// instead of enabling it.
bool _OneOf(std::optional<int64_t> value, std::initializer_list<int64_t> allowed) {
  return value && std::find(allowed.begin(), allowed.end(), *value) != allowed.end();
}

// Null stands both for "no document is open" and for "no document layer has registered itself",
// and callers treat the two alike.
WBDocumentInterface* _CurrentDocument() {
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  return documents.currentDocument ? documents.currentDocument() : nullptr;
}

// The pointer is compared with the open documents and not dereferenced, so it may be asked about a
// document that has since been destroyed. That is what lets the delegate keep a raw pointer across
// a sheet. Without a registered document list the answer is false.
bool _IsOpen(const WBDocumentInterface* document) {
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (document == nullptr || !documents.documents) return false;
  const std::vector<WBDocumentInterface*> open = documents.documents();
  return std::find(open.begin(), open.end(), document) != open.end();
}

}  // namespace

// ---- the current item

std::optional<WaveboxUtilityDeskelAppDelegate::SelectedItem> WaveboxUtilityDeskelAppDelegate::selectedItem() const {
  // The result has three meanings that callers keep apart. No value means nothing is selected, and
  // the current document may stand in. An item with baseStation false means something else is
  // selected, which blocks the commands. An item with baseStation true describes the selected
  // device. A lookup that was set replaces the topology view entirely.
  if (m_selectionLookup) return m_selectionLookup();
  if (wbtvc() == nullptr) return std::nullopt;
  const std::vector<NetTopoObjectLayer*> selected = wbtvc()->selectedTopologyNodes();
  if (selected.empty()) return std::nullopt;
  SelectedItem item;
  // With several nodes selected, the first one alone decides.
  auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(selected.front());
  if (device == nullptr) return item;
  item.baseStation = true;
  // A device layer without a node still counts as a base station, but its info and controller stay
  // empty, so the checks in setupControllerForCurrentItem and selectedNodeMayRestart turn it down.
  if (const auto node = device->waveboxNode()) {
    item.configReadStatus = node->configReadStatus();
    item.info = node->info();
    item.controller = node->config();
  }
  return item;
}

// No document, or a document without a controller, answers false whatever states are asked for.
bool WaveboxUtilityDeskelAppDelegate::documentTaskStateIs(std::initializer_list<uint32_t> states) const {
  WBDocumentInterface* document = _CurrentDocument();
  const std::shared_ptr<WBSetupController> controller = document != nullptr ? document->setupController() : nullptr;
  return controller && std::find(states.begin(), states.end(), controller->taskState()) != states.end();
}

std::shared_ptr<WBSetupController> WaveboxUtilityDeskelAppDelegate::setupControllerForCurrentItem() const {
  // A node waiting for removal withholds the controller of a selection and of a document alike,
  // which also turns off the diagnostics and printer items that ask here.
  if (m_waitingRemovalCount && m_waitingRemovalCount() > 0) return nullptr;
  // A selection is final: if it is unread, busy or no base station, the result is null and does
  // not fall through to the document. Falling through would aim a command at a device other than
  // the one the user sees selected.
  if (const std::optional<SelectedItem> item = selectedItem()) {
    const bool usable = item->baseStation && item->configReadStatus == kTopoConfigRead_OK && item->info &&
                        item->controller && item->controller->taskState() == 0;
    return usable ? item->controller : nullptr;
  }
  WBDocumentInterface* document = _CurrentDocument();
  // The document's controller is handed out whatever its task state; canViewDiagsAndStats
  // therefore checks for state 0 before it asks here.
  return document != nullptr ? document->setupController() : nullptr;
}

bool WaveboxUtilityDeskelAppDelegate::mainWindowHasSheet() const {
  return m_mainWindow != nullptr && NSWindowModalSheetCompat::attachedSheet(m_mainWindow) != nullptr;
}

// ---- enabling properties

bool WaveboxUtilityDeskelAppDelegate::canImport() const { return _CurrentDocument() != nullptr; }

bool WaveboxUtilityDeskelAppDelegate::canConfigureOther() const {
  return !mainWindowHasSheet() && canWriteToBaseStation();
}

bool WaveboxUtilityDeskelAppDelegate::selectedNodeMayRestart(const SelectedItem& item) const {
  // The order matters, because info must be known to exist before it is dereferenced for the
  // firmware check. As the tests show, 7.3 fails, 7.3.1 passes, and a device that reports no
  // version passes as well.
  return item.baseStation && item.configReadStatus == kTopoConfigRead_OK && item.info && item.controller &&
         item.controller->taskState() == 0 && BSUtilities_IsFirmware731OrLater(item.info.get());
}

bool WaveboxUtilityDeskelAppDelegate::canRestartBaseStation() const {
  // The selection outranks the document here too: a selected device at 7.3 over an idle document
  // answers false, although the document alone would answer true.
  if (const std::optional<SelectedItem> item = selectedItem()) {
    return selectedNodeMayRestart(*item) && canWriteToBaseStation();
  }
  return documentTaskStateIs({0}) && canWriteToBaseStation();
}

bool WaveboxUtilityDeskelAppDelegate::canRestoreBaseStationToDefaults() const {
  // Pending removals hold back the restore but not the restart, so with one node waiting and an
  // idle document the Restart item is enabled while the Restore item is not.
  const bool waiting = m_waitingRemovalCount && m_waitingRemovalCount() > 0;
  return !waiting && canRestartBaseStation();
}

// State 6 is accepted here but not for a restart. A document in state 6 can still show its
// passwords, while one in state 3 cannot.
bool WaveboxUtilityDeskelAppDelegate::canShowPasswords() const { return documentTaskStateIs({0, 6}); }

bool WaveboxUtilityDeskelAppDelegate::canViewDiagsAndStats() const {
  // An idle document is required even when a device is selected. The controller examined
  // afterwards is that of the current item, so it may belong to the selection and not to this
  // document.
  if (!documentTaskStateIs({0})) return false;
  const std::shared_ptr<WBSetupController> controller = setupControllerForCurrentItem();
  return controller && controller->bsRef() != nullptr && controller->hasMXPFeature(MXPCode("AnSt"));
}

bool WaveboxUtilityDeskelAppDelegate::canAddWiFiPrinter() const {
  const std::shared_ptr<WBSetupController> controller = setupControllerForCurrentItem();
  if (!controller || controller->bsRef() == nullptr || !controller->hasMXPFeature(MXPCode("WSC-"))) return false;
  // Both settings must be readable and listed. Network mode 0 with security mode 6 passes; network
  // mode 1 with 6, or network mode 0 with 9, does not.
  return _OneOf(_RadioSetting(*controller, "bsNM"), {0, 20}) &&
         _OneOf(_RadioSetting(*controller, "bsSM"), {4, 5, 6, 7, 8, 13});
}

// ---- the main menu

void WaveboxUtilityDeskelAppDelegate::bindMainMenu(WBTopoWindow* window) {
  // Binding the same window twice would connect its actions twice and run a command two times for
  // one click, so a repeated call returns at once.
  if (window == nullptr || m_menuWindow == window) return;
  m_menuWindow = window;
  m_menuBindings.clear();
  using Self = WaveboxUtilityDeskelAppDelegate;
  // A null enabled pointer marks an item that stays enabled, and a null action marks an item whose
  // triggering is not connected here, as with actionClose. The names must match the object names
  // of the window's actions.
  struct Item {
    const char* name;
    bool (Self::*enabled)() const;
    void (Self::*action)();
  };
  static constexpr Item kItems[] = {
      {"actionAbout", &Self::aboutBoxAvailable, &Self::showAboutBox},
      {"actionCheckForUpdates", nullptr, &Self::checkForUpdates},
      {"actionPreferences", nullptr, &Self::showPreferences},
      {"actionConfigureOther", &Self::canConfigureOther, &Self::configureOther},
      {"actionClose", &Self::canClose, nullptr},
      {"actionImport", &Self::canImport, &Self::importConfigurationFile},
      {"actionExport", &Self::canExport, &Self::exportConfigurationFile},
      {"actionRestart", &Self::canRestartBaseStation, &Self::restartBaseStation},
      {"actionRestore", &Self::canRestoreBaseStationToDefaults, &Self::restoreBaseStationToDefaults},
      {"actionShowPasswords", &Self::canShowPasswords, &Self::showPasswords},
      {"actionDiagsAndUsage", &Self::canViewDiagsAndStats, &Self::showDiagsAndUsage},
      {"actionAddWirelessPrinter", &Self::printerSheetAvailable, &Self::addWiFiPrinter},
      {"actionServiceAndSupport", nullptr, &Self::showServiceAndSupport},
      {"actionAcknowledgements", nullptr, &Self::showAcknowledgements},
  };
  for (const Item& entry : kItems) {
    QAction* item = window->findChild<QAction*>(entry.name);
    // An action the window does not have is skipped, so a renamed one silently loses both its
    // command and its enabling.
    if (item == nullptr) continue;
    if (entry.action != nullptr) connect(item, &QAction::triggered, this, entry.action);
    if (entry.enabled != nullptr) {
      m_menuBindings.push_back({item, entry.enabled});
    } else {
      item->setEnabled(true);
    }
  }
  // The menu bar's menus only: the window's content has menus of its own.
  for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
    // The items are validated on each opening, because nothing here announces changes of document,
    // selection or task state. The diagnostics item is then put in or taken out to suit the same
    // moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      validateMenuItems();
      menuWillOpen(menu);
    });
  }
  // The action is remembered now because menuWillOpen may take it out of its menu and must later
  // put the same object back. Its parent tells which menu it belongs to; if the parent is no menu,
  // the menu is found by name.
  m_diagsMenuItem = window->menuItemWithTag(4002);
  m_baseStationMenu = m_diagsMenuItem != nullptr ? qobject_cast<QMenu*>(m_diagsMenuItem->parent()) : nullptr;
  if (m_baseStationMenu == nullptr) m_baseStationMenu = window->findChild<QMenu*>("menuBaseStation");
  validateMenuItems();
}

void WaveboxUtilityDeskelAppDelegate::validateMenuItems() {
  for (const MenuBinding& binding : m_menuBindings) {
    if (binding.item != nullptr) binding.item->setEnabled((this->*binding.enabled)());
  }
}

// Unlike the other items, diagnostics is removed from the menu when unavailable and not just
// greyed out. Menus other than the base station's pass through untouched.
void WaveboxUtilityDeskelAppDelegate::menuWillOpen(QMenu* menu) {
  if (menu == nullptr || menu != m_baseStationMenu || m_diagsMenuItem == nullptr) return;
  const QList<QAction*> items = menu->actions();
  const bool present = items.contains(m_diagsMenuItem.data());
  if (!canViewDiagsAndStats()) {
    // removeAction detaches the action without deleting it, so a later opening can insert it
    // again.
    if (present) menu->removeAction(m_diagsMenuItem);
    return;
  }
  if (present) return;
  // The item belongs directly after the one tagged 4001. If that sits at index 2 of 5, the
  // insertion goes before index 3; if it is last, the item is appended. Without a 4001 item
  // nothing is added.
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i]->property("tag").toInt() != 4001) continue;
    if (i + 1 < items.size()) {
      menu->insertAction(items[i + 1], m_diagsMenuItem);
    } else {
      menu->addAction(m_diagsMenuItem);
    }
    return;
  }
}

// ---- restart

WBDocumentInterface* WaveboxUtilityDeskelAppDelegate::curDoc() const { return _IsOpen(m_curDoc) ? m_curDoc : nullptr; }

void WaveboxUtilityDeskelAppDelegate::restartBaseStation() {
  // The document is fixed when the command is given, because the answer arrives later, when
  // another document may be current. curDoc() then returns it only if it is still open.
  m_curDoc = _CurrentDocument();
  if (m_curDoc != nullptr && m_curDoc->isDocumentEdited()) {
    auto* alert = new WBAlert(m_curDoc->windowForSheet());
    // Nothing keeps the alert after this method returns, so it has to delete itself when it
    // closes.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setMessageText(_Localized("UpdateChanges"));
    alert->setInformativeText(_Localized("UpdateLost"));
    // The order of these three calls is a contract with updateOnRestartSheetDidEnd, which tells
    // the buttons apart by position: first is Update, second is Cancel, third is the one that
    // restarts without updating.
    alert->addButtonWithTitle(_Localized("Update"));
    alert->addButtonWithTitle(_Localized("kCancel"));
    QPushButton* dontUpdate = alert->addButtonWithTitle(_Localized("DontUpdate"));
    alert->setKeyEquivalent(dontUpdate, QKeySequence(Qt::CTRL | Qt::Key_D));
    // The document travels as the context pointer, so the answer goes to the one the alert was
    // shown for even if m_curDoc has been changed by another command meanwhile.
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        m_curDoc->windowForSheet(), SheetDidEnd::make(this, &WaveboxUtilityDeskelAppDelegate::updateOnRestartSheetDidEnd),
        m_curDoc);
    return;
  }
  wb::ValuePtr dontWarn = wb::Preferences::Standard().copyValue("dontPerformBaseRestartWarning");
  // Only a stored boolean true skips the confirmation. A missing value, or one of another type
  // such as a number, still asks.
  if (dontWarn && dontWarn->isBoolean() && dontWarn->asBoolean()->value()) {
    restartBaseStationDoIt();
    return;
  }
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (!commands.showRestartConfirmation) {
    WB_LOG(app_commands, kLogLevelError, "### restart: no confirmation sheet registered\n");
    return;
  }
  commands.showRestartConfirmation();
}

void WaveboxUtilityDeskelAppDelegate::updateOnRestartSheetDidEnd(QWidget*, int returnCode, void* contextInfo) {
  auto* document = static_cast<WBDocumentInterface*>(contextInfo);
  // The document may have been closed while the alert was up, so the raw pointer is checked
  // against the open documents before any use.
  if (!_IsOpen(document)) return;
  // Update asks for the save alone and requests no restart here. Cancel matches neither branch and
  // leaves everything as it was.
  if (returnCode == kAlertFirstButtonReturn) {
    document->saveToBase();
  } else if (returnCode == kAlertThirdButtonReturn) {
    // The user has already answered one question, so this goes past both the stored preference and
    // the confirmation sheet.
    restartBaseStationDoIt();
  }
}

// Runs once the user has agreed, or straight away when the warning is turned off. A document that
// is still open takes the restart; otherwise the device shown in the summary popover does.
void WaveboxUtilityDeskelAppDelegate::restartBaseStationDoIt() {
  if (WBDocumentInterface* document = curDoc()) {
    document->restartBaseStation();
    return;
  }
  if (const std::shared_ptr<WBSetupController> controller = summaryPopoverSetupController()) {
    // The status tells just whether the task could be started. A failure is logged, and the
    // popover closes either way.
    const MXPStatus status = controller->taskRestartAsync();
    if (status != kMXPStatus_NoError) WB_LOG(app_commands, kLogLevelError, "### restart not started: %d\n", status);
  }
  closeSummaryPopover();
}

// ---- restore

void WaveboxUtilityDeskelAppDelegate::restoreBaseStationToDefaults() {
  m_curDoc = _CurrentDocument();
  // The popover's edit button is turned off before the question is put. This method turns it on
  // again only when there is no sheet to ask with, since no answer would follow.
  enablePopoverEditButton(false);
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (!commands.showRestoreConfirmation) {
    WB_LOG(app_commands, kLogLevelError, "### restore: no confirmation sheet registered\n");
    enablePopoverEditButton(true);
    return;
  }
  commands.showRestoreConfirmation();
}

void WaveboxUtilityDeskelAppDelegate::restoreBaseStationToDefaultsDoIt() {
  WBDocumentInterface* document = curDoc();
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  // The progress sheet goes on the document's window, or on the main window when the device was
  // reached through the popover.
  QWidget* host = document != nullptr ? document->windowForSheet() : m_mainWindow.data();
  if (commands.beginRestoreProgressSheet) {
    // The sheet is put up before the task is requested and is owned here until
    // restoreBaseStationModalSheetDidEnd lets it go.
    m_restoreSheet = commands.beginRestoreProgressSheet(
        host, SheetDidEnd::make(this, &WaveboxUtilityDeskelAppDelegate::restoreBaseStationModalSheetDidEnd));
  }
  if (document != nullptr) {
    document->restoreBaseStationToDefaults();
    return;
  }
  if (const std::shared_ptr<WBSetupController> controller = summaryPopoverSetupController()) {
    const MXPStatus status = controller->taskRestoreDefaultsAsync(false);
    if (status != kMXPStatus_NoError) WB_LOG(app_commands, kLogLevelError, "### restore not started: %d\n", status);
  }
  closeSummaryPopover();
}

// release() empties the holder before the deletion is queued, so a second end notice finds nothing
// to do.
void WaveboxUtilityDeskelAppDelegate::restoreBaseStationModalSheetDidEnd(QWidget*, int, void*) {
  // Released after the sheet's own end handling has returned.
  if (m_restoreSheet) m_restoreSheet.release()->deleteLater();
}

// ---- the summary popover

std::shared_ptr<WBSetupController> WaveboxUtilityDeskelAppDelegate::summaryPopoverSetupController() const {
  // Any gap in the chain from view to popover to device layer to node gives null, which the
  // restart and restore commands take as "no device to act on".
  if (m_summaryPopoverLookup) return m_summaryPopoverLookup();
  WBSmallSummaryPopoverContent* summary = wbtvc() != nullptr ? wbtvc()->ssvc() : nullptr;
  auto* device = summary != nullptr ? qobject_cast<NetTopoWaveboxDeviceLayer*>(summary->topoObjectLayer()) : nullptr;
  const auto node = device != nullptr ? device->waveboxNode() : nullptr;
  return node != nullptr ? node->config() : nullptr;
}

void WaveboxUtilityDeskelAppDelegate::closeSummaryPopover() {
  if (wbtvc() != nullptr) wbtvc()->cleanupPopover(true);
}

void WaveboxUtilityDeskelAppDelegate::enablePopoverEditButton(bool enable) {
  WBSmallSummaryPopoverContent* summary = wbtvc() != nullptr ? wbtvc()->ssvc() : nullptr;
  if (summary != nullptr) summary->setEditButtonEnabled(enable);
}

// ---- passwords, diagnostics, printer

void WaveboxUtilityDeskelAppDelegate::showPasswords() {
  WBDocumentInterface* document = _CurrentDocument();
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (document == nullptr || !commands.passwordModelsValid || !commands.revealPasswords) return;
  // Invalid panes stop the command before saveSubviewEdits, so their half-entered values are not
  // passed on.
  if (!commands.passwordModelsValid(document)) {
    document->displayErrors(document->quickDocumentValidation().get());
    return;
  }
  // The panes' edits must be saved before the controller validates, or it would judge the settings
  // as they were before the user's last changes.
  document->saveSubviewEdits();
  const std::shared_ptr<WBSetupController> controller = document->setupController();
  wb::Ref<wb::Array> kept = wb::Array::create();
  if (controller) {
    const bool guest = commands.guestNetworkEnabled && commands.guestNetworkEnabled(document);
    const int64_t mode = commands.selectedWirelessSecurityMode ? commands.selectedWirelessSecurityMode(document) : 0;
    // A wrong network name matters here with a guest network or with security modes 3 to 8. In
    // mode 0 without a guest network it is ignored and the passwords are shown; in mode 6 it stops
    // them.
    const bool networkNameCounts = guest || (mode >= 3 && mode <= 8);
    // The controller checks all settings, and the loop keeps just the errors that concern
    // passwords: of "bsSK" and "syNm", the first is kept and the second dropped. Entries without a
    // setting code are passed over.
    const wb::Ref<wb::Array> errors = controller->validateAllSettingsAndGetErrors();
    for (size_t i = 0; errors && i < errors->count(); ++i) {
      const wb::Dictionary* error = errors->at(i) != nullptr ? errors->at(i)->asDictionary() : nullptr;
      const wb::Value* setting = error != nullptr ? error->get(kValidationErrorKey_BSSetting) : nullptr;
      const wb::String* code = setting != nullptr ? setting->asString() : nullptr;
      if (code == nullptr) continue;
      const std::string_view text = code->view();
      if (text == "bsSK" || text == "auNP" || text == "bsGP" || text == "fssp" || (text == "raNm" && networkNameCounts)) {
        kept->append(wb::Ref<wb::Value>::retain(errors->at(i)));
      }
    }
  }
  // One kept error is enough to show the errors instead of the passwords. A document without a
  // controller has none and goes on to the reveal.
  if (kept->count() > 0) {
    document->displayErrors(kept.get());
    return;
  }
  commands.revealPasswords(document);
}

void WaveboxUtilityDeskelAppDelegate::showDiagsAndUsage() {
  WBDocumentInterface* document = _CurrentDocument();
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (document == nullptr || !commands.showDiagsAndUsage) return;
  commands.showDiagsAndUsage(document);
}

void WaveboxUtilityDeskelAppDelegate::addWiFiPrinter() {
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (!commands.addWiFiPrinter) return;
  closeSummaryPopover();
  // The document may be null here, when the printer is added through a selected device; the main
  // window is passed along for that case.
  m_wpsView = commands.addWiFiPrinter(_CurrentDocument(), setupControllerForCurrentItem(), m_mainWindow);
}

bool WaveboxUtilityDeskelAppDelegate::printerSheetAvailable() const {
  // canAddWiFiPrinter speaks for the device alone, so the menu item also needs a registered
  // command, or it would be enabled and do nothing.
  return WBDocumentCommandServices_Shared().addWiFiPrinter && canAddWiFiPrinter();
}

// ---- import and export

void WaveboxUtilityDeskelAppDelegate::importConfigurationFile() {
  WBDocumentInterface* document = _CurrentDocument();
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (document != nullptr && commands.importConfigurationFile) commands.importConfigurationFile(document);
}

void WaveboxUtilityDeskelAppDelegate::exportConfigurationFile() {
  WBDocumentInterface* document = _CurrentDocument();
  const WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  if (document != nullptr && commands.exportConfigurationFile) commands.exportConfigurationFile(document);
}

// ---- configure sessions

void WaveboxUtilityDeskelAppDelegate::configureOtherWithRemoteInfo(const wb::Dictionary* info) {
  setUserInteractedWithApp(true);
  m_configSessions.startRemoteSession(m_mainWindow, wbtvc(), info);
}

void WaveboxUtilityDeskelAppDelegate::editUnconfiguredDevice(bool edit, const wb::Dictionary* record) {
  if (record == nullptr) return;
  if (!m_configSessions.startUnconfiguredDeviceSession(m_mainWindow, record, edit)) {
    WB_LOG(app_commands, kLogLevelError, "### no configure session for the unconfigured device\n");
  }
}

// ---- windows and help

bool WaveboxUtilityDeskelAppDelegate::aboutBoxAvailable() const { return static_cast<bool>(m_aboutBoxCommand); }

void WaveboxUtilityDeskelAppDelegate::showAboutBox() {
  setUserInteractedWithApp(true);
  if (m_aboutBoxCommand) m_aboutBoxCommand();
}

void WaveboxUtilityDeskelAppDelegate::showPreferences() {
  setUserInteractedWithApp(true);
  if (!WBPreferencesWindow_Show(m_mainWindow)) WB_LOG(app_commands, kLogLevelError, "### no preferences window registered\n");
}

void WaveboxUtilityDeskelAppDelegate::showServiceAndSupport() {
  // The address comes from the string table, so it is checked before it is opened. If the entry is
  // missing, _Localized returns the key, which has no scheme, and the command stops with a log
  // line.
  const QUrl address(_Localized("WaveboxServiceAndSupportURL"), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != "http" && scheme != "https") || address.host().isEmpty()) {
    WB_LOG(app_commands, kLogLevelError, "### service and support: the address is not an http(s) address\n");
    return;
  }
  UI_OpenAddress(address);
}

void WaveboxUtilityDeskelAppDelegate::showAcknowledgements() {
  if (!UI_OpenResourceFile(QStringLiteral("Acknowledgements.txt"))) UI_Beep();
}

// Closing the windows, unlike quitting outright, lets each window's close event still refuse.
void WaveboxUtilityDeskelAppDelegate::terminateHandler() { QApplication::closeAllWindows(); }
