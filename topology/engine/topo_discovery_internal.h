#pragma once
// The discovery engine's shared state and steps, for the engine's own
// source files (the engine, its base-station lifecycle, naming and tests).
// Nothing outside topology/engine includes it.
//
// Threads:
// - Everything marked "engine queue" is touched only by work on the
//   engine queue (queueEngineWork, the engine's timers and observers), or on
//   the main thread while the engine is being destroyed and its queue is idle.
// - m_topoLock guards the pointer to the current topology and the contents
//   of its three registries against readers on other threads (the main
//   thread's accessors): the engine queue changes them only under it, reads
//   them there without it, and never holds it across a main-thread call.
// - The api queue guards the current interface and the three node lists
//   (apiSync); its work is short and never waits for another queue.
// - Delegate calls, the ok-to-run question and closing connections run on
//   the main thread while the engine queue waits (runOnMainAndWait).
#include "core/net/network_link_manager.h"
#include "device/discovery/mxp_browser_session.h"
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_group.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_timer.h"
#include "topology/engine/topo_archive.h"
#include "topology/engine/topo_discovery.h"
#include "topology/engine/topo_discovery_lifecycle.h"
#include "topology/engine/topo_internet_info.h"
#include "topology/engine/network_device_info_discovery.h"
#include "topology/engine/topo_network_identity.h"
#include "topology/engine/topo_tree_and_clients.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wb {
class Preferences;
}

// Labels of the class-wide queues and of each engine's probe queue.
inline constexpr char kTopoEngineQueueLabel[] = "com.vanto.wavebox.waveboxutility.topo.engine";
inline constexpr char kTopoApiQueueLabel[] = "com.vanto.wavebox.waveboxutility.topo.api";
inline constexpr char kTopoConnectivityCheckQueueLabel[] = "com.vanto.wavebox.waveboxutility.topo.connectivityCheck";

// Notifications the engine observes on the local center.
inline constexpr char kTopoLinkChangedNotification[] = "topo.discovery.link.Changed";
inline constexpr char kTopoBaseStationUpdatedNotification[] = "topo.discovery.txt.Updated";
inline constexpr char kTopoBaseStationRemovedNotification[] = "topo.discovery.txt.Removed";
inline constexpr char kTopoBrowserSessionQueueLabel[] = "Topo:BrowserSession";
inline constexpr char kTopoSoftwareUpdateRefreshNotification[] = "com.vanto.Wavebox.SoftwareUpdate.Refresh.Notification";

// The preference naming the host whose reachability sets the Internet
// node's "connected" flag, and its default.
inline constexpr char kTopoPrefs_ReachabilityHost[] = "TopoReachabilityHost";
inline constexpr char kTopoReachabilityHostDefault[] = "www.vanto.com";

// The timers armed when a topology is loaded at start.
inline constexpr ClockDuration kTopoMissingDevicesDelay = std::chrono::seconds(5);
inline constexpr ClockDuration kTopoNoFoundDevicesDelay = std::chrono::seconds(10);
inline constexpr ClockDuration kTopoWatchdogInterval = std::chrono::seconds(60);
// How long the main thread waits for the engine before it goes on (and logs).
inline constexpr ClockDuration kTopoMainThreadEngineWaitBound = std::chrono::seconds(10);

using TopoNodeList = std::vector<std::shared_ptr<TopoWaveboxDeviceNode>>;

// Waits of the main thread for the engine queue other than the two the
// engine allows are faults: the engine waits for the main thread. The check
// logs one "### " line and hands the caller's name to the fault handler,
// which aborts in builds with assertions and does nothing else otherwise.
// Tests install their own (null: the default).
using TopoDiscovery_MainThreadWaitFaultHandler = std::function<void(const char* caller)>;
void TopoDiscovery_SetMainThreadWaitFaultHandler(TopoDiscovery_MainThreadWaitFaultHandler handler);
// Waits, bounded, until the engine group is empty: on the main thread it
// serves the main loop meanwhile, so that an engine step waiting for the main
// thread finishes. `allowedOnMainThread` names the two waits the engine
// allows there; any other wait on the main thread is reported as a fault
// (and still bounded). False when the bound passed first (logged).
bool TopoDiscovery_WaitForEngine(const char* caller, bool allowedOnMainThread, ClockDuration bound);

