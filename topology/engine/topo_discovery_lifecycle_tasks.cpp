// Setup-controller progress: the end of a read, tasks and setups that pause
// a base station while the process holds an activity, their completions,
// disk-task progress and the busy state; and the settings functions nodes
// hand on to the engine's delegate.
#include "topology/engine/topo_discovery_lifecycle.h"

#include "core/log/log.h"
#include "host/notify/notification_center.h"
#include "host/runtime/main_loop.h"
#include "settings/settings_context.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle_internal.h"
#include "topology/engine/topo_setup_progress.h"

// Brings reports of setup controllers from the main thread to the engine queue and turns them into
// node status, tree changes and delegate calls. SetupDelegate finds the node and copies the
// parameters, and setupProgressUpdated picks the handler by selector. A start pauses the node and
// begins an activity under the controller's pointer; the completion settles the node's status and
// ends the activity under the same pointer, so the two must come from the same controller. The
// engine's sudden-termination flag is refreshed after each begin and end.
WB_LOG_CATEGORY_EXTERN(topo_misc);

using wb::Dictionary;
using wb::Ref;

// The engine as a setup delegate of the controllers it reads: on the main
// thread it copies each report and queues its handling on the engine queue.
class TopoDiscoveryLifecycle::SetupDelegate final : public SetupUIDelegate {
 public:
  // Holds the anchor and not the lifecycle itself, so a controller may keep this delegate after
  // the lifecycle has gone; queue() then finds a null pointer and drops the report.
  explicit SetupDelegate(std::shared_ptr<TopoLifecycleAnchor> anchor) : m_anchor(std::move(anchor)) {}

  // Must name exactly the operations overridden below; an override left out here would be declared
  // unsupported.
  bool implements(Operation operation) const override {
    return operation == Operation::ProgressUpdated || operation == Operation::RPCResponse ||
           operation == Operation::MonitoredSettingChanged;
  }

  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status, const Dictionary* params,
                                                        WBSetupController* controller) override {
    // Other selectors are dropped on the main thread, before anything is copied or queued. The
    // list mirrors the switch in setupProgressUpdated, so a new selector has to be added to both.
    switch (selector) {
      case kTopoSetupProgress_BusyStateChanged:
      case kTopoSetupProgress_SetupStart:
      case kTopoSetupProgress_SetupComplete:
      case kTopoSetupProgress_ReadStart:
      case kTopoSetupProgress_ReadComplete:
      case kTopoSetupProgress_TaskStart:
      case kTopoSetupProgress_TaskComplete:
      case kTopoSetupProgress_DiskTaskProgress:
        break;
      default:
        return;
    }
    // The handler gets the node, the copy and the controller's identity from queue(), so it
    // captures nothing that belongs to the caller.
    queue(controller, params, [selector, status](TopoDiscoveryLifecycle& self, const NodePtr& node,
                                                  const Dictionary* copy, const void* identity) {
      self.setupProgressUpdated(selector, status, copy, node, identity);
    });
  }

  void setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus status, int64_t selector,
                                                                      const Dictionary* response,
                                                                      WBSetupController* controller) override {
    // Responses to other selectors end here, before the cost of a copy.
    if (selector != 1) return;
    queue(controller, response, [status, selector](TopoDiscoveryLifecycle& self, const NodePtr& node,
                                                    const Dictionary* copy, const void*) {
      self.tree().setupRPCResponse(status, selector, copy, node);
    });
  }

  void setupMonitoredSettingChangedParamDictForController(MXPStatus, const Dictionary* params,
                                                          WBSetupController* controller) override {
    queue(controller, params, [](TopoDiscoveryLifecycle& self, const NodePtr& node, const Dictionary* copy,
                                 const void*) { self.setupMonitoredSettingChanged(copy, node); });
  }

 private:
  using Handler = std::function<void(TopoDiscoveryLifecycle&, const NodePtr&, const Dictionary*, const void*)>;

  // The node a topology controller belongs to (its context), while it lives.
  static NodePtr nodeOf(WBSetupController* controller) {
    // The context is cast without a check, so a controller that uses this delegate must have a
    // TopoWaveboxDeviceNode, or null, as its context.
    auto* node = controller ? static_cast<TopoWaveboxDeviceNode*>(controller->context()) : nullptr;
    if (!node) return nullptr;
    // Turns the bare pointer into shared ownership, which keeps the node alive until the queued
    // handler has run. The result is null when its last owner has already let go.
    return std::static_pointer_cast<TopoWaveboxDeviceNode>(node->weak_from_this().lock());
  }

  // Does everything that needs the controller or the caller's dictionary now, on the calling
  // thread; the handler later works on its own copies. The node may be null, and the handlers
  // check for that.
  void queue(WBSetupController* controller, const Dictionary* params, Handler handler) {
    NodePtr node = nodeOf(controller);
    Ref<Dictionary> copy;
    if (params) {
      // A deep copy, because the caller may change or free its dictionary as soon as this returns,
      // while the handler runs later on another thread.
      wb::ValuePtr immutable = wb::ValueDeepCopy(params, wb::Mutability::Immutable);
      copy = Ref<Dictionary>::retain(immutable->asDictionary());
    }
    // Kept as a plain address for matching a start with its completion. The controller may be gone
    // by the time the handler runs, so it must not be dereferenced there.
    const void* identity = controller;
    // Held across both the test and the queueing, so the pointer cannot be cleared under this lock
    // between the two.
    std::lock_guard<std::mutex> hold(m_anchor->lock);
    TopoDiscoveryLifecycle* self = m_anchor->lifecycle;
    if (!self) return;
    // self is captured bare, so the lifecycle has to outlive the work queued here.
    m_anchor->engine->queueEngineWork(nullptr, [self, node, copy, identity, handler = std::move(handler)] {
      handler(*self, node, copy.get(), identity);
    });
  }

  const std::shared_ptr<TopoLifecycleAnchor> m_anchor;
};

