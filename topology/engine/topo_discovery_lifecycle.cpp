// Base-station records entering, changing and leaving the topology: the
// probe of the management port, registration below the gateway, the
// password and the first read, removal and the rebuild around the gap.
#include "topology/engine/topo_discovery_lifecycle.h"

#include "core/log/log.h"
#include "core/net/async_connection.h"
#include "device/discovery/bs_utilities.h"
#include "device/discovery/hailnet_full_name.h"
#include "device/discovery/mxp_browser_session.h"
#include "device/mxp/mxp_types.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_base_station_lookup.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle_internal.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_tree.h"

#include <unistd.h>

// Sorts each base-station record by kind and carries a local one through a fixed path: probe,
// registration, attachment to a parent, password, first read. A new station stays out of the
// registries until its probe succeeds, so the delegate hears of it only after the management port
// has answered. State lives in the engine's tables and in each node's config-read status, which
// decides what a repeated or vanished record does. The steps run on the engine queue and hop to
// the main thread, waiting there, for setup controllers and delegate calls. One look-up at the end
// serves other threads by waiting for the engine.
WB_LOG_CATEGORY_EXTERN(topo_misc);

using wb::Dictionary;
using wb::Ref;

// What a probe in flight holds: the node, and the way back to the engine
// while the engine lives (the completion may come after it is gone).
struct TopoDiscoveryLifecycle::Probe {
  // Shared, so it outlives the lifecycle; the destructor clears the two pointers inside it, and a
  // late completion sees that instead of a dangling object.
  std::shared_ptr<TopoLifecycleAnchor> anchor;
  NodePtr node;
};

namespace {

// The connect flags of a probe: look-ups skip unusable answers, and the
// connect waits until the address is reachable.
constexpr uint32_t kProbeFlags = kAsyncConnectionFlag_SuppressUnusable | kAsyncConnectionFlag_Reachability;
constexpr int kProbeBufferSize = 32768;

// Completion of a probe, called with the context given to AsyncConnection_Connect. It takes the
// Probe back into a unique_ptr, so every return path frees it, and leaves all work on the node to
// the engine queue.
void _ProbeCompleted(int socket, MXPStatus status, void* context) {
  std::unique_ptr<TopoDiscoveryLifecycle::Probe> probe(static_cast<TopoDiscoveryLifecycle::Probe*>(context));
  // The probe only tests that the port answers.
  if (socket >= 0) ::close(socket);
  // Held until the work is queued: the lifecycle's destructor takes the same lock, so the engine
  // cannot be torn down between the null check and queueEngineWork.
  std::lock_guard<std::mutex> hold(probe->anchor->lock);
  TopoDiscoveryLifecycle* self = probe->anchor->lifecycle;
  if (!self) return;
  // The socket is already closed here, hence the -1. A node whose owner is gone by the time the
  // work runs is ignored.
  probe->anchor->engine->queueEngineWork(nullptr, [self, node = probe->node, status] {
    if (node->owner()) self->connectivityCheckHandlerErrorSocket(node, status, -1);
  });
}

}  // namespace

TopoDiscoveryLifecycle::TopoDiscoveryLifecycle(TopoDiscoveryEngine& engine)
    : m_engine(engine),
      m_anchor(std::make_shared<TopoLifecycleAnchor>()),
      m_taskActivity([](std::function<void()> work) {
        // Queued inside the engine group, so a wait for the group to become empty covers this work
        // too.
        DispatchGroup_Async(TopoDiscoveryEngine::engineGroup(), TopoDiscoveryEngine::engineQueue(), std::move(work));
      }),
      m_tree(engine.m_tree),
      m_keychain(TopoPassword_ProgramKeychain()) {
  // Set before the constructor returns, and so before any probe can be started with this anchor.
  m_anchor->lifecycle = this;
  m_anchor->engine = &engine;
}

// Waits for a completion that is just using the anchor, then clears it. Probes that complete later
// find null, close their socket and free themselves without touching the engine.
TopoDiscoveryLifecycle::~TopoDiscoveryLifecycle() {
  std::lock_guard<std::mutex> hold(m_anchor->lock);
  m_anchor->lifecycle = nullptr;
  m_anchor->engine = nullptr;
}

// --- Records added or changed ---

