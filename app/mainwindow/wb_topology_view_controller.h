#pragma once
// The content of the main window: the topology picture (a NetTopoView that
// scrolls itself), the new-devices pull-down, the no-devices-found label and
// the activity indicator, from the form "WBTopologyViewController.ui". The
// controller is the layer manager's delegate and the view's gesture
// delegate; it fits the picture to the visible area, shows the no-devices
// message and arms the one-shot assistant autostart. Main thread only.
#include "app/mainwindow/wb_device_popover_support.h"
#include "app/mainwindow/wb_firmware_update_services.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/topoview/net_topo_manager.h"
#include "app/topoview/net_topo_view.h"
#include "app/uikit/popover.h"
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_timer.h"
#include "setup/controllers/assistant_callback_delegates.h"
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class NetTopoWaveboxDeviceLayer;
class TopoWaveboxDeviceNode;
class WaveboxUtilityDeskelAppDelegate;
class WBPasswordSheetInterface;
class WBProblemMoreInfoViewController;
class WBSetupController;
namespace Ui {
class WBTopologyViewController;
}
namespace wb {
class Preferences;
}

// What setup uses; tests replace the discovery start.
struct WBTopologyViewControllerSetupOptions {
  wb::Preferences* prefs = nullptr;  // the engine's (null: the program's)
  std::function<void(TopoDiscovery*)> startDiscovery = [](TopoDiscovery* d) { d->startDiscovery(); };
  std::function<void(TopoDiscovery*, uint32_t)> refreshBaseStationNodes = [](TopoDiscovery* d, uint32_t productID) {
    d->refreshBaseStationNodesWithProductID(productID);
  };
  // The setup controller the controller works through for a base station:
  // the node's own (tests hand in a scripted one).
  std::function<std::shared_ptr<WBSetupController>(const TopoWaveboxDeviceNode&)> setupControllerOfNode;
  // Whether the controller has the settings level (a scripted controller's tests answer).
  std::function<bool(const WBSetupController&, int32_t)> hasSettingsLevel;
};

