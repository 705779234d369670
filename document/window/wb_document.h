#pragma once
// WBDocument: the settings editor of one base station. It has no file: the
// shell makes it for a topology node or a device opened by address, gives it
// the device's WBSetupController and shows it as a sheet on the main window
// or as a window of its own. It follows the controller's reads and writes in
// its footer, decides which tabs the device gets, hands every settings
// change to its panes, answers the controller's password question and runs
// the update: the panes' checks, their saves, the device's validation, the
// confirmation and the write. Form: resources/ui/WBDocument.ui. Main thread
// only; the shared document controller (WBDocumentController) owns every
// open document.
#include "app/mainwindow/wb_document_services.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/wb_password_sheet_controller.h"
#include "document/sheets/wb_selective_import_controller.h"
#include "document/sheets/wb_task_controller.h"
#include "document/core/document_footer.h"
#include "document/models/key_value_observing.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_settings_view_controller.h"
#include "document/window/wb_document_window.h"
#include "host/notify/notification_center.h"
#include "host/values/value.h"
#include "setup/controllers/assistant_callback_delegates.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QTabWidget;
class QWidget;
class TinyRoundButton;
class WBAlert;
namespace Ui {
class WBDocument;
}

// A document window's title for a device name: the name and the placeholder
// where the window shows that the settings are edited (a "[*]" in the name
// stays as it is).
QString WBDocument_WindowTitle(const QString& name);