void TopoDiscoveryLifecycle::baseStationAddOrChangeInternal(const Dictionary* record) {
  // Records that arrive before the start or during a pause are dropped, not kept for later. The
  // tests below go from unconfigured to wide-area only to local, and the first match decides.
  if (m_engine.m_discoveryState.load() != kTopoDiscoveryState_Running) {
    WB_LOG(topo_misc, kLogLevelTrace, "discovery is stopped, returning\n");
    return;
  }
  const std::string key = TopoLifecycle_RecordKey(record);
  if (key.empty()) return;
  const std::string name = TopoLifecycle_RecordName(record);
  if (BSUtilities_IsUnconfigured(record)) {
    WB_LOG(topo_misc, kLogLevelTrace, "discovered unconfigured base station %s\n", name.c_str());
    // An unsupported product stops here, before the tree is touched, so a node already in the tree
    // under this key stays.
    if (IsUnsupportedProductID(static_cast<int32_t>(BSUtilities_GetProductIDFromBaseStation(record)))) return;
    // The station was known as a configured one: its node leaves the tree first, so that the tree
    // no longer holds the key when the record is handed on as unconfigured.
    if (NodePtr inTree = findBaseStationNodeUsingMACAddressInternal(key)) removeDeviceFromTreeAndRebuildInternal(inTree);
    addUnconfiguredBaseStationKey(record, nullptr);
    return;
  }
  if (BSUtilities_IsWideAreaOnly(record)) {
    WB_LOG(topo_misc, kLogLevelTrace, "discovered remote base station %s\n", name.c_str());
    // A local node wins over a wide-area record: the station is already in the tree, and no remote
    // node is made beside it.
    if (findBaseStationNodeUsingMACAddressInternal(key)) {
      WB_LOG(topo_misc, kLogLevelTrace, "existing node for remote only record %s\n", name.c_str());
      return;
    }
    NodePtr node = TopoWaveboxDeviceNode::create();
    node->setInfo(TopoLifecycle_MutableCopy(record).get());
    // A repeated remote record gets a fresh node. The controller of the old one is closed before
    // the table drops its reference.
    if (auto found = m_engine.m_remoteBaseStationNodes.find(key); found != m_engine.m_remoteBaseStationNodes.end()) {
      found->second->closeSetupController();
    }
    m_engine.m_remoteBaseStationNodes[key] = node;
    m_engine.invokeDelegateWithTopologyRemoteWaveboxNodeWasAdded(node);
    return;
  }
  addOrChangeLocalRecord(record, key);
}

void TopoDiscoveryLifecycle::addOrChangeLocalRecord(const Dictionary* record, const std::string& key) {
  // A station seen locally is no longer a remote one. This happens before the services are looked
  // at, so the remote entry goes even if each service below is skipped. The local pointer keeps
  // the node alive after the erase, for the delegate call and the closing.
  if (auto remote = m_engine.m_remoteBaseStationNodes.find(key); remote != m_engine.m_remoteBaseStationNodes.end()) {
    NodePtr node = remote->second;
    m_engine.m_remoteBaseStationNodes.erase(remote);
    m_engine.invokeDelegateWithTopologyRemoteWaveboxNodeWasRemoved(node);
    node->closeSetupController();
  }
  const wb::Value* services = record->get("services");
  if (!services || !services->asArray()) return;
  for (const wb::ValuePtr& item : services->asArray()->items()) {
    const Dictionary* service = item->asDictionary();
    if (!service) {
      WB_LOG(topo_misc, kLogLevelWarning, "### a service entry that is no dictionary, skipped\n");
      continue;
    }
    const std::string interface = TopoLifecycle_Text(service->get("ifname"));
    if (interface.empty() || TopoLifecycle_Text(service->get("domain")) != "local.") continue;
    WB_LOG(topo_misc, kLogLevelTrace, "processing interface '%s'\n", interface.c_str());
    // Noted before the filter below, so an interface counts as active even when it is not the one
    // shown. With en0 current and local entries for en0 and en1, both are recorded but only en0
    // goes on.
    m_engine.recordActiveInterface(&interface);
    const std::string current = m_engine.currentNetworkInterface();
    // While the current interface is still the placeholder, a record from whichever interface is
    // accepted.
    if (current != kTopoPlaceholderInterface && current != interface) {
      WB_LOG(topo_misc, kLogLevelTrace, "base on non-visible interface, ignoring\n");
      continue;
    }
    // Keeps stations of another network out of the current topology. The test applies only when
    // there is a link status and a last good hash; a hash of 0 counts as none known, and the
    // record passes.
    if (Ref<Dictionary> link = m_engine.getLinkStatusDictForCurrentInterface()) {
      const uint32_t hash = TopoNetwork_HashOfLinkStatus(link.get());
      const uint32_t lastGood = m_engine.m_identity.lastGoodNetworkHash();
      WB_LOG(topo_misc, kLogLevelTrace, "current hash = '%08X', _lastGoodNetworkHash = '%08X'\n", hash, lastGood);
      if (lastGood != 0 && lastGood != hash) {
        WB_LOG(topo_misc, kLogLevelTrace, "base on wrong network, ignoring\n");
        continue;
      }
    }
    addOrChangeOnInterface(record, key, interface);
  }
}