// Made on first use and then shared by all callers. The lock keeps two simultaneous first calls
// from making two delegates.
std::shared_ptr<SetupUIDelegate> TopoDiscoveryLifecycle::setupDelegate() {
  std::lock_guard<std::mutex> hold(m_anchor->lock);
  if (!m_setupDelegate) m_setupDelegate = std::make_shared<SetupDelegate>(m_anchor);
  return m_setupDelegate;
}

void TopoDiscoveryLifecycle::setupProgressUpdated(uint32_t selector, MXPStatus status, const Dictionary* params,
                                                  const NodePtr& node, const void* controller) {
  // Task and setup reports carry their details in this nested dictionary, while busy-state reports
  // have their number directly in params.
  const Dictionary* dictionary = TopoLifecycle_Dictionary(params, kTopoProgressKey_DictionaryParameter);
  switch (selector) {
    case kTopoSetupProgress_BusyStateChanged:
      handleBusyStateChange(params, node);
      break;
    case kTopoSetupProgress_SetupStart:
      handleSetupStart(node, controller);
      break;
    case kTopoSetupProgress_SetupComplete:
      handleSetupComplete(status, dictionary, node, controller);
      break;
    case kTopoSetupProgress_ReadStart:
      WB_LOG(topo_misc, kLogLevelTrace, "eBSConfigurationProgressSelector_ReadStart for '%s' with a status of %d\n",
             TopoLifecycle_Text(params ? params->get(kTopoProgressKey_StringParameter) : nullptr).c_str(), status);
      break;
    case kTopoSetupProgress_ReadComplete:
      WB_LOG(topo_misc, kLogLevelTrace, "eBSConfigurationProgressSelector_ReadComplete for '%s' with a status of %d\n",
             TopoLifecycle_Text(params ? params->get(kTopoProgressKey_StringParameter) : nullptr).c_str(), status);
      readBSConfigResultReadyForController(status, node);
      break;
    case kTopoSetupProgress_TaskStart:
      handleTaskStart(dictionary, node, controller);
      break;
    case kTopoSetupProgress_TaskComplete:
      handleTaskComplete(status, dictionary, node, controller);
      break;
    case kTopoSetupProgress_DiskTaskProgress:
      handleDiskTaskProgress(node);
      break;
    default:
      break;
  }
}

// The name is copied, since the post runs later. The sender is the engine's outer object, which
// lets observers filter by the discovery object they know.
void TopoDiscoveryLifecycle::postOnMainThread(const char* name) {
  const void* sender = m_engine.m_outer;
  std::string posted = name;
  MainLoop_Post([sender, posted] { wb::NotificationCenter::Default().post(posted, sender, nullptr); });
}

// Shared by task and setup starts. The activity begins before the status changes, so it is already
// held when the delegate and the observers learn of the pause.
void TopoDiscoveryLifecycle::pauseNode(const NodePtr& node, const void* controller, const std::string& reason) {
  m_taskActivity.taskBegan(controller, reason);
  // Read back instead of set to true, because the activity is shared between controllers and its
  // holder knows the combined state.
  m_engine.m_suddenTerminationDisabled = m_taskActivity.suddenTerminationDisabled();
  m_engine.setConfigReadStatusForNode(kTopoConfigRead_Paused, node);
  m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
  postOnMainThread(kTopoDiscoveryPausedNodesUpdatedNotification);
}