class WBDocument : public QObject,
                   public WBDocumentInterface,
                   public WBSheetDocument,
                   public AssistantCallbackUIDelegate,
                   public WBPasswordSheetControllerDelegate,
                   public WBTaskControllerDelegate,
                   public WBSettingsViewControllerDelegate,
                   public WBSelectiveImportControllerDelegate,
                   public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(bool dataIsLoaded READ dataIsLoaded NOTIFY dataIsLoadedChanged)
  Q_PROPERTY(WBBaseModel* baseModel READ baseModel CONSTANT)
  Q_PROPERTY(bool isRemoteOrConfigOther READ isRemoteOrConfigOther)

 public:
  // One tab of the registry: kept after its item leaves the tab view, so the
  // pane and its model live on and keep loading.
  struct TabEntry {
    QPointer<QWidget> item;  // the tab page; owned by the tab view while showing, else by the entry
    QString label;
    std::unique_ptr<WBSettingsViewController> controller;
    bool showing = false;
  };

  WBDocument();
  ~WBDocument() override;

  // --- WBDocumentInterface ---
  void setSetupController(std::shared_ptr<WBSetupController> controller) override;
  std::shared_ptr<WBSetupController> setupController() const override { return m_setupController; }
  void setTopoViewController(QWidget* topoViewController) override { m_topoViewController = topoViewController; }
  void setTopoObjectLayer(QObject* layer) override { m_topoObjectLayer = layer; }
  void setSettingToShow(int32_t code) override { m_settingToShow = code; }
  void setProblemToFix(uint32_t code) override { m_problemToFix = code; }
  void setDisplayedAsASheet(bool sheet) override { m_displayedAsASheet = sheet; }
  void setIsRemoteOrConfigOther(bool remote) override { m_isRemoteOrConfigOther = remote; }
  void setIdentifier(const std::string& identifier) override { m_identifier = identifier; }
  std::string identifier() const override { return m_identifier; }
  void setShowRememberPasswordUI(bool show) override { m_showRememberPasswordUI = show; }
  void setIsUnconfigured(bool unconfigured) override { m_isUnconfigured = unconfigured; }
  void setDelegate(WBDocumentDelegate* delegate) override { m_delegate = delegate; }
  void setReadWriteStateWithName(int32_t state, const QString& name) override;
  void loadDocument() override;
  QWidget* windowForSheet() const override;
  bool isDocumentEdited() const override { return m_edited; }
  void showDocument(QWidget* mainWindow) override;
  void saveToBase() override;
  void restartBaseStation() override;
  void restoreBaseStationToDefaults() override;
  wb::Ref<wb::Array> quickDocumentValidation() override;
  void displayErrors(const wb::Array* errors) override;
  void saveSubviewEdits() override;

  // --- State ---
  bool dataIsLoaded() const { return m_dataIsLoaded; }
  bool nibLoaded() const { return m_nibLoaded; }
  bool displayedAsASheet() const { return m_displayedAsASheet; }
  bool isRemoteOrConfigOther() const { return m_isRemoteOrConfigOther; }
  bool isUnconfigured() const { return m_isUnconfigured; }
  bool showRememberPasswordUI() const { return m_showRememberPasswordUI; }
  bool canUpdateBaseStation() const { return m_canUpdateBaseStation; }
  bool canRestartBaseStation() const { return m_setupController != nullptr; }
  bool askedIfOKToEditWithOldSoftware() const { return m_askedIfOKToEditWithOldSoftware; }
  int32_t readWriteState() const { return m_readWriteState; }
  int32_t settingToShow() const { return m_settingToShow; }
  uint32_t problemToFix() const { return m_problemToFix; }
  QWidget* topoViewController() const { return m_topoViewController; }
  QObject* topoObjectLayer() const override { return m_topoObjectLayer; }
  wb::Dictionary* flatSettingsDict() const { return m_flatSettingsDict.get(); }
  void setDocumentEdited(bool edited);

  // --- Tabs ---
  const std::map<std::string, TabEntry>& tabViewItemsAndControllers() const { return m_tabs; }
  // The pane of a tab, null for another identifier.
  WBSettingsViewController* tabIdentifierToViewController(const std::string& tab) const;
  // The models of the panes.
  WBBaseModel* baseModel() const { return m_baseModel.get(); }
  // `context`: the settings dictionary, for the Disks and Sonacast tabs.
  void showOrHideTabWithIdentifer(const std::string& tab, const wb::Dictionary* context);
  // The identifiers of the tab view's items, in order.
  std::vector<std::string> shownTabIdentifiers() const;
  // The wireless network mode the Network tab follows: the wireless model's
  // "networkMode", or the flat "bsNM" while there is no wireless model.
  int64_t wirelessNetworkMode() const;
  // Re-runs the Network tab's rule (the wireless network mode changed).
  void networkModeChanged();

  // --- Footer ---
  void updateUpdateButton();
  void forceEnableUpdateButton();
  void stopLongRunningTask();
  // A remember-password flag of a model changed (0 device, 1 Wi-Fi, 2 disk).
  enum class RememberKind { Base, WiFi, Disk };
  void rememberPasswordToggled(RememberKind kind, bool oldValue, bool newValue);

  // --- Setup controller's side ---
  void setupProgressUpdated(uint32_t selector, MXPStatus status, const wb::Dictionary* params);
  void settingsChanged(const wb::Dictionary* settings, MXPStatus status);
  // AssistantCallbackUIDelegate.
  MXPStatus callbackAskCancel() override;
  bool implements(AssistantCallbackUIDelegate::Operation operation) const override;
  MXPStatus callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                         AssistantCallbackController* controller) override;
  // The password sheet ended: 1 OK, 0 Cancel, -6723 withdrawn; the context is the asking controller.
  void passwordSheetControllerDidEnd(WBPasswordSheetController* sheet, int returnCode, void* contextInfo) override;
  WBPasswordSheetController* passwordSheetController() const { return m_passwordSheetController.get(); }

  // --- Update flow ---
  void showControlForSetting(uint32_t code);
  void showControlForProblemCode(uint32_t code);
  void considerWarningForBaseRestart();
  // The update confirmation on the document's window: OK commits, Cancel keeps the edits.
  void showUpdateConfirmation();
  void dismissSheetOrCloseWindowAndCommitChanges(bool commit) override;
  void cleanUpSetupControllerAndCommitChanges(bool commit);
  // The footer's Cancel (`fromButton`), or a leave without committing.
  void returnToTopo(bool fromButton);
  // The window's close request; `answer` gets whether it may close now.
  void canCloseDocument(std::function<void(bool shouldClose)> answer);
  void beginRestoreBaseStationToDefaults();
  // A firmware task of which the document is the delegate (the task information is not looked at).
  bool implements(WBTaskControllerDelegate::Operation operation) const override;
  void taskControllerTaskBegin(WBTaskController* controller) override;
  void taskControllerTaskCompleteTaskInfo(WBTaskController* controller, MXPStatus status,
                                          const WBTaskInfo& taskInfo) override;
  // The paused-nodes notification.
  void busyStateChangeNotification();
  // WBSettingsViewControllerDelegate: a pane's errors over its window.
  void viewControllerDisplaySheetForErrors(WBSettingsViewController* controller, const wb::Array* errors) override;
  // KeyValueObserving: the models' "modelChanged", the wireless network
  // mode and the remember-password flags.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

  // --- Configuration import and export (wb_document_import_export.cpp) ---
  // The menu commands: an open panel, then the import of the chosen file;
  // a save panel with the include-secure-settings accessory, then the export.
  void importConfigurationFile();
  void exportConfigurationFile();
  // The import of a chosen file: its checks, the password step when its
  // secure settings are encrypted, then the selective import.
  void importConfigurationFileAtPath(const QString& path);
  // The export of the device's settings to `path`: the status of the write.
  MXPStatus exportConfigurationToPath(const QString& path, bool includeSecureSettings);
  void showImportError();
  void showSecuredDocPasswordSheet();
  // The choice of parts of the opened file; straight to the import when it
  // has none to choose from.
  void showSelectiveImport();
  void selectiveImportEndedWithStatusResultDict(int32_t status, const WBSelectiveImportResult* result) override;
  WBSelectiveImportController* selectiveImportController() const { return m_selectiveImportController; }
  // The export accessory while the save panel is up.
  QWidget* includeSecureSettingsAccessoryView() const { return m_includeSecureSettingsAccessoryView; }
  QCheckBox* includeSecureSettings() const { return m_includeSecureSettings; }
  QLabel* includeSecureSettingsDescription() const { return m_includeSecureSettingsDescription; }
  void includeSecureSettingsChanged();

  // --- Outlets ---
  WBDocumentWindow* window() const { return m_window; }
  QWidget* settingsView() const;
  QTabWidget* tabView() const;
  QWidget* footerToolbar() const;
  QProgressBar* lrtProgressSpinner() const;
  QLabel* lrtStatusText() const;
  TinyRoundButton* lrtCancelButton() const { return m_lrtCancelButton; }
  QPushButton* updateButton() const;
  QPushButton* cancelButton() const;
  QWidget* missingBaseView() const;
  QLabel* missingBasePrompt() const;
  QLabel* missingBaseDescription() const;
  QPushButton* confirmSheetUpdateButton() const { return m_confirmSheetUpdateButton; }

  // Where the dismissal of a sheet-shown document goes (tests): the main window.
  void setSheetHost(QWidget* host) { m_sheetHost = host; }

 signals:
  void dataIsLoadedChanged(bool loaded);
  // The document asked to be closed (the document controller removes it).
  void documentClosed(WBDocument* document);

 private:
  class Bridge;
  void windowControllerDidLoadNib();
  void registerTab(const std::string& tab, QWidget* item, std::unique_ptr<WBSettingsViewController> controller,
                   bool showing);
  // The pane's model joins the base model; it follows dataIsLoaded, the document its changes.
  void attachPane(const std::string& tab, WBSettingsViewController* controller);
  // The observations the models and the document make of one another's key paths.
  void observeAcrossModels();
  // The model of the pane gets the controller, the flat settings and the document, then loads.
  void loadPane(WBSettingsViewController* controller);
  void insertTab(TabEntry& entry, int index);
  void removeTabIfShowing(TabEntry& entry);
  void addTabFirstTime(const std::string& tab, const char* labelKey, int index);
  void setDataIsLoaded(bool loaded);
  void showMissingBaseView();
  void checkConfigVersion();
  void labelBaseStationTab();
  void showFooterProgress(const DocumentProgress& progress);
  QString footerDeviceName() const;
  // The window alerts go on: the document's own when visible, else the topology view's.
  QWidget* alertHost() const;
  WBAlert* makeAlert(const QString& message, const QString& informative);
  void showErrorAlert(const QString& message, const QString& informative);
  void errorAlertDidEnd(QWidget* alert, int returnCode, void* context);
  void errorSheetDidDismiss(QWidget* alert, int returnCode, void* context);
  void ignoreProblemAndContinue(uint32_t problemCode);
  void displayErrorsWithViewController(const wb::Array* errors, WBSettingsViewController* pane);
  void securedDocPasswordSheetDidEnd(QWidget* alert, int returnCode, void* context);
  // Ends an import that cannot go on: its alert, and no typed password kept.
  void abandonImport(const char* messageKey, const char* informativeKey);
  // The MAC addresses of the document's own device.
  std::vector<std::string> ownDeviceAddresses() const;
  void unknownProductIDConfirmEditSheetDidEnd(QWidget* alert, int returnCode, void* context);
  void remoteRestartSheetDidEnd(QWidget* alert, int returnCode, void* context);
  void updateOnCloseSheetDidEnd(QWidget* alert, int returnCode, void* context);
  void showCloseAlert(std::function<void(bool)> closeRequest);
  // Tells the delegate and closes the document's window.
  void closeDocument();
  void detachSetupController();
  // The bridge joins the controller's delegates again.
  void joinSetupDelegates();
  void joinSettingsDelegates();
  // A restart or a firmware update ended well: idle and unedited, following the settings again.
  void returnToIdleAfterTask();

  std::unique_ptr<Ui::WBDocument> m_ui;
  QPointer<WBDocumentWindow> m_window;  // owned (deleted with the document)
  TinyRoundButton* m_lrtCancelButton = nullptr;  // child of the footer
  std::shared_ptr<Bridge> m_bridge;  // the setup and settings delegate the controller holds weakly
  std::shared_ptr<WBSetupController> m_setupController;
  std::unique_ptr<WBBaseModel> m_baseModel;  // destroyed after the tabs, whose models it holds
  std::map<std::string, TabEntry> m_tabs;
  bool m_observesDiskPassword = false;
  wb::Ref<wb::Dictionary> m_flatSettingsDict;
  wb::Ref<wb::String> m_missingPromptFormat;  // the form's prompt, kept apart from the filled text
  QPointer<QWidget> m_topoViewController;
  QPointer<QObject> m_topoObjectLayer;
  QPointer<QWidget> m_sheetHost;
  QPointer<QPushButton> m_confirmSheetUpdateButton;
  std::function<void(bool)> m_pendingCloseRequest;
  WBDocumentDelegate* m_delegate = nullptr;  // not owned
  std::string m_identifier;
  QString m_givenName;
  wb::NotificationObserverToken m_pausedNodesObserver = 0;
  int32_t m_readWriteState = 0;
  int32_t m_settingToShow = 0;
  uint32_t m_problemToFix = 0;
  bool m_dataIsLoaded = false;
  bool m_nibLoaded = false;
  bool m_displayedAsASheet = true;
  bool m_isRemoteOrConfigOther = false;
  bool m_isUnconfigured = false;
  bool m_canUpdateBaseStation = false;
  bool m_showRememberPasswordUI = true;
  bool m_askedIfOKToEditWithOldSoftware = false;
  bool m_edited = false;
  bool m_firmwareTaskRunning = false;
  bool m_closed = false;
  std::shared_ptr<WBPasswordSheetController> m_passwordSheetController;  // while the sheet is up
  QPointer<WBSelectiveImportController> m_selectiveImportController;    // owned while its sheet is up
  QPointer<QLineEdit> m_importPasswordField;                            // in the import's password alert
  QPointer<QWidget> m_includeSecureSettingsAccessoryView;               // owned while the save panel is up
  QPointer<QCheckBox> m_includeSecureSettings;
  QPointer<QLabel> m_includeSecureSettingsDescription;
};