void TopoDiscoveryLifecycle::addOrChangeOnInterface(const Dictionary* record, const std::string& key,
                                                    const std::string& interface) {
  // The timer stops as soon as a record passes the filters, without waiting for the probe, so a
  // station that later fails its probe has stopped it as well.
  m_engine.cancelNoFoundDevicesTimer();
  WB_LOG(topo_misc, kLogLevelTrace, "checking if existing node\n");
  NodePtr node = findBaseStationNodeUsingMACAddressInternal(key);
  if (!node) {
    // One probe per key: the newer record only replaces the one in the waiting node, and the
    // success handler reads it from there. This also covers a record with two accepted entries,
    // where the first starts the probe and the second ends here.
    if (auto probing = m_engine.m_connectivityCheckNodes.find(key); probing != m_engine.m_connectivityCheckNodes.end()) {
      WB_LOG(topo_misc, kLogLevelTrace, "renotified of device while connectivity check is outstanding\n");
      probing->second->setInfo(record);
      return;
    }
    WB_LOG(topo_misc, kLogLevelTrace, "is new device\n");
    node = TopoWaveboxDeviceNode::create();
    node->setInfo(record);
    // Must precede the probe, because the queued part of the completion skips a node without an
    // owner. Until the probe succeeds the node is held only by the probe and the table of
    // connectivity checks; if no probe starts, it is simply dropped.
    node->setOwner(&m_engine);
    node->setInterface(interface);
    attemptConnectionToNode(node);
    return;
  }
  WB_LOG(topo_misc, kLogLevelTrace, "found existing bs node for updated device\n");
  node->setInfo(record);
  // The status tells what the station still needs. Unarchived, without a password or failed means
  // the full completion again, with a password choice and an "added" call; NotFound means a new
  // read; the others only get the update at the end.
  const int32_t status = node->configReadStatus();
  if (status == kTopoConfigRead_Unarchived) {
    WB_LOG(topo_misc, kLogLevelTrace, "is unarchived device\n");
    // The connection above the station carries the missing mark, not the station itself. It is
    // cleared now that a live record confirms the station.
    if (auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(node->parent())) {
      connection->setDownstreamDeviceMissing(false);
    }
    completeBaseAddOrChange(node);
    return;
  }
  if (status == kTopoConfigRead_NoStoredPassword || status == kTopoConfigRead_Failed) {
    WB_LOG(topo_misc, kLogLevelTrace, "no password case\n");
    completeBaseAddOrChange(node);
    return;
  }
  WB_LOG(topo_misc, kLogLevelTrace, "is existing device\n");
  // Set when the record was removed earlier while the node stayed in the tree. The station is
  // back, so it is read again and the tree is built anew around it, and the delegate hears of a
  // change rather than an addition.
  if (status == kTopoConfigRead_NotFound) {
    // The controller lost its target with the record, and with it the
    // password it logged in with: the password is chosen again first.
    pickPasswordToTryForDevice(node);
    startAsyncTopoDiscoveryForBase(node);
    m_tree.constructDeviceTreeForAllCompletedNodesDueToNode(node);
  }
  m_engine.updateInternetNodeStats();
  checkFirmwareUpdateAvailability(node);
  m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
}

