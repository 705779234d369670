/*
 * Runs topology discovery as work on one serial engine queue that the whole process shares. The
 * public TopoDiscovery methods mostly just queue a call there and return; results come back
 * through the delegate, which is called on the main thread while the engine queue waits. Threads
 * off that queue read the current topology as copies under m_topoLock and the paused, removal and
 * busy lists through a second serial queue, so neither waits for engine work. Because the engine
 * waits for the main thread, a main thread that waits for the engine must keep serving its loop,
 * which TopoDiscovery_WaitForEngine does. Destruction sets m_closing, waits for queued work, then
 * tears down.
 */
#include "topology/engine/topo_discovery.h"

#include "core/log/log.h"
#include "core/wifi/wifi_utils.h"
#include "host/prefs/preferences.h"
#include "host/runtime/main_loop.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/nodes/topo_connection_node.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_tree.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdlib>

WB_LOG_CATEGORY_DEFINE(topo_misc, "topo_misc", kLogLevelNotice, 0);
WB_LOG_CATEGORY_EXTERN(topo_tree);

namespace {

// The queues belong to the process, not to one engine, so several TopoDiscovery objects would
// share one order of work. The group counts the work put on the engine queue, which is what makes
// waiting for "all of it" possible.
struct ClassQueues {
  std::mutex lock;
  DispatchQueueRef engine;  // guarded by lock; made once, lives for the process
  DispatchGroupRef group;   // guarded by lock
  DispatchQueueRef api;     // guarded by lock
};

ClassQueues& Queues() {
  static ClassQueues* queues = new ClassQueues();  // never freed: queued work may outlive static destruction
  return *queues;
}

std::mutex gFaultLock;
TopoDiscovery_MainThreadWaitFaultHandler gFaultHandler;  // guarded by gFaultLock

// Copies the handler under the lock and calls it after releasing it, so a handler may itself set
// another one without deadlocking. With a handler the caller goes on to wait; without one a debug
// build aborts here and a release build goes on.
void ReportMainThreadWait(const char* caller) {
  WB_LOG(topo_misc, kLogLevelError, "### %s waits for the engine queue on the main thread, which the engine waits for\n",
         caller);
  TopoDiscovery_MainThreadWaitFaultHandler handler;
  {
    std::lock_guard<std::mutex> lock(gFaultLock);
    handler = gFaultHandler;
  }
  if (handler) {
    handler(caller);
    return;
  }
#ifndef NDEBUG
  std::abort();
#endif
}

// Moves every occurrence of `node` to `removed`, so that the caller, not the
// api queue, drops the references.
void TakeEvery(TopoNodeList& list, const std::shared_ptr<TopoWaveboxDeviceNode>& node, TopoNodeList* removed) {
  // The same node can be listed more than once, so all its entries go: with A, B, A and node A,
  // `list` keeps B and `removed` gains two references to A. The partition is stable, so the other
  // nodes keep their order.
  auto kept = std::stable_partition(list.begin(), list.end(), [&](const auto& entry) { return entry != node; });
  std::move(kept, list.end(), std::back_inserter(*removed));
  list.erase(kept, list.end());
}

template <class List>
int Count(const List& list) {
  return static_cast<int>(list.size());
}

}  // namespace

// Returns string literals, so the caller frees nothing. Within 1 to 6 odd codes are half duplex
// and even ones full, as in 3 for 100 half and 4 for 100 full; a code without a case gives
// "<unknown>".
const char* TopoDiscovery_PHYStateText(int32_t state) {
  switch (state) {
    case 0: return "link state is Down";
    case 1: return "link state 10Mbps Half Duplex";
    case 2: return "link state 10Mbps Full Duplex";
    case 3: return "link state 100Mbps Half Duplex";
    case 4: return "link state 100Mbps Full Duplex";
    case 5: return "link state 1000Mbps Half Duplex";
    case 6: return "link state 1000Mbps Full Duplex";
    case -2: return "link state is Up";
    default: return "<unknown>";
  }
}

// An empty handler brings back the default behaviour of ReportMainThreadWait.
void TopoDiscovery_SetMainThreadWaitFaultHandler(TopoDiscovery_MainThreadWaitFaultHandler handler) {
  std::lock_guard<std::mutex> lock(gFaultLock);
  gFaultHandler = std::move(handler);
}

