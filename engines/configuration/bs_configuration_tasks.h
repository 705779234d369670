#pragma once
// The long device tasks of the configuration engine: restart, restore
// factory defaults, firmware upload, disk erase and disk archive. Each entry
// point claims the task state (a second task is refused with -6709), queues
// its worker on the context's serial queue and posts report 27; the worker
// reports the command with 18 and 19 and ends with task state 0 and report
// 28. Tasks that restart the device find it again afterwards, move the host
// back to the right Wi-Fi network, read the device again and restore
// monitoring. The disk tasks only start the task on the device: their end
// arrives through monitoring.
//
// Threads: entry points on the caller's thread (the main thread in
// practice); workers on the serial queue, holding it for the whole task.
#include "engines/configuration/bs_configuration.h"
#include "host/values/value.h"

#include <cstdint>

// Request parameters.
inline constexpr char kAsyncParam_WaitAndJoinFlag[] = "AsyncParam_WaitAndJoinFlag";
inline constexpr char kAsyncParam_FirmwareData[] = "AsyncParam_FirmwareData";
inline constexpr char kAsyncParam_DiskOptions[] = "kAsyncParam_DiskOptions";

// Keys of the firmware progress report (29).
inline constexpr char kBSConfigurationFirmwareStatus_TotalBytesKey[] = "kBSConfigurationFirmwareStatus_TotalBytesKey";
inline constexpr char kBSConfigurationFirmwareStatus_CurrentBytesKey[] =
    "kBSConfigurationFirmwareStatus_CurrentBytesKey";
inline constexpr char kBSConfigurationFirmwareStatus_UploadComplete[] =
    "kBSConfigurationFirmwareStatus_UploadComplete";

// Pauses and limits, in seconds (polls for the firmware).
inline constexpr uint32_t kBSConfiguration_RestartPauseSecs = 20;
inline constexpr uint32_t kBSConfiguration_RestartTransitionPauseSecs = 20;
inline constexpr uint32_t kBSConfiguration_RestoreTransitionPauseSecs = 40;
// A firmware upload ends with -6722 once this many polls in a row brought
// no change of the bytes done (also while the device reports 0 of 0).
inline constexpr uint32_t kBSConfiguration_FirmwareStalledPolls = 300;

// Every entry point: -6705 for a bad context, one without group, or a
// missing argument; the task state's refusal (-6709 while another task runs);
// a request that cannot be built gives its failure with the task state put
// back to idle and nothing posted; else the worker is queued, report 27
// posted and 0 returned.
MXPStatus BSConfiguration_TaskRestartAsync(BSConfigurationContextRef context);
// With `waitAndJoin` the host rejoins the device's network afterwards and
// the device, found again in its factory state, is read with the default
// password; without, the task ends once the device's network is gone.
MXPStatus BSConfiguration_TaskRestoreDefaultsAsync(BSConfigurationContextRef context, bool waitAndJoin);
// `image` is a firmware image the caller verified (the update feed's) or a
// file the user chose; it is uploaded as it is (the device access layer
// checks it against the device). Nothing is downloaded here.
MXPStatus BSConfiguration_TaskUploadFirmwareAsync(BSConfigurationContextRef context, const wb::Data* image);
// The options go to the device's disk function unchanged; the erase takes
// the new disk name from their "volumeName".
MXPStatus BSConfiguration_TaskEraseDiskAsync(BSConfigurationContextRef context, const wb::Dictionary* options);
MXPStatus BSConfiguration_TaskArchiveDiskAsync(BSConfigurationContextRef context, const wb::Dictionary* options);

// Within the engine.

// Moves the task from `from` to `to` in one step, so that no other task can
// claim the engine in between: -6709 (nothing changed) when the task state
// is not `from`. The busy state goes to 0 and then to that of `to`, as when
// a task ends and the next begins; the task code is cleared.
MXPStatus _BSConfiguration_SwitchTaskState(BSConfigurationContextRef context, uint32_t from, uint32_t to);
