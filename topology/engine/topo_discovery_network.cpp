// The engine's steps about the network the host is on: the current
// interface and its link monitors, the network-change check, the saved
// topology of each network, the host's router and reachability.
#include "core/log/log.h"
#include "core/net/reachability.h"
#include "host/prefs/preferences.h"
#include "topology/engine/topo_discovery_internal.h"

WB_LOG_CATEGORY_EXTERN(topo_misc);

namespace {

// Gives an empty string for a null dictionary, an absent key and a value of another type alike, so
// callers have only one case to test.
std::string TextOf(const wb::Dictionary* dict, const char* key) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string();
}

// The caller picks a fallback that no real value uses. The link state readers below pass -1, which
// matches neither 0 nor 1.
int64_t IntegerOf(const wb::Dictionary* dict, const char* key, int64_t fallback) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  return value && value->asNumber() ? value->asNumber()->int64Value() : fallback;
}

}  // namespace

// --- Current interface ---

std::string TopoDiscoveryEngine::currentNetworkInterface() const {
  std::string name;
  // The name is copied inside apiSync, so the caller owns its string and a later switch cannot
  // change it.
  apiSync([&] { name = m_currentSelectedInterface; });
  return name;
}

// Stores the name and nothing more. The comparison of networks and the restart are the work of
// setCurrentNetworkInterfaceInternal.
void TopoDiscoveryEngine::setCurrentSelectedInterface(const std::string& name) {
  apiSync([&] { m_currentSelectedInterface = name; });
}

// Leaves its choice in m_defaultInterface, which tryLoadTopoFromFileArchive takes up once. If
// there are no links or the choice is empty, the earlier value stays.
void TopoDiscoveryEngine::pickDefaultInterface() {
  wb::Ref<wb::Array> links;
  if (NetworkLinkManager_CopyEthernetLinkStatusArray(false, &links) != kMXPStatus_NoError || !links) {
    WB_LOG(topo_misc, kLogLevelInfo, "no interfaces to choose from\n");
    return;
  }
  wb::ValuePtr recent = m_prefs->copyValue(kTopoPrefs_RecentNetworks);
  std::string chosen = TopoNetwork_PickDefaultInterface(links.get(), recent ? recent->asArray() : nullptr);
  WB_LOG(topo_misc, kLogLevelTrace, "default interface '%s'\n", chosen.c_str());
  if (!chosen.empty()) m_defaultInterface = std::move(chosen);
}

std::string TopoDiscoveryEngine::getDisplayNameForInterface(const std::string& name) const {
  // The host names its interfaces by their device names only.
  WB_LOG(topo_misc, kLogLevelTrace, "returning '%s' for interface '%s'\n", name.c_str(), name.c_str());
  return name;
}

// Gives an interface its link monitor and announces it the first time. A null name skips that
// part, but the router and the Internet node are still refreshed.
void TopoDiscoveryEngine::recordActiveInterface(const std::string* name) {
  WB_LOG(topo_misc, kLogLevelTrace, "recordActiveInterface '%s'\n", name ? name->c_str() : "(null)");
  if (name) {
    getPerInterfaceTopoDictForInterfaceByName(name);
    auto found = m_interfaceInfoDict.find(*name);
    const bool isNew = found == m_interfaceInfoDict.end();
    // An entry without a link context gets a monitor here but is not announced, because isNew asks
    // only whether the entry existed.
    NetworkLinkManagerRef monitor = isNew ? nullptr : found->second.linkContext;
    if (!monitor) {
      monitor = _NetworkLinkManager_Create(*name);
      // A monitor that cannot watch the dynamic store is dropped and not recorded, so the next
      // call for this interface tries again.
      if (monitor && _NetworkLink_InitDynamicStoreMonitor(monitor.get(), kTopoLinkChangedNotification) != 0) {
        monitor.reset();
      }
      if (!monitor) WB_LOG(topo_misc, kLogLevelError, "### no link monitor for '%s'\n", name->c_str());
    }
    if (monitor) {
      // The entry must be stored before the link check below, which finds its status through this
      // dictionary and does nothing without a link context.
      m_interfaceInfoDict[*name].linkContext = monitor;
      if (isNew) {
        const std::string displayName = getDisplayNameForInterface(*name);
        invokeDelegateWithTopologyNetworkInterfaceAddedDisplayName(name, &displayName);
      }
      // While no good network hash is held, the current interface is checked at once instead of at
      // its next link change. This check can stop and start discovery.
      if (m_identity.lastGoodNetworkHash() == 0 && *name == currentNetworkInterface()) {
        checkLinkChangeForCurrentInterface();
      }
    }
  }
  // The router comes first because updateInternetNodeStats reads m_router.
  getRouterInfo();
  updateInternetNodeStats();
}