class WBTopologyViewController : public QWidget,
                                 public NetTopoManagerDelegate,
                                 public NetTopoViewGestureDelegate,
                                 public AssistantCallbackUIDelegate,
                                 public SettingsFunctionDelegate,
                                 public WBDevicePopoverTarget,
                                 public WBSmallSummaryViewControllerHost {
  Q_OBJECT

 public:
  using SetupOptions = WBTopologyViewControllerSetupOptions;
  explicit WBTopologyViewController(QWidget* parent = nullptr);
  ~WBTopologyViewController() override;

  // Once, at launch: makes the layer manager (over the view's root layer)
  // and the engine, starts discovery and arms the autostart check 10 s
  // later unless the assistant runs.
  void setup(WaveboxUtilityDeskelAppDelegate* appDelegate, SetupOptions options = {});
  // As setup, over a manager the caller made (its delegate becomes this controller).
  void setupWithManager(WaveboxUtilityDeskelAppDelegate* appDelegate, NetTopoManager* manager,
                        SetupOptions options = {});

  NetTopoView* topoView() const { return m_topoView; }
  NetTopoManager* topoManager() const { return m_topoManager; }
  QPushButton* newDevicesPopUp() const;
  QLabel* noFoundDevicesLabel() const;
  QProgressBar* activityIndicator() const;
  bool topoViewDidLoad() const { return m_topoViewDidLoad; }
  bool deviceHasBeenSeen() const { return m_deviceHasBeenSeen; }
  bool userInteractedWithThisTopology() const { return m_userInteractedWithThisTopology; }
  std::vector<NetTopoObjectLayer*> selectedTopologyNodes() const;

  // Autostart (the timer's action).
  void checkAutostartAssistant();
  // Unconfigured records, one per default name, in name order.
  std::vector<wb::Ref<wb::Dictionary>> uniquedUnconfiguredWaveboxNetwork() const;

  // A product's images were updated (the data cache's refresh notification,
  // observed from setup on): the base stations of its "productID" (a
  // number, not 0) are drawn again.
  void deviceAssetsUpdated(const wb::Notification& note);

  // Fitting and zoom.
  void handleFrameResize();
  void syncTopoContentSize();
  double getBestTopoContentScaleForLayoutBounds(const QRectF& topoBounds) const;
  void zoomTopoToNewAbsoluteScale(double scale);

  // The no-devices message.
  void initializeNoFoundDevicesMessage();
  void showNoFoundDevicesMessage();
  void cancelNoFoundDevicesMessage();
  void setupForCleanTopo();

  // --- selection and popovers (wb_topology_view_controller_selection.cpp) ---
  // Hands the layer (or none) to the selection handler and, when the
  // selection changed, answers it as selectedObjectChanged does.
  void handleObjectVisualSelectionAndDisplayInfoForLayer(NetTopoObjectLayer* layer);
  // Chooses and shows the popover of the layer.
  void displayInfoForNode(NetTopoObjectLayer* layer);
  // The summary once the device is read, else the reading popover.
  void showBaseStationInfoPopoverWithDevice(NetTopoWaveboxDeviceLayer* layer);
  void showEnterPasswordPopoverWithDevice(NetTopoWaveboxDeviceLayer* layer);
  void showMIAPopoverWithDevice(NetTopoWaveboxDeviceLayer* layer);
  // `reason`: kUnsupportedReason_Product or kUnsupportedReason_OldFirmware.
  void showUnsupportedPopoverWithDeviceReason(NetTopoWaveboxDeviceLayer* layer, uint64_t reason);
  // A new popover (replacing the shown one) beside the layer's interaction
  // bounds, preferring their right edge; it takes the content.
  void showPopoverAttachedToDeviceWithContentViewControllerAnimated(NetTopoObjectLayer* layer, QWidget* content,
                                                                   bool animated);
  // True when a shown popover was closed (as if the user closed it).
  bool dismissPopoverIfVisible() override;
  // The popover is about to close (its will-close notification).
  void popoverWillClose(WBPopover* popover);
  // Drops the content controllers; with `close`, closes the popover first.
  void cleanupPopover(bool close);
  // The unsupported popover's Continue.
  void okToUseOldSoftwareForNode(NetTopoObjectLayer* layer) override;
  WBPopover* popover() const override { return m_popover; }
  // The content controllers while they are kept (null otherwise): the
  // summary, the Internet, the missing, the unsupported, the password and
  // the reading popover's view.
  WBSmallSummaryPopoverContent* ssvc() const { return m_ssvc.get(); }
  QWidget* sivc() const { return m_sivc; }
  QWidget* ppvc() const { return m_ppvc; }
  QWidget* unvc() const { return m_unvc; }
  QWidget* enterPasswordPopover() const { return m_enterPasswordPopover; }
  QWidget* statusController() const { return m_statusController; }
  NetTopoObjectLayer* selectedTopologyObject() const { return m_selectedTopologyObject; }
  NetTopoObjectLayer* deferredDisplayDevice() const { return m_deferredDisplayDevice; }
  bool showSettingsInNewWindow() const { return m_showSettingsInNewWindow; }
  bool openSettingsImmediately() const { return m_openSettingsImmediately; }
  // WBSmallSummaryViewControllerHost (deviceWasChanged is the device status's).
  QObject* summaryHostObject() override { return this; }
  QWidget* summaryHostWindow() override { return window(); }
  // The problem sheet (wb_topology_view_controller_problem_sheet.cpp): for
  // "waNL" and "waNI", on the current document's window or the main
  // window; one at a time; it closes once its base station no longer lists
  // the problem (a change of another base station leaves it).
  void startProblemMoreInfoSheetForBaseStationProblemCode(const wb::Dictionary* record, uint32_t code) override;
  void updateAnyProblemMoreInfoSheets(NetTopoObjectLayer* layer);
  void dismissProblemMoreInfoSheet();
  void problemMoreInfoSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
  QWidget* problemMoreInfoSheet() const { return m_problemSheetWindow; }
  WBProblemMoreInfoViewController* problemMoreInfoViewController() const;
  // --- end selection and popovers ---

  // --- documents and passwords (wb_topology_view_controller_documents.cpp) ---
  // Opens the device's settings document, or brings its open one forward.
  void showBaseStationInfoInSeparateWindowWithDevice(NetTopoWaveboxDeviceLayer* layer);
  // The device password sheet for the deferred display device.
  void enterPassword() override;
  bool askingForPassword() const { return m_askingForPassword; }
  // The password sheet while it is kept (null otherwise).
  WBPasswordSheetInterface* passwordSheetController() const { return m_passwordSheetController.get(); }
  // How the password sheet ended (1 OK, 0 Cancel, -6723 withdrawn), with the typed password.
  void passwordSheetControllerDidEnd(int returnCode, const QString& password);
  // AssistantCallbackUIDelegate: a setup controller's password question.
  MXPStatus callbackAskCancel() override;
  bool implements(AssistantCallbackUIDelegate::Operation operation) const override;
  MXPStatus callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                         AssistantCallbackController* controller) override;
  // SettingsFunctionDelegate: "enterBasePassword" (0); -6705 without a
  // selector, -6735 for another function.
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) override;
  // --- end documents and passwords ---

  // --- NetTopoManagerDelegate ---
  bool implements(NetTopoManagerDelegate::Operation) const override { return true; }
  void unconfiguredWaveboxNetworkAdded(const wb::Dictionary* info) override;
  void unconfiguredWaveboxNetworkRemoved(const wb::Dictionary* info) override;
  void remoteWaveboxBaseStationAdded(const wb::Dictionary* info) override;
  void remoteWaveboxBaseStationRemoved(const wb::Dictionary* info) override;
  void deviceWasAdded(NetTopoObjectLayer* layer) override;
  void deviceDiscoveryComplete(NetTopoObjectLayer* layer) override;
  bool okToRunDiscovery() override;
  void deviceHadReadErrorStatus(NetTopoObjectLayer* layer, int32_t status) override;
  void deviceWasDeleted(NetTopoObjectLayer* layer) override;
  void noDevicesFoundYet() override { showNoFoundDevicesMessage(); }
  void topologyWillBeDestroyed() override;
  void topologyWasDestroyed() override { setupForCleanTopo(); }
  void networkInterfaceAddedDisplayName(const std::string& interfaceName, const std::string& displayName) override;
  void networkInterfaceRemoved(const std::string& interfaceName) override;

  // --- NetTopoViewGestureDelegate ---
  bool implements(NetTopoViewGestureDelegate::Operation) const override { return true; }
  void selectedObjectChanged(NetTopoObjectLayer* layer) override;
  void mouseDownInTopoView(NetTopoView* view, const NetTopoMouseEvent& event, TopoLayer* touchedLayer) override;
  bool handleKeyEquivalent(NetTopoView* view, const QKeyEvent& event) override;

  // --- new and remote devices ---
  // (wb_topology_view_controller_new_devices.cpp)
  // A scan record's (a "BSSID") or browse record's default name: the
  // product's name and the MAC's last six hex digits; none without a MAC or
  // without a product ID (unless it is a certified accessory).
  static std::optional<std::string> defaultBaseNameForUnconfiguredItem(const wb::Dictionary* record);
  // The pull-down: shown on its first call, later its title follows the
  // number of unique new devices ("NewAndRemoteDevicesWithCount") while its
  // menu is closed.
  void setupDevicesAndNetworksMenu();
  void updateUnconfiguredMenuBadge();
  // Its menu is rebuilt each time it opens: new devices under their header,
  // remote base stations (on systems before 10.15) and, with two or more,
  // the network interfaces with the current one checked.
  void newRemoteMenuWillPopUp();
  void menuDidClose();
  // A chosen item: a new device starts the assistant for its MAC (Alt or
  // Ctrl with a base station: the configure session's unconfigured mode), a
  // remote one a configure session, an interface switches the topology.
  void newOrRemoteDeviceSelected(QAction* item);
  // The assistant succeeded for the device chosen last: it leaves the list.
  void removeUnconfiguredNetworkOnSuccess();
  void joinNetworkAndConfigure(const wb::Dictionary* record);
  const wb::Dictionary* unconfiguredInProgress() const { return m_unconfiguredInProgress.get(); }
  const std::vector<wb::Ref<wb::Dictionary>>& remoteBaseStations() const { return m_remoteBaseStations; }
  // The represented object of an item of the open menu (null for headers).
  const wb::Dictionary* representedObject(const QAction* item) const;
  // --- end new and remote devices ---
  // --- device status ---
  // The manager's events that change a device layer's status
  // (wb_topology_view_controller_status.cpp).
  void deviceWasChanged(NetTopoObjectLayer* layer) override;
  void deviceHasGoneMissing(NetTopoObjectLayer* layer) override;
  // Alerts on the view's window: a failed archive or erase ("ArcI", "EraI";
  // other codes show nothing), a failed write (not when cancelled or for a
  // password).
  void deviceHadTaskErrorTaskCodeStatus(NetTopoObjectLayer* layer, uint32_t taskCode, int32_t status) override;
  void deviceHadWriteErrorStatus(NetTopoObjectLayer* layer, int32_t status) override;
  // The prompt for a required firmware update, one at a time; once
  // accepted, no other for the rest of the run.
  void requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) override;
  void fwUpdateSheetDidEndReturnCodeContextInfo(QWidget* sheet, int returnCode, void* contextInfo);
  bool servicingRequiredFirmwareUpdate() const { return m_servicingRequiredFirmwareUpdate; }
  // The end of the firmware task the prompt started: an alert unless it succeeded.
  void taskControllerTaskCompleteTaskInfo(const WBFirmwareTaskEnd& end);
  void errorSheetDidEndReturnCodeContextInfo(QWidget* sheet, int returnCode, void* contextInfo);
  // The alert the last of those events put on the view's window, while it is up.
  QWidget* statusAlert() const { return m_statusAlert; }
  // --- end device status ---

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A popover a registered service made (null: none, logged as the `what`
  // popover), shown beside the layer and kept in `shown`.
  void showMadePopover(NetTopoObjectLayer* layer, std::unique_ptr<QWidget> made, const char* what,
                       QPointer<QWidget>* shown);
  void setupCommon(WaveboxUtilityDeskelAppDelegate* appDelegate, SetupOptions options);
  void frameWasResized();
  void topoBoundsWasChanged();
  void scrollTopoTo(double x);

  // --- selection and popovers ---
  std::shared_ptr<WBSetupController> setupControllerOf(const TopoWaveboxDeviceNode& node) const;
  // The reading popover's view for the device's name.
  QWidget* newReadingSettingsView(const QString& name);
  // The summary's controller goes; while its view still shows in the
  // popover, it goes with the popover.
  void dropSummaryController();
  // --- end selection and popovers ---

  // --- documents and passwords ---
  // A new password sheet on the main window, answering `asker`'s question
  // (none: the sheet of enterPassword).
  void runPasswordSheet(AssistantCallbackController* asker);
  // --- end documents and passwords ---

  std::unique_ptr<Ui::WBTopologyViewController> m_ui;
  NetTopoView* m_topoView = nullptr;
  QPointer<NetTopoLayoutRootLayer> m_rootLayer;
  std::unique_ptr<NetTopoManager> m_ownManager;
  NetTopoManager* m_topoManager = nullptr;
  WaveboxUtilityDeskelAppDelegate* m_appDelegate = nullptr;
  NetTopoObjectSelectionHandler m_selectionHandler;
  DispatchTimerRef m_autostartAssistantTimer;
  wb::NotificationObserverToken m_assetsObserver{};
  std::function<void(TopoDiscovery*, uint32_t)> m_refreshBaseStationNodes;
  std::vector<wb::Ref<wb::Dictionary>> m_unconfiguredNetworks;  // sorted by default name, case-insensitively
  std::vector<wb::Ref<wb::Dictionary>> m_remoteBaseStations;    // sorted by "name", case-insensitively
  std::vector<std::pair<std::string, std::string>> m_networkInterfaces;
  QSizeF m_unscaledRootSize;  // the picture's bounds before the zoom
  bool m_topoViewDidLoad = false;
  bool m_deviceHasBeenSeen = false;
  bool m_userInteractedWithThisTopology = false;
  bool m_doingProgrammaticBoundsChange = false;
  bool m_handlingFrameResize = false;

  // --- selection and popovers ---
  std::function<std::shared_ptr<WBSetupController>(const TopoWaveboxDeviceNode&)> m_setupControllerOfNode;
  std::function<bool(const WBSetupController&, int32_t)> m_hasSettingsLevel;
  QPointer<NetTopoObjectLayer> m_selectedTopologyObject;
  QPointer<NetTopoObjectLayer> m_deferredDisplayDevice;
  QPointer<WBPopover> m_popover;  // owned; goes when replaced and with the controller
  // The summary's controller; its view is the popover's content.
  std::unique_ptr<WBSmallSummaryPopoverContent> m_ssvc;
  QPointer<QWidget> m_ssvcView;
  QPointer<QWidget> m_sivc;  // the others are their own views, owned by the popover
  QPointer<QWidget> m_ppvc;
  QPointer<QWidget> m_unvc;
  QPointer<QWidget> m_enterPasswordPopover;
  QPointer<QWidget> m_statusController;
  wb::NotificationObserverToken m_popoverCloseObserver{};
  bool m_popoverWillClose = false;
  bool m_showSettingsInNewWindow = false;
  bool m_openSettingsImmediately = false;
  // Ours and reused while out of a sheet; a window closed under the sheet
  // takes it with the sheet, and the next sheet makes it again.
  QPointer<WBProblemMoreInfoViewController> m_problemMoreInfo;
  QPointer<QWidget> m_problemSheetWindow;
  std::string m_problemSheetMAC;  // the base station of the problem shown
  // --- end selection and popovers ---

  // --- documents and passwords ---
  std::unique_ptr<WBPasswordSheetInterface> m_passwordSheetController;
  // The controller whose question the sheet shows; it may go meanwhile.
  std::weak_ptr<AssistantCallbackController> m_passwordAsker;
  bool m_passwordSheetAnswersQuestion = false;
  bool m_passwordQuestionWithdrawn = false;
  bool m_askingForPassword = false;
  // --- end documents and passwords ---
  // --- new and remote devices ---
  wb::Ref<wb::Dictionary> m_unconfiguredInProgress;
  std::map<const QAction*, wb::Ref<wb::Dictionary>> m_menuObjects;  // the open menu's items
  bool m_unconfiguredMenuIsSportingWood = false;
  bool m_devicesMenuIsSetUp = false;
  // --- end new and remote devices ---
  // --- device status ---
  void showStatusAlert(const QString& message, const QString& informative, const QString& button, void* context,
                       void (WBTopologyViewController::*didEnd)(QWidget*, int, void*));
  // A firmware task's end while its alert is up (the alert's context).
  struct ShownTaskEnd {
    WBFirmwareTaskEnd end;
    QPointer<NetTopoObjectLayer> layer;
  };
  bool m_servicingRequiredFirmwareUpdate = false;
  QPointer<QWidget> m_statusAlert;
  QPointer<NetTopoObjectLayer> m_requiredUpdateLayer;  // the prompt's device
  std::vector<std::unique_ptr<ShownTaskEnd>> m_taskEndsShown;
  // --- end device status ---
};

