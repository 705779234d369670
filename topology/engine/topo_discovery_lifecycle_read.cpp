// The result of reading a base station: read, failed or gone; the password
// that worked offered to the others; the station's routing roles; and the
// settings changes its monitoring reports.
#include "topology/engine/topo_discovery_lifecycle.h"

#include "core/log/log.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/mxp_browser_session.h"
#include "device/mxp/mxp_types.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_base_station_lookup.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle_internal.h"
#include "topology/engine/topo_setup_progress.h"

// Turns the end of a configuration read into changes to the node, the device tree and what the
// delegate hears. A first good read marks the node, offers its password to the other stations,
// records its routing roles, checks its firmware and then builds the tree; a refresh just updates
// clients and statistics, and a failed first read reports the error. The node's controller is
// touched only in work run on the main thread, so each setting read makes the caller wait for that
// thread.
WB_LOG_CATEGORY_EXTERN(topo_misc);

using wb::Dictionary;
using wb::Ref;

namespace {

// A setting of the node's controller, read on the main thread; null when
// the read fails.
wb::ValuePtr _ReadSetting(const std::shared_ptr<TopoWaveboxDeviceNode>& node, MXPPropertyCode code) {
  wb::ValuePtr value;
  // This start value remains when the node has no controller, so that case gives null just like a
  // failed read.
  MXPStatus status = kMXPStatus_NotInitialized;
  // The call waits for the work to finish, which is why capturing the locals by reference is
  // sound.
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    if (auto controller = node->config()) status = controller->copyValueForBSSetting(&value, code);
  });
  return status == kMXPStatus_NoError ? value : nullptr;
}

// Device values typed: a Boolean (or a number, non-zero), an integer.
bool _Flag(const wb::Value* value, bool* out) {
  // On false *out keeps the caller's value, so callers must check the result before using it.
  if (!value) return false;
  if (const wb::Boolean* flag = value->asBoolean()) {
    *out = flag->value();
    return true;
  }
  // Devices may send a flag as a number: 0 gives false, and 1 or -1 gives true.
  if (const wb::Number* number = value->asNumber()) {
    *out = number->int64Value() != 0;
    return true;
  }
  WB_LOG(topo_misc, kLogLevelWarning, "### a flag setting of another type, skipped\n");
  return false;
}

// A missing value fails silently, a value of another type fails with a warning, and in both cases
// *out is left as it was.
bool _Integer(const wb::Value* value, int64_t* out) {
  if (!value) return false;
  if (const wb::Number* number = value->asNumber()) {
    *out = number->int64Value();
    return true;
  }
  WB_LOG(topo_misc, kLogLevelWarning, "### a number setting of another type, skipped\n");
  return false;
}

}  // namespace

// Reached from the ReadComplete report. The node's status from before this read is judged first,
// then the new result: a stopped engine ignores it, a node already at OK is a refresh, and what
// remains is a failed or a good first read, or a read during a pause.
void TopoDiscoveryLifecycle::readBSConfigResultReadyForController(MXPStatus status, const NodePtr& node) {
  if (!node) return;
  const Ref<Dictionary> record = node->info();
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_misc, kLogLevelTrace, "failed config read with error %d for bsNode: %p bsNode.info: %p\n", status,
           static_cast<const void*>(node.get()), static_cast<const void*>(record.get()));
  } else {
    WB_LOG(topo_misc, kLogLevelTrace, "read the configuration of '%s'\n", TopoLifecycle_RecordName(record.get()).c_str());
  }
  // A result can still be waiting on the queue when discovery stops; it must not bring the tree
  // back to life.
  if (m_engine.m_discoveryState.load() != kTopoDiscoveryState_Running) {
    WB_LOG(topo_misc, kLogLevelTrace, "discovery is stopped, returning\n");
    return;
  }
  const int32_t readStatus = node->configReadStatus();
  // Tested before the error branch, so a failed refresh leaves the station at OK and the delegate
  // hears no read error.
  if (readStatus == kTopoConfigRead_OK) {
    // A refresh of a station read before, whatever its outcome.
    m_tree.processBaseStationClientsForNode(node);
    m_engine.updateInternetNodeStats();
    return;
  }
  if (status != kMXPStatus_NoError) {
    bool hasRecord = false;
    // handleTaskComplete clears the record of a station it has marked not found. Asking for the
    // record here keeps a late read failure from turning that status into Failed.
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      auto controller = node->config();
      hasRecord = controller && controller->hailnetRecord();
    });
    // A paused node keeps its status, because the completion of its task decides what comes next.
    if (readStatus != kTopoConfigRead_Paused && hasRecord) {
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_Failed, node);
      m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
    }
    m_engine.invokeDelegateWithTopologyNodeHadReadErrorStatus(node, status);
    // For a node that was not paused and has a record, the status goes to Failed and then to
    // NotFound, and the delegate hears changed, read error and missing, in that order.
    if (status == kMXPStatus_ConnectionFailed) {
      reconfirmRecord(record.get());
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_NotFound, node);
      m_engine.invokeDelegateWithTopologyNodeHasGoneMissing(node);
    }
    m_engine.updateInternetNodeStats();
    return;
  }
  // A paused station still has its password, roles and firmware taken in, but it keeps the Paused
  // status and stays out of the tree build. Its task's successful completion sets OK and rebuilds
  // the tree.
  const bool paused = readStatus == kTopoConfigRead_Paused;
  if (!paused) m_engine.setConfigReadStatusForNode(kTopoConfigRead_OK, node);
  // A node still New goes to Processing; one with another discovery status goes to Updating.
  node->setDiscoveryStatus(node->discoveryStatus() == kTopoDiscovery_New ? kTopoDiscovery_Processing
                                                                         : kTopoDiscovery_Updating);
  // The password is handed out before the unread devices are tried again, so that those attempts
  // can already use it. A missing or non-text value skips both steps.
  if (wb::ValuePtr password = _ReadSetting(node, MXPCode("bsDP")); password && password->asString()) {
    addPossiblePasswordToUnconnectedDevices(password->asString());
    m_engine.completeDiscoveryForUnreadDevicesInternal();
  }
  // Roles and firmware state are settled before the tree is built and the delegate told, so both
  // find the new values on the node.
  recordInterestingThingsAboutBase(node);
  checkFirmwareUpdateAvailability(node);
  if (!paused) m_tree.constructDeviceTreeDueToNode(node);
  m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
  m_engine.updateInternetNodeStats();
}

