#pragma once
// Interim: every call of the discovery engine into the work on base
// stations in the topology (records entering and leaving, read results,
// tasks and pauses, the watchdog, Wi-Fi scans, firmware checks). The work on
// base stations entering and leaving the topology, their read results,
// tasks, unconfigured and remote devices replaces the bodies of this class
// with its own (keeping the member names the engine calls); until then each
// call is logged and recorded, and answers the smallest answer that keeps
// the engine's own steps sound. Engine queue, except calls().
#include "host/notify/notification_center.h"
#include "host/values/value.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TopoDiscoveryEngine;

class TopoDiscovery_LifecycleCalls_interim {
 public:
  // `engine` (not owned) owns this.
  explicit TopoDiscovery_LifecycleCalls_interim(TopoDiscoveryEngine& engine) : m_engine(engine) {}

  // A browse record added, changed or removed, while discovery runs or not.
  void baseStationAddOrChangeInternal(const wb::Dictionary* record);
  void baseStationRemovedCore(const wb::Dictionary* record);
  // Reads the base station (again); the password comes first.
  void startAsyncTopoDiscoveryForBase(const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  // The password to try; null here (no password chosen).
  wb::Ref<wb::String> pickPasswordToTryForDevice(const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void removeDeviceFromTreeAndRebuildInternal(const std::shared_ptr<TopoWaveboxDeviceNode>& node);
  void deviceRemovedDuringConfigurationInternal(const wb::Dictionary* record);
  void refreshBaseStationNodesWithProductIDInternal(uint32_t productID);
  // Teardown: cancels the port probes in flight and closes their nodes'
  // setup controllers.
  void cancelAllConnectivityChecks();
  // One pass of the 60-second watchdog.
  void watchdogTimer();
  void wirelessScanComplete(const wb::Notification& notification);
  void checkAllFirmwareUpdateAvailability();

  // Whether `mac` (colon-separated upper-case text) is one of the base
  // station's own addresses: here only its record's "raMA" and "waMA".
  static bool isMACAddressThisBase(const std::string& mac, const TopoWaveboxDeviceNode& base);

  // The calls so far, by name ("baseStationAddOrChangeInternal" and so on),
  // in order. Any thread.
  std::vector<std::string> calls() const;

 private:
  void record(const char* call);

  TopoDiscoveryEngine& m_engine;
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;  // guarded by m_lock
};