// --- Port probe ---

void TopoDiscoveryLifecycle::attemptConnectionToNode(const NodePtr& node) {
  const Ref<Dictionary> record = node->info();
  const std::string name = TopoLifecycle_RecordName(record.get());
  if (name.empty()) return;
  char fullName[kHailnetFullNameSize];
  if (HailnetConstructFullName(fullName, name.c_str(), "_wavebox._tcp.", "local.") != kMXPStatus_NoError) {
    WB_LOG(topo_misc, kLogLevelWarning, "### no service name for '%s'\n", name.c_str());
    return;
  }
  // By default the full service name with the current interface appended after a percent sign, for
  // example ending in "%en0", which ties the connect to that interface. A set m_probeDestination
  // replaces this, and its empty answer means no probe.
  const std::string destination = m_probeDestination
                                      ? m_probeDestination(*node, fullName)
                                      : std::string(fullName) + "%" + m_engine.currentNetworkInterface();
  if (destination.empty()) return;
  // Ownership of the probe passes to the completion only if one will come. On a failure without a
  // connection the unique_ptr frees it here; on the other paths it is released, since freeing it
  // here as well would be a double delete.
  auto probe = std::make_unique<Probe>(Probe{m_anchor, node});
  AsyncConnectionRef connection = nullptr;
  const MXPStatus status = AsyncConnection_Connect(
      &connection, destination.c_str(), kTopoManagementPort, kProbeFlags,
      std::chrono::duration_cast<std::chrono::nanoseconds>(kTopoConnectivityCheckTimeout).count(), kProbeBufferSize,
      kProbeBufferSize, nullptr, nullptr, _ProbeCompleted, probe.get(), m_engine.m_connectivityCheckQueue);
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_misc, kLogLevelWarning, "### connectivity check to '%s' not started: %d\n", name.c_str(), status);
    if (connection) {
      // Its completion still comes, and frees the probe.
      probe.release();
      AsyncConnection_Release(connection);
    }
    return;
  }
  probe.release();  // the completion frees it
  // Set after the connect has started, yet in time: the completion only queues its handling on the
  // serial engine queue, which is busy with this step until it returns.
  node->setConnectivityCheck(connection);
  m_engine.m_connectivityCheckNodes[TopoLifecycle_RecordKey(record.get())] = node;
}

// Engine-queue end of a probe, for success, failure and cancellation alike. The result is stored
// on the node first, because the failure path logs it from there.
void TopoDiscoveryLifecycle::connectivityCheckHandlerErrorSocket(const NodePtr& node, MXPStatus status, int socket) {
  if (socket >= 0) ::close(socket);
  node->setConnectivityCheckResult(status);
  if (status != kMXPStatus_NoError) {
    nodeConnectivityCheckFailed(node);
  } else {
    nodeConnectivityCheckSucceeded(node);
  }
}

// The connection handle doubles as the "still wanted" mark. cancelProbe clears it, so a success
// that was already queued when the probe was cancelled finds null and stops after tidying the
// table.
void TopoDiscoveryLifecycle::nodeConnectivityCheckSucceeded(const NodePtr& node) {
  auto* connection = static_cast<AsyncConnectionRef>(node->connectivityCheck());
  if (connection) {
    node->setConnectivityCheck(nullptr);
    AsyncConnection_Release(connection);
  }
  const std::string key = TopoLifecycle_RecordKey(node->info().get());
  forgetProbe(key, node);
  // A probe cancelled meanwhile never registers its node.
  if (!connection) return;
  // Registration comes first because completing the add attaches stations by walking the registry;
  // an unregistered node would get no parent there.
  m_engine.registerBaseStationNode(key, node);
  completeBaseAddOrChange(node);
  m_tree.constructDeviceTreeForAllCompletedNodesDueToNode(node);
}