void TopoDiscoveryLifecycle::addPossiblePasswordToUnconnectedDevices(const wb::String* password) {
  WB_LOG(topo_misc, kLogLevelTrace, "addPossiblePasswordToUnconnectedDevices\n");
  // The loop does not filter; whether a node takes the password is decided in the node's own
  // method.
  for (const auto& [key, node] : m_engine.baseStationNodes()) node->recordPossiblePasswordIfUnconnected(password);
}

// Reads all four settings before it sets anything. If one is missing or of the wrong type it
// returns early, and the node keeps its former roles as a consistent set.
void TopoDiscoveryLifecycle::recordInterestingThingsAboutBase(const NodePtr& node) {
  WB_LOG(topo_misc, kLogLevelTrace, "entered with base %s\n", node->description().c_str());
  const std::string routerMAC = m_engine.m_router.routerMACAddress;
  // With no known router address this is null, and then no node can count as the primary router
  // below.
  const NodePtr router = routerMAC.empty() ? nullptr : findBaseStationNodeUsingMACAddressInternal(routerMAC);
  bool natRouter = false, dhcpServer = false;
  if (!_Flag(_ReadSetting(node, MXPCode("raNA")).get(), &natRouter)) return;
  WB_LOG(topo_misc, kLogLevelTrace, "base station is %s\n", natRouter ? "a NAT router" : "not a NAT router");
  if (!_Flag(_ReadSetting(node, MXPCode("raDS")).get(), &dhcpServer)) return;
  WB_LOG(topo_misc, kLogLevelTrace, "base station is %s\n", dhcpServer ? "a DHCP server" : "not a DHCP server");
  int64_t wan = 0, lan = 0;
  if (!_Integer(_ReadSetting(node, MXPCode("WLnk")).get(), &wan)) return;
  if (!_Integer(_ReadSetting(node, MXPCode("LLnk")).get(), &lan)) return;
  // Either link is enough: WLnk 0 with LLnk 2 gives true, and 0 with 0 gives false.
  const bool ethernet = wan != 0 || lan != 0;
  WB_LOG(topo_misc, kLogLevelTrace, "WAN %s\n", TopoDiscovery_PHYStateText(static_cast<int32_t>(wan)));
  WB_LOG(topo_misc, kLogLevelTrace, "LAN %s\n", TopoDiscovery_PHYStateText(static_cast<int32_t>(lan)));
  WB_LOG(topo_misc, kLogLevelTrace, "Ethernet is %s\n", ethernet ? "connected" : "disconnected");
  if (node == router) WB_LOG(topo_misc, kLogLevelTrace, "this device is our router\n");
  node->setIsNATRouter(natRouter);
  // Decided by identity with the router's node alone, whatever raNA said.
  node->setIsPrimaryNATRouter(node == router);
  node->setIsDHCPServer(dhcpServer);
  node->setHasEthernetConnection(ethernet);
}

// Null parameters, a missing setting name or one that is not text end here without effect, as does
// a report whose node is gone.
void TopoDiscoveryLifecycle::setupMonitoredSettingChanged(const Dictionary* params, const NodePtr& node) {
  if (!node) return;
  const wb::Value* setting = params ? params->get(kTopoSettingRefreshKey_BSSetting) : nullptr;
  if (!setting || !setting->asString()) return;
  const MXPPropertyCode code = BSSettings_GetCodeFromString(setting->asString());
  WB_LOG(topo_misc, kLogLevelTrace, "updatedSetting = %s\n", setting->asString()->str().c_str());
  // The first two codes have the node's clients worked out again. sySt just tells the delegate
  // that the node changed, and other codes are logged and dropped.
  if (code == MXPCode("raDS") || code == MXPCode("raSL")) {
    m_tree.processBaseStationClientsForNode(node);
  } else if (code == MXPCode("sySt")) {
    m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
  }
}
