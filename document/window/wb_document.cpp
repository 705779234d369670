/*
 * Drives the settings window of one base station: the tabs with their panes, the footer with its
 * progress, and the alerts over them. A setup controller is attached with setSetupController(),
 * and its reports arrive through the bridge: setupProgressUpdated() moves the footer state, while
 * settingsChanged() flattens the settings and loads them into the panes. Edits travel back by
 * key-value observation, which marks the window edited and so decides the update button. m_tabs
 * owns the panes and keeps their pages even while a tab is out of the tab widget. Pane models must
 * be in the base model before paths through it are observed.
 */
#include "document/window/wb_document.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/custom_controls.h"
#include "app/uikit/sheets.h"
#include "app/uikit/toolkit_categories.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "document/core/document_tabs.h"
#include "document/window/document_texts.h"
#include "document/models/key_value_coding.h"
#include "document/window/pane_registry.h"
#include "document/window/wb_document_window.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "settings/settings_flat.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery.h"

#include "ui_WBDocument.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

WB_LOG_CATEGORY_DEFINE(wb_document, "wb_document", kLogLevelNotice, 0);

// The setup and settings delegate the controller holds (weakly, so the
// document gives it a shared life of its own); it forwards to the document.
class WBDocument::Bridge final : public SetupUIDelegate, public SettingsUIDelegate {
 public:
  explicit Bridge(WBDocument* document) : m_document(document) {}
  // Answers true for the one operation the bridge forwards; a further callback needs its operation
  // added here as well as its override.
  bool implements(SetupUIDelegate::Operation operation) const override {
    return operation == SetupUIDelegate::Operation::ProgressUpdated;
  }
  bool implements(SettingsUIDelegate::Operation operation) const override {
    return operation == SettingsUIDelegate::Operation::SettingsChanged;
  }
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status,
                                                        const wb::Dictionary* params, WBSetupController*) override {
    if (m_document) m_document->setupProgressUpdated(selector, status, params);
  }
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) override {
    if (m_document) m_document->settingsChanged(settings, status);
  }

 private:
  // Becomes null when the document is gone, so a report that still reaches the bridge is dropped.
  QPointer<WBDocument> m_document;
};

namespace {

// Key paths as seen from the document, which is the observed object; "self" is the document and
// the rest leads through its base model.
constexpr char kNetworkModePath[] = "self.baseModel.wireless.networkMode";
constexpr char kWiFiRememberPath[] = "self.baseModel.wireless.wirelessPasswordRememberInKeychain";
constexpr char kBaseRememberPath[] = "self.baseModel.general.baseStationPasswordRememberInKeychain";
constexpr char kDiskRememberPath[] = "self.baseModel.disks.rememberPasswordInKeychain";

// The base model's property of each tab's model.
void _SetBaseModel(WBBaseModel* base, const std::string& tab, WBDataModel* model) {
  if (tab == kTabSummary) base->setSummary(model);
  if (tab == kTabBaseStation) base->setGeneral(model);
  if (tab == kTabInternet) base->setInternet(model);
  if (tab == kTabWireless) base->setWireless(model);
  if (tab == kTabNetwork) base->setNetwork(model);
  if (tab == kTabDisks) base->setDisks(model);
  if (tab == kTabSonacast) base->setSonacast(model);
}

}  // namespace

WBDocument::WBDocument()
    : m_ui(std::make_unique<Ui::WBDocument>()),
      m_bridge(std::make_shared<Bridge>(this)),
      m_baseModel(std::make_unique<WBBaseModel>()) {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  // The window comes first because the form builds its widgets into it, and
  // windowControllerDidLoadNib() last because it works on those widgets.
  m_window = new WBDocumentWindow(this);
  m_ui->setupUi(m_window);
  // The observer runs on the main thread's executor, so a notification may be delivered after the
  // document is gone; the guarded pointer makes that harmless to the document.
  m_pausedNodesObserver = wb::NotificationCenter::Default().addObserver(
      kTopoDiscoveryPausedNodesUpdatedNotification, nullptr, MainThreadExecutor(),
      [self = QPointer<WBDocument>(this)](const wb::Notification&) {
        if (self) self->busyStateChangeNotification();
      });
  windowControllerDidLoadNib();
}

WBDocument::~WBDocument() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  delete m_selectiveImportController.data();
  wb::NotificationCenter::Default().removeObserver(m_pausedNodesObserver);
  // Nothing the models do while they go reaches the document.
  KeyValue_RemoveAllObservations(this);
  // Must come while m_bridge is still alive, since the bridge's address is what takes it out of
  // the controller's delegate lists.
  detachSetupController();
  // A pass of its own before the panes are destroyed: each one drops its observers while the other
  // panes and their models still exist.
  for (auto& [tab, entry] : m_tabs) {
    if (entry.controller && entry.controller->implements(WBSettingsViewController::Operation::CleanUpObservers)) {
      entry.controller->cleanUpObservers();
    }
  }
  // Each controller owns its view: out of its tab first, so that the window does not delete it too.
  for (auto& [tab, entry] : m_tabs) {
    if (QWidget* view = entry.controller ? entry.controller->view() : nullptr) view->setParent(nullptr);
    entry.controller.reset();
    // A page in the tab widget has a parent and goes with the window. One that
    // removeTabIfShowing() took out has none, so it would leak if it were not deleted here.
    if (entry.item && entry.item->parent() == nullptr) delete entry.item;
  }
  m_tabs.clear();
  m_passwordSheetController.reset();
  delete m_window;
}