// Also the end of a cancelled probe, whose handle is already null. The node is never registered or
// announced, and once its table entry is gone the next record for the station starts over with a
// new node and probe.
void TopoDiscoveryLifecycle::nodeConnectivityCheckFailed(const NodePtr& node) {
  const Ref<Dictionary> record = node->info();
  WB_LOG(topo_misc, kLogLevelTrace, "connectivity check failed (%ld) to '%s'\n",
         static_cast<long>(node->connectivityCheckResult()), TopoLifecycle_RecordName(record.get()).c_str());
  if (auto* connection = static_cast<AsyncConnectionRef>(node->connectivityCheck())) {
    node->setConnectivityCheck(nullptr);
    AsyncConnection_Release(connection);
  }
  // The key comes from the record held above, so it has to be read before the node's info is
  // cleared.
  forgetProbe(TopoLifecycle_RecordKey(record.get()), node);
  node->setInfo(nullptr);
}

void TopoDiscoveryLifecycle::forgetProbe(const std::string& key, const NodePtr& node) {
  // Only this node's entry: after a cancel, a later record may have started
  // another probe of the same base station.
  if (auto found = m_engine.m_connectivityCheckNodes.find(key);
      found != m_engine.m_connectivityCheckNodes.end() && found->second == node) {
    m_engine.m_connectivityCheckNodes.erase(found);
  }
}

// Leaves the table entry to the caller; both callers take it out beforehand. The handle is cleared
// before the release, so whatever result arrives afterwards is seen as cancelled.
void TopoDiscoveryLifecycle::cancelProbe(const NodePtr& node) {
  auto* connection = static_cast<AsyncConnectionRef>(node->connectivityCheck());
  node->setConnectivityCheck(nullptr);
  // The release completes the probe with -6723, which arrives as a failure.
  if (connection) AsyncConnection_Release(connection);
}

void TopoDiscoveryLifecycle::cancelAllConnectivityChecks() {
  TopoStationsByMAC probing;
  // The table is emptied in one step before the cancelling, so the failures that arrive later find
  // no entry of theirs, and a new probe of the same station can be entered meanwhile.
  probing.swap(m_engine.m_connectivityCheckNodes);
  for (const auto& [key, node] : probing) {
    cancelProbe(node);
    node->closeSetupController();
  }
}

// --- Completing an add or a change ---

void TopoDiscoveryLifecycle::completeBaseAddOrChange(const NodePtr& node) {
  // The router check precedes the attachment, which places stations according to the router. The
  // delegate call comes last, when the node has been through attachment and has its new read
  // status.
  m_engine.simpleCheckIfBaseIsDefaultRouter(node);
  attachBaseStationsToCorrectParentGateway();
  const Ref<Dictionary> record = node->info();
  const bool supported = !IsUnsupportedProductID(static_cast<int32_t>(BSUtilities_GetProductIDFromBaseStation(record.get())));
  if (supported && pickPasswordToTryForDevice(node)) {
    startAsyncTopoDiscoveryForBase(node);
  } else {
    // Unsupported products share this status with stations that have no password. Since
    // addOrChangeOnInterface completes such nodes again, a later record leads to another attempt.
    m_engine.setConfigReadStatusForNode(kTopoConfigRead_NoStoredPassword, node);
  }
  m_engine.invokeDelegateWithTopologyNodeWasAdded(node);
}

void TopoDiscoveryLifecycle::attachBaseStationsToCorrectParentGateway() {
  // Goes through all stations, not just the new one, since a newly found gateway can take over
  // stations placed earlier. If A hangs directly below the Internet and router B is then
  // registered, A moves below B, while B is skipped as a NAT router.
  const TopoStationsByMAC stations = m_engine.baseStationNodes();
  const std::string routerMAC = m_engine.m_router.routerMACAddress;
  for (const auto& [key, station] : stations) {
    WB_LOG(topo_misc, kLogLevelTrace, "processing node %s\n", station->description().c_str());
    if (station->isNATRouter()) continue;
    WB_LOG(topo_misc, kLogLevelTrace, "node is not a NAT router\n");
    const TopoNodePtr parent = station->parent();
    WB_LOG(topo_misc, kLogLevelTrace, "bsNode.parent = %p\n", static_cast<const void*>(parent.get()));
    // A station already below another device keeps its place; only those without a parent or
    // directly below the Internet are placed here.
    if (parent && !isBaseStationAttachedDirectlyToInternet(station)) continue;
    NodePtr gateway = routerMAC.empty() ? nullptr : TopoBaseStations_FindUsingMACAddress(stations, routerMAC);
    if (gateway) {
      WB_LOG(topo_misc, kLogLevelTrace, "found parent gateway, attaching\n");
      attachChildDeviceToParentWithConnectionMedium(station, gateway, kTopoConnectionMedium_None);
    } else {
      WB_LOG(topo_misc, kLogLevelTrace, "attaching to Internet\n");
      attachChildDeviceToParentWithConnectionMedium(station, m_engine.internetNode(), kTopoConnectionMedium_None);
    }
  }
}