// The text of one Ethernet port's link state in a base station's "bsPS".
const char* TopoDiscovery_PHYStateText(int32_t state);

class TopoDiscoveryEngine final : public TopoNodeOwner, public NetworkDeviceDiscoveryDelegate {
 public:
  TopoDiscoveryEngine(TopoDiscovery* outer, wb::Preferences* prefs);
  ~TopoDiscoveryEngine() override;
  TopoDiscoveryEngine(const TopoDiscoveryEngine&) = delete;
  TopoDiscoveryEngine& operator=(const TopoDiscoveryEngine&) = delete;

  // --- Class-wide queues (made once, by the first engine or moveSavedTopos) ---
  static void initalizeQueues();
  static DispatchQueueRef engineQueue();
  static DispatchGroupRef engineGroup();
  static DispatchQueueRef apiQueue();
  // Logs "API entry" for `apiName` (none when null) and queues `work` on the
  // engine queue inside the engine group. Work queued after the engine began
  // closing is dropped.
  void queueEngineWork(const char* apiName, std::function<void()> work);
  // Runs `work` on the api queue and returns when it has run.
  static void apiSync(const std::function<void()>& work);
  // Runs `work` on the main thread and waits; directly on the main thread.
  static void runOnMainAndWait(const std::function<void()>& work);