// ---- interface

void WBDocument::windowControllerDidLoadNib() {
  m_lrtCancelButton = new TinyRoundButton(QRect(), m_ui->footerToolbar);
  m_lrtCancelButton->setObjectName(QStringLiteral("lrtCancelButton"));
  m_lrtCancelButton->setGraphicType(TinyRoundButton::kCross);
  static_cast<QHBoxLayout*>(m_ui->footerToolbar->layout())->insertWidget(0, m_lrtCancelButton);
  connect(m_lrtCancelButton, &QAbstractButton::clicked, this, [this] { stopLongRunningTask(); });
  connect(m_ui->updateButton, &QPushButton::clicked, this, [this] { saveToBase(); });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { returnToTopo(true); });
  m_ui->missingBasePrompt->setWordWrap(true);
  // Kept before the label is first filled in, because showMissingBaseView() overwrites the label's
  // text.
  m_missingPromptFormat = wb::MakeString(m_ui->missingBasePrompt->text().toStdString());
  m_ui->missingBaseView->hide();
  // The form's own Summary page is not used; showOrHideTabWithIdentifer() builds one when it is
  // wanted. Removing a tab does not delete its page, hence the separate delete.
  m_ui->tabView->removeTab(m_ui->tabView->indexOf(m_ui->summaryTab));
  delete m_ui->summaryTab;
  m_ui->summaryTab = nullptr;
  m_nibLoaded = true;
  // These tabs are looked up as pages of the form, by object name, and one the form lacks is
  // skipped. Disks, Sonacast and Summary get their pages later from addTabFirstTime().
  for (const char* tab : {kTabBaseStation, kTabInternet, kTabWireless, kTabNetwork}) {
    QWidget* item = m_ui->tabView->findChild<QWidget*>(QString::fromLatin1(tab));
    if (item == nullptr) continue;
    std::unique_ptr<WBSettingsViewController> pane = PaneRegistry_MakePane(tab);
    if (pane && pane->view() != nullptr) item->layout()->addWidget(pane->view());
    registerTab(tab, item, std::move(pane), true);
  }
  // Has to follow the loop: it finds the models in the base model and the Network pane in m_tabs,
  // both filled by registerTab(). Run earlier, it would find neither and leave out their
  // observations.
  observeAcrossModels();
  connect(m_ui->tabView, &QTabWidget::currentChanged, this, [](int) {
    WB_LOG(wb_document, kLogLevelTrace, "tab selected");
  });
  stopLongRunningTask();
  updateUpdateButton();
}

void WBDocument::registerTab(const std::string& tab, QWidget* item,
                             std::unique_ptr<WBSettingsViewController> controller, bool showing) {
  // Attached while the controller is still in the parameter; it moves into the entry below.
  attachPane(tab, controller.get());
  TabEntry& entry = m_tabs[tab];
  entry.item = item;
  // The label is remembered because the tab widget forgets it when the tab is removed, and
  // insertTab() needs it to put the tab back. A page that is not in the tab widget yields an empty
  // label.
  entry.label = item != nullptr ? m_ui->tabView->tabText(m_ui->tabView->indexOf(item)) : QString();
  entry.controller = std::move(controller);
  entry.showing = showing;
}

// Makes the pane's model reachable through the base model and links it with the document both
// ways: the model hears when loading ends, and the document hears when the model is edited. A pane
// without a model is left out of both.
void WBDocument::attachPane(const std::string& tab, WBSettingsViewController* controller) {
  WBDataModel* model = controller != nullptr ? controller->dataModel() : nullptr;
  if (model == nullptr) return;
  _SetBaseModel(m_baseModel.get(), tab, model);
  KeyValue_AddObserver(this, model, QStringLiteral("dataIsLoaded"), kKeyValueObservingOption_New, this);
  KeyValue_AddObserver(model, this, QStringLiteral("modelChanged"), 0, nullptr);
}