// A connection node sits between a device and what it hangs from, as in Internet, connection,
// station. The Internet node is therefore looked for at the grandparent.
bool TopoDiscoveryLifecycle::isBaseStationAttachedDirectlyToInternet(const NodePtr& node) {
  const TopoNodePtr parent = node->parent();
  const bool direct = parent && std::dynamic_pointer_cast<TopoDeviceConnectionNode>(parent) &&
                      parent->parent() && parent->parent() == m_engine.internetNode();
  WB_LOG(topo_misc, kLogLevelTrace, direct ? "base is attached directly to Internet\n"
                                           : "base is not attached directly to Internet\n");
  return direct;
}

// Chooses a password and puts it into the node's controller for the coming read. Null means there
// is none to try. A controller that is absent or refuses it leads only to a warning, and the
// password is still returned.
wb::Ref<wb::String> TopoDiscoveryLifecycle::pickPasswordToTryForDevice(const NodePtr& node) {
  const Ref<Dictionary> record = node->info();
  TopoPasswordSource source = TopoPasswordSource::None;
  Ref<wb::String> password = TopoPassword_PickForDevice(record.get(), *node, m_keychain, &source);
  if (!password) {
    WB_LOG(topo_misc, kLogLevelTrace, "no password to try for %s\n", node->description().c_str());
    return nullptr;
  }
  WB_LOG(topo_misc, kLogLevelTrace, "setting password in config for %s (%s)\n", node->description().c_str(),
         TopoPasswordSource_Name(source));
  MXPStatus status = kMXPStatus_NotInitialized;
  // The lambda may capture locals by reference because the call returns only after it has run.
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    if (auto controller = node->config()) status = controller->setValueForBSSetting(password.get(), MXPCode("bsDP"));
  });
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_misc, kLogLevelWarning, "### password of %s not given to its controller: %d\n",
           node->description().c_str(), status);
  }
  return password;
}

// Starts reading the station's settings through its controller and returns without waiting for the
// result. Nodes already read or paused are left alone. If the read does not start, the status
// stays as it was, so a later record is treated by the old status.
void TopoDiscoveryLifecycle::startAsyncTopoDiscoveryForBase(const NodePtr& node) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "attempting async discovery for %s\n", node->description().c_str());
  const int32_t status = node->configReadStatus();
  if (status == kTopoConfigRead_OK || status == kTopoConfigRead_Paused) return;
  std::shared_ptr<SetupUIDelegate> delegate = setupDelegate();
  MXPStatus started = kMXPStatus_NotInitialized;
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    auto controller = node->config();
    if (!controller) return;
    // Added before the read starts, so that no result can come before the delegate is in place.
    controller->setupDelegates().add(delegate);
    started = controller->readAllPropertiesFromBaseAsync();
  });
  if (started != kMXPStatus_NoError) {
    WB_LOG(topo_misc, kLogLevelWarning, "### read of %s not started: %d\n", node->description().c_str(), started);
    return;
  }
  m_engine.setConfigReadStatusForNode(kTopoConfigRead_InProgress, node);
  node->setDiscoveryStatus(kTopoDiscovery_New);
}

// --- Records removed ---

void TopoDiscoveryLifecycle::baseStationRemovedCore(const Dictionary* record) {
  WB_LOG(topo_misc, kLogLevelTrace, "entered\n");
  if (m_engine.m_discoveryState.load() != kTopoDiscoveryState_Running) {
    WB_LOG(topo_misc, kLogLevelTrace, "discovery is stopped, returning\n");
    return;
  }
  WB_LOG(topo_misc, kLogLevelTrace, "got a remove for base station '%s'\n", TopoLifecycle_RecordName(record).c_str());
  const std::string key = TopoLifecycle_RecordKey(record);
  const wb::Value* services = record ? record->get("services") : nullptr;
  if (key.empty() || !services || !services->asArray()) return;
  // Unlike the add path, entries are not filtered by domain or interface; the name is only logged.
  // The step below runs once for each entry, so a record with two entries runs it twice with the
  // same key.
  for (const wb::ValuePtr& item : services->asArray()->items()) {
    const Dictionary* service = item->asDictionary();
    WB_LOG(topo_misc, kLogLevelTrace, "processing interface '%s'\n",
           service ? TopoLifecycle_Text(service->get("ifname")).c_str() : "");
    removeRecordOnInterface(record, key);
  }
}

