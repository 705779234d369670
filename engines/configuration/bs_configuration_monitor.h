#pragma once
// Monitoring the target device: the channel that tells the interface of the
// changes a base station makes by itself. Every event goes to the interface
// raw (report 133); watched settings are re-read on the serial queue and
// reported when their value changed (32); device log lines of new clients
// and leases re-read the client and lease lists; disk task entries give
// progress (30) and make the disk task the context's task or end it (27, 28).
// Opening and closing the channel is reported with 31.
//
// Threads: the channel's callback runs on the main thread and makes the disk
// task state changes there; everything that talks to the device is queued
// on the context's serial queue, except opening a channel, which blocks its
// caller (workers only). The check of the monitoring state runs where it is
// called: on the serial queue, or on the main thread at a disk task's end,
// where it only ever stops the channel.
#include "engines/configuration/bs_configuration_internal.h"

// Request parameters of a setting re-read.
inline constexpr char kAsyncParam_Refresh_BSSetting[] = "kAsyncParam_Refresh_BSSetting";
inline constexpr char kAsyncParam_Refresh_Notify[] = "kAsyncParam_Refresh_Notify";

// Keys of the setting-change report (32).
inline constexpr char kBSConfigurationRefreshBSSettingKey_BSSetting[] = "kBSConfigurationRefreshBSSettingKey_BSSetting";
inline constexpr char kBSConfigurationRefreshBSSettingKey_Value[] = "kBSConfigurationRefreshBSSettingKey_Value";

// Keys of a disk task status dictionary that the engine adds or reads.
inline constexpr char kBSConfigurationDiskTask_TimeEstimate[] = "timeEstimate";
inline constexpr char kBSConfigurationDiskTask_BytesDone[] = "bytesDone";
inline constexpr char kBSConfigurationDiskTask_BytesTotal[] = "bytesTotal";

// The string parameters of report 31.
inline constexpr char kBSConfigurationMonitoring_Starting[] = "starting";
inline constexpr char kBSConfigurationMonitoring_Stopping[] = "stopping";

// The event filter a channel is opened with: {"filters": {K: {}}} for every
// property the engine asks the device to report, in the device's order.
wb::Ref<wb::Dictionary> _BSConfiguration_CopyMonitoringFilter();

// -6705 without a target handle. A device with "AMon" and no open channel
// gets one (blocks the calling worker while it connects); a device without
// "AMon", or one already monitored, gives 0. Report 31 ("starting") carries
// the result in every case.
MXPStatus _BSConfiguration_StartMonitoring(BSConfigurationContextRef context);
// -6705 without a target handle; else an open channel is stopped and 0.
// Report 31 ("stopping") carries the result.
MXPStatus _BSConfiguration_StopMonitoring(BSConfigurationContextRef context);

// The channel's callback (main thread), refcon the context.
void __MXPMonitoringForPropertiesCallback(MXPStatus status, const wb::Dictionary& event, void* refcon);

// Queues a re-read of one setting; with `notify` a change is reported (32).
// -6705 for code 0, a bad context or one without queue or group.
MXPStatus _BSConfiguration_HandleBSSettingChangedAsync(BSConfigurationContextRef context, MXPPropertyCode setting,
                                                       bool notify);
// The same re-read at once, on the calling worker (its change report comes
// before whatever the worker reports next). -6705 as above.
MXPStatus _BSConfiguration_HandleBSSettingChangedSyncNow(BSConfigurationContextRef context, MXPPropertyCode setting,
                                                         bool notify);
// A device log line: ": Associated", ": Rotated" or ": DHCPACK" re-reads the
// client list ("raSL") and, when the device serves DHCP ("raDS" as read),
// the lease list ("dhSL"), both with notification; any other line is
// ignored. -6705 for a bad context, no target handle or a value that is no
// string.
MXPStatus _BSConfiguration_HandleLogMessageAsync(BSConfigurationContextRef context, const wb::Value* message);

// Seconds remaining of a disk task from its entry {code: status} and the
// context's transfer-rate estimator (made on first need). The out value
// starts at 0; -6727 for a zero total or while no estimate can be made;
// failures reading the byte counts are returned. Main thread.
MXPStatus _BSConfiguration_CopyDiskTaskTimeEstimate(BSConfigurationContextRef context, const wb::Dictionary* entry,
                                                    MXPPropertyCode code, uint64_t* outSeconds);

// After a read: a disk task the device runs ("SySt" device whose status
// lists "TaIP") becomes the context's task, state 6 with the task's code,
// and report 27 (new task false). Nothing when the context is in state 6
// already, or for a bad context or one without target handle; a task state
// that cannot be claimed is logged.
void _BSConfiguration_CheckForProperTaskState(BSConfigurationContextRef context);

// After a cancel: a disk task whose end monitoring was to bring leaves the
// context when no channel is open any more (the cancel closed it). Task
// state 0, the estimator freed, report 28 (6, no disk dictionary, -6723).
// The device's own task goes on; a later read adopts it again while it
// runs. Nothing when the context is in another state or a channel is open.
void _BSConfiguration_EndUnmonitoredDiskTask(BSConfigurationContextRef context);
