// The watchdog that has DNS-SD reconfirm base stations gone quiet, the
// firmware availability of each base station, and the disk-task controller
// of a base station whose disk task runs.
#include "topology/engine/topo_discovery_lifecycle.h"

#include "core/log/log.h"
#include "device/discovery/mxp_browser_session.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_disk_task_controller.h"
#include "topology/engine/topo_setup_progress.h"
#include "topology/engine/topo_software_update.h"

// Periodic and on-demand upkeep of base station nodes already in the tree. The watchdog picks
// nodes that were read successfully but have been silent too long and passes their records on for
// reconfirmation. The firmware check collects versions, asks the update feed about them and stores
// the answer in the node's setup controller. Controllers are used in main-thread blocks that the
// caller waits for, so results come back through locals.
WB_LOG_CATEGORY_EXTERN(topo_misc);

using wb::Dictionary;
using wb::Ref;

void TopoDiscoveryLifecycle::watchdogTimer() {
  // Without a browser session or outside the running state there is nothing to reconfirm with, so
  // the pass ends before visiting a node.
  if (!m_engine.m_mxpBrowserSession || m_engine.m_discoveryState.load() != kTopoDiscoveryState_Running) return;
  const double now = Clock_WallSecondsSince2001();
  const double quietFor = std::chrono::duration<double>(kTopoReconfirmAfter).count();
  for (const auto& entry : m_engine.baseStationNodes()) {
    const NodePtr& node = entry.second;
    // Silence says something only about a station that was read; nodes in another read state are
    // left alone.
    if (node->configReadStatus() != kTopoConfigRead_OK) continue;
    bool editing = false;
    std::optional<double> lastHeard;
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      if (auto controller = node->config()) {
        editing = controller->isEditing();
        lastHeard = controller->lastHeardFromDevice();
      }
    });
    // A node being edited, or one with no recorded contact, is passed over. The limit itself still
    // counts as heard: were it 60 s, a silence of 60 s would pass and one of 61 s would be
    // reconfirmed.
    if (editing || !lastHeard || now - *lastHeard <= quietFor) continue;
    WB_LOG(topo_misc, kLogLevelTrace, "reconfirming: %s last heard: %.0f s ago\n", node->description().c_str(),
           now - *lastHeard);
    reconfirmRecord(node->info().get());
  }
}

void TopoDiscoveryLifecycle::reconfirmRecord(const Dictionary* record) {
  // A callback set here replaces the DNS-SD request entirely, so its result is not checked below.
  if (m_reconfirm) {
    m_reconfirm(record);
    return;
  }
  if (!m_engine.m_mxpBrowserSession) return;
  const MXPStatus status = MXPBrowserSession_ReconfirmDevice(m_engine.m_mxpBrowserSession, record);
  // A failure is only logged. The node is not changed, so a later watchdog pass can pick it again.
  if (status != kMXPStatus_NoError) WB_LOG(topo_misc, kLogLevelWarning, "### reconfirm failed: %d\n", status);
}

void TopoDiscoveryLifecycle::checkFirmwareUpdateAvailability(const NodePtr& node) {
  if (!node) return;
  const Ref<Dictionary> record = node->info();
  if (!record) return;
  Ref<Dictionary> versions;
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    if (auto controller = node->config()) {
      if (BSRef device = controller->bsRef()) versions = FirmwareVersionService_CopyRecordVersionInfo(device);
    }
  });
  // Versions from the live device come first; the record serves when there is no controller, no
  // device reference or no version information from it.
  if (!versions) versions = FirmwareVersionService_CopyDeviceVersionInfo(record.get());
  const std::shared_ptr<UpdateFeed> feed = UpdateFeed_Get();
  if (!versions || !feed) return;
  const uint32_t flags = feed->getFeedFlags(false);
  // Stays null unless the feed reports an update and the version is text. The null is still handed
  // to the controller below.
  Ref<wb::String> newest;
  if (feed->isFirmwareUpdateAvailable(flags, versions.get())) {
    if (const wb::Value* version = versions->get("version"); version && version->asString()) {
      newest = wb::String::create(version->asString()->str());
    }
  }
  const Ref<Dictionary> retired = feed->copyRetiredFirmwareUpdateInfo(flags, versions.get());
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    // Fetched anew, since the controller seen in the first block need not be there any more.
    if (auto controller = node->config()) {
      controller->setNewestFirmwareVersion(newest.get());
      controller->setRetiredFWInfo(retired.get());
    }
  });
  // The delegate is called just for retired firmware; an ordinary update only changes the
  // controller's value.
  if (retired) m_engine.invokeDelegateWithRequiredFirmwareUpdateAvailabilityChanged(node->context());
}

void TopoDiscoveryLifecycle::checkAllFirmwareUpdateAvailability() {
  for (const auto& [key, node] : m_engine.baseStationNodes()) checkFirmwareUpdateAvailability(node);
}

// The node must not be null. Calling this again while a disk task is attached does nothing, and if
// no task controller could be made, a later call may try again.
void TopoDiscoveryLifecycle::checkForInProgressDiskTasks(const NodePtr& node) {
  // The controller is an interface object: made and given its layer on the
  // main thread, once per running disk task.
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    auto controller = node->config();
    if (!controller || controller->taskState() != kTopoTaskState_DiskTask || node->diskTask()) return;
    std::shared_ptr<DiskTaskController> task = DiskTaskController_InitTaskStatusWithController(controller);
    if (!task) return;
    task->setTopoUIObject(node->context());
    node->setDiskTask(std::move(task));
  });
}

// Counterpart of checkForInProgressDiskTasks: clearing the node's task lets a later disk task get
// a controller of its own.
void TopoDiscoveryLifecycle::completeInProgressDiskTasks(const NodePtr& node) {
  if (!node->diskTask()) return;
  // The controller is dropped where it was made.
  TopoDiscoveryEngine::runOnMainAndWait([&] { node->setDiskTask(nullptr); });
}
