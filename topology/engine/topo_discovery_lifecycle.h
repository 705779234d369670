#pragma once
// The life of base stations in the topology, inside the discovery engine:
// records entering (after a probe of the management port), changing and
// leaving; the password tried and the read started; the read's result; the
// setup controllers' progress (tasks and setups pause a node while the
// process holds an activity); unconfigured and remote base stations; the
// 60-second watchdog; firmware availability and disk tasks.
//
// Threads: everything runs on the engine queue, but for the setup delegate
// (the controllers report on the main thread; it copies and queues) and
// findBaseStationNodeUsingMACAddress (any thread but the main thread and the
// engine queue). Setup controllers are called on the main thread while the
// engine queue waits. The engine (not owned) owns this and outlives it.
#include "host/keychain/keychain.h"
#include "host/notify/notification_center.h"
#include "host/runtime/clock.h"
#include "host/values/value.h"
#include "topology/engine/topo_archive.h"
#include "topology/engine/topo_tree_and_clients.h"
#include "topology/engine/topo_password_choice.h"
#include "topology/engine/topo_task_activity.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TopoDiscoveryEngine;
class WBSetupController;
struct TopoLifecycleAnchor;

// Posted on the main thread when a restore-defaults task completed and its
// base station left the topology (the modal task sheet ends on it).
inline constexpr char kTopoModalSheetDoneNotification[] = "com.vanto.wavebox.modal.sheet.done";
// Where a probe connects: the management port.
inline constexpr int kTopoManagementPort = 5009;
inline constexpr ClockDuration kTopoConnectivityCheckTimeout = std::chrono::seconds(15);
// A base station unheard of for longer is reconfirmed by the watchdog.
inline constexpr ClockDuration kTopoReconfirmAfter = std::chrono::seconds(60);
// How long findBaseStationNodeUsingMACAddress waits for the engine.
inline constexpr ClockDuration kTopoFindWaitBound = std::chrono::seconds(10);

class TopoDiscoveryLifecycle {
 public:
  using NodePtr = std::shared_ptr<TopoWaveboxDeviceNode>;

  explicit TopoDiscoveryLifecycle(TopoDiscoveryEngine& engine);
  ~TopoDiscoveryLifecycle();
  TopoDiscoveryLifecycle(const TopoDiscoveryLifecycle&) = delete;
  TopoDiscoveryLifecycle& operator=(const TopoDiscoveryLifecycle&) = delete;

  // --- Records entering and leaving ---
  void baseStationAddOrChangeInternal(const wb::Dictionary* record);
  void baseStationRemovedCore(const wb::Dictionary* record);
  void attemptConnectionToNode(const NodePtr& node);
  void connectivityCheckHandlerErrorSocket(const NodePtr& node, MXPStatus status, int socket);
  void completeBaseAddOrChange(const NodePtr& node);
  // Reads the base station, unless it is read or paused.
  void startAsyncTopoDiscoveryForBase(const NodePtr& node);
  // Chooses the password and gives it to the node's controller as "bsDP".
  wb::Ref<wb::String> pickPasswordToTryForDevice(const NodePtr& node);
  void attachBaseStationsToCorrectParentGateway();
  bool isBaseStationAttachedDirectlyToInternet(const NodePtr& node);
  void removeDeviceFromTreeAndRebuildInternal(const NodePtr& node);
  void deviceRemovedDuringConfigurationInternal(const wb::Dictionary* record);
  void refreshBaseStationNodesWithProductIDInternal(uint32_t productID);
  // Teardown: cancels the probes in flight and closes their nodes' controllers.
  void cancelAllConnectivityChecks();

  // --- Look-ups ---
  NodePtr findBaseStationNodeUsingMACAddressInternal(const std::string& mac);
  bool isThisMACAddressABaseStation(const std::string& mac);
  std::string normalizeAddressForTopo(const std::string& mac);
  static bool isMACAddressThisBase(const std::string& mac, const TopoWaveboxDeviceNode& base);
  const char* getBaseStationMACAddressSource(const std::string& mac);
  // Waits for the engine, bounded; refuses (null, logged) on the main thread,
  // which the engine waits for, and on the engine queue itself.
  NodePtr findBaseStationNodeUsingMACAddress(const std::string& mac, ClockDuration bound = kTopoFindWaitBound);

