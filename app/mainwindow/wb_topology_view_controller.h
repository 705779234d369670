#pragma once
// The content of the main window: the topology picture (a NetTopoView that
// scrolls itself), the new-devices pull-down, the no-devices-found label and
// the activity indicator, from the form "WBTopologyViewController.ui". The
// controller is the layer manager's delegate and the view's gesture
// delegate; it fits the picture to the visible area, shows the no-devices
// message and arms the one-shot assistant autostart. Main thread only.
#include "app/mainwindow/wb_firmware_update_services.h"
#include "app/topoview/net_topo_manager.h"
#include "app/topoview/net_topo_view.h"
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_timer.h"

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
class WaveboxUtilityDeskelAppDelegate;
class WBProblemMoreInfoViewController;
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
};

class WBTopologyViewController : public QWidget, public NetTopoManagerDelegate, public NetTopoViewGestureDelegate {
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

  // Interim until the selection, documents and sessions work: opens the
  // device's settings document in a window of its own (the open one with
  // the device's identifier, else a new one on the node's setup
  // controller, in the reading state while the controller cannot edit yet)
  // and brings it to the front. Its window, or null for a layer that is no
  // device or without the document layer.
  QWidget* openDevice_interim(NetTopoObjectLayer* layer);

  // --- NetTopoManagerDelegate ---
  bool implements(NetTopoManagerDelegate::Operation) const override { return true; }
  void unconfiguredWaveboxNetworkAdded(const wb::Dictionary* info) override;
  void unconfiguredWaveboxNetworkRemoved(const wb::Dictionary* info) override;
  void remoteWaveboxBaseStationAdded(const wb::Dictionary* info) override;
  void remoteWaveboxBaseStationRemoved(const wb::Dictionary* info) override;
  void deviceWasAdded(NetTopoObjectLayer* layer) override;
  bool okToRunDiscovery() override;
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
  // The more-information sheet of a base station's Internet problem ("waNL",
  // "waNI"), on the current document's window or the main window. It closes
  // when that base station stops listing the problem, or with Done.
  void startProblemMoreInfoSheetForBaseStationProblemCode(const wb::Dictionary* record, uint32_t problemCode);
  void updateAnyProblemMoreInfoSheets(NetTopoObjectLayer* layer);
  void dismissProblemMoreInfoSheet();
  void problemMoreInfoSheetDidEndReturnCodeContextInfo(QWidget* sheet, int returnCode, void* contextInfo);
  WBProblemMoreInfoViewController* problemMoreInfoViewController() const;
  QWidget* problemMoreInfoSheet() const { return m_problemSheet; }
  // Until the selection work lands: how often a device's change or
  // disappearance chose the selected device's popover again.
  int popoverRechoices_interim() const { return m_popoverRechoices; }
  // --- end device status ---

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setupCommon(WaveboxUtilityDeskelAppDelegate* appDelegate, SetupOptions options);
  void frameWasResized();
  void topoBoundsWasChanged();
  void scrollTopoTo(double x);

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

  // --- new and remote devices ---
  wb::Ref<wb::Dictionary> m_unconfiguredInProgress;
  std::map<const QAction*, wb::Ref<wb::Dictionary>> m_menuObjects;  // the open menu's items
  bool m_unconfiguredMenuIsSportingWood = false;
  bool m_devicesMenuIsSetUp = false;
  // --- end new and remote devices ---
  // --- device status ---
  // The selected device's popover, chosen again (the selection work's
  // displayInfoForNode replaces it).
  void displayInfoForNode_interim(NetTopoObjectLayer* layer);
  // Closes the shown popover (the selection work's dismissPopoverIfVisible replaces it).
  void closePopover_interim();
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
  // Made once and reused; in the sheet's window while the sheet is up.
  QPointer<QWidget> m_problemController;
  QPointer<QWidget> m_problemSheet;
  wb::Ref<wb::Dictionary> m_problemBaseStation;  // the record the sheet is about
  int m_popoverRechoices = 0;
  // --- end device status ---
};