// Registers the models that depend on another pane's values as observers of the document, by paths
// through the base model. A model that is missing is skipped. Old values are asked for where the
// observer has to compare them with the new.
void WBDocument::observeAcrossModels() {
  const uint32_t kNew = kKeyValueObservingOption_New;
  const uint32_t kOldNew = kKeyValueObservingOption_Old | kKeyValueObservingOption_New;
  if (WBDataModel* network = m_baseModel->network()) {
    for (const char* path : {"self.baseModel.internet.wanIPAddress", kNetworkModePath,
                             "self.baseModel.internet.connectionMethod",
                             "self.baseModel.internet.internetOptions.ipv6Config",
                             "self.baseModel.internet.internetOptions.shareIPv6Connection",
                             "self.baseModel.internet.internetOptions.ipv6Mode"}) {
      KeyValue_AddObserver(this, network, QString::fromLatin1(path), kNew, this);
    }
    KeyValue_AddObserver(this, network, QStringLiteral("self.baseModel.wireless.enableGuestNetwork"), kOldNew, this);
  }
  if (WBDataModel* internet = m_baseModel->internet()) {
    KeyValue_AddObserver(this, internet, QString::fromLatin1(kNetworkModePath), kNew, this);
  }
  if (WBDataModel* wireless = m_baseModel->wireless()) {
    KeyValue_AddObserver(this, wireless, QStringLiteral("self.baseModel.network.routerMode"), kOldNew, this);
  }
  const auto networkPane = m_tabs.find(kTabNetwork);
  if (networkPane != m_tabs.end()) {
    if (auto* observer = dynamic_cast<KeyValueObserving*>(networkPane->second.controller.get())) {
      KeyValue_AddObserver(this, observer, QString::fromLatin1(kNetworkModePath), kNew, this);
    }
  }
  // The document watches these itself. The network mode needs no old value, since the tab is
  // worked out afresh; the remember switches need both, or observeValueForKeyPath() would ignore
  // them. The disk switch is added once the Disks pane exists.
  KeyValue_AddObserver(this, this, QString::fromLatin1(kNetworkModePath), kNew, nullptr);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kWiFiRememberPath), kOldNew, nullptr);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kBaseRememberPath), kOldNew, nullptr);
}

void WBDocument::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change, void*) {
  if (keyPath == QLatin1String("modelChanged")) {
    setDocumentEdited(true);
    updateUpdateButton();
  } else if (keyPath == QLatin1String(kNetworkModePath)) {
    // Must be tested before the old and new values are, because this path is registered without
    // the old one.
    networkModeChanged();
  } else if (change.hasOld && change.hasNew && change.oldValue.isValid() && change.newValue.isValid()) {
    // Both values have to be valid to get here, so a switch that receives its first value does not
    // count as toggled. Disk is the remainder: of the paths registered for the document, it is the
    // only one not yet ruled out.
    const RememberKind kind = keyPath == QLatin1String(kWiFiRememberPath)   ? RememberKind::WiFi
                              : keyPath == QLatin1String(kBaseRememberPath) ? RememberKind::Base
                                                                            : RememberKind::Disk;
    rememberPasswordToggled(kind, change.oldValue.toBool(), change.newValue.toBool());
  }
}

void WBDocument::loadPane(WBSettingsViewController* controller) {
  WBDataModel* model = controller != nullptr ? controller->dataModel() : nullptr;
  if (model == nullptr || !m_setupController) return;
  // The controller, settings and document are handed over before loadData(), so the model has them
  // by the time it loads. Without a controller nothing is loaded.
  model->setSetupController(m_setupController);
  model->setFlatSettingsDict(m_flatSettingsDict);
  model->setDocument(this);
  model->loadData();
}

QWidget* WBDocument::settingsView() const { return m_ui->settingsView; }
QTabWidget* WBDocument::tabView() const { return m_ui->tabView; }
QWidget* WBDocument::footerToolbar() const { return m_ui->footerToolbar; }
QProgressBar* WBDocument::lrtProgressSpinner() const { return m_ui->lrtProgressSpinner; }
QLabel* WBDocument::lrtStatusText() const { return m_ui->lrtStatusText; }
QPushButton* WBDocument::updateButton() const { return m_ui->updateButton; }
QPushButton* WBDocument::cancelButton() const { return m_ui->cancelButton; }
QWidget* WBDocument::missingBaseView() const { return m_ui->missingBaseView; }
QLabel* WBDocument::missingBasePrompt() const { return m_ui->missingBasePrompt; }
QLabel* WBDocument::missingBaseDescription() const { return m_ui->missingBaseDescription; }
QWidget* WBDocument::windowForSheet() const { return m_window; }

void WBDocument::loadDocument() {
  if (!m_dataIsLoaded && m_window) m_window->setWindowOpacity(1.0);
}