  // --- Read results ---
  void readBSConfigResultReadyForController(MXPStatus status, const NodePtr& node);
  void recordInterestingThingsAboutBase(const NodePtr& node);
  void addPossiblePasswordToUnconnectedDevices(const wb::String* password);
  void setupMonitoredSettingChanged(const wb::Dictionary* params, const NodePtr& node);

  // --- Setup-controller progress, tasks and setups ---
  void setupProgressUpdated(uint32_t selector, MXPStatus status, const wb::Dictionary* params, const NodePtr& node,
                            const void* controller);
  // The settings functions a node hands on: -6705 without a selector, -6735
  // without a delegate that performs them.
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params);
  TopoTaskActivity& taskActivity() { return m_taskActivity; }

  // --- Unconfigured and remote base stations ---
  void wirelessScanComplete(const wb::Notification& notification);
  // True when the record matched an entry that existed; `outKey` gets the key.
  bool addUnconfiguredBaseStationKey(const wb::Dictionary* record, std::string* outKey);
  std::string findUnconfiguredBaseStationNodeUsingMACAddressesOrNetworkName(const std::vector<std::string>& macs,
                                                                             const std::string& networkName);
  std::string findRemoteBaseStationNodeUsingMACAddress(const std::string& mac);

  // --- Watchdog, firmware, disk tasks ---
  void watchdogTimer();
  void checkFirmwareUpdateAvailability(const NodePtr& node);
  void checkAllFirmwareUpdateAvailability();
  void checkForInProgressDiskTasks(const NodePtr& node);
  void completeInProgressDiskTasks(const NodePtr& node);

  // --- What tests replace ---
  void setKeychainLookup(TopoKeychainLookup lookup) { m_keychain = std::move(lookup); }
  // The probe's destination for a node ("<full name>%<interface>"); tests
  // aim probes elsewhere. Empty: the node is dropped.
  using ProbeDestination = std::function<std::string(const TopoWaveboxDeviceNode& node, const std::string& fullName)>;
  void setProbeDestination(ProbeDestination destination) { m_probeDestination = std::move(destination); }

  // How a record is reconfirmed (default: the engine's browser session).
  using Reconfirm = std::function<void(const wb::Dictionary* record)>;
  void setReconfirm(Reconfirm reconfirm) { m_reconfirm = std::move(reconfirm); }

  TopoTreeAndClients& tree() { return m_tree; }

  struct Probe;

 private:
  class SetupDelegate;

  // Each entry of the record's services, then the add or change (a local record).
  void addOrChangeLocalRecord(const wb::Dictionary* record, const std::string& key);
  void addOrChangeOnInterface(const wb::Dictionary* record, const std::string& key, const std::string& interface);
  void removeRecordOnInterface(const wb::Dictionary* record, const std::string& key);
  void nodeConnectivityCheckSucceeded(const NodePtr& node);
  void nodeConnectivityCheckFailed(const NodePtr& node);
  void cancelProbe(const NodePtr& node);
  void forgetProbe(const std::string& key, const NodePtr& node);
  void removeUnconfiguredOrRemote(const wb::Dictionary* record);
  void dropUnconfigured(const std::string& key);
  void dropRemote(const std::string& key);
  // The engine as a setup delegate of the controllers it reads.
  std::shared_ptr<SetupUIDelegate> setupDelegate();

  // Task and setup handling.
  void pauseNode(const NodePtr& node, const void* controller, const std::string& reason);
  void handleBusyStateChange(const wb::Dictionary* params, const NodePtr& node);
  void handleSetupStart(const NodePtr& node, const void* controller);
  void handleSetupComplete(MXPStatus status, const wb::Dictionary* params, const NodePtr& node,
                           const void* controller);
  void handleTaskStart(const wb::Dictionary* params, const NodePtr& node, const void* controller);
  void handleTaskComplete(MXPStatus status, const wb::Dictionary* params, const NodePtr& node,
                          const void* controller);
  void handleDiskTaskProgress(const NodePtr& node);
  void postOnMainThread(const char* name);
  void reconfirmRecord(const wb::Dictionary* record);

  TopoDiscoveryEngine& m_engine;
  std::shared_ptr<TopoLifecycleAnchor> m_anchor;  // cleared by the destructor
  TopoTaskActivity m_taskActivity;
  TopoTreeAndClients& m_tree;  // the engine's
  TopoKeychainLookup m_keychain;       // engine queue
  ProbeDestination m_probeDestination;  // engine queue
  Reconfirm m_reconfirm;                // engine queue
  std::shared_ptr<SetupDelegate> m_setupDelegate;  // made once, on the engine queue or the main thread
};
