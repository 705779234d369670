// Queued workers of the context itself: the monitoring check and the
// device-side cancel of a disk task.
#include "engines/configuration/bs_configuration_internal.h"

namespace {

// Nobody waits for this worker's status, so a failure goes only to the log. Cancellation is looked
// at once, before the check starts. The settings write calls the same check directly, since it
// already runs on a worker.
void __BSConfiguration_CheckMonitoringStateSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_CheckMonitoringStateSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  if (__AsyncContext_WasCancelled(request)) {
    WB_LOG(bs_config, kLogLevelNotice, "monitoring check cancelled before it started\n");
    return;
  }
  const MXPStatus status = _BSConfiguration_CheckMonitoringStateSync(request->context);
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### monitoring check: %#m\n", status);
}

void __BSConfiguration_CancelDiskTaskSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_CancelDiskTaskSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  BSConfigurationContextRef context = request->context;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!target) return;
  const char* function = nullptr;
  // The task code is read once and picks the matching call, so kMXPTaskCode_EraseDisk sends
  // "diskd.cancelEraseDisk". For a code outside these three the worker returns without calling the
  // device.
  switch (context->taskCode.load(std::memory_order_acquire)) {
    case kMXPTaskCode_ArchiveDisk: function = "diskd.cancelArchiveDisk"; break;
    case kMXPTaskCode_MigrateDisk: function = "diskd.cancelMigrateDisk"; break;
    case kMXPTaskCode_EraseDisk: function = "diskd.cancelEraseDisk"; break;
    default: return;
  }
  // The device reports the end of the task through monitoring.
  const MXPStatus status = BSCallRPC(target, function);
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### %s: %#m\n", function, status);
}

}  // namespace

// The status returned tells only whether the worker was queued; the outcome of the check itself is
// not passed back.
MXPStatus _BSConfiguration_CheckMonitoringStateAsync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CheckMonitoringStateAsync\n");
  return _BSConfiguration_QueueWorker(context, nullptr, __BSConfiguration_CheckMonitoringStateSync,
                                      "_BSConfiguration_CheckMonitoringStateAsync");
}

// Success means the cancel was queued, not that the disk task has stopped. The task to cancel is
// chosen when the worker runs, not at this call.
MXPStatus _BSConfiguration_CancelDiskTaskAsync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CancelDiskTaskAsync\n");
  return _BSConfiguration_QueueWorker(context, nullptr, __BSConfiguration_CancelDiskTaskSync,
                                      "_BSConfiguration_CancelDiskTaskAsync");
}
