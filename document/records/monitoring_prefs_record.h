#pragma once
// The record of the base stations configured on this computer, which the
// background monitoring agent watches: the application's default
// "configuredWaveboxIDs" ({MAC address: {"deviceName", "monitorProblems"}})
// and, when the agent is to hear of it, the same dictionary as "monitorFilter"
// of the agent's domain "com.vanto.wavebox.agent", followed by the
// distributed notification "com.vanto.wavebox.agent". The implementation of
// MonitoringPrefs_RecordConfiguredDevice (setup/controllers/monitoring_prefs.h).
// Any thread; the preferences and the center serialise their own work.
#include "host/notify/distributed_notifications.h"
#include "host/prefs/preferences.h"
#include "host/status.h"
#include "host/values/value.h"

inline constexpr char kMonitoringPrefs_ConfiguredDevicesKey[] = "configuredWaveboxIDs";
inline constexpr char kMonitoringPrefs_AgentDomain[] = "com.vanto.wavebox.agent";
inline constexpr char kMonitoringPrefs_AgentFilterKey[] = "monitorFilter";
inline constexpr char kMonitoringPrefs_AgentNotification[] = "com.vanto.wavebox.agent";
inline constexpr char kMonitoringPrefs_DeviceNameKey[] = "deviceName";
inline constexpr char kMonitoringPrefs_MonitorProblemsKey[] = "monitorProblems";

// Registers the implementation below over the program's preferences and the
// session's distributed notifications; the application does so at start-up.
void MonitoringPrefsRecord_Register();

// Records the device of a browse record: its MAC address is "raMA" at the
// record's top level or, when absent there, under its "txt"; its name is
// "name". -6705 without a record; -6727 when the address or the name is
// absent, -6756 when the address is no string, -6728 when it is empty; else
// 0 (also when the agent's domain cannot be stored: the agent is then not
// told). An earlier entry of the same address is replaced.
MXPStatus MonitoringPrefsRecord_RecordConfiguredDevice(wb::Preferences& preferences,
                                                       wb::DistributedNotificationCenter& center,
                                                       const wb::Dictionary* record, bool notifyAgent);