void WBDocument::showDocument(QWidget* mainWindow) {
  if (!m_window) return;
  // A document meant as a sheet but given no main window falls through and opens as a window of
  // its own.
  if (m_displayedAsASheet && mainWindow != nullptr) {
    m_sheetHost = mainWindow;
    NSWindowModalSheetCompat::beginSheetModalForSheetWindow(mainWindow, m_window);
    return;
  }
  // Changing the parent and flags hides a widget in Qt, so show() has to come after this.
  m_window->setParent(nullptr, Qt::Window);
  m_window->adjustSize();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

// Alerts go over the document's window when it is visible, else over the topology window. The
// result is null when there is neither.
QWidget* WBDocument::alertHost() const {
  if (m_window && m_window->isVisible()) return m_window;
  return m_topoViewController ? m_topoViewController->window() : nullptr;
}

QString WBDocument_WindowTitle(const QString& name) {
  // Qt replaces "[*]" in a title with the modified mark and shows a doubled "[*][*]" as the plain
  // text. A device named "Den[*]" therefore becomes "Den[*][*][*]": the first two show as typed
  // and the last is the mark's place.
  return QString(name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]");
}

void WBDocument::setDocumentEdited(bool edited) {
  m_edited = edited;
  if (m_window) m_window->setWindowModified(edited);
}

// ---- setup controller

void WBDocument::setSetupController(std::shared_ptr<WBSetupController> controller) {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  // The old controller must let go of the document before the pointer is replaced, or it would
  // keep reporting here. Passing null therefore just detaches.
  detachSetupController();
  m_setupController = std::move(controller);
  if (!m_setupController) return;
  m_setupController->setSettingsLevel(3);
  if (m_setupController->hasEditMode()) m_setupController->beginEdit();
  joinSettingsDelegates();
  joinSetupDelegates();
  m_setupController->setUiDelegate(this);
  // A name given through setReadWriteStateWithName() has precedence; without one the title comes
  // from the controller's record, and an empty name leaves the title alone.
  if (m_window && m_givenName.isEmpty() && !footerDeviceName().isEmpty())
    m_window->setWindowTitle(WBDocument_WindowTitle(footerDeviceName()));
}

void WBDocument::joinSetupDelegates() {
  // The pointer shares ownership with m_bridge, so a weak hold on it lasts as long as the bridge
  // does.
  if (m_setupController) m_setupController->setupDelegates().add(std::shared_ptr<SetupUIDelegate>(m_bridge, m_bridge.get()));
}

void WBDocument::joinSettingsDelegates() {
  if (m_setupController) {
    m_setupController->settingsDelegates().add(std::shared_ptr<SettingsUIDelegate>(m_bridge, m_bridge.get()));
  }
}

void WBDocument::detachSetupController() {
  if (!m_setupController) return;
  // Cleared only if it is still this document, so that another delegate set since then stays in
  // place.
  if (m_setupController->uiDelegate() == this) m_setupController->setUiDelegate(nullptr);
  m_setupController->setupDelegates().remove(m_bridge.get());
  m_setupController->settingsDelegates().remove(m_bridge.get());
}

void WBDocument::setupProgressUpdated(uint32_t selector, MXPStatus status, const wb::Dictionary* params) {
  WB_LOG(wb_document, kLogLevelTrace, "%s %u %d", __func__, selector, status);
  if (!m_setupController) return;
  // A restart or restore ends with its task's response; the reads and the
  // settings commit it passes through on its way are not its end.
  const bool taskUnderWay = m_readWriteState == kReadWriteState_Restarting || m_readWriteState == kReadWriteState_Restoring;
  // For example, during a restart ReadComplete and Complete both fall through as progress and only
  // TaskComplete ends it. While reading, ReadComplete ends the read.
  const bool readEnds = !taskUnderWay && selector == eBSConfigurationProgressSelector_ReadComplete;
  const bool taskEnds = selector == eBSConfigurationProgressSelector_TaskComplete ||
                        (!taskUnderWay && selector == eBSConfigurationProgressSelector_Complete);
  if (!readEnds && !taskEnds) {
    // Relies on the order of the state values: those from Reading to Restoring are the ones with
    // footer progress. Reports in other states are ignored.
    if (m_readWriteState >= kReadWriteState_Reading && m_readWriteState <= kReadWriteState_Restoring) {
      if (std::optional<DocumentProgress> progress = DocumentFooter_ProgressForReport(selector, params)) {
        showFooterProgress(*progress);
      }
    }
    return;
  }
  // Once the end is reached the bridge leaves the setup delegates, so later reports do not run the
  // ending again. joinSetupDelegates() has to be called before another task's progress can arrive.
  m_setupController->setupDelegates().remove(m_bridge.get());
  // A cancelled read raises no alert and leaves the footer state as it was.
  if (readEnds && status == kMXPStatus_Cancelled) return;
  if (status != kMXPStatus_NoError) {
    WB_LOG(wb_document, kLogLevelError, "### %s failed: %d", readEnds ? "read" : "device task", status);
    setReadWriteStateWithName(kReadWriteState_Failed, QString());
    // A failed task has one message whatever the status. A failed read tells a device whose secure
    // login is unavailable apart from other failures, and that message comes from a different text
    // table.
    const char* message = !readEnds                     ? "WVWriteError"
                          : status == kMXPStatus_SecureLoginUnavailable ? "UnsupportedBaseStationCirrusPlus"
                                                                    : "WVReadError";
    showErrorAlert(readEnds && status == kMXPStatus_SecureLoginUnavailable ? DocumentText_Settings(message)
                                                                       : DocumentText_Deskel(message),
                   QString());
    return;
  }
  // After a restore the document closes instead of going back to idle.
  if (taskEnds && m_readWriteState == kReadWriteState_Restoring) {
    closeDocument();
    return;
  }
  returnToIdleAfterTask();
}

void WBDocument::returnToIdleAfterTask() {
  if (m_setupController) m_setupController->setupDelegates().remove(m_bridge.get());
  setReadWriteStateWithName(kReadWriteState_Idle, QString());
  // The edited flag is cleared before the button is updated, because the button is worked out from
  // it.
  setDocumentEdited(false);
  updateUpdateButton();
  joinSettingsDelegates();
}

// ---- settings changes

void WBDocument::settingsChanged(const wb::Dictionary* settings, MXPStatus status) {
  WB_LOG(wb_document, kLogLevelTrace, "%s status %d", __func__, status);
  wb::Ref<wb::Dictionary> flat;
  const MXPStatus flatStatus = Settings_CopyFlatSettingsDict(settings, true, &flat);
  // A deep copy with mutable containers, so changes to it do not reach the reported settings.
  // leak() gives up the reference that adopt() takes over, which keeps the count even. If
  // flattening fails, the previous settings are dropped too.
  m_flatSettingsDict = flatStatus == kMXPStatus_NoError && flat
                           ? wb::Ref<wb::Dictionary>::adopt(
                                 wb::ValueDeepCopy(flat.get(), wb::Mutability::MutableContainers).leak()->asDictionary())
                           : nullptr;
  // Without usable settings, or while the password is still being asked for, the window keeps its
  // present view and no pane is loaded.
  if (!m_flatSettingsDict || m_flatSettingsDict->contains("enterBasePassword")) return;
  if (status == kMXPStatus_ControllerClosing || m_flatSettingsDict->contains("deviceNotFound")) {
    showMissingBaseView();
    return;
  }
  m_ui->missingBaseView->hide();
  m_ui->tabView->show();
  // The tabs are settled before the loads below, so that a Sonacast pane created here is filled in
  // the same pass.
  showOrHideTabWithIdentifer(kTabNetwork, nullptr);
  showOrHideTabWithIdentifer(kTabDisks, settings);
  showOrHideTabWithIdentifer(kTabSonacast, settings);
  showOrHideTabWithIdentifer(kTabSummary, nullptr);
  // While this is false, rememberPasswordToggled() ignores the switches, so values set by the
  // loads are not taken for the user's. Going back to true further down signals the panes that
  // loading has ended.
  setDataIsLoaded(false);
  if (m_setupController) {
    for (auto& [tab, entry] : m_tabs) loadPane(entry.controller.get());
  }
  labelBaseStationTab();
  if (m_problemToFix != 0) {
    // The request is cleared before it is acted on, so it is shown once and not at every later
    // settings change. A problem goes ahead of a setting, which then stays pending.
    const uint32_t problem = std::exchange(m_problemToFix, 0);
    showControlForProblemCode(problem);
  } else if (m_settingToShow != 0) {
    const int32_t setting = std::exchange(m_settingToShow, 0);
    showControlForSetting(static_cast<uint32_t>(setting));
  }
  setDataIsLoaded(true);
  // setSetupController() has already begun an edit; a new one is needed only if that one has ended
  // since.
  if (m_setupController && m_setupController->hasEditMode() && !m_setupController->isEditing()) {
    m_setupController->beginEdit();
  }
  checkConfigVersion();
}

void WBDocument::setDataIsLoaded(bool loaded) {
  // Setting the same value again emits nothing, so panes hear real changes only.
  if (m_dataIsLoaded == loaded) return;
  m_dataIsLoaded = loaded;
  emit dataIsLoadedChanged(loaded);  // every pane model follows it
}

void WBDocument::labelBaseStationTab() {
  const auto found = m_tabs.find(kTabBaseStation);
  if (found == m_tabs.end() || !found->second.item) return;
  const bool audioDevice = m_baseModel->general() != nullptr &&
                           KeyValue_ValueForKeyPath(m_baseModel.get(), QStringLiteral("general.isAudioDevice")).toBool();
  // Kept in the entry as well as on the tab, so that the right label returns if the tab is removed
  // and inserted again. The model has to be loaded before this is called, since it tells which
  // label applies.
  found->second.label = DocumentText_Settings(audioDevice ? "Device" : "BaseStation");
  const int index = m_ui->tabView->indexOf(found->second.item);
  if (index >= 0) m_ui->tabView->setTabText(index, found->second.label);
}

void WBDocument::showMissingBaseView() {
  const std::string name = DocumentFooter_MissingDeviceName(m_flatSettingsDict.get());
  // The prompt's format stays the form's: a second report fills it afresh.
  wb::Ref<wb::String> prompt = LocString_FillFormat(m_missingPromptFormat ? m_missingPromptFormat->view() : "", {name});
  QLabel* field = m_ui->missingBasePrompt;
  field->setText(QString::fromStdString(prompt ? prompt->str() : name));
  // A field that has no width yet is measured at its size hint. If the wrapped text needs 64 and
  // the field is 40 high, the growth is 24 and the minimum height becomes 64; a text that fits
  // changes nothing.
  const int needed = field->heightForWidth(field->width() > 0 ? field->width() : field->sizeHint().width());
  const int growth = needed > field->height() ? needed - field->height() : 0;
  if (growth > 0) field->setMinimumHeight(field->height() + growth);
  // Covers exactly the area of the tab view, which is then hidden beneath it.
  m_ui->missingBaseView->setGeometry(m_ui->tabView->geometry());
  m_ui->missingBaseView->show();
  m_ui->missingBaseView->raise();
  m_ui->tabView->hide();
  setDocumentEdited(false);
  updateUpdateButton();
  if (m_window) {
    // A sheet still open over the window is ended with code 0, since the settings under it are no
    // longer shown.
    if (QDialog* sheet = NSWindowModalSheetCompat::attachedSheet(m_window); sheet && sheet->isVisible()) {
      NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_window, sheet, 0);
    }
  }
}

