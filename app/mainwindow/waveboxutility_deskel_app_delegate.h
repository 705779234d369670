#pragma once
// What the main window asks of the application delegate: whether the setup
// assistant runs, whether the user has touched the program since launch,
// whether base stations may be written, and the assistant's start; the
// main menu's pruning at launch, the main menu's commands with their
// enabling properties, and the Wi-Fi scanning that follows the program's
// activation. The application shell owns the one instance; the main window
// reads it through WaveboxUtilityDeskelAppDelegate_Shared().
// Main thread only.
#include "app/mainwindow/wb_configure_session.h"
#include "host/runtime/dispatch_timer.h"
#include "host/values/value.h"
#include "setup/assistant/assistant_window_controller.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGuiApplication;
class QMenu;
class QWidget;
class TopoDiscovery;
class WBDocumentInterface;
class WBSetupController;
class WBTopoWindow;
class WBTopologyViewController;
class WiFiUtils;
namespace wb {
class Preferences;
}

class WaveboxUtilityDeskelAppDelegate : public QObject {
  Q_OBJECT

 public:
  WaveboxUtilityDeskelAppDelegate();
  ~WaveboxUtilityDeskelAppDelegate() override;

  bool runningAssistant() const { return m_runningAssistant; }
  void setRunningAssistant(bool running) { m_runningAssistant = running; }

  // Any click, menu choice or key press anywhere in the program sets it
  // (watchUserInteraction installs the watch on the application object).
  bool userInteractedWithApp() const { return m_userInteractedWithApp; }
  void setUserInteractedWithApp(bool interacted) { m_userInteractedWithApp = interacted; }
  void watchUserInteraction();

  // Base stations may be written while the engine has no paused node.
  // Without an engine there is nothing to write to.
  bool canWriteToBaseStation() const;
  // The engine whose paused nodes, nodes waiting for removal and nodes too
  // busy to cancel count (not owned; null: none).
  void setTopoDiscovery(const TopoDiscovery* discovery);
  // Where the paused nodes are counted (the engine's count by default).
  void setPausedNodeCount(std::function<int()> count) { m_pausedNodeCount = std::move(count); }
  // Where the nodes waiting for removal are counted (the engine's by default).
  void setWaitingRemovalCount(std::function<int()> count) { m_waitingRemovalCount = std::move(count); }

  // The main menu at launch: "supportFullScreen" adds the full-screen item;
  // the application menu (tag 1000) loses its item tagged 1005 when it has
  // one; then the menu's items are bound to the commands (bindMainMenu).
  void awakeFromNib(WBTopoWindow* window, wb::Preferences& prefs);

  // Wi-Fi scanning follows the program's activation: on the first activation
  // periodic scans are limited to the active time; resigning turns scanning
  // off (cancelling a scan in progress) and a later activation turns it on
  // again when it was on.
  void applicationDidBecomeActive();
  void applicationDidResignActive();
  // The WiFiUtils those steps drive; null: the shared one (made on first use).
  void setWiFiUtils(WiFiUtils* wifi) { m_wifi = wifi; }
  // Calls applicationDidBecomeActive and applicationDidResignActive as
  // `app`'s state changes, and tells WiFiUtils
  // whether the program is active. Before the first window shows, while the
  // program is not active yet.
  void watchApplicationState(QGuiApplication* app);


