#pragma once
// The service that adds a configured base station to the devices the
// background monitoring agent watches. The settings document's records
// (document/records/monitoring_prefs_record.*) implement it and register it
// at start-up; the setup controller calls it after a setup that succeeded.
// Main thread.
#include "host/status.h"
#include "host/values/value.h"

// The implementation's signature: (device record, tell the agent) -> status.
using MonitoringPrefsRecorder = MXPStatus (*)(const wb::Dictionary* record, bool notifyAgent);

// Registers the implementation (null removes it).
void MonitoringPrefs_SetRecorder(MonitoringPrefsRecorder recorder);
// The registered implementation's status; -6735 while none is registered.
MXPStatus MonitoringPrefs_RecordConfiguredDevice(const wb::Dictionary* record, bool notifyAgent);
