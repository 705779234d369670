#pragma once
// BSConfiguration: the task engine of one base station. A context holds the
// target device (its browse record and device handle), for setups a source
// device and the choices of the setup, the task state that lets one long
// task run at a time, and a serial queue with a group on which every device
// operation of the context runs. Progress reports and questions go through
// the context's own assistant context.
//
// Threads: the accessors and setters run on the caller's thread (the main
// thread or a controller's worker); the controller serialises its calls. The
// task state is claimed with one compare-and-set, so the main thread and the
// workers may claim and end tasks at the same time. Cancel and Release block
// their caller, bounded, until the queued work has finished.
//
// A bad context below is a null handle or one whose tag is not "noma".
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

struct BSConfigurationContext;
using BSConfigurationContextRef = BSConfigurationContext*;

// The disk task code: a four-character code ("EraI", "ArcI", "MigI").
using MXPTaskCode = uint32_t;
inline constexpr MXPTaskCode kMXPTaskCode_EraseDisk = 0x45726149;    // "EraI"
inline constexpr MXPTaskCode kMXPTaskCode_ArchiveDisk = 0x41726349;  // "ArcI"
inline constexpr MXPTaskCode kMXPTaskCode_MigrateDisk = 0x4D696749;  // "MigI"

enum eBSConfigurationTaskState : uint32_t {
  eBSConfigurationTaskState_Idle = 0,
  eBSConfigurationTaskState_WriteSettings = 1,
  eBSConfigurationTaskState_Restart = 3,          // also after a firmware upload while the device restarts
  eBSConfigurationTaskState_RestoreDefaults = 4,
  eBSConfigurationTaskState_UploadFirmware = 5,
  eBSConfigurationTaskState_DiskTask = 6,         // erase or archive, started here or found on the device
  eBSConfigurationTaskState_Last = eBSConfigurationTaskState_DiskTask,
};

enum eBSConfigurationSettingsMode : uint32_t {
  eBSConfigurationSettingsMode_None = 0,            // an ordinary settings write
  eBSConfigurationSettingsMode_CreateNetwork = 1,
  eBSConfigurationSettingsMode_JoinNetwork = 2,
  eBSConfigurationSettingsMode_Restore = 3,
  eBSConfigurationSettingsMode_ReplaceConfiguration = 4,
  eBSConfigurationSettingsMode_ExtendWirelessly = 6,
  eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto = 7,
  eBSConfigurationSettingsMode_ExtendOverEthernet = 8,
  eBSConfigurationSettingsMode_Replace = 9,
  eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable = 12,
};

// Lifetime and cancellation.

// Bits of a device's system flags ("syFl") the engine reads.
inline constexpr uint32_t kBSSystemFlag_Unconfigured = 0x40;
inline constexpr uint32_t kBSSystemFlag_AudioCable = 0x80;
inline constexpr uint32_t kBSSystemFlag_WANLink = 0x200;
inline constexpr uint32_t kBSSystemFlag_PPPoEOffer = 0x400;
inline constexpr uint32_t kBSSystemFlag_DHCPLease = 0x800;
inline constexpr uint32_t kBSSystemFlag_DHCPOrPPPoE = kBSSystemFlag_PPPoEOffer | kBSSystemFlag_DHCPLease;
inline constexpr uint32_t kBSSystemFlag_RestoreProfile = 0x20000;

// -6705 without outContext; -6728 without memory. Creates the group, the
// serial queue "BSConfiguration_serial_queue" and the assistant context.
MXPStatus BSConfiguration_Create(BSConfigurationContextRef* outContext);
// -6705 for a bad context. Cancels without cancelling the task (its status
// only logged), tags the context "NOMA" and forgets its callbacks. The
// record, its fields and handles are freed at once when no worker runs, else
// by the last worker when it ends.
MXPStatus BSConfiguration_Release(BSConfigurationContextRef context);
// -6705 for a bad context. Unless `skipTask`, BSConfiguration_CancelTask;
// then the assistant is cancelled (every question, wait, sleep and
// synchronous post of a worker wakes), device I/O on both handles is broken
// off, and the caller waits for the group, bounded. Work queued before the
// cancel returns ends with -6723 without device I/O; work queued afterwards
// runs normally. Breaking off the I/O closes the monitoring channel: a disk
// task, whose end only that channel brings, then leaves the context (task
// state 0, report 28 with -6723) while the device's own task goes on, so
// that the context takes the next task; a later read adopts the device's
// task again while it runs. Result: -6771 when the task or assistant
// cancel gave it; else the assistant cancel's status (idle counts as 0),
// else the task cancel's; -6722 when the group did not drain within the
// bound.
MXPStatus BSConfiguration_Cancel(BSConfigurationContextRef context, bool skipTask);
// -6705 for a bad context; in task state 6 queues the device-side cancel of
// the disk task and gives -6771; in any other state 0.
MXPStatus BSConfiguration_CancelTask(BSConfigurationContextRef context);