// Waits until the engine's group is empty, for at most `bound`. False means the time ran out or
// the call came from the engine queue itself; the work is not cancelled then and may still be
// running. Other threads simply block, while the main thread processes events as it waits.
bool TopoDiscovery_WaitForEngine(const char* caller, bool allowedOnMainThread, ClockDuration bound) {
  TopoDiscoveryEngine::initalizeQueues();
  DispatchGroupRef group = TopoDiscoveryEngine::engineGroup();
  // Work running on the engine queue is itself part of the group, so waiting here would be waiting
  // for itself until the bound ran out.
  if (DispatchQueue_IsCurrent(TopoDiscoveryEngine::engineQueue())) {
    WB_LOG(topo_misc, kLogLevelError, "### %s waits for the engine queue on the engine queue\n", caller);
    return false;
  }
  bool done = true;
  if (!MainLoop_IsMainThread()) {
    done = DispatchGroup_Wait(group, bound) == kMXPStatus_NoError;
  } else {
    if (!allowedOnMainThread) ReportMainThreadWait(caller);
    // Serve the main loop meanwhile: engine work may be waiting for it.
    enum { kWaiting, kEmpty, kTimedOut };
    // Shared with both callbacks because either can outlive this call: after a timeout the group's
    // notice still arrives later and must find valid memory. The exchange lets just the first
    // result count, so a late kEmpty cannot overwrite kTimedOut.
    auto outcome = std::make_shared<std::atomic<int>>(kWaiting);
    auto settle = [outcome](int value) {
      int waiting = kWaiting;
      outcome->compare_exchange_strong(waiting, value);
    };
    DispatchGroup_Notify(group, MainThreadExecutor(), [settle] { settle(kEmpty); });
    // The timer also wakes the loop below. processEvents sleeps until some event comes, so without
    // it a stuck engine would hold the main thread past the bound.
    DispatchTimerRef bounder = MainLoop_CreateTimer(bound, ClockDuration::zero(), [settle] { settle(kTimedOut); });
    while (outcome->load() == kWaiting) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    DispatchTimer_Cancel(bounder);
    done = outcome->load() == kEmpty;
  }
  if (!done) {
    WB_LOG(topo_misc, kLogLevelError, "### %s: the engine queue did not finish within %lld s, going on\n", caller,
           static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
  }
  return done;
}

// --- Class-wide queues ---

void TopoDiscoveryEngine::initalizeQueues() {
  ClassQueues& queues = Queues();
  std::lock_guard<std::mutex> lock(queues.lock);
  // All three are made under this one lock, so a set `engine` means the other two exist as well.
  // Further calls cost a lock and a test.
  if (queues.engine) return;
  queues.engine = DispatchQueue_CreateSerial(kTopoEngineQueueLabel);
  queues.group = DispatchGroup_Create();
  queues.api = DispatchQueue_CreateSerial(kTopoApiQueueLabel);
}

// Null until initalizeQueues has run; the engine's constructor and the static entry points call
// that first.
DispatchQueueRef TopoDiscoveryEngine::engineQueue() {
  std::lock_guard<std::mutex> lock(Queues().lock);
  return Queues().engine;
}

DispatchGroupRef TopoDiscoveryEngine::engineGroup() {
  std::lock_guard<std::mutex> lock(Queues().lock);
  return Queues().group;
}

DispatchQueueRef TopoDiscoveryEngine::apiQueue() {
  std::lock_guard<std::mutex> lock(Queues().lock);
  return Queues().api;
}

// Puts work on the engine queue and in its group. m_closing is tested on entry and again when the
// work's turn comes, since destruction may begin while it is queued; either way the work is
// dropped silently for the caller. A null `apiName` marks internal work, which leaves no entry
// trace.
void TopoDiscoveryEngine::queueEngineWork(const char* apiName, std::function<void()> work) {
  if (apiName) WB_LOG(topo_misc, kLogLevelTrace, "%s: API entry\n", apiName);
  if (m_closing.load()) {
    WB_LOG(topo_misc, kLogLevelTrace, "engine closing, %s dropped\n", apiName ? apiName : "work");
    return;
  }
  DispatchGroup_Async(engineGroup(), engineQueue(), [this, work = std::move(work)] {
    if (!m_closing.load()) work();
  });
}

// Runs `work` on the api queue and returns when it is done. On that queue already, it runs
// directly, since a serial queue that waits for itself never gets on. Work passed here must not
// wait for the main thread, because the main thread also calls this and blocks.
void TopoDiscoveryEngine::apiSync(const std::function<void()>& work) {
  DispatchQueueRef api = apiQueue();
  if (DispatchQueue_IsCurrent(api)) {
    work();
    return;
  }
  DispatchQueue_Sync(api, work);
}

// Returns after `work` has run, so callers may capture locals by reference. A failed hand-over is
// only logged, so anything `work` was to fill in keeps the value it had before.
void TopoDiscoveryEngine::runOnMainAndWait(const std::function<void()>& work) {
  if (MainLoop_IsMainThread()) {
    work();
    return;
  }
  MXPStatus status = MainLoop_RunAndWait(work);
  if (status != kMXPStatus_NoError) WB_LOG(topo_misc, kLogLevelError, "### main thread call failed: %d\n", status);
}

DispatchTimerRef TopoDiscoveryEngine::makeEngineTimer(ClockDuration delay, ClockDuration interval,
                                                      std::function<void()> handler) {
  // A firing becomes ordinary work in the engine's group. The handler therefore never overlaps
  // other engine work, and TopoDiscovery_WaitForEngine waits for it too.
  Executor asEngineWork = [](std::function<void()> work) {
    DispatchGroup_Async(engineGroup(), engineQueue(), std::move(work));
  };
  return DispatchTimer_Create(asEngineWork, delay, interval, [this, handler = std::move(handler)] {
    if (!m_closing.load()) handler();
  });
}

// --- Creation and destruction ---

TopoDiscoveryEngine::TopoDiscoveryEngine(TopoDiscovery* outer, wb::Preferences* prefs)
    : m_outer(outer),
      m_prefs(prefs ? prefs : &wb::Preferences::Standard()),
      m_identity(m_prefs),
      m_tree(*this),
      m_lifecycle(*this) {
  // Must come before the timer and anything queued: engineQueue() and engineGroup() return null
  // until then.
  initalizeQueues();
  m_connectivityCheckQueue = DispatchQueue_CreateSerial(kTopoConnectivityCheckQueueLabel);
  // Fires first after one whole interval and then repeats until closeOnDestruction cancels it;
  // pausing discovery leaves it running.
  m_watchdogTimer = makeEngineTimer(kTopoWatchdogInterval, kTopoWatchdogInterval, [this] {
    WB_LOG(topo_misc, kLogLevelTrace, "_discoveryState: %d\n", static_cast<int>(m_discoveryState.load()));
    m_lifecycle.watchdogTimer();
  });
  pickDefaultInterface();
}

// Nothing is torn down here. TopoDiscovery's destructor calls closeOnDestruction first, while all
// members are still there for the work that is finishing.
TopoDiscoveryEngine::~TopoDiscoveryEngine() = default;

// The flag goes up before the wait, so queued work empties quickly and no new work gets in. The
// teardown that follows calls its steps directly, since queueEngineWork would now drop them.
void TopoDiscoveryEngine::closeOnDestruction() {
  m_closing.store(true);
  // What is queued now returns at once; what runs may wait for the main
  // thread, which the wait below serves.
  TopoDiscovery_WaitForEngine("~TopoDiscovery", true, kTopoMainThreadEngineWaitBound);
  // Cancelled after the wait, because engine work that was still running could have armed one of
  // them anew.
  for (DispatchTimerRef* timer : {&m_watchdogTimer, &m_missingDevicesTimer, &m_noFoundDevicesTimer}) {
    if (*timer) DispatchTimer_Cancel(*timer);
    timer->reset();
  }
  // The engine queue is idle: the teardown runs here, its main-thread steps
  // directly when this is the main thread.
  stopDiscoveryInternal();
  if (m_netDeviceDiscovery) m_netDeviceDiscovery->setDelegate(nullptr);
  m_interfaceInfoDict.clear();
  WB_LOG(topo_misc, kLogLevelTrace, "done\n");
}

// --- Delegate ---

void TopoDiscoveryEngine::invokeDelegate(TopoDiscoveryDelegate::Operation operation,
                                         const std::function<void(TopoDiscoveryDelegate&)>& call) {
  // Delegate, `implements` test and call all happen on the main thread in one go, so a delegate
  // changed there cannot change in between. The engine queue stands still until the delegate
  // returns.
  runOnMainAndWait([&] {
    TopoDiscoveryDelegate* target = delegate();
    if (target && target->implements(operation)) call(*target);
  });
}

// Copies the pointer under the lock, so the root stays alive for the caller even if the topology
// is dropped meanwhile. Null before a topology exists and after teardown.
TopoNodePtr TopoDiscoveryEngine::currentTreeRoot() const {
  std::lock_guard<std::mutex> lock(m_topoLock);
  return m_currentTopoInfo ? m_currentTopoInfo->internetNode : nullptr;
}

// Skips nodes that sit on the placeholder interface, since no real interface is known for them
// yet. A null node does not count as a placeholder and still exports.
void TopoDiscoveryEngine::saveUnlessPlaceholder(const TopoNodePtr& node) {
  if (node && node->interface() == kTopoPlaceholderInterface) return;
  exportTopoToFileArchive();
}

// Yes is the answer when there is no delegate, when it does not implement the question, or when
// the main thread could not be reached.
bool TopoDiscoveryEngine::invokeTopologyOkToRunDiscovery() {
  bool ok = true;
  invokeDelegate(TopoDiscoveryDelegate::Operation::OkToRunDiscovery,
                 [&](TopoDiscoveryDelegate& target) { ok = target.topologyOkToRunDiscovery(); });
  return ok;
}

using Op = TopoDiscoveryDelegate::Operation;

// The root is fetched inside the call, on the main thread, and that takes m_topoLock. The engine
// must therefore not hold m_topoLock when it sends such a notice, or both threads would wait for
// each other. The export follows after the delegate has returned.
void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeWasAdded(const TopoNodePtr& node) {
  invokeDelegate(Op::NodeWasAdded, [&](auto& d) { d.topologyNodeWasAddedTreeRoot(node, currentTreeRoot()); });
  saveUnlessPlaceholder(node);
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeDiscoveryComplete(const TopoNodePtr& node) {
  invokeDelegate(Op::NodeDiscoveryComplete, [&](auto& d) { d.topologyNodeDiscoveryComplete(node); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node,
                                                                                   uint32_t taskCode, int32_t status) {
  invokeDelegate(Op::NodeHadTaskError,
                 [&](auto& d) { d.topologyNodeHadTaskErrorTaskCodeStatus(node, taskCode, status); });
}

// Like the read and task errors, this passes a status on and exports nothing, since the tree
// itself has not changed.
void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status) {
  invokeDelegate(Op::NodeHadWriteError, [&](auto& d) { d.topologyNodeHadWriteErrorStatus(node, status); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status) {
  invokeDelegate(Op::NodeHadReadError, [&](auto& d) { d.topologyNodeHadReadErrorStatus(node, status); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeWasChanged(const TopoNodePtr& node) {
  invokeDelegate(Op::NodeWasChanged, [&](auto& d) { d.topologyNodeWasChangedTreeRoot(node, currentTreeRoot()); });
  saveUnlessPlaceholder(node);
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeHasGoneMissing(const TopoNodePtr& node) {
  invokeDelegate(Op::NodeHasGoneMissing,
                 [&](auto& d) { d.topologyNodeHasGoneMissingTreeRoot(node, currentTreeRoot()); });
  saveUnlessPlaceholder(node);
}

// Sent while the node still exists, so layers can let go of it. Unlike the added, changed and
// missing notices it exports nothing.
void TopoDiscoveryEngine::invokeDelegateWithTopologyNodeWillBeDeleted(const TopoNodePtr& node) {
  invokeDelegate(Op::NodeWillBeDeleted,
                 [&](auto& d) { d.topologyNodeWillBeDeletedTreeRoot(node, currentTreeRoot()); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyDestroyEntireTree() {
  invokeDelegate(Op::DestroyEntireTree, [&](auto& d) { d.topologyDestroyEntireTree(); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNetworkInterfaceAddedDisplayName(const std::string* interfaceName,
                                                                                     const std::string* displayName) {
  // Null pointers are tested before the texts are looked at. A notice lacking either name is
  // dropped with a warning and does not reach the delegate.
  if (!interfaceName || !displayName || interfaceName->empty() || displayName->empty()) {
    WB_LOG(topo_misc, kLogLevelWarning, "bad interface name\n");
    return;
  }
  invokeDelegate(Op::NetworkInterfaceAdded,
                 [&](auto& d) { d.topologyNetworkInterfaceAddedDisplayName(*interfaceName, *displayName); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNetworkInterfaceRemoved(const std::string& interfaceName) {
  invokeDelegate(Op::NetworkInterfaceRemoved, [&](auto& d) { d.topologyNetworkInterfaceRemoved(interfaceName); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyNoDevicesFoundYet() {
  invokeDelegate(Op::NoDevicesFoundYet, [&](auto& d) { d.topologyNoDevicesFoundYet(); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasAdded(const TopoNodePtr& node) {
  // A copy: the engine goes on changing its own table.
  const TopoDiscoveryDelegate::Stations unconfigured = m_unconfiguredBaseStationNodes;
  invokeDelegate(Op::UnconfiguredNodeWasAdded, [&](auto& d) {
    d.topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(node, unconfigured);
  });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasRemoved(const TopoNodePtr& node) {
  // The copy shows the table as it is at this moment. stopDiscoveryInternal clears the table after
  // its loop, so the copies sent from there still hold the removed node.
  const TopoDiscoveryDelegate::Stations unconfigured = m_unconfiguredBaseStationNodes;
  invokeDelegate(Op::UnconfiguredNodeWasRemoved, [&](auto& d) {
    d.topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(node, unconfigured);
  });
}

// The last argument, `false`, says that the notice does not come from configuring another device;
// the removal notice passes the same.
void TopoDiscoveryEngine::invokeDelegateWithTopologyRemoteWaveboxNodeWasAdded(const TopoNodePtr& node) {
  invokeDelegate(Op::RemoteNodeWasAdded, [&](auto& d) { d.topologyRemoteWaveboxNodeWasAddedFromConfigureOther(node, false); });
}

void TopoDiscoveryEngine::invokeDelegateWithTopologyRemoteWaveboxNodeWasRemoved(const TopoNodePtr& node) {
  invokeDelegate(Op::RemoteNodeWasRemoved,
                 [&](auto& d) { d.topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(node, false); });
}

void TopoDiscoveryEngine::invokeDelegateWithRequiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) {
  invokeDelegate(Op::RequiredFirmwareUpdateAvailabilityChanged,
                 [&](auto& d) { d.requiredFirmwareUpdateAvailabilityChanged(layer); });
}

// --- Observations ---

void TopoDiscoveryEngine::observe(wb::NotificationObserverToken* token, const char* name,
                                  std::function<void(const wb::Notification&)> onEngineQueue) {
  // A token other than 0 means the observer is in place, so starting again does not register it
  // twice.
  if (*token) return;
  *token = wb::NotificationCenter::Default().addObserver(
      name, nullptr, Executor(), [this, onEngineQueue = std::move(onEngineQueue)](const wb::Notification& note) {
        // The observer does no work of its own: it copies the notification into engine work, so
        // handlers run in order with everything else and are dropped once the engine closes.
        queueEngineWork(nullptr, [onEngineQueue, note] { onEngineQueue(note); });
      });
}

// Zeroing the token lets observe() register again later. Engine work that the observer queued
// before this still runs.
void TopoDiscoveryEngine::stopObserving(wb::NotificationObserverToken* token) {
  if (!*token) return;
  wb::NotificationCenter::Default().removeObserver(*token);
  *token = 0;
}

// --- Start, pause, teardown ---

void TopoDiscoveryEngine::startDiscoveryInternal() {
  tryLoadTopoFromFileArchive();
  // Flag 1 leaves bit 2 clear, so this start never leads back into forceSoftTopoRefresh.
  startDiscoveryInternalWithFlags(1);
}

// Bit 2 asks for a full restart. From Running with flags 2, forceSoftTopoRefresh pauses, tears
// down and calls startDiscoveryInternal, which enters here again with flags 1 and leaves the state
// Running; back in the outer call the start block below is then skipped. With other flags the link
// is checked first, except on the very first start.
void TopoDiscoveryEngine::startDiscoveryInternalWithFlags(int32_t flags) {
  if (flags & 2) {
    forceSoftTopoRefresh();
  } else if (m_discoveryState.load() != kTopoDiscoveryState_Initial) {
    checkLinkChangeForCurrentInterface();
  }
  // Entered from Initial and Paused. A start while running ends up doing no more than the link
  // check above.
  if (m_discoveryState.load() != kTopoDiscoveryState_Running) {
    startBrowsingForWaveboxBaseStations();
    observe(&m_linkObserver, kTopoLinkChangedNotification,
            [this](const wb::Notification& note) { linkChangeNotificationInternal(note.userInfo.get()); });
    startNetworkReachabilityMonitoring();
    // setDiscoveryOptions just stores its value, so the options take effect here, at a start.
    // Turning this one on during a run needs a pause and a new start.
    if (m_discoveryOptions.load() & kTopoDiscoveryOption_ScanWiFi) {
      observe(&m_scanObserver, kWiFiUtils_ScanCompleteNotification,
              [this](const wb::Notification& note) { m_lifecycle.wirelessScanComplete(note); });
      runOnMainAndWait([] { WiFiUtils::sharedInstance()->activateScanning(true); });
      // Remembers that scanning was switched on here, so that pausing switches it off even if the
      // option has been cleared since.
      m_scanningActivated = true;
    }
    // Made at the first start and kept across pauses; later starts use the same object with the
    // interface current at that time.
    if (!m_netDeviceDiscovery) {
      m_netDeviceDiscovery = std::make_unique<NetworkDeviceInfoDiscovery>();
      m_netDeviceDiscovery->setDelegate(this);
    }
    m_netDeviceDiscovery->startDiscovery(currentNetworkInterface());
    observe(&m_softwareUpdateObserver, kTopoSoftwareUpdateRefreshNotification,
            [this](const wb::Notification&) { m_lifecycle.checkAllFirmwareUpdateAvailability(); });
  }
  // Stored last, so another thread that reads Running knows the steps above have been taken. A
  // browser session that could not be created does not prevent it.
  m_discoveryState.store(kTopoDiscoveryState_Running);
}

void TopoDiscoveryEngine::startBrowsingForWaveboxBaseStations() {
  // One session at a time: an open one is kept as it is, and getting a new one means calling
  // stopBrowsingForWaveboxBaseStations first, as refreshCurrentTopoInternal does.
  if (m_mxpBrowserSession) return;
  WB_LOG(topo_misc, kLogLevelTrace, "starting\n");
  MXPBrowserSessionRef session = nullptr;
  MXPStatus status = MXPBrowserSession_Create(kTopoBaseStationUpdatedNotification, kTopoBaseStationRemovedNotification,
                                              kTopoBrowserSessionQueueLabel, &session);
  if (status != kMXPStatus_NoError || !session) {
    WB_LOG(topo_misc, kLogLevelError, "### browser session not created (%d), discovery runs without browsing\n", status);
    return;
  }
  m_mxpBrowserSession = session;
  // Two free slots, 0 meaning not registered, which observe() fills in. Both observers are in
  // place before browsing starts below, so the first stations found are not missed.
  m_browserObservers.resize(2, 0);
  observe(&m_browserObservers[0], kTopoBaseStationUpdatedNotification, [this](const wb::Notification& note) {
    if (note.userInfo) m_lifecycle.baseStationAddOrChangeInternal(note.userInfo.get());
  });
  observe(&m_browserObservers[1], kTopoBaseStationRemovedNotification, [this](const wb::Notification& note) {
    if (note.userInfo) m_lifecycle.baseStationRemovedCore(note.userInfo.get());
  });
  const bool allDomains = (m_discoveryOptions.load() & kTopoDiscoveryOption_BrowseAllDomains) != 0;
  status = MXPBrowserSession_StartBrowseEx(m_mxpBrowserSession, nullptr, allDomains);
  // The session and its observers stay after a failed start, until browsing is stopped.
  if (status != kMXPStatus_NoError) WB_LOG(topo_misc, kLogLevelError, "### browsing not started: %d\n", status);
}

void TopoDiscoveryEngine::stopBrowsingForWaveboxBaseStations() {
  if (!m_mxpBrowserSession) return;
  WB_LOG(topo_misc, kLogLevelTrace, "stopping\n");
  // The observers go before the session, so nothing the session still posts while it is released
  // turns into engine work.
  for (wb::NotificationObserverToken& token : m_browserObservers) stopObserving(&token);
  m_browserObservers.clear();
  MXPBrowserSession_Release(m_mxpBrowserSession);
  m_mxpBrowserSession = nullptr;
}

// Undoes a start. Called from Initial it finds zero tokens, a null session and no timers, and each
// step then does nothing; called when already paused it returns at once, whatever `close` says.
// Scanning is switched off and the connections are closed on the main thread, with the engine
// queue waiting.
void TopoDiscoveryEngine::pauseDiscoveryAndCloseConnections(bool close) {
  if (m_discoveryState.load() == kTopoDiscoveryState_Paused) return;
  cancelStartTimers();
  stopObserving(&m_scanObserver);
  if (m_scanningActivated) {
    runOnMainAndWait([] { WiFiUtils::sharedInstance()->activateScanning(false); });
    m_scanningActivated = false;
  }
  stopNetworkReachabilityMonitoring();
  stopBrowsingForWaveboxBaseStations();
  stopObserving(&m_linkObserver);
  stopObserving(&m_softwareUpdateObserver);
  if (m_netDeviceDiscovery) m_netDeviceDiscovery->stopDiscovery();
  m_tree.clearNetworkDeviceInfo();
  if (close) runOnMainAndWait([this] { closeAllBaseConnections(); });
  // Set after everything has stopped; from here on a start enters its start block again.
  m_discoveryState.store(kTopoDiscoveryState_Paused);
}

void TopoDiscoveryEngine::closeAllBaseConnections() {
  // Runs on the main thread, where baseStationNodes() returns a copy made under the lock, so
  // closing controllers inside the loop does not hold m_topoLock.
  for (const auto& [key, node] : baseStationNodes()) {
    node->closeSetupController();
    // Puts the station back to where it stands before it is seen: off the paused list, and
    // Unarchived, which checkForMissingUnarchivedDevices turns into NotFound if nothing is heard
    // of it.
    setConfigReadStatusForNode(kTopoConfigRead_Unarchived, node);
    node->setDiscoveryStatus(kTopoDiscovery_New);
  }
}

// Takes everything down in a fixed order: stop the sources, tell the layers, unlink the nodes,
// then drop the topology, the lists and the separate station tables. The layers hear of it while
// the tree is still whole.
void TopoDiscoveryEngine::stopDiscoveryInternal() {
  pauseDiscoveryAndCloseConnections(true);
  invokeDelegateWithTopologyDestroyEntireTree();
  // The nodes are collected before any link is cut, since removing children during the walk would
  // change the tree being walked.
  std::vector<TopoNodePtr> nodes;
  if (TopoNodePtr root = currentTreeRoot()) {
    enumerateTopoFromNodeWithOptionsUsingBlock(root, kTopoEnumerate_ParentsFirst,
                                               [&](const TopoNodePtr& node, bool*) { nodes.push_back(node); });
  }
  for (const TopoNodePtr& node : nodes) {
    for (const TopoNodePtr& child : node->children()) node->removeChild(child);
    node->setOwner(nullptr);  // a layer may hold the node a little longer than the engine lives
  }
  // Nodes are dropped outside the lock and the api queue: a node's last
  // release closes its setup controller on the main thread.
  std::unique_ptr<TopoInfo> dropped;
  {
    std::lock_guard<std::mutex> lock(m_topoLock);
    dropped = std::move(m_currentTopoInfo);
  }
  // Swapping empties the lists in one step on the api queue. The references end up in these locals
  // and are released when this method returns, on the calling thread.
  TopoNodeList paused, waiting, busy;
  apiSync([&] {
    paused.swap(m_pausedNodes);
    waiting.swap(m_waitingRemovalNodes);
    busy.swap(m_tooBusyToCancelNodes);
  });
  // Frees the topology record. Nodes that were in the tree live on in `nodes` until the method
  // ends.
  dropped.reset();
  // These stations are kept in a table outside the topology record, so the steps above have not
  // touched them. Each is reported before its controller closes, and the table is cleared after
  // the loop because the loop walks the table itself.
  for (const auto& [key, node] : m_unconfiguredBaseStationNodes) {
    invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasRemoved(node);
    node->closeSetupController();
  }
  m_unconfiguredBaseStationNodes.clear();
  for (const auto& [key, node] : m_remoteBaseStationNodes) {
    invokeDelegateWithTopologyRemoteWaveboxNodeWasRemoved(node);
    node->closeSetupController();
  }
  m_remoteBaseStationNodes.clear();
  m_lifecycle.cancelAllConnectivityChecks();
}

// Runs both halves in one piece of engine work, so nothing else from the queue can see the state
// between them.
void TopoDiscoveryEngine::forceSoftTopoRefresh() {
  stopDiscoveryInternal();
  startDiscoveryInternal();
}

// Replaces the browser session around a link check. The tree is not torn down here, in contrast to
// forceSoftTopoRefresh.
void TopoDiscoveryEngine::refreshCurrentTopoInternal() {
  stopBrowsingForWaveboxBaseStations();
  m_identity.forgetAcceptedHash();
  checkLinkChangeForCurrentInterface();
  startBrowsingForWaveboxBaseStations();
}

void TopoDiscoveryEngine::completeDiscoveryForUnreadDevicesInternal() {
  for (const auto& [key, node] : baseStationNodes()) {
    const int32_t status = node->configReadStatus();
    // Picks the stations whose configuration was never read, lacked a password or failed to read.
    // Others, such as paused ones, are left alone and just logged.
    if (status == kTopoConfigRead_NotAttempted || status == kTopoConfigRead_NoStoredPassword ||
        status == kTopoConfigRead_Failed) {
      WB_LOG(topo_misc, kLogLevelTrace, "kicking %s\n", node->description().c_str());
      // The password has to be chosen before the read that uses it is started.
      m_lifecycle.pickPasswordToTryForDevice(node);
      m_lifecycle.startAsyncTopoDiscoveryForBase(node);
    } else {
      WB_LOG(topo_misc, kLogLevelTrace, "not kicking %s\n", node->description().c_str());
    }
  }
}

// --- Node lists ---

void TopoDiscoveryEngine::setConfigReadStatusForNode(int32_t status,
                                                     const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  WB_LOG(topo_misc, kLogLevelTrace, "setConfigReadStatus %d\n", status);
  node->setConfigReadStatus(status);
  // Declared outside the api work, so the node references taken off the list are released here on
  // the caller's side after apiSync has returned.
  TopoNodeList removed;
  apiSync([&] {
    if (status == kTopoConfigRead_Paused) {
      // Each call appends without looking for the node. Two calls with Paused list it twice and
      // numPausedNodes() says 2; the next other status removes both.
      m_pausedNodes.push_back(node);
    } else {
      TakeEvery(m_pausedNodes, node, &removed);
    }
  });
}

// Keeps the node's flag and the waiting list in step, in the same way as
// setConfigReadStatusForNode does for paused nodes: setting appends, clearing removes every entry
// of the node.
void TopoDiscoveryEngine::setRemoveOnTaskCompleteForNode(bool flag,
                                                         const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  WB_LOG(topo_misc, kLogLevelTrace, "setRemoveOnTaskComplete %d\n", flag ? 1 : 0);
  node->setRemoveOnTaskComplete(flag);
  TopoNodeList removed;
  apiSync([&] {
    if (flag) {
      m_waitingRemovalNodes.push_back(node);
    } else {
      TakeEvery(m_waitingRemovalNodes, node, &removed);
    }
  });
}

// Counts on the api queue, so the answer includes list changes queued before it and does not wait
// for engine work. The other two counts work alike.
int TopoDiscoveryEngine::numPausedNodes() const {
  int count = 0;
  apiSync([&] { count = Count(m_pausedNodes); });
  return count;
}

int TopoDiscoveryEngine::numNodesWaitingForRemoval() const {
  int count = 0;
  apiSync([&] { count = Count(m_waitingRemovalNodes); });
  return count;
}

int TopoDiscoveryEngine::numNodesTooBusyToCancel() const {
  int count = 0;
  apiSync([&] { count = Count(m_tooBusyToCancelNodes); });
  return count;
}

// --- Current topology ---

TopoInfo& TopoDiscoveryEngine::getPerInterfaceTopoDictForInterfaceByName(const std::string* name) {
  // Returns the one current topology, making it if there is none. It belongs to the engine queue;
  // the accessors below check for that queue before they call it. A null or empty name stands for
  // the placeholder interface.
  const std::string wanted = name && !name->empty() ? *name : std::string(kTopoPlaceholderInterface);
  bool created = false;
  // An existing topology is returned whatever name is asked for; just a placeholder one takes on
  // the new name. Asked for "eth0", a placeholder topology becomes "eth0" and keeps its nodes, but
  // a topology on "eth0" asked for "wlan0" stays on "eth0".
  if (m_currentTopoInfo) {
    if (wanted != kTopoPlaceholderInterface && m_currentTopoInfo->interfaceName == kTopoPlaceholderInterface) {
      WB_LOG(topo_misc, kLogLevelTrace, "using placeholder %s\n", wanted.c_str());
      // The lock covers the writes, because other threads read these fields under it. Clearing the
      // display name makes the code below look up the one for the new interface.
      std::lock_guard<std::mutex> lock(m_topoLock);
      m_currentTopoInfo->interfaceName = wanted;
      m_currentTopoInfo->displayName.clear();
      if (m_currentTopoInfo->internetNode) m_currentTopoInfo->internetNode->setInterface(wanted);
    }
  } else {
    // Built completely before the lock is taken and then moved in, so other threads see either no
    // topology or a finished one. The station table is created empty, not absent.
    auto topo = std::make_unique<TopoInfo>();
    topo->createTime = Clock_WallSecondsSince2001();
    topo->interfaceName = wanted;
    topo->baseStationNodes.emplace();
    topo->internetNode = TopoInternetNode::create();
    topo->internetNode->setInterface(wanted);
    std::lock_guard<std::mutex> lock(m_topoLock);
    m_currentTopoInfo = std::move(topo);
    created = true;
  }
  TopoInfo& topo = *m_currentTopoInfo;
  if (topo.displayName.empty()) {
    // Looked up before taking the lock, so readers on other threads do not wait for it. If the
    // name comes back empty, the next call tries again.
    std::string displayName = getDisplayNameForInterface(topo.interfaceName);
    std::lock_guard<std::mutex> lock(m_topoLock);
    topo.displayName = std::move(displayName);
  }
  const std::string current = currentNetworkInterface();
  if (current.empty() || current == kTopoPlaceholderInterface) setCurrentSelectedInterface(topo.interfaceName);
  // Sent for a new topology only, after the current interface has been settled and with m_topoLock
  // free, which the notice takes on the main thread.
  if (created && !currentNetworkInterface().empty()) invokeDelegateWithTopologyNodeWasAdded(topo.internetNode);
  return *m_currentTopoInfo;
}

// On the engine queue this creates the topology when needed. Elsewhere it just reads, and gives
// null while there is none.
std::shared_ptr<TopoInternetNode> TopoDiscoveryEngine::internetNode() {
  if (DispatchQueue_IsCurrent(engineQueue())) {
    const std::string current = currentNetworkInterface();
    return getPerInterfaceTopoDictForInterfaceByName(&current).internetNode;
  }
  std::lock_guard<std::mutex> lock(m_topoLock);
  return m_currentTopoInfo ? m_currentTopoInfo->internetNode : nullptr;
}

// `which` selects the station table inside TopoInfo. The caller gets a copy, so it may loop over
// it while stations come and go, but changes to the copy do not reach the engine. Off the engine
// queue a missing topology gives an empty table.
TopoStationsByMAC TopoDiscoveryEngine::registry(TopoStationsByMAC TopoInfo::*which) {
  if (DispatchQueue_IsCurrent(engineQueue())) {
    const std::string current = currentNetworkInterface();
    return getPerInterfaceTopoDictForInterfaceByName(&current).*which;
  }
  std::lock_guard<std::mutex> lock(m_topoLock);
  return m_currentTopoInfo ? (*m_currentTopoInfo).*which : TopoStationsByMAC();
}

// Does what registry() does, but apart from it because this table is optional in TopoInfo; an
// absent one reads as empty.
TopoStationsByMAC TopoDiscoveryEngine::baseStationNodes() {
  if (DispatchQueue_IsCurrent(engineQueue())) {
    const std::string current = currentNetworkInterface();
    return getPerInterfaceTopoDictForInterfaceByName(&current).baseStationNodes.value_or(TopoStationsByMAC());
  }
  std::lock_guard<std::mutex> lock(m_topoLock);
  return m_currentTopoInfo ? m_currentTopoInfo->baseStationNodes.value_or(TopoStationsByMAC()) : TopoStationsByMAC();
}

TopoStationsByMAC TopoDiscoveryEngine::primaryBaseStationNodes() { return registry(&TopoInfo::primaryBaseStationNodes); }

TopoStationsByMAC TopoDiscoveryEngine::gatewayDeviceNodes() { return registry(&TopoInfo::gatewayDeviceNodes); }

void TopoDiscoveryEngine::registerBaseStationNode(const std::string& key,
                                                  const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  const std::string current = currentNetworkInterface();
  // Fetched before the lock: the call takes m_topoLock itself, and a std::mutex must not be locked
  // twice by one thread. An entry already under `key` is replaced.
  TopoInfo& topo = getPerInterfaceTopoDictForInterfaceByName(&current);
  std::lock_guard<std::mutex> lock(m_topoLock);
  if (!topo.baseStationNodes) topo.baseStationNodes.emplace();
  (*topo.baseStationNodes)[key] = node;
}

// The counterpart for the primary and gateway tables, with the same order of look-up first and
// lock second.
void TopoDiscoveryEngine::registerNode(TopoStationsByMAC TopoInfo::*which, const std::string& key,
                                       const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  const std::string current = currentNetworkInterface();
  TopoInfo& topo = getPerInterfaceTopoDictForInterfaceByName(&current);
  std::lock_guard<std::mutex> lock(m_topoLock);
  (topo.*which)[key] = node;
}

void TopoDiscoveryEngine::unregisterNode(const std::string& key) {
  // Locals are destroyed in reverse order, so being declared before the lock guard is what makes
  // the nodes go after unlocking. A node's last release closes its controller on the main thread,
  // which may itself be waiting for this lock.
  TopoNodeList dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(m_topoLock);
  if (!m_currentTopoInfo) return;
  auto take = [&](TopoStationsByMAC& registry) {
    auto found = registry.find(key);
    if (found == registry.end()) return;
    dropped.push_back(found->second);
    registry.erase(found);
  };
  // A station can stand in several tables under the same key, so all three are searched; a table
  // without the key is passed over. The tree and the node lists are not touched.
  if (m_currentTopoInfo->baseStationNodes) take(*m_currentTopoInfo->baseStationNodes);
  take(m_currentTopoInfo->primaryBaseStationNodes);
  take(m_currentTopoInfo->gatewayDeviceNodes);
}

// --- Start timers ---

void TopoDiscoveryEngine::armMissingDevicesTimer() {
  // Arming again cancels the earlier timer, so the delay counts from the latest call. The zero
  // interval means a single firing, after which the handler clears the member.
  if (m_missingDevicesTimer) DispatchTimer_Cancel(m_missingDevicesTimer);
  m_missingDevicesTimer = makeEngineTimer(kTopoMissingDevicesDelay, ClockDuration::zero(), [this] {
    checkForMissingUnarchivedDevices();
    if (m_missingDevicesTimer) DispatchTimer_Cancel(m_missingDevicesTimer);
    m_missingDevicesTimer.reset();
  });
}

// The handler does not look whether devices exist; it reports that none were found. Whoever finds
// a device has to cancel the timer before it fires.
void TopoDiscoveryEngine::armNoFoundDevicesTimer() {
  if (m_noFoundDevicesTimer) DispatchTimer_Cancel(m_noFoundDevicesTimer);
  m_noFoundDevicesTimer = makeEngineTimer(kTopoNoFoundDevicesDelay, ClockDuration::zero(), [this] {
    WB_LOG(topo_misc, kLogLevelTrace, "_noFoundDevicesTimer (1) = %p\n", static_cast<void*>(m_noFoundDevicesTimer.get()));
    invokeDelegateWithTopologyNoDevicesFoundYet();
    cancelNoFoundDevicesTimer();
    WB_LOG(topo_misc, kLogLevelTrace, "_noFoundDevicesTimer (2) = %p\n", static_cast<void*>(m_noFoundDevicesTimer.get()));
  });
}

// May be called with no timer armed; the handler above uses it as well to clear its own timer
// after firing.
void TopoDiscoveryEngine::cancelNoFoundDevicesTimer() {
  if (m_noFoundDevicesTimer) DispatchTimer_Cancel(m_noFoundDevicesTimer);
  m_noFoundDevicesTimer.reset();
}

void TopoDiscoveryEngine::cancelStartTimers() {
  cancelNoFoundDevicesTimer();
  if (m_missingDevicesTimer) DispatchTimer_Cancel(m_missingDevicesTimer);
  m_missingDevicesTimer.reset();
}

void TopoDiscoveryEngine::checkForMissingUnarchivedDevices() {
  WB_LOG(topo_misc, kLogLevelTrace, "checkForMissingUnarchivedDevices\n");
  TopoNodePtr root = currentTreeRoot();
  if (!root) return;
  // Collected first and handled after the walk, because each station handled below calls out to
  // the delegate, and the tree should not be walked meanwhile.
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> missing;
  enumerateTopoFromNodeWithOptionsUsingBlock(root, kTopoEnumerate_ParentsFirst, [&](const TopoNodePtr& node, bool*) {
    auto station = std::dynamic_pointer_cast<TopoWaveboxDeviceNode>(node);
    if (station && station->configReadStatus() == kTopoConfigRead_Unarchived) missing.push_back(station);
  });
  for (const auto& station : missing) {
    // Status and connection are marked before the notice goes out, so the delegate and the export
    // that follows it already see the station as missing.
    setConfigReadStatusForNode(kTopoConfigRead_NotFound, station);
    if (auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(station->parent())) {
      connection->setDownstreamDeviceMissing(true);
    }
    invokeDelegateWithTopologyNodeHasGoneMissing(station);
  }
}

// --- Diagnostics ---

void TopoDiscoveryEngine::debugDumpDeviceTreeInternal() {
  TopoNodePtr root = currentTreeRoot();
  std::string displayName;
  std::string interfaceName;
  {
    // Copies the two names under the lock and builds the log text after releasing it, as
    // describing the whole tree may take long.
    std::lock_guard<std::mutex> lock(m_topoLock);
    if (m_currentTopoInfo) {
      displayName = m_currentTopoInfo->displayName;
      interfaceName = m_currentTopoInfo->interfaceName;
    }
  }
  WB_LOG(topo_tree, kLogLevelTrace, "\nNetwork root devices (%s - %s):\n%s\n", displayName.c_str(),
         interfaceName.c_str(), root ? root->debugDescription().c_str() : "");
}

// Bits 16, 15 and 11 are mentioned when set, while bit 9 logs a line either way. With 0x8200, bits
// 15 and 9, the log says DWDS main and a WAN link.
void TopoDiscoveryEngine::debugDumpSystemFlags(uint32_t flags) {
  WB_LOG(topo_misc, kLogLevelTrace, "system flags 0x%08X\n", flags);
  if (flags & (1u << 16)) WB_LOG(topo_misc, kLogLevelTrace, "this device is a DWDS remote\n");
  if (flags & (1u << 15)) WB_LOG(topo_misc, kLogLevelTrace, "this device is a DWDS main\n");
  WB_LOG(topo_misc, kLogLevelTrace, (flags & (1u << 9)) ? "this device has a WAN link\n" : "this device has NO WAN link\n");
  if (flags & (1u << 11)) WB_LOG(topo_misc, kLogLevelTrace, "this device has a DHCP lease\n");
}

void TopoDiscoveryEngine::debugDumpEthernetPHYStatusForWaveboxDevice(const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  std::shared_ptr<WBSetupController> controller = node ? node->config() : nullptr;
  wb::ValuePtr states;
  if (!controller || controller->copyValueForBSSetting(&states, MXPCode("bsPS")) != kMXPStatus_NoError || !states ||
      !states->asArray()) {
    WB_LOG(topo_misc, kLogLevelTrace, "no PHY states\n");
    return;
  }
  for (size_t port = 0; port < states->asArray()->count(); ++port) {
    const wb::Value* state = states->asArray()->at(port);
    // An entry that is missing or no number becomes INT32_MIN, which has no case in
    // TopoDiscovery_PHYStateText and so prints "<unknown>" without ending the dump.
    const int32_t code = state && state->asNumber() ? static_cast<int32_t>(state->asNumber()->int64Value()) : INT32_MIN;
    WB_LOG(topo_misc, kLogLevelTrace, "PHY[%d] %s\n", static_cast<int>(port), TopoDiscovery_PHYStateText(code));
  }
}

// --- Node owner and naming delegate ---

void TopoDiscoveryEngine::removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  // The lambda holds its own reference to `node`, so the node outlives the caller's until the work
  // has run or been dropped.
  queueEngineWork("removeDeviceFromTreeAndRebuild",
                  [this, node] { m_lifecycle.removeDeviceFromTreeAndRebuildInternal(node); });
}

bool TopoDiscoveryEngine::implements(NetworkDeviceDiscoveryDelegate::Operation operation) const {
  return operation == NetworkDeviceDiscoveryDelegate::Operation::NetworkDeviceInfoUpdated;
}

void TopoDiscoveryEngine::networkDeviceInfoUpdated(const wb::Ref<wb::Array>& records) {
  if (!records) return;
  // The records are the engine's own copies.
  wb::Ref<wb::Array> kept = records;
  // Captures the reference, so the records stay alive until the tree takes them on the engine
  // queue.
  queueEngineWork(nullptr, [this, kept] { m_tree.networkDeviceInfoUpdated(kept.get()); });
}

// --- TopoDiscovery ---

TopoDiscovery::TopoDiscovery(wb::Preferences* prefs) : m_engine(std::make_unique<TopoDiscoveryEngine>(this, prefs)) {}

// Must run before m_engine is released, since work still on the queue uses the engine through a
// plain pointer.
TopoDiscovery::~TopoDiscovery() { m_engine->closeOnDestruction(); }

// These accessors go straight to the engine's members without queueing. Options set just before
// startDiscovery() are therefore seen by the start it queues.
TopoDiscoveryDelegate* TopoDiscovery::delegate() const { return m_engine->delegate(); }
void TopoDiscovery::setDelegate(TopoDiscoveryDelegate* delegate) { m_engine->setDelegate(delegate); }
bool TopoDiscovery::isEditing() const { return m_engine->m_editing.load(); }
void TopoDiscovery::setEditing(bool editing) { m_engine->m_editing.store(editing); }
uint64_t TopoDiscovery::discoveryOptions() const { return m_engine->m_discoveryOptions.load(); }
void TopoDiscovery::setDiscoveryOptions(uint64_t options) { m_engine->m_discoveryOptions.store(options); }
TopoDiscoveryState TopoDiscovery::discoveryState() const {
  return static_cast<TopoDiscoveryState>(m_engine->m_discoveryState.load());
}

// Returns before discovery has started, like the other calls below that queue work. Calls made one
// after another from one thread run in that order.
void TopoDiscovery::startDiscovery() {
  m_engine->queueEngineWork("startDiscovery", [engine = m_engine.get()] { engine->startDiscoveryInternal(); });
}

// Passes true, so the setup connections close as well and the stations have to be read again after
// the next start.
void TopoDiscovery::pauseDiscovery() {
  m_engine->queueEngineWork("pauseDiscovery",
                            [engine = m_engine.get()] { engine->pauseDiscoveryAndCloseConnections(true); });
}

// Flag 2 selects the full teardown and new start, even when discovery is already running.
void TopoDiscovery::restartDiscovery() {
  m_engine->queueEngineWork("restartDiscovery",
                            [engine = m_engine.get()] { engine->startDiscoveryInternalWithFlags(2); });
}

void TopoDiscovery::refreshCurrentTopoForNoGoodReasonBecauseIWasToldToDoThis() {
  m_engine->queueEngineWork("refreshCurrentTopoForNoGoodReasonBecauseIWasToldToDoThis",
                            [engine = m_engine.get()] { engine->refreshCurrentTopoInternal(); });
}

void TopoDiscovery::completeDiscoveryForBaseStation(const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  m_engine->queueEngineWork("completeDiscoveryForBaseStation", [engine = m_engine.get(), node] {
    engine->m_lifecycle.startAsyncTopoDiscoveryForBase(node);
  });
}

void TopoDiscovery::completeDiscoveryForUnreadDevices() {
  m_engine->queueEngineWork("completeDiscoveryForUnreadDevices",
                            [engine = m_engine.get()] { engine->completeDiscoveryForUnreadDevicesInternal(); });
}

void TopoDiscovery::setCurrentNetworkInterface(const std::string& interfaceName) {
  m_engine->queueEngineWork("setCurrentNetworkInterface", [engine = m_engine.get(), interfaceName] {
    engine->setCurrentNetworkInterfaceInternal(interfaceName);
  });
}

void TopoDiscovery::checkAllFirmwareUpdateAvailability() {
  m_engine->queueEngineWork("checkAllFirmwareUpdateAvailability",
                            [engine = m_engine.get()] { engine->m_lifecycle.checkAllFirmwareUpdateAvailability(); });
}

void TopoDiscovery::removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  m_engine->removeDeviceFromTreeAndRebuild(node);
}

void TopoDiscovery::deviceRemovedDuringConfiguration(const wb::Dictionary* record) {
  // Keeps a reference of its own because the work runs after the caller has returned. The cast is
  // there because retain() takes a non-const pointer; the record is passed on, not changed here.
  wb::Ref<wb::Dictionary> kept = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(record));
  m_engine->queueEngineWork("deviceRemovedDuringConfiguration", [engine = m_engine.get(), kept] {
    engine->m_lifecycle.deviceRemovedDuringConfigurationInternal(kept.get());
  });
}

void TopoDiscovery::refreshBaseStationNodesWithProductID(uint32_t productID) {
  m_engine->queueEngineWork("refreshBaseStationNodesWithProductID", [engine = m_engine.get(), productID] {
    engine->m_lifecycle.refreshBaseStationNodesWithProductIDInternal(productID);
  });
}

void TopoDiscovery::debugDumpDeviceTree() {
  // A null name, so that the dump leaves no "API entry" line in the log.
  m_engine->queueEngineWork(nullptr, [engine = m_engine.get()] { engine->debugDumpDeviceTreeInternal(); });
}

std::string TopoDiscovery::currentNetworkInterface() const { return m_engine->currentNetworkInterface(); }

// Answers at once through the api queue, without waiting for queued engine work, so a pause just
// requested may not show in the count yet.
int TopoDiscovery::numPausedNodes() const {
  WB_LOG(topo_misc, kLogLevelTrace, "numPausedNodes: API entry\n");
  const int count = m_engine->numPausedNodes();
  WB_LOG(topo_misc, kLogLevelTrace, "numPausedNodes = %d\n", count);
  return count;
}

int TopoDiscovery::numNodesWaitingForRemoval() const {
  WB_LOG(topo_misc, kLogLevelTrace, "numNodesWaitingForRemoval: API entry\n");
  const int count = m_engine->numNodesWaitingForRemoval();
  WB_LOG(topo_misc, kLogLevelTrace, "numWaitingNodes = %d\n", count);
  return count;
}

int TopoDiscovery::numNodesTooBusyToCancel() const {
  WB_LOG(topo_misc, kLogLevelTrace, "numNodesTooBusyToCancel: API entry\n");
  const int count = m_engine->numNodesTooBusyToCancel();
  WB_LOG(topo_misc, kLogLevelTrace, "num(Too)BusyNodes = %d\n", count);
  return count;
}

// Off the engine queue these four give what exists now: null or empty tables until the engine has
// made a topology. Asking does not create one.
std::shared_ptr<TopoInternetNode> TopoDiscovery::internetNode() { return m_engine->internetNode(); }
TopoStationsByMAC TopoDiscovery::baseStationNodes() { return m_engine->baseStationNodes(); }
TopoStationsByMAC TopoDiscovery::primaryBaseStationNodes() { return m_engine->primaryBaseStationNodes(); }
TopoStationsByMAC TopoDiscovery::gatewayDeviceNodes() { return m_engine->gatewayDeviceNodes(); }

void TopoDiscovery::moveSavedTopos() {
  WB_LOG(topo_misc, kLogLevelTrace, "moveSavedTopos: API entry\n");
  // Uses no engine object, so it cannot rely on the constructor having made the queues, and it
  // adds to the group directly instead of through queueEngineWork.
  TopoDiscoveryEngine::initalizeQueues();
  DispatchGroup_Async(TopoDiscoveryEngine::engineGroup(), TopoDiscoveryEngine::engineQueue(),
                      [] { TopoDiscoveryEngine::moveSavedToposInternal(); });
  // Waits so that the move is normally finished on return, on the main thread too. When the bound
  // runs out it returns all the same, with the move still going on.
  TopoDiscovery_WaitForEngine("moveSavedTopos", true, kTopoMainThreadEngineWaitBound);
}
