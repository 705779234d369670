#pragma once
// The values of the setup and configuration engines that discovery reads
// from setup-controller progress reports: the progress selectors it
// handles, the task states, the disk-task codes and the keys of the report
// dictionaries. Their contract test holds them equal to the engines' own.
#include <cstdint>

// Progress selectors handled by discovery.
enum TopoSetupProgress : uint32_t {
  kTopoSetupProgress_BusyStateChanged = 11,  // number parameter 0, 1 or 2 (busy, not to be interrupted)
  kTopoSetupProgress_SetupStart = 12,
  kTopoSetupProgress_SetupComplete = 13,
  kTopoSetupProgress_ReadStart = 16,
  kTopoSetupProgress_ReadComplete = 17,
  kTopoSetupProgress_RPCComplete = 26,       // delivered as a remote-procedure-call response
  kTopoSetupProgress_TaskStart = 27,
  kTopoSetupProgress_TaskComplete = 28,
  kTopoSetupProgress_DiskTaskProgress = 30,
};

// The busy state that must not be interrupted.
inline constexpr int64_t kTopoSetupBusyState_NotInterruptible = 2;

// Task states of a setup controller.
enum TopoTaskState : uint32_t {
  kTopoTaskState_Idle = 0,
  kTopoTaskState_WriteSettings = 1,
  kTopoTaskState_Restart = 3,
  kTopoTaskState_RestoreDefaults = 4,
  kTopoTaskState_UploadFirmware = 5,
  kTopoTaskState_DiskTask = 6,
};

// Disk-task codes reported with a task error ("EraI", "ArcI", "MigI").
inline constexpr uint32_t kTopoTaskCode_EraseDisk = 0x45726149;
inline constexpr uint32_t kTopoTaskCode_ArchiveDisk = 0x41726349;
inline constexpr uint32_t kTopoTaskCode_MigrateDisk = 0x4D696749;

// Keys of the report dictionaries.
inline constexpr char kTopoProgressKey_StringParameter[] = "BSAssistantProgressKey_StringParameter";
inline constexpr char kTopoProgressKey_DictionaryParameter[] = "BSAssistantProgressKey_DictionaryParameter";
inline constexpr char kTopoProgressKey_NumberParameter[] = "kBSAssistantProgressKey_NumberParameter";
inline constexpr char kTopoTaskStartKey_TaskState[] = "kBSConfigurationTaskStart_TaskState";
inline constexpr char kTopoTaskCompleteKey_TaskState[] = "kBSConfigurationTaskComplete_TaskState";
inline constexpr char kTopoTaskCompleteKey_DiskTaskDict[] = "kBSConfigurationTaskComplete_DiskTaskDict";
inline constexpr char kTopoSetupCompleteKey_RemovedBase[] = "kBSConfigurationSetupComplete_RemovedBase";
inline constexpr char kTopoSettingRefreshKey_BSSetting[] = "kBSConfigurationRefreshBSSettingKey_BSSetting";