void WBDocument::checkConfigVersion() {
  // Runs at every settings change, so the flag keeps the question from returning once it has been
  // answered.
  if (m_askedIfOKToEditWithOldSoftware || !m_setupController) return;
  wb::ValuePtr value;
  // Stays 0 when the setting cannot be read or is not a number, and that 0 is what gets judged.
  uint32_t lcmV = 0;
  if (m_setupController->copyValueForBSSetting(&value, MXPCode("lcmV")) == kMXPStatus_NoError && value &&
      value->asNumber() != nullptr) {
    lcmV = static_cast<uint32_t>(value->asNumber()->uint64Value());
  }
  if (!DocumentFooter_ConfigVersionNeedsWarning(lcmV)) return;
  WBAlert* alert = makeAlert(DocumentText_Settings("BaseStationNotSupportedTitle"),
                             DocumentText_Settings("BaseStationNotSupportedWarning"));
  alert->addButtonWithTitle(DocumentText_Deskel("kCancel"));
  alert->addButtonWithTitle(DocumentText_Deskel("kContinue"));
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      alertHost(), SheetDidEnd::make(this, &WBDocument::unknownProductIDConfirmEditSheetDidEnd), nullptr);
}

void WBDocument::unknownProductIDConfirmEditSheetDidEnd(QWidget* alert, int returnCode, void*) {
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  // Set for either answer. The first button is Cancel, and it closes the document without
  // committing changes.
  m_askedIfOKToEditWithOldSoftware = true;
  if (returnCode == kAlertFirstButtonReturn) dismissSheetOrCloseWindowAndCommitChanges(false);
}