  // --- URL events and the assistant ---
  // A URL open event with the URL's text: "wvupdate://HOST" runs the update
  // check; "wvconfig://assist?..." and "wvconfig://manual?..." name base
  // stations, whose problems are then awaited, and "assist" with only
  // "macaddr" starts the setup assistant for that device. Other URLs are
  // ignored. URLs come from any local program: their values reach the log
  // only as arguments, with control characters escaped.
  void getUrl(const std::string& url);
  // The launch's first step: auto-quit is armed when a URL arrived before.
  void armURLActionAutoQuit() { m_checkForURLActionAutoQuit = m_isURLAction; }
  bool isURLAction() const { return m_isURLAction; }
  bool urlActionAutoQuitArmed() const { return m_checkForURLActionAutoQuit; }
  // The entries of "wvconfig" URLs whose problem flags are awaited to clear.
  const std::vector<wb::Ref<wb::Dictionary>>& urlActionBases() const { return m_urlActionBases; }
  // A base station's record changed: entries of urlActionBases with one of
  // its MAC addresses are resolved when its "syFl" has neither 0x10 nor
  // 0x20; when that empties the list, auto-quit is armed, the program may
  // quit and the user has not touched it, the program quits.
  void deviceWasChanged(const wb::Dictionary* record);
  // Accepted and ignored: selecting the named base station is not settled.
  void selectBaseStationInTopology(const wb::Dictionary* entry) { (void)entry; }
  // The check-for-updates command: the cached update feed is dropped and
  // the engine checks the firmware of all base stations again.
  void checkForUpdates();
  // Starts the setup assistant for the device with MAC address `mac` as a
  // sheet on the main window: once the window is there (retried after the
  // current pass of the main loop) and the topology view is set up
  // (retried after 0.1 s); dropped while an assistant runs or the window
  // shows a sheet, and for a text that is no MAC address. Discovery pauses
  // while the assistant runs.
  void startAssistantWithMAC(const std::string& mac);
  // The assistant's end (0: success): the controller is released, the
  // unconfigured network in progress is dropped on success, the engine
  // hears of a base station the setup replaced, and discovery restarts.
  void waveboxAssistantCompleteResult(WaveboxAssistantController* controller, MXPStatus result);
  WaveboxAssistantController* assistantController() const { return m_assistantController.get(); }
  // The MAC address the running assistant was started for; empty when none runs.
  const std::string& assistantDeviceMAC() const { return m_assistantMAC; }
  // The main window and its topology view controller (not owned), as the
  // window is shown.
  void setMainWindow(QWidget* window, WBTopologyViewController* topology);
  QWidget* mainWindow() const { return m_mainWindow; }
  // What the URL and assistant steps reach outside the delegate. An empty
  // member keeps the program's own: the assistant window, the topology's
  // engine, QCoreApplication::quit and a program that may always quit.
  struct URLAssistantSteps {
    std::function<std::unique_ptr<WaveboxAssistantController>(const wb::Dictionary* parameters,
                                                              WaveboxAssistantControllerDelegate* delegate,
                                                              QWidget* hostWindow)>
        makeAssistant;
    std::function<void()> pauseDiscovery, restartDiscovery, checkAllFirmware;
    std::function<void(const wb::Dictionary* removedRecord)> deviceRemovedDuringConfiguration;
    std::function<bool()> canQuit;
    std::function<void()> quit;
  };
  void setURLAssistantSteps(URLAssistantSteps steps) { m_urlSteps = std::move(steps); }
  // --- end URL events and the assistant ---

  // --- menus and device commands ---
  // (waveboxutility_deskel_app_delegate_commands.cpp)

  // The main window's topology view controller (`wbtvc`, as setMainWindow
  // gave it; null: none).
  WBTopologyViewController* wbtvc() const { return m_topologyAlive ? m_topology : nullptr; }
  // Each bound item of the window's main menu triggers its command and is
  // enabled as the command's enabling property answers, checked again each
  // time its menu opens and before a key equivalent is matched; the Base
  // Station menu also shows or hides its diagnostics item (menuWillOpen).
  void bindMainMenu(WBTopoWindow* window);
  // Sets every bound item's enabled state from its property now.
  void validateMenuItems();

  // The item the commands act on when there is no current document: the
  // first selected node of the topology. `baseStation` NO for a node that
  // is not a base station (the rest is then empty).
  struct SelectedItem {
    bool baseStation = false;
    int32_t configReadStatus = 0;
    wb::Ref<wb::Dictionary> info;
    std::shared_ptr<WBSetupController> controller;
  };
  // Where the selection comes from (the topology view controller's by
  // default); nothing when no node is selected.
  void setSelectionLookup(std::function<std::optional<SelectedItem>()> lookup) { m_selectionLookup = std::move(lookup); }
  std::optional<SelectedItem> selectedItem() const;

  // Enabling properties.
  bool canImport() const;
  bool canExport() const { return canImport(); }
  bool canConfigureOther() const;
  bool canClose() const { return true; }
  bool topoViewEnabled() const { return true; }
  bool editingViewEnabled() const { return true; }
  bool canZoomToActualSize() const { return false; }
  bool canZoomIn() const { return false; }
  bool canZoomOut() const { return false; }
  bool canRestartBaseStation() const;
  bool canRestoreBaseStationToDefaults() const;
  bool canShowPasswords() const;
  bool canViewDiagsAndStats() const;
  bool canAddWiFiPrinter() const;
  // The current document's setup controller, or the selected base
  // station's; none while a node waits for removal.
  std::shared_ptr<WBSetupController> setupControllerForCurrentItem() const;
  // The main window exists and a sheet is attached to it.
  bool mainWindowHasSheet() const;

  // Actions.
  void restartBaseStation();
  void restoreBaseStationToDefaults();
  void showPasswords();
  void showDiagsAndUsage();
  void addWiFiPrinter();
  void configureOther() { configureOtherWithRemoteInfo(nullptr); }
  void configureOtherWithRemoteInfo(const wb::Dictionary* info);
  void editUnconfiguredDevice(bool edit, const wb::Dictionary* record);
  void importConfigurationFile();
  void exportConfigurationFile();
  void showAboutBox();
  void showPreferences();
  void showServiceAndSupport();
  void showAcknowledgements();
  void terminateHandler();
  // What the About item opens: the layer above registers it (it makes its
  // window once, centres it and brings it to the front). Without one the
  // item stays disabled. Preferences open through the preferences window
  // service (wb_preferences_window_service.h).
  void setAboutBoxCommand(std::function<void()> command) { m_aboutBoxCommand = std::move(command); }

