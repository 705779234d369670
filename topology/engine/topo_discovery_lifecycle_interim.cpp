/*
 * Stands in for the base-station work by noting that a call happened and doing nothing else. Each
 * engine-facing method passes its own name to one helper, which logs it and appends it to a list
 * under a mutex. A reader on another thread takes a copy of that list, so it can check which calls
 * came and in what order.
 */
#include "topology/engine/topo_discovery_lifecycle_interim.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(topo_lifecycle_interim, "topo_lifecycle_interim", kLogLevelNotice, 0);

void TopoDiscovery_LifecycleCalls_interim::record(const char* call) {
  WB_LOG(topo_lifecycle_interim, kLogLevelTrace, "interim: %s\n", call);
  // Taken after logging, so the lock covers just the append; emplace_back copies the text into a
  // std::string.
  std::lock_guard<std::mutex> lock(m_lock);
  m_calls.emplace_back(call);
}

// Returns a copy made under the lock, so later appends don't disturb the caller's list; repeated
// calls appear once per call.
std::vector<std::string> TopoDiscovery_LifecycleCalls_interim::calls() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_calls;
}

// The record is never read, so null is accepted here.
void TopoDiscovery_LifecycleCalls_interim::baseStationAddOrChangeInternal(const wb::Dictionary*) {
  record("baseStationAddOrChangeInternal");
}

void TopoDiscovery_LifecycleCalls_interim::baseStationRemovedCore(const wb::Dictionary*) {
  record("baseStationRemovedCore");
}

void TopoDiscovery_LifecycleCalls_interim::startAsyncTopoDiscoveryForBase(
    const std::shared_ptr<TopoWaveboxDeviceNode>&) {
  record("startAsyncTopoDiscoveryForBase");
}

wb::Ref<wb::String> TopoDiscovery_LifecycleCalls_interim::pickPasswordToTryForDevice(
    const std::shared_ptr<TopoWaveboxDeviceNode>&) {
  record("pickPasswordToTryForDevice");
  // Callers must handle a null reference as no password chosen.
  return nullptr;
}

void TopoDiscovery_LifecycleCalls_interim::removeDeviceFromTreeAndRebuildInternal(
    const std::shared_ptr<TopoWaveboxDeviceNode>&) {
  record("removeDeviceFromTreeAndRebuildInternal");
}

void TopoDiscovery_LifecycleCalls_interim::deviceRemovedDuringConfigurationInternal(const wb::Dictionary*) {
  record("deviceRemovedDuringConfigurationInternal");
}

void TopoDiscovery_LifecycleCalls_interim::refreshBaseStationNodesWithProductIDInternal(uint32_t) {
  record("refreshBaseStationNodesWithProductIDInternal");
}

void TopoDiscovery_LifecycleCalls_interim::cancelAllConnectivityChecks() { record("cancelAllConnectivityChecks"); }

void TopoDiscovery_LifecycleCalls_interim::watchdogTimer() { record("watchdogTimer"); }

void TopoDiscovery_LifecycleCalls_interim::wirelessScanComplete(const wb::Notification&) {
  record("wirelessScanComplete");
}

void TopoDiscovery_LifecycleCalls_interim::checkAllFirmwareUpdateAvailability() {
  record("checkAllFirmwareUpdateAvailability");
}