// Returns null for an interface that was never recorded, has no link context or whose status
// cannot be copied. Callers treat null as "nothing known", not as "link down".
wb::Ref<wb::Dictionary> TopoDiscoveryEngine::getLinkStatusDictForInterface(const std::string& name) {
  auto found = m_interfaceInfoDict.find(name);
  if (found == m_interfaceInfoDict.end() || !found->second.linkContext) return nullptr;
  wb::Ref<wb::Dictionary> status;
  if (NetworkLinkManager_CopyLinkStatusDictionary(found->second.linkContext.get(), &status) != kMXPStatus_NoError) {
    return nullptr;
  }
  return status;
}

wb::Ref<wb::Dictionary> TopoDiscoveryEngine::getLinkStatusDictForCurrentInterface() {
  return getLinkStatusDictForInterface(currentNetworkInterface());
}

// More than a question: the router info is read again whatever the answer.
// setCurrentNetworkInterfaceInternal drops the answer and calls it for its effects.
bool TopoDiscoveryEngine::isNetworkConfgurationChangedDueToLinkStatusForceChange(const wb::Dictionary* linkStatus,
                                                                                 bool force) {
  const bool running = m_discoveryState.load() == kTopoDiscoveryState_Running;
  const bool changed = m_identity.isNetworkConfigurationChanged(linkStatus, force, currentNetworkInterface(), running,
                                                                numPausedNodes());
  getRouterInfo();
  return changed;
}

// The delegate is asked before the networks are compared. A refusal thus leaves the last good hash
// as it was, and the next link change is still measured against the old network.
void TopoDiscoveryEngine::checkForAndProcessNetworkLinkChangeWithLinkStatus(const wb::Dictionary* linkStatus) {
  WB_LOG(topo_misc, kLogLevelTrace, "checkForAndProcessNetworkLinkChangeWithLinkStatus\n");
  if (!invokeTopologyOkToRunDiscovery()) {
    WB_LOG(topo_misc, kLogLevelInfo, "delegate says not to run discovery now\n");
    return;
  }
  if (!isNetworkConfgurationChangedDueToLinkStatusForceChange(linkStatus, false)) return;
  stopDiscoveryInternal();
  startDiscoveryInternal();
}

void TopoDiscoveryEngine::checkLinkChangeForCurrentInterface() {
  wb::Ref<wb::Dictionary> status = getLinkStatusDictForCurrentInterface();
  if (status) checkForAndProcessNetworkLinkChangeWithLinkStatus(status.get());
}

// For the current interface the notification's own dictionary serves as the link status. For
// another interface only its coming or going is reported, and the topology is left alone.
void TopoDiscoveryEngine::linkChangeNotificationInternal(const wb::Dictionary* userInfo) {
  WB_LOG(topo_misc, kLogLevelTrace, "notification: %s \n", kTopoLinkChangedNotification);
  const std::string name = TextOf(userInfo, kNetworkLinkManager_LinkChangeKey_IfName);
  if (name.empty()) return;
  if (name == currentNetworkInterface()) {
    checkForAndProcessNetworkLinkChangeWithLinkStatus(userInfo);
    return;
  }
  // A notification without a link state reads as -1 and falls to the default, so nothing is
  // reported.
  switch (IntegerOf(userInfo, kNetworkLinkManager_LinkChangeKey_LinkState, -1)) {
    case 1: {
      const std::string displayName = getDisplayNameForInterface(name);
      invokeDelegateWithTopologyNetworkInterfaceAddedDisplayName(&name, &displayName);
      break;
    }
    case 0:
      invokeDelegateWithTopologyNetworkInterfaceRemoved(name);
      break;
    default:
      break;
  }
}

void TopoDiscoveryEngine::setCurrentNetworkInterfaceInternal(const std::string& name) {
  const std::string current = currentNetworkInterface();
  if (name == current) return;
  // Has to be read before the new name is set, since it looks up whichever interface is current.
  // The old interface is reported as removed only if its link state is 0.
  wb::Ref<wb::Dictionary> currentStatus = getLinkStatusDictForCurrentInterface();
  if (currentStatus && IntegerOf(currentStatus.get(), kNetworkLinkManager_LinkChangeKey_LinkState, -1) == 0) {
    invokeDelegateWithTopologyNetworkInterfaceRemoved(current);
  }
  // The name is taken even if the interface has no monitor yet. In that case discovery goes on as
  // it was, without a restart.
  setCurrentSelectedInterface(name);
  wb::Ref<wb::Dictionary> status = getLinkStatusDictForInterface(name);
  if (!status) {
    WB_LOG(topo_misc, kLogLevelInfo, "interface '%s' not recorded yet, only its name is taken\n", name.c_str());
    return;
  }
  // Forced, and the answer is not used: a switch to a recorded interface restarts discovery even
  // if both interfaces are on the same network.
  isNetworkConfgurationChangedDueToLinkStatusForceChange(status.get(), true);
  stopDiscoveryInternal();
  startDiscoveryInternal();
}