  // The Base Station menu opens: its diagnostics item (tag 4002) is there
  // exactly while canViewDiagsAndStats, right after the item tagged 4001.
  void menuWillOpen(QMenu* menu);
  // The confirmation sheets' answers.
  void enablePopoverEditButton(bool enable);
  void restartBaseStationDoIt();
  void restoreBaseStationToDefaultsDoIt();
  // The unsaved-edits alert of a restart ended: "Update" saves the document
  // to the device, "DontUpdate" restarts without saving, "kCancel" nothing.
  void updateOnRestartSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
  // The restore progress sheet ended: it is released.
  void restoreBaseStationModalSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
  // The document of the latest restart or restore while it is open (not
  // owned), or null.
  WBDocumentInterface* curDoc() const;

  // The setup controller of the node the topology's summary popover shows
  // (its `ssvc`), or none; and the popover's closing (cleanupPopover YES).
  std::shared_ptr<WBSetupController> summaryPopoverSetupController() const;
  void closeSummaryPopover();
  // Where the popover's node comes from (the topology view controller's
  // summary popover by default).
  void setSummaryPopoverLookup(std::function<std::shared_ptr<WBSetupController>()> lookup) {
    m_summaryPopoverLookup = std::move(lookup);
  }
  // --- end menus and device commands ---

  // --- configure sessions ---
  // The open configure sessions (app/mainwindow/wb_configure_session.h); the
  // list is each one's delegate, and a session leaves it when it ends.
  WBConfigureSessionList& configSessions() { return m_configSessions; }
  const WBConfigureSessionList& configSessions() const { return m_configSessions; }
  // --- end configure sessions ---

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WiFiUtils* wifi() const;
  void applicationStateChanged(Qt::ApplicationState state);

  bool m_runningAssistant = false;
  bool m_userInteractedWithApp = false;
  std::function<int()> m_pausedNodeCount;
  WiFiUtils* m_wifi = nullptr;
  bool m_scanningWasActive = false;
  bool m_didPreviouslyBecomeActive = false;
  bool m_didPreviouslyResignActive = false;
  bool m_applicationActive = false;

  // --- menus and device commands ---
  struct MenuBinding {
    QPointer<QAction> item;
    bool (WaveboxUtilityDeskelAppDelegate::*enabled)() const;
  };
  bool documentTaskStateIs(std::initializer_list<uint32_t> states) const;
  // The items whose window or sheet a layer above registers.
  bool aboutBoxAvailable() const;
  bool printerSheetAvailable() const;
  bool selectedNodeMayRestart(const SelectedItem& item) const;
  std::function<int()> m_waitingRemovalCount;
  std::function<std::optional<SelectedItem>()> m_selectionLookup;
  std::function<std::shared_ptr<WBSetupController>()> m_summaryPopoverLookup;
  QPointer<QObject> m_menuWindow;
  QPointer<QMenu> m_baseStationMenu;
  QPointer<QAction> m_diagsMenuItem;
  std::vector<MenuBinding> m_menuBindings;
  // The latest restart's or restore's document; looked up among the open
  // documents before each use, so a closed one is never reached.
  WBDocumentInterface* m_curDoc = nullptr;
  std::unique_ptr<QObject> m_restoreSheet;  // held until its end
  std::shared_ptr<QObject> m_wpsView;       // the latest add-printer sheet
  std::function<void()> m_aboutBoxCommand;
  // --- end menus and device commands ---

  // --- URL events and the assistant ---
  // Hands the assistant's end to the delegate.
  class AssistantEnd final : public WaveboxAssistantControllerDelegate {
   public:
    explicit AssistantEnd(WaveboxUtilityDeskelAppDelegate* owner) : m_owner(owner) {}
    void waveboxAssistantCompleteResult(WaveboxAssistantController* controller, MXPStatus result) override {
      m_owner->waveboxAssistantCompleteResult(controller, result);
    }

   private:
    WaveboxUtilityDeskelAppDelegate* m_owner;
  };
  TopoDiscovery* urlTopoDiscovery() const;
  void retryAssistantStart(const std::string& mac, bool afterDelay);
  bool m_isURLAction = false;
  bool m_checkForURLActionAutoQuit = false;
  std::vector<wb::Ref<wb::Dictionary>> m_urlActionBases;
  QPointer<QWidget> m_mainWindow;
  WBTopologyViewController* m_topology = nullptr;  // while m_topologyAlive holds it
  QPointer<QObject> m_topologyAlive;
  std::unique_ptr<WaveboxAssistantController> m_assistantController;
  AssistantEnd m_assistantEnd{this};
  DispatchTimerRef m_assistantRetryTimer;
  URLAssistantSteps m_urlSteps;
  std::string m_assistantMAC;
  // --- end URL events and the assistant ---

  // --- configure sessions ---
  WBConfigureSessionList m_configSessions;
  // --- end configure sessions ---
};

// The program's delegate (made on first use), or the one installed.
WaveboxUtilityDeskelAppDelegate& WaveboxUtilityDeskelAppDelegate_Shared();
// `delegate` must live until replaced; null returns to the program's own.
void WaveboxUtilityDeskelAppDelegate_Install(WaveboxUtilityDeskelAppDelegate* delegate);