void TopoDiscoveryLifecycle::handleTaskStart(const Dictionary* params, const NodePtr& node, const void* controller) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "handleBaseStationTaskStart\n");
  // -1 stands for a report without a state, which sends the question to the controller.
  int64_t state = TopoLifecycle_Integer(params, kTopoTaskStartKey_TaskState, -1);
  if (state >= 0) {
    WB_LOG(topo_misc, kLogLevelTrace, "base is %s TaskStart_TaskState: %d\n", node->description().c_str(),
           static_cast<int>(state));
  } else {
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      auto config = node->config();
      // A node without a controller counts as idle, and idle is still paused below; only a disk
      // task escapes the pause.
      state = config ? config->taskState() : kTopoTaskState_Idle;
    });
    WB_LOG(topo_misc, kLogLevelTrace, "base is %s [controller taskState]: %d\n", node->description().c_str(),
           static_cast<int>(state));
  }
  // Disk tasks leave the node alone; their progress comes separately.
  if (state == kTopoTaskState_DiskTask) return;
  // Noted at the start because the completion needs it: even a successful restore must then take
  // the removal path and not the one that returns the node to OK.
  if (state == kTopoTaskState_RestoreDefaults) m_engine.setRemoveOnTaskCompleteForNode(true, node);
  // The number in the reason is the task state: state 5 gives "Uninterruptible Base Station Task
  // (5)".
  pauseNode(node, controller, "Uninterruptible Base Station Task (" + std::to_string(state) + ")");
}

void TopoDiscoveryLifecycle::handleSetupStart(const NodePtr& node, const void* controller) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "handleBaseStationSetupStart: base is %s\n", node->description().c_str());
  pauseNode(node, controller, "Uninterruptible Base Station Configuration");
}

// Chooses the node's fate from status, removal mark and task state, then ends the activity. The
// ending lies outside the node check, so a node that has vanished meanwhile cannot leave the
// activity held.
void TopoDiscoveryLifecycle::handleTaskComplete(MXPStatus status, const Dictionary* params, const NodePtr& node,
                                                const void* controller) {
  WB_LOG(topo_misc, kLogLevelTrace, "handleBaseStationTaskComplete\n");
  // A setup's completion may carry no state. It then counts as idle, and a failure ends in the
  // last branch as a write error.
  const int64_t state = TopoLifecycle_Integer(params, kTopoTaskCompleteKey_TaskState, kTopoTaskState_Idle);
  if (node) {
    WB_LOG(topo_misc, kLogLevelTrace, "base is %s\n", node->description().c_str());
    bool reportChange = true;
    // Cancelling counts as success. A node marked for removal is kept out even with status 0, so a
    // successful restore goes on to the last branch.
    if ((status == kMXPStatus_NoError || status == kMXPStatus_Cancelled) && !node->removeOnTaskComplete()) {
      // Set before the rebuild, so that the rebuild finds this node as read and not as paused.
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_OK, node);
      completeInProgressDiskTasks(node);
      m_tree.constructDeviceTreeForAllCompletedNodesDueToNode(node);
    } else if (state == kTopoTaskState_Restart) {
      // The delegate gets no error and no "missing" here, just the change report below.
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_NotFound, node);
    } else if (state == kTopoTaskState_DiskTask) {
      const Dictionary* disk = TopoLifecycle_Dictionary(params, kTopoTaskCompleteKey_DiskTaskDict);
      // Each key tells which disk task failed. The node's status is left alone, since a disk task
      // did not pause it.
      const struct {
        const char* key;
        uint32_t code;
      } diskTasks[] = {{"deSt", kTopoTaskCode_EraseDisk}, {"daSt", kTopoTaskCode_ArchiveDisk},
                       {"dmSt", kTopoTaskCode_MigrateDisk}};
      for (const auto& task : diskTasks) {
        // The first key found wins and ends the loop, so at most one task error is sent. Without a
        // dictionary or a known key none is sent, but the change is still reported.
        if (!disk || !disk->get(task.key)) continue;
        m_engine.invokeDelegateWithTopologyNodeHadTaskErrorTaskCodeStatus(node, task.code, status);
        break;
      }
    } else if (state == kTopoTaskState_UploadFirmware) {
      // After a failed upload the station counts as read again instead of missing.
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_OK, node);
    } else {
      // Cleared so that a later task on the same node does not remove it by mistake.
      m_engine.setRemoveOnTaskCompleteForNode(false, node);
      m_engine.setConfigReadStatusForNode(kTopoConfigRead_NotFound, node);
      TopoDiscoveryEngine::runOnMainAndWait([&] {
        // Without its record the node is not set to Failed by a read error that arrives
        // afterwards.
        if (auto config = node->config()) config->setHailnetRecord(nullptr);
      });
      // Reached for a restore that succeeded as well as one that failed; both close the sheet and
      // remove the station.
      if (state == kTopoTaskState_RestoreDefaults) {
        postOnMainThread(kTopoModalSheetDoneNotification);
        removeDeviceFromTreeAndRebuildInternal(node);
        m_engine.updateInternetNodeStats();
        // The node has left the tree, so no change is reported for it.
        reportChange = false;
      } else {
        // A settings write that fails with -6753 thus gives the delegate the write error, then
        // "missing", then "changed".
        m_engine.invokeDelegateWithTopologyNodeHadWriteErrorStatus(node, status);
        m_engine.invokeDelegateWithTopologyNodeHasGoneMissing(node);
      }
    }
    if (reportChange) {
      m_engine.updateInternetNodeStats();
      checkFirmwareUpdateAvailability(node);
      m_engine.invokeDelegateWithTopologyNodeWasChanged(node);
    }
  }
  postOnMainThread(kTopoDiscoveryPausedNodesUpdatedNotification);
  // Also called for disk tasks, whose start began no activity, so it must cope with a controller
  // it has no entry for.
  m_taskActivity.taskEnded(controller);
  m_engine.m_suddenTerminationDisabled = m_taskActivity.suddenTerminationDisabled();
}

