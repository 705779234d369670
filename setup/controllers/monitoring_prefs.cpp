/*
 * Holds the registered recorder in an atomic pointer and forwards requests to it.
 */
#include "setup/controllers/monitoring_prefs.h"

#include <atomic>

namespace {
std::atomic<MonitoringPrefsRecorder> g_recorder{nullptr};
}  // namespace

void MonitoringPrefs_SetRecorder(MonitoringPrefsRecorder recorder) { g_recorder.store(recorder); }

MXPStatus MonitoringPrefs_RecordConfiguredDevice(const wb::Dictionary* record, bool notifyAgent) {
  // One load serves both the null test and the call, so a removal cannot come between them.
  MonitoringPrefsRecorder recorder = g_recorder.load();
  if (!recorder) return kMXPStatus_Unsupported;
  return recorder(record, notifyAgent);
}