  // --- Delegate (read on the main thread) ---
  TopoDiscoveryDelegate* delegate() const { return m_delegate.load(std::memory_order_acquire); }
  void setDelegate(TopoDiscoveryDelegate* delegate) { m_delegate.store(delegate, std::memory_order_release); }
  bool invokeTopologyOkToRunDiscovery();
  void invokeDelegateWithTopologyNodeWasAdded(const TopoNodePtr& node);
  void invokeDelegateWithTopologyNodeDiscoveryComplete(const TopoNodePtr& node);
  void invokeDelegateWithTopologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node, uint32_t taskCode,
                                                                int32_t status);
  void invokeDelegateWithTopologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status);
  void invokeDelegateWithTopologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status);
  void invokeDelegateWithTopologyNodeWasChanged(const TopoNodePtr& node);
  void invokeDelegateWithTopologyNodeHasGoneMissing(const TopoNodePtr& node);
  void invokeDelegateWithTopologyNodeWillBeDeleted(const TopoNodePtr& node);
  void invokeDelegateWithTopologyDestroyEntireTree();
  void invokeDelegateWithTopologyNetworkInterfaceAddedDisplayName(const std::string* interfaceName,
                                                                   const std::string* displayName);
  void invokeDelegateWithTopologyNetworkInterfaceRemoved(const std::string& interfaceName);
  void invokeDelegateWithTopologyNoDevicesFoundYet();
  void invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasAdded(const TopoNodePtr& node);
  void invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasRemoved(const TopoNodePtr& node);
  void invokeDelegateWithTopologyRemoteWaveboxNodeWasAdded(const TopoNodePtr& node);
  void invokeDelegateWithTopologyRemoteWaveboxNodeWasRemoved(const TopoNodePtr& node);
  void invokeDelegateWithRequiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer);

  // --- Start, pause, teardown (engine queue) ---
  void startDiscoveryInternal();
  void startDiscoveryInternalWithFlags(int32_t flags);
  // The teardown (destroyCurrentTopologyWithOptions: 0).
  void stopDiscoveryInternal();
  void pauseDiscoveryAndCloseConnections(bool close);
  void forceSoftTopoRefresh();
  void refreshCurrentTopoInternal();
  void startBrowsingForWaveboxBaseStations();
  void stopBrowsingForWaveboxBaseStations();
  // Main thread.
  void closeAllBaseConnections();
  void completeDiscoveryForUnreadDevicesInternal();

  // --- Node lists (api queue inside) ---
  void setConfigReadStatusForNode(int32_t status, const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void setRemoveOnTaskCompleteForNode(bool flag, const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  int numPausedNodes() const;
  int numNodesWaitingForRemoval() const;
  int numNodesTooBusyToCancel() const;

  // --- Current topology (engine queue) ---
  // The current topology, made for `name` (null: the placeholder) when there
  // is none; see the placeholder rule in the source.
  TopoInfo& getPerInterfaceTopoDictForInterfaceByName(const std::string* name);
  // The topology's entries for the current interface, made on demand on the
  // engine queue; elsewhere what exists, read under m_topoLock.
  std::shared_ptr<TopoInternetNode> internetNode();
  TopoStationsByMAC baseStationNodes();
  TopoStationsByMAC primaryBaseStationNodes();
  TopoStationsByMAC gatewayDeviceNodes();
  // The current Internet node, or null without a topology; any thread.
  TopoNodePtr currentTreeRoot() const;
  // Registry changes, under m_topoLock (engine queue). `registry` is
  // &TopoInfo::primaryBaseStationNodes or &TopoInfo::gatewayDeviceNodes.
  void registerBaseStationNode(const std::string& key, const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void registerNode(TopoStationsByMAC TopoInfo::*registry, const std::string& key,
                    const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  // Takes the key out of all three registries.
  void unregisterNode(const std::string& key);

  // --- Interface and network identity (engine queue unless noted) ---
  void pickDefaultInterface();
  void recordActiveInterface(const std::string* name);
  std::string getDisplayNameForInterface(const std::string& name) const;
  void setCurrentNetworkInterfaceInternal(const std::string& name);
  // Any thread (api queue); empty when unset.
  std::string currentNetworkInterface() const;
  void setCurrentSelectedInterface(const std::string& name);
  wb::Ref<wb::Dictionary> getLinkStatusDictForCurrentInterface();
  wb::Ref<wb::Dictionary> getLinkStatusDictForInterface(const std::string& name);
  void checkLinkChangeForCurrentInterface();
  void checkForAndProcessNetworkLinkChangeWithLinkStatus(const wb::Dictionary* linkStatus);
  bool isNetworkConfgurationChangedDueToLinkStatusForceChange(const wb::Dictionary* linkStatus, bool force);
  void linkChangeNotificationInternal(const wb::Dictionary* userInfo);

  // --- Saved topology (engine queue) ---
  std::string getTopoFileArchivePathUsingNetworkHash(uint32_t hash) const;
  void exportTopoToFileArchive();
  bool loadTopoFromFileArchive();
  void tryLoadTopoFromFileArchive();
  static void moveSavedToposInternal();

  // --- Start timers (engine queue) ---
  void armMissingDevicesTimer();
  void armNoFoundDevicesTimer();
  void cancelStartTimers();
  void cancelNoFoundDevicesTimer();
  void checkForMissingUnarchivedDevices();

  // --- Internet node, router, reachability (engine queue) ---
  bool getRouterInfo();
  void updateInternetNodeStats();
  void syncInternetNodeConnectionStatus();
  void startNetworkReachabilityMonitoring();
  void stopNetworkReachabilityMonitoring();
  void networkReachabilityChangedInternal(const void* sender);
  void simpleCheckIfBaseIsDefaultRouter(const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void recordBaseStationNodeAsRouterWithConnectionMedium(const std::shared_ptr<TopoWaveboxDeviceNode>& node,
                                                         int32_t medium);
  std::string reachabilityHostName() const;

  // --- Diagnostics (engine queue) ---
  void debugDumpDeviceTreeInternal();
  void debugDumpSystemFlags(uint32_t flags);
  // Logs the link state of each Ethernet port ("bsPS") of a base station.
  void debugDumpEthernetPHYStatusForWaveboxDevice(const std::shared_ptr<TopoWaveboxDeviceNode>& node);

  // --- Node owner and naming delegate ---
  void removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node) override;
  // The settings functions nodes hand on go to the delegate.
  bool implementsFunctionDelegate() const override { return true; }
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) override {
    return m_lifecycle.callbackFunctionWithParamDict(params);
  }
  bool implements(NetworkDeviceDiscoveryDelegate::Operation operation) const override;
  // On the naming's queue: the records reach the client lists on the engine queue.
  void networkDeviceInfoUpdated(const wb::Ref<wb::Array>& records) override;

  // --- Teardown on destruction (main thread) ---
  void closeOnDestruction();

  // --- State ---
  TopoDiscovery* const m_outer;  // not owned; owns this
  wb::Preferences* const m_prefs;  // not owned; outlives the engine
  std::atomic<TopoDiscoveryDelegate*> m_delegate{nullptr};  // not owned
  std::atomic<bool> m_editing{false};
  std::atomic<uint64_t> m_discoveryState{kTopoDiscoveryState_Initial};  // written on the engine queue
  std::atomic<uint64_t> m_discoveryOptions{kTopoDiscoveryOption_ScanWiFi | kTopoDiscoveryOption_BrowseAllDomains};
  std::atomic<bool> m_closing{false};  // set by the destructor; later work is dropped

  mutable std::mutex m_topoLock;
  std::unique_ptr<TopoInfo> m_currentTopoInfo;  // engine queue; the pointer and registries under m_topoLock

  // Engine queue.
  struct InterfaceInfo {
    NetworkLinkManagerRef linkContext;
  };
  std::map<std::string, InterfaceInfo> m_interfaceInfoDict;
  TopoStationsByMAC m_unconfiguredBaseStationNodes;
  TopoStationsByMAC m_remoteBaseStationNodes;
  TopoStationsByMAC m_connectivityCheckNodes;
  MXPBrowserSessionRef m_mxpBrowserSession = nullptr;  // owned
  std::vector<wb::NotificationObserverToken> m_browserObservers;
  wb::NotificationObserverToken m_linkObserver = 0;
  wb::NotificationObserverToken m_scanObserver = 0;
  wb::NotificationObserverToken m_softwareUpdateObserver = 0;
  wb::NotificationObserverToken m_reachabilityObserver = 0;
  bool m_reachabilityStarted = false;
  TopoNetworkIdentity m_identity;
  std::unique_ptr<NetworkDeviceInfoDiscovery> m_netDeviceDiscovery;
  DispatchQueueRef m_connectivityCheckQueue;
  TopoRouterInfo m_router;
  std::optional<std::string> m_defaultInterface;
  DispatchTimerRef m_watchdogTimer;
  DispatchTimerRef m_missingDevicesTimer;
  DispatchTimerRef m_noFoundDevicesTimer;
  bool m_scanningActivated = false;
  bool m_suddenTerminationDisabled = false;
  // Tree construction, the client lists and naming's device records; made
  // before the lifecycle, which uses them.
  TopoTreeAndClients m_tree;
  TopoDiscoveryLifecycle m_lifecycle;

  // Api queue only.
  std::string m_currentSelectedInterface;
  TopoNodeList m_pausedNodes;
  TopoNodeList m_waitingRemovalNodes;
  TopoNodeList m_tooBusyToCancelNodes;

 private:
  // A timer whose handler runs as engine work (inside the group).
  DispatchTimerRef makeEngineTimer(ClockDuration delay, ClockDuration interval, std::function<void()> handler);
  void invokeDelegate(TopoDiscoveryDelegate::Operation operation,
                      const std::function<void(TopoDiscoveryDelegate&)>& call);
  void saveUnlessPlaceholder(const TopoNodePtr& node);
  TopoStationsByMAC registry(TopoStationsByMAC TopoInfo::*which);
  void observe(wb::NotificationObserverToken* token, const char* name,
               std::function<void(const wb::Notification&)> onEngineQueue);
  void stopObserving(wb::NotificationObserverToken* token);
};