// Handles the station that the setup replaced first, so the delegate hears of its loss before the
// completion of the new one. The rest is the same as for a task.
void TopoDiscoveryLifecycle::handleSetupComplete(MXPStatus status, const Dictionary* params, const NodePtr& node,
                                                 const void* controller) {
  WB_LOG(topo_misc, kLogLevelTrace, "handleBaseStationSetupComplete status: %d\n", status);
  if (const Dictionary* removed = TopoLifecycle_Dictionary(params, kTopoSetupCompleteKey_RemovedBase)) {
    deviceRemovedDuringConfigurationInternal(removed);
  }
  handleTaskComplete(status, params, node, controller);
}

void TopoDiscoveryLifecycle::handleDiskTaskProgress(const NodePtr& node) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "handleBaseStationDiskTaskProgress: base is %s\n", node->description().c_str());
  // A node that is paused, failed or not found is skipped; its disk tasks are looked at once it is
  // OK.
  if (node->configReadStatus() == kTopoConfigRead_OK) checkForInProgressDiskTasks(node);
}

void TopoDiscoveryLifecycle::handleBusyStateChange(const Dictionary* params, const NodePtr& node) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "handBaseStationSetupControllBusyStateChange: base is %s\n",
         node->description().c_str());
  // A missing number, or a value of another type, falls back to 0 and so counts as not busy.
  const bool tooBusy =
      TopoLifecycle_Integer(params, kTopoProgressKey_NumberParameter, 0) == kTopoSetupBusyState_NotInterruptible;
  // Changes to the list go through apiSync, because the discovery's public counts read it too.
  TopoDiscoveryEngine::apiSync([&] {
    if (tooBusy) {
      // Repeated reports add the node again. std::erase removes all its entries at once, so two
      // busy reports and one idle report leave none.
      m_engine.m_tooBusyToCancelNodes.push_back(node);
    } else {
      std::erase(m_engine.m_tooBusyToCancelNodes, node);
    }
  });
}

// Refuses a call without a function selector before it looks at the delegate, so a bad argument is
// reported as such even when no delegate is set.
MXPStatus TopoDiscoveryLifecycle::callbackFunctionWithParamDict(const Dictionary* params) {
  if (!params || !params->get(kSettingsCallbackParamKey_FunctionSelector)) return kMXPStatus_BadArgument;
  // The interface is optional for a delegate. dynamic_cast gives null for one that lacks it and
  // also for a null delegate, so both end as unsupported.
  auto* performer = dynamic_cast<SettingsFunctionDelegate*>(m_engine.delegate());
  if (!performer) return kMXPStatus_Unsupported;
  return performer->callbackFunctionWithParamDict(params);
}