// --- Saved topology ---

std::string TopoDiscoveryEngine::getTopoFileArchivePathUsingNetworkHash(uint32_t hash) const {
  std::string interfaceName = currentNetworkInterface();
  // With no interface chosen, the path is built from the placeholder name. An empty path tells the
  // callers that there is no file to use.
  if (interfaceName.empty()) interfaceName = kTopoPlaceholderInterface;
  std::string path;
  if (!TopoArchive_CopyFilePath(interfaceName, hash, &path)) return {};
  return path;
}

void TopoDiscoveryEngine::exportTopoToFileArchive() {
  if (!m_currentTopoInfo) return;
  const std::string path = getTopoFileArchivePathUsingNetworkHash(m_identity.networkHashForArchive());
  if (path.empty()) return;
  MXPStatus status = TopoArchive_Write(path, *m_currentTopoInfo, m_identity.networkHashForArchive(),
                                       m_identity.networkIdentifierForArchive(), Clock_WallSecondsSince2001());
  if (status == kMXPStatus_NoError) WB_LOG(topo_misc, kLogLevelTrace, "archive written ok\n");
}

// Reads into a new TopoInfo, so a failed read, or an archive without an Internet node, leaves the
// current topology untouched.
bool TopoDiscoveryEngine::loadTopoFromFileArchive() {
  const std::string path = getTopoFileArchivePathUsingNetworkHash(m_identity.networkHashForArchive());
  if (path.empty()) return false;
  auto loaded = std::make_unique<TopoInfo>();
  if (TopoArchive_Read(path, loaded.get()) != kMXPStatus_NoError || !loaded->internetNode) return false;
  WB_LOG(topo_misc, kLogLevelTrace, "topo archive is good, using\n");
  if (!loaded->baseStationNodes) loaded->baseStationNodes.emplace();
  {
    std::lock_guard<std::mutex> lock(m_topoLock);
    // Only the pointers change hands under the lock. Afterwards `loaded` holds the earlier
    // topology, if there was one.
    m_currentTopoInfo.swap(loaded);
  }
  loaded.reset();  // an earlier topology's nodes go outside the lock
  return true;
}

// Works in two ways. If a default interface is waiting, it is only recorded and the archive is not
// read. Otherwise the saved topology is shown, or a bare Internet node if none can be loaded.
void TopoDiscoveryEngine::tryLoadTopoFromFileArchive() {
  if (m_defaultInterface) {
    const std::string name = *m_defaultInterface;
    // Cleared before the interface is recorded, so a call that comes back here during the
    // recording goes on to the archive. The name was copied first because the reset destroys the
    // stored string.
    m_defaultInterface.reset();
    recordActiveInterface(&name);
    return;
  }
  if (loadTopoFromFileArchive()) {
    const std::string interfaceName = m_currentTopoInfo->interfaceName;
    const std::string displayName = m_currentTopoInfo->displayName;
    invokeDelegateWithTopologyNetworkInterfaceAddedDisplayName(&interfaceName, &displayName);
    invokeDelegateWithTopologyNodeWasAdded(m_currentTopoInfo->internetNode);
    // value_or returns a copy of the map, so the loop is not disturbed if the stations change
    // during a delegate call.
    for (const auto& [key, node] : m_currentTopoInfo->baseStationNodes.value_or(TopoStationsByMAC())) {
      // Status and owner are set before the node is announced, so the delegate meets a node
      // already marked as coming from the archive.
      setConfigReadStatusForNode(kTopoConfigRead_Unarchived, node);
      node->setDiscoveryStatus(kTopoDiscovery_New);
      node->setOwner(this);
      invokeDelegateWithTopologyNodeWasAdded(node);
    }
    // Needed only for restored stations: those that discovery does not see again are to be
    // reported as missing.
    armMissingDevicesTimer();
  } else {
    // Called for its effect, the result is not used: the tree gets its Internet node even with
    // nothing saved.
    internetNode();
  }
  if (m_discoveryState.load() != kTopoDiscoveryState_Running) armNoFoundDevicesTimer();
}

void TopoDiscoveryEngine::moveSavedToposInternal() {
  std::string base;
  if (!TopoArchive_CopyBasePath(&base)) return;
  MXPStatus status = TopoArchive_MoveSavedTopos(base);
  // Not found means that nothing has been saved yet, which is no error.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) {
    WB_LOG(topo_misc, kLogLevelError, "### saved topologies not moved aside: %d\n", status);
  }
}