// ---- tabs

WBSettingsViewController* WBDocument::tabIdentifierToViewController(const std::string& tab) const {
  const auto found = m_tabs.find(tab);
  return found != m_tabs.end() ? found->second.controller.get() : nullptr;
}

std::vector<std::string> WBDocument::shownTabIdentifiers() const {
  std::vector<std::string> shown;
  // Gives the order on screen. It depends on each page's object name being its tab identifier,
  // which addTabFirstTime() also sees to.
  for (int i = 0; i < m_ui->tabView->count(); ++i) shown.push_back(m_ui->tabView->widget(i)->objectName().toStdString());
  return shown;
}

int64_t WBDocument::wirelessNetworkMode() const {
  if (m_baseModel->wireless() != nullptr) {
    // The model is asked before the reported settings, so a mode chosen but not yet written
    // already decides the Network tab. With neither source the mode is 0.
    const QVariant modelMode = KeyValue_ValueForKeyPath(m_baseModel.get(), QStringLiteral("wireless.networkMode"));
    if (modelMode.isValid()) return modelMode.toLongLong();
  }
  const wb::Value* mode = m_flatSettingsDict ? m_flatSettingsDict->get("bsNM") : nullptr;
  return mode != nullptr && mode->asNumber() != nullptr ? mode->asNumber()->int64Value() : 0;
}

void WBDocument::networkModeChanged() { showOrHideTabWithIdentifer(kTabNetwork, nullptr); }

void WBDocument::insertTab(TabEntry& entry, int index) {
  if (!entry.item) return;
  m_ui->tabView->insertTab(index, entry.item, entry.label);
  entry.showing = true;
}