// Looks for the key where a station can be, in order: registered, being probed, then unconfigured
// or remote. A registered node is not deleted but stays in the tree as missing, so that a
// returning record can revive it.
void TopoDiscoveryLifecycle::removeRecordOnInterface(const Dictionary* record, const std::string& key) {
  if (NodePtr node = findBaseStationNodeUsingMACAddressInternal(key)) {
    const int32_t status = node->configReadStatus();
    WB_LOG(topo_misc, kLogLevelTrace, "node configReadStatus = %d\n", status);
    // A paused node keeps its status and its controller's record; only the monitoring for changes
    // stops. Marking it NotFound would lose the pause.
    if (status != kTopoConfigRead_Paused) {
      WB_LOG(topo_misc, kLogLevelTrace, "node assumed missing\n");
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_NotFound, node);
      TopoDiscoveryEngine::runOnMainAndWait([&] {
        if (auto controller = node->config()) controller->setHailnetRecord(nullptr);
      });
    } else {
      WB_LOG(topo_misc, kLogLevelTrace, "node is paused\n");
      TopoDiscoveryEngine::runOnMainAndWait([&] {
        if (auto controller = node->config()) controller->setMonitorForChanges(false);
      });
    }
    m_engine.invokeDelegateWithTopologyNodeHasGoneMissing(node);
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      if (auto controller = node->config()) controller->refreshSettings();
    });
    return;
  }
  if (auto probing = m_engine.m_connectivityCheckNodes.find(key); probing != m_engine.m_connectivityCheckNodes.end()) {
    NodePtr node = probing->second;
    WB_LOG(topo_misc, kLogLevelTrace, "remove event for node with outstanding connectivity check\n");
    WB_LOG(topo_misc, kLogLevelTrace, "node configReadStatus = %d\n", node->configReadStatus());
    // Erased before the cancel, as cancelProbe expects. The delegate is not called, since it was
    // never told of a node still being probed.
    m_engine.m_connectivityCheckNodes.erase(probing);
    cancelProbe(node);
    node->closeSetupController();
    return;
  }
  removeUnconfiguredOrRemote(record);
}

// --- Removal and rebuild ---

void TopoDiscoveryLifecycle::removeDeviceFromTreeAndRebuildInternal(const NodePtr& node) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "%s\n", node->description().c_str());
  // A paused node keeps its open controller and its status, though it leaves the lists and the
  // tree like the others.
  if (node->configReadStatus() != kTopoConfigRead_Paused) {
    node->closeSetupController();
    m_engine.setConfigReadStatusForNode(kTopoConfigRead_NotAttempted, node);
  }
  // The lists belong to the api queue, where other threads count them, so they are changed only
  // there.
  TopoDiscoveryEngine::apiSync([&] {
    std::erase(m_engine.m_pausedNodes, node);
    std::erase(m_engine.m_waitingRemovalNodes, node);
    std::erase(m_engine.m_tooBusyToCancelNodes, node);
  });
  const TopoNodePtr upstream = detachFromParentDevice(node);
  // Closes the gap: each connection below the node moves, with the station on it, to the device
  // above. With A above B above C, removing B leaves C below A. Children that are not connections
  // stay with the removed node.
  for (const TopoNodePtr& child : node->children()) {
    if (!std::dynamic_pointer_cast<TopoDeviceConnectionNode>(child)) continue;
    node->removeChild(child);
    if (upstream) upstream->addChild(child);
    if (auto below = std::dynamic_pointer_cast<TopoWaveboxDeviceNode>(child->childAtIndex(0))) {
      m_tree.constructDeviceTreeDueToNode(below);
    }
  }
  // Comes before the unregistering, so the delegate can still find the node in the registries
  // during the call. The archive is written last and thus no longer holds it.
  m_engine.invokeDelegateWithTopologyNodeWillBeDeleted(node);
  m_engine.unregisterNode(node->deviceIdentifier());
  m_engine.exportTopoToFileArchive();
}

