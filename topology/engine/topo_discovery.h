#pragma once
// TopoDiscovery: the one discovery engine of the process. It starts and
// stops the discovery services (browsing for base stations, link and
// reachability watching, Wi-Fi scanning, naming of other devices), keeps
// the current topology, runs all of its work on one serial engine queue and
// tells its delegate of every change on the main thread, synchronously,
// while the engine queue waits.
//
// Threads: the outward operations are called on the main thread; the queued
// ones log "API entry", queue their work on the engine queue inside the
// engine group and return at once. The counts and the current interface
// answer synchronously on the api queue from any thread. Because the engine
// waits for the main thread, the main thread never waits for the engine
// queue without a bound; moveSavedTopos and the destructor are the only
// waits, and both go on serving the main loop while they wait.
#include "host/values/value.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace wb {
class Preferences;
}
class TopoDiscoveryEngine;

// States of the engine.
enum TopoDiscoveryState : uint64_t {
  kTopoDiscoveryState_Initial = 0,
  kTopoDiscoveryState_Running = 1,
  kTopoDiscoveryState_Paused = 2,
};

// Option bits, 3 at creation.
enum : uint64_t {
  kTopoDiscoveryOption_ScanWiFi = 1,          // scan Wi-Fi for unconfigured base stations
  kTopoDiscoveryOption_BrowseAllDomains = 2,  // every browse domain instead of "local." only
};

// Posted when the paused nodes change (the settings document observes it).
inline constexpr char kTopoDiscoveryPausedNodesUpdatedNotification[] =
    "com.vanto.wavebox.topodiscovery.PausedNodesUpdated";

// What the engine tells its owner. Every operation is optional: the engine
// asks implements() on the main thread before each call. Calls come on the
// main thread while the engine queue waits for them; `treeRoot` is the
// current Internet node.
class TopoDiscoveryDelegate {
 public:
  enum class Operation {
    NodeWasAdded,
    NodeDiscoveryComplete,
    OkToRunDiscovery,
    NodeHadTaskError,
    NodeHadWriteError,
    NodeHadReadError,
    NodeWasChanged,
    NodeHasGoneMissing,
    NodeWillBeDeleted,
    DestroyEntireTree,
    NetworkInterfaceAdded,
    NetworkInterfaceRemoved,
    NoDevicesFoundYet,
    UnconfiguredNodeWasAdded,
    UnconfiguredNodeWasRemoved,
    RemoteNodeWasAdded,
    RemoteNodeWasRemoved,
    RequiredFirmwareUpdateAvailabilityChanged,
  };
  using Stations = std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>>;

  virtual ~TopoDiscoveryDelegate() = default;
  virtual bool implements(Operation operation) const = 0;

  virtual void topologyNodeWasAddedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {}
  virtual void topologyNodeDiscoveryComplete(const TopoNodePtr& node) {}
  // Asked before a link change may restart discovery.
  virtual bool topologyOkToRunDiscovery() { return true; }
  virtual void topologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node, uint32_t taskCode, int32_t status) {}
  virtual void topologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status) {}
  virtual void topologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status) {}
  virtual void topologyNodeWasChangedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {}
  virtual void topologyNodeHasGoneMissingTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {}
  virtual void topologyNodeWillBeDeletedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {}
  virtual void topologyDestroyEntireTree() {}
  virtual void topologyNetworkInterfaceAddedDisplayName(const std::string& interfaceName,
                                                        const std::string& displayName) {}
  virtual void topologyNetworkInterfaceRemoved(const std::string& interfaceName) {}
  virtual void topologyNoDevicesFoundYet() {}
  // `unconfiguredNodes`: the engine's table of unconfigured base stations.
  virtual void topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(const TopoNodePtr& node,
                                                                        const Stations& unconfiguredNodes) {}
  virtual void topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(const TopoNodePtr& node,
                                                                          const Stations& unconfiguredNodes) {}
  // `fromConfigureOther` is always false.
  virtual void topologyRemoteWaveboxNodeWasAddedFromConfigureOther(const TopoNodePtr& node, bool fromConfigureOther) {}
  virtual void topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(const TopoNodePtr& node,
                                                                     bool fromConfigureOther) {}
  // `layer`: the base station's layer (its node's context), not owned.
  virtual void requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) {}
};

class TopoDiscovery {
 public:
  // Chooses the interface to start on. `prefs` (not owned; null: the
  // program's) keeps "RecentNetworks" and the reachability target.
  explicit TopoDiscovery(wb::Preferences* prefs = nullptr);
  // Tears the topology down; on the main thread the teardown's main-thread
  // steps run there directly.
  ~TopoDiscovery();
  TopoDiscovery(const TopoDiscovery&) = delete;
  TopoDiscovery& operator=(const TopoDiscovery&) = delete;

  // Not owned; set on the main thread.
  TopoDiscoveryDelegate* delegate() const;
  void setDelegate(TopoDiscoveryDelegate* delegate);
  bool isEditing() const;
  void setEditing(bool editing);
  uint64_t discoveryOptions() const;
  // Takes effect at the next start of the services.
  void setDiscoveryOptions(uint64_t options);

  // Queued.
  void startDiscovery();
  void pauseDiscovery();
  void restartDiscovery();
  void refreshCurrentTopoForNoGoodReasonBecauseIWasToldToDoThis();
  void completeDiscoveryForBaseStation(const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void completeDiscoveryForUnreadDevices();
  void setCurrentNetworkInterface(const std::string& interfaceName);
  void checkAllFirmwareUpdateAvailability();
  void removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void deviceRemovedDuringConfiguration(const wb::Dictionary* record);
  void refreshBaseStationNodesWithProductID(uint32_t productID);
  // Queued, without the "API entry" line.
  void debugDumpDeviceTree();

  // Synchronous on the api queue; any thread.
  std::string currentNetworkInterface() const;  // empty before one is chosen
  int numPausedNodes() const;
  int numNodesWaitingForRemoval() const;
  int numNodesTooBusyToCancel() const;

  // The entries of the current topology for the current interface, made on
  // demand. Main thread (the engine waits for it then) or engine queue.
  std::shared_ptr<TopoInternetNode> internetNode();
  std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>> baseStationNodes();
  std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>> primaryBaseStationNodes();
  std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>> gatewayDeviceNodes();

  // The engine state; any thread (for logging and tests).
  TopoDiscoveryState discoveryState() const;

  // Moves the saved topologies aside, after the engine work queued so far
  // (bounded: a wait that runs out is logged). Before discovery starts.
  static void moveSavedTopos();

  // The engine's shared state, for the engine's own source files.
  TopoDiscoveryEngine& engine() { return *m_engine; }

 private:
  std::unique_ptr<TopoDiscoveryEngine> m_engine;
};