void WBDocument::removeTabIfShowing(TabEntry& entry) {
  if (!entry.item) return;
  const int index = m_ui->tabView->indexOf(entry.item);
  if (index >= 0) m_ui->tabView->removeTab(index);
  // Removing a tab leaves the page parented inside the tab widget. Without a parent the page
  // belongs to its entry, and the destructor goes by that when it deletes it.
  entry.item->setParent(nullptr);  // the entry keeps the page
  entry.showing = false;
}

void WBDocument::addTabFirstTime(const std::string& tab, const char* labelKey, int index) {
  std::unique_ptr<WBSettingsViewController> pane = PaneRegistry_MakePane(tab);
  auto* item = new QWidget;
  item->setObjectName(QString::fromStdString(tab));
  auto* layout = new QVBoxLayout(item);
  if (pane && pane->view() != nullptr) layout->addWidget(pane->view());
  const QString label = DocumentText_Settings(labelKey);
  // A negative index appends the tab. The page goes in before registerTab(), which reads the label
  // back from the tab widget.
  m_ui->tabView->insertTab(index < 0 ? m_ui->tabView->count() : index, item, label);
  registerTab(tab, item, std::move(pane), true);
  m_tabs[tab].label = label;
}

void WBDocument::showOrHideTabWithIdentifer(const std::string& tab, const wb::Dictionary* context) {
  const auto found = m_tabs.find(tab);
  TabEntry* entry = found != m_tabs.end() ? &found->second : nullptr;
  // Asked of the tab widget itself, so an entry whose page has been taken out counts as not shown.
  const bool holds = entry != nullptr && entry->item && m_ui->tabView->indexOf(entry->item) >= 0;
  if (tab == kTabNetwork) {
    const int32_t ports = m_setupController ? m_setupController->ethernetPortCount() : 0;
    const bool wanted = DocumentTabs_ShouldShowNetwork(wirelessNetworkMode(), ports);
    if (entry == nullptr || wanted == holds) return;
    if (wanted) {
      const auto wireless = m_tabs.find(kTabWireless);
      // Network goes right after Wireless: with Wireless at index 2 it is inserted at 3, ahead of
      // a Disks tab. Without a Wireless page, count - 1 + 1 puts it at the end.
      const int after = wireless != m_tabs.end() && wireless->second.item ? m_ui->tabView->indexOf(wireless->second.item)
                                                                           : m_ui->tabView->count() - 1;
      insertTab(*entry, after + 1);
    } else {
      removeTabIfShowing(*entry);
    }
    return;
  }
  if (tab == kTabDisks || tab == kTabSonacast) {
    const bool disks = tab == kTabDisks;
    const bool wanted = disks ? DocumentTabs_ShouldShowDisks(context) : DocumentTabs_ShouldShowSonacast(context);
    if (wanted == holds) return;
    if (!wanted) {
      if (entry != nullptr) removeTabIfShowing(*entry);
      return;
    }
    // The pane was built earlier and is reused with its page; a new one is made only the first
    // time.
    if (entry != nullptr) {
      insertTab(*entry, m_ui->tabView->count());
      return;
    }
    addTabFirstTime(tab, disks ? "Disk" : "Sonacast", -1);
    // The Disks model loads at once; Sonacast's loads with the change's loads.
    if (disks) {
      loadPane(m_tabs[tab].controller.get());
      // The path leads through the Disks model, so it cannot be observed before that pane exists.
      // The flag keeps it to a single registration, as a second would report each toggle twice.
      if (m_baseModel->disks() != nullptr && !m_observesDiskPassword) {
        KeyValue_AddObserver(this, this, QString::fromLatin1(kDiskRememberPath),
                             kKeyValueObservingOption_Old | kKeyValueObservingOption_New, nullptr);
        m_observesDiskPassword = true;
      }
    }
    return;
  }
  if (tab == kTabSummary) {
    if (!DocumentTabs_ShouldShowSummary(m_displayedAsASheet, m_isUnconfigured)) {
      if (entry != nullptr && holds) removeTabIfShowing(*entry);
      return;
    }
    if (holds) return;
    if (entry != nullptr) {
      insertTab(*entry, 0);
    } else {
      addTabFirstTime(tab, "Summary", 0);
      loadPane(m_tabs[tab].controller.get());
    }
    // Reached only when the tab was just put in, so later settings changes do not pull the user
    // away from another tab.
    m_ui->tabView->setCurrentIndex(0);
  }
}

// ---- footer