void TopoDiscoveryLifecycle::deviceRemovedDuringConfigurationInternal(const Dictionary* record) {
  NodePtr node = findBaseStationNodeUsingMACAddressInternal(TopoLifecycle_RecordKey(record));
  if (!node) return;
  // Here a pause makes no difference: the node is marked as not found in each case. It stays
  // registered, and its next record starts a new read.
  m_engine.setConfigReadStatusForNode(kTopoConfigRead_NotFound, node);
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    if (auto controller = node->config()) controller->setHailnetRecord(nullptr);
  });
  m_engine.invokeDelegateWithTopologyNodeHasGoneMissing(node);
}

void TopoDiscoveryLifecycle::refreshBaseStationNodesWithProductIDInternal(uint32_t productID) {
  // Reads nothing from the stations; it only reports the matching ones to the delegate as changed.
  for (const auto& [key, node] : m_engine.baseStationNodes()) {
    if (BSUtilities_GetProductIDFromBaseStation(node->info().get()) == productID) {
      m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
    }
  }
}

// --- Look-ups ---

TopoDiscoveryLifecycle::NodePtr TopoDiscoveryLifecycle::findBaseStationNodeUsingMACAddressInternal(
    const std::string& mac) {
  return TopoBaseStations_FindUsingMACAddress(m_engine.baseStationNodes(), mac);
}

bool TopoDiscoveryLifecycle::isThisMACAddressABaseStation(const std::string& mac) {
  return TopoBaseStations_IsThisMACAddressABaseStation(m_engine.baseStationNodes(), mac);
}

std::string TopoDiscoveryLifecycle::normalizeAddressForTopo(const std::string& mac) {
  return TopoBaseStations_NormalizeAddressForTopo(m_engine.baseStationNodes(), mac);
}

bool TopoDiscoveryLifecycle::isMACAddressThisBase(const std::string& mac, const TopoWaveboxDeviceNode& base) {
  return TopoBaseStations_IsMACAddressThisBase(mac, &base);
}

const char* TopoDiscoveryLifecycle::getBaseStationMACAddressSource(const std::string& mac) {
  return TopoBaseStations_GetMACAddressSource(m_engine.baseStationNodes(), mac);
}

TopoDiscoveryLifecycle::NodePtr TopoDiscoveryLifecycle::findBaseStationNodeUsingMACAddress(const std::string& mac,
                                                                                          ClockDuration bound) {
  WB_LOG(topo_misc, kLogLevelTrace, "findBaseStationNodeUsingMACAddress: API entry\n");
  // Waiting on either would block: the engine may itself be waiting for the main thread, and a
  // serial queue cannot finish work queued behind the step that waits for it. The null returned
  // here looks the same to the caller as a station not found or a wait that ran out.
  if (MainLoop_IsMainThread() || DispatchQueue_IsCurrent(TopoDiscoveryEngine::engineQueue())) {
    WB_LOG(topo_misc, kLogLevelError, "### findBaseStationNodeUsingMACAddress refused: it waits for the engine\n");
    return nullptr;
  }
  struct Answer {
    std::mutex lock;
    NodePtr node;  // guarded by lock
  };
  // Shared with the queued work, which may still run after the bound has passed and this call has
  // returned; it then writes into memory it keeps alive itself.
  auto answer = std::make_shared<Answer>();
  m_engine.queueEngineWork(nullptr, [this, answer, mac] {
    NodePtr found = findBaseStationNodeUsingMACAddressInternal(mac);
    std::lock_guard<std::mutex> hold(answer->lock);
    answer->node = std::move(found);
  });
  // Waits for the whole engine group to empty, not just for this look-up, so other queued work
  // uses up the bound too.
  if (!TopoDiscovery_WaitForEngine("findBaseStationNodeUsingMACAddress", false, bound)) return nullptr;
  std::lock_guard<std::mutex> hold(answer->lock);
  return answer->node;
}