// --- Router and Internet node ---

bool TopoDiscoveryEngine::getRouterInfo() {
  wb::Ref<wb::Dictionary> status = getLinkStatusDictForCurrentInterface();
  return TopoRouterInfo_Refresh(status.get(), &m_router);
}

void TopoDiscoveryEngine::updateInternetNodeStats() {
  std::shared_ptr<TopoInternetNode> internet = internetNode();
  if (!internet || !m_currentTopoInfo) return;
  TopoInternet_UpdateStats(*internet, *m_currentTopoInfo, m_router);
  syncInternetNodeConnectionStatus();
}

void TopoDiscoveryEngine::syncInternetNodeConnectionStatus() {
  ReachabilityRef shared = Reachability::sharedReachabilityWithHostName();
  if (!shared) return;
  std::shared_ptr<TopoInternetNode> internet = internetNode();
  if (!internet) return;
  const bool reachable = shared->currentReachabilityStatus() != kNetworkStatus_NotReachable;
  // The delegate hears only of a change of the connected state, so repeated notices with the same
  // answer stay silent.
  if (TopoInternet_SyncConnected(*internet, reachable)) invokeDelegateWithTopologyNodeWasChanged(internet);
}

std::string TopoDiscoveryEngine::reachabilityHostName() const {
  wb::ValuePtr value = m_prefs->copyValue(kTopoPrefs_ReachabilityHost);
  const wb::String* text = value ? value->asString() : nullptr;
  // An unset preference, one of another type and an empty text all lead to the default host.
  return text && !text->str().empty() ? text->str() : std::string(kTopoReachabilityHostDefault);
}

void TopoDiscoveryEngine::startNetworkReachabilityMonitoring() {
  // Does nothing if this engine has already started, or if a shared object already exists that
  // this engine did not make.
  if (m_reachabilityStarted || Reachability::sharedReachabilityWithHostName()) return;
  const std::string host = reachabilityHostName();
  ReachabilityRef reachability = Reachability::reachabilityWithHostName(host.c_str());
  // The other methods ask for the shared object, so a new one that did not become the shared one
  // is of no use here.
  if (!reachability || Reachability::sharedReachabilityWithHostName() != reachability) {
    WB_LOG(topo_misc, kLogLevelError, "### no reachability object for '%s'\n", host.c_str());
    return;
  }
  m_reachabilityStarted = true;
  syncInternetNodeConnectionStatus();
  reachability->startNotifier();
  // The callback holds a bare `this`, so the observer must be removed before the engine goes away.
  observe(&m_reachabilityObserver, kNetworkReachabilityChangedNotification,
          [this](const wb::Notification& note) { networkReachabilityChangedInternal(note.sender); });
}

// The flag limits this to an object that this engine started; one found already in place is
// neither stopped nor released. Clearing it at the end allows a new start.
void TopoDiscoveryEngine::stopNetworkReachabilityMonitoring() {
  if (!m_reachabilityStarted) return;
  stopObserving(&m_reachabilityObserver);
  if (ReachabilityRef shared = Reachability::sharedReachabilityWithHostName()) shared->stopNotifier();
  Reachability::sharedReachabilityWithHostNameRelease();
  m_reachabilityStarted = false;
}

void TopoDiscoveryEngine::networkReachabilityChangedInternal(const void* sender) {
  ReachabilityRef shared = Reachability::sharedReachabilityWithHostName();
  // Compares addresses, so a late notice from an object that is no longer the shared one is
  // ignored.
  if (!shared || sender != shared.get()) return;
  WB_LOG(topo_misc, kLogLevelTrace, "Internet reachabilty %s changed\n", shared->hostName().c_str());
  updateInternetNodeStats();
}

void TopoDiscoveryEngine::simpleCheckIfBaseIsDefaultRouter(const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  if (node && TopoInternet_IsDefaultRouter(m_router, *node)) recordBaseStationNodeAsRouterWithConnectionMedium(node, 0);
}

void TopoDiscoveryEngine::recordBaseStationNodeAsRouterWithConnectionMedium(
    const std::shared_ptr<TopoWaveboxDeviceNode>& node, int32_t medium) {
  // The name and the topology are looked up before m_topoLock is taken, so the lock is not held
  // across apiSync.
  const std::string current = currentNetworkInterface();
  TopoInfo& topo = getPerInterfaceTopoDictForInterfaceByName(&current);
  std::lock_guard<std::mutex> lock(m_topoLock);
  TopoInternet_RecordAsRouter(topo, node, medium);
}