// Accessors.

MXPStatus BSConfiguration_GetTaskState(BSConfigurationContextRef context, uint32_t* outState);
MXPStatus BSConfiguration_GetTaskCode(BSConfigurationContextRef context, MXPTaskCode* outCode);
// -6705 for a bad context; -6710 above 6. A non-zero state first sets the
// busy state (1 for 6, else 2); it is claimed only from idle, else -6709 and
// the task state stays (the busy state has been set all the same). State 0
// sets the busy state to 0. The task code is cleared.
MXPStatus BSConfiguration_SetTaskState(BSConfigurationContextRef context, uint32_t state);
MXPStatus BSConfiguration_GetBusyState(BSConfigurationContextRef context, uint32_t* outState);
MXPStatus BSConfiguration_SetProgressCallback(BSConfigurationContextRef context, assistant_progress_t callback,
                                              void* refcon);
MXPStatus BSConfiguration_SetAssistantCallback(BSConfigurationContextRef context, assistant_callback_t callback,
                                               void* refcon);
// Null for a bad handle.
AssistantContextRef BSConfiguration_GetAssistantContext(BSConfigurationContextRef context);
// Borrowed. -6705 for null arguments, -6727 when there is none.
MXPStatus BSConfiguration_GetTargetBSRef(BSConfigurationContextRef context, BSRef* outRef);
// Borrowed: valid until the record is replaced twice (a worker replaces it
// after a restart). -6718 bad context, -6705 null out, -6727 none.
MXPStatus BSConfiguration_GetTargetBrowseRecord(BSConfigurationContextRef context, const wb::Dictionary** outRecord);
// The source base record, borrowed as above; -6718, -6705, -6727 as above.
MXPStatus BSConfiguration_GetTargetBaseInfo(BSConfigurationContextRef context, const wb::Dictionary** outRecord);
MXPStatus BSConfiguration_GetSaveBasePasswordToKeychain(BSConfigurationContextRef context, bool* outSave);
MXPStatus BSConfiguration_SetSaveBasePasswordToKeychain(BSConfigurationContextRef context, bool save);
MXPStatus BSConfiguration_GetSaveWiFiPasswordToKeychain(BSConfigurationContextRef context, bool* outSave);
MXPStatus BSConfiguration_SetSaveWiFiPasswordToKeychain(BSConfigurationContextRef context, bool save);
MXPStatus BSConfiguration_SetSettingsModeIsAutomatic(BSConfigurationContextRef context, bool automatic);
// -6705 for a bad context; an unchanged value gives 0 at once; else stores it
// and, unless `defer`, queues the monitoring check.
MXPStatus BSConfiguration_SetMonitorForChanges(BSConfigurationContextRef context, bool monitor, bool defer);
// -6705 for null arguments; true when a target handle exists and its
// monitoring channel is open.
MXPStatus BSConfiguration_IsMonitoring(BSConfigurationContextRef context, bool* outMonitoring);

// Targets, modes and setup choices.

// -6718 for a bad context. A record equal to the current one is kept (0).
// Otherwise it replaces the current one: with no handle yet a new handle is
// made from it (-6727 when none results), an existing handle is pointed at
// it; no record drops the handle, released on the context's queue after the
// work already queued.
MXPStatus BSConfiguration_SetTargetBase(BSConfigurationContextRef context, const wb::Dictionary* record);
// -6705 for bad arguments; -6719 when a target record is set already. Then
// BSConfiguration_SetTargetBase and, with settings, those become the
// device's read values.
MXPStatus BSConfiguration_SetTargetBaseAndSettings(BSConfigurationContextRef context, const wb::Dictionary* record,
                                                   const wb::Dictionary* settings);
// -6705 for bad arguments; -6719 when a target network is set already.
MXPStatus BSConfiguration_SetTargetNetwork(BSConfigurationContextRef context, const wb::Dictionary* scanRecord);
// -6705 for a bad context or no options.
MXPStatus BSConfiguration_SetConfigurationModeAndSetupOptions(BSConfigurationContextRef context, uint32_t mode,
                                                              const wb::Dictionary* options);
// -6705 for a bad context; stores the mode and each value given.
MXPStatus BSConfiguration_SetModeSourceBaseAndSettings(BSConfigurationContextRef context, uint32_t mode,
                                                       const wb::Dictionary* sourceRecord,
                                                       const wb::Dictionary* sourceSettings);
// Mode 3: -6705 for a bad context or options set already.
MXPStatus _BSConfiguration_SetModeRestore(BSConfigurationContextRef context, const wb::Dictionary* options);
// Mode 4: -6705 for a bad context, no options or options set already.
MXPStatus _BSConfiguration_SetModeReplaceConfiguration(BSConfigurationContextRef context,
                                                       const wb::Dictionary* options);