void WBDocument::setReadWriteStateWithName(int32_t state, const QString& name) {
  WB_LOG(wb_document, kLogLevelTrace, "%s %d", __func__, state);
  // An empty name keeps the earlier one, so callers that only change the state need not know it.
  if (!name.isEmpty()) m_givenName = name;
  const DocumentFooterState footer = DocumentFooter_State(state, m_isRemoteOrConfigOther);
  // isHidden() asks whether the view was hidden explicitly, so the answer is right even before the
  // window itself is shown. The tabs stay away while the missing-device view is up.
  m_ui->tabView->setVisible(footer.tabViewShown && m_ui->missingBaseView->isHidden());
  const bool busy = footer.spinnerRunning;
  if (busy) {
    const QString format = DocumentText_Recommendations(footer.statusTextKey);
    m_ui->lrtStatusText->setText(DocumentText_Fill(format, footerDeviceName()));
    m_ui->lrtProgressSpinner->setRange(0, 0);
    // Disabled here but not enabled again when the state turns idle; updateUpdateButton() has to
    // be called for that, as returnToIdleAfterTask() does.
    m_ui->updateButton->setEnabled(false);
  }
  m_ui->lrtStatusText->setVisible(busy);
  m_ui->lrtProgressSpinner->setVisible(busy);
  m_lrtCancelButton->setVisible(busy);
  m_ui->cancelButton->setEnabled(footer.cancelEnabled);
  if (state == kReadWriteState_Reading && !name.isEmpty() && m_window)
    m_window->setWindowTitle(WBDocument_WindowTitle(name));
  m_readWriteState = state;
}

QString WBDocument::footerDeviceName() const {
  // The given name comes first, then the one in the controller's record; a missing or non-text
  // name gives an empty string.
  if (!m_givenName.isEmpty()) return m_givenName;
  const wb::Dictionary* record = m_setupController ? m_setupController->hailnetRecord() : nullptr;
  const wb::Value* name = record != nullptr ? record->get("name") : nullptr;
  return name != nullptr && name->asString() != nullptr ? QString::fromStdString(name->asString()->str()) : QString();
}

void WBDocument::showFooterProgress(const DocumentProgress& progress) {
  // A report without a text leaves the previous text standing.
  if (!progress.textKey.empty()) {
    m_ui->lrtStatusText->setText(
        DocumentText_Fill(DocumentText_Recommendations(progress.textKey.c_str()), footerDeviceName()));
  }
  if (progress.fraction) {
    m_ui->lrtProgressSpinner->setRange(0, 1000);
    // The bar counts in thousandths, so a fraction of 0.25 becomes 250. Without a fraction the
    // range 0 to 0 makes Qt show a busy bar instead.
    m_ui->lrtProgressSpinner->setValue(static_cast<int>(*progress.fraction * 1000.0));
  } else {
    m_ui->lrtProgressSpinner->setRange(0, 0);
  }
}

void WBDocument::stopLongRunningTask() {
  m_ui->lrtStatusText->hide();
  // A range other than 0 to 0 takes the bar out of its busy state before it is hidden.
  m_ui->lrtProgressSpinner->setRange(0, 1);
  m_ui->lrtProgressSpinner->hide();
  m_lrtCancelButton->hide();
}

void WBDocument::updateUpdateButton() {
  // Needs both unsaved edits and the application's consent to write. The result is recorded even
  // while a firmware task runs, but the button is left alone until then.
  m_canUpdateBaseStation = m_edited && WaveboxUtilityDeskelAppDelegate_Shared().canWriteToBaseStation();
  if (!m_firmwareTaskRunning) m_ui->updateButton->setEnabled(m_canUpdateBaseStation);
}

void WBDocument::forceEnableUpdateButton() {
  // Does not touch m_edited, so the forced state lasts only until updateUpdateButton() next works
  // it out again.
  m_canUpdateBaseStation = true;
  if (!m_firmwareTaskRunning) m_ui->updateButton->setEnabled(true);
}

void WBDocument::busyStateChangeNotification() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  updateUpdateButton();
  // A confirmation sheet that is open has its own update button, which must follow the same
  // permission.
  if (m_confirmSheetUpdateButton) {
    m_confirmSheetUpdateButton->setEnabled(WaveboxUtilityDeskelAppDelegate_Shared().canWriteToBaseStation());
  }
}

void WBDocument::rememberPasswordToggled(RememberKind kind, bool oldValue, bool newValue) {
  // Changes made while the panes load, and reports where the value stays the same, are not the
  // user's toggles.
  if (!m_dataIsLoaded || oldValue == newValue || !m_setupController) return;
  switch (kind) {
    case RememberKind::Disk: m_setupController->setRememberDiskPassword(newValue); break;
    case RememberKind::WiFi: m_setupController->setRememberWiFiPassword(newValue); break;
    case RememberKind::Base: m_setupController->setRememberBasePassword(newValue); break;
  }
  if (!newValue) {
    switch (kind) {
      case RememberKind::Disk: m_setupController->deleteKeychainDiskPassword(); break;
      case RememberKind::WiFi: m_setupController->deleteKeychainWirelessPassword(); break;
      case RememberKind::Base: m_setupController->deleteKeychainBasePassword(); break;
    }
  } else if (!m_edited) {
    // Turning a switch on stores the passwords at once only if there are no unsaved edits; with
    // edits pending the choice is recorded and the keychain is not written here. Turning it off
    // deletes the stored password right away in either case.
    m_setupController->updateKeychainWithPasswords();
  }
  forceEnableUpdateButton();
}
