// The progress values discovery reads are the ones the setup and
// configuration engines send.
#include "topology/engine/topo_setup_progress.h"

#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "engines/configuration/bs_configuration_setup_preparation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs a number discovery uses with the engine's enumerator it has to equal, so
// renumbering either side fails here instead of making discovery misread a progress message at run
// time. Progress selectors, task states and disk task codes share the one table. A new constant is
// covered only once it has a row of its own.
TEST(TopoSetupProgressContract, NumbersMatchTheEngines) {
  const struct {
    uint32_t ours, engines;
  } numbers[] = {
      {kTopoSetupProgress_BusyStateChanged, eBSConfigurationProgressSelector_BusyStateChanged},
      {kTopoSetupProgress_SetupStart, eBSConfigurationProgressSelector_Start},
      {kTopoSetupProgress_SetupComplete, eBSConfigurationProgressSelector_Complete},
      {kTopoSetupProgress_ReadStart, eBSConfigurationProgressSelector_ReadStart},
      {kTopoSetupProgress_ReadComplete, eBSConfigurationProgressSelector_ReadComplete},
      {kTopoSetupProgress_RPCComplete, eBSConfigurationProgressSelector_RPCComplete},
      {kTopoSetupProgress_TaskStart, eBSConfigurationProgressSelector_TaskStart},
      {kTopoSetupProgress_TaskComplete, eBSConfigurationProgressSelector_TaskComplete},
      {kTopoSetupProgress_DiskTaskProgress, eBSConfigurationProgressSelector_DiskTaskProgress},
      {kTopoTaskState_Idle, eBSConfigurationTaskState_Idle},
      {kTopoTaskState_WriteSettings, eBSConfigurationTaskState_WriteSettings},
      {kTopoTaskState_Restart, eBSConfigurationTaskState_Restart},
      {kTopoTaskState_RestoreDefaults, eBSConfigurationTaskState_RestoreDefaults},
      {kTopoTaskState_UploadFirmware, eBSConfigurationTaskState_UploadFirmware},
      {kTopoTaskState_DiskTask, eBSConfigurationTaskState_DiskTask},
      {kTopoTaskCode_EraseDisk, kMXPTaskCode_EraseDisk},
      {kTopoTaskCode_ArchiveDisk, kMXPTaskCode_ArchiveDisk},
      {kTopoTaskCode_MigrateDisk, kMXPTaskCode_MigrateDisk},
  };
  // Both members are uint32_t, so enumerators of different engine enums compare as plain numbers.
  // EXPECT_EQ carries on after a mismatch, so one run reports every row that differs.
  for (const auto& n : numbers) EXPECT_EQ(n.ours, n.engines);
}

// The keys have to agree character for character: a key that differs on one side would leave
// discovery looking for an entry the engines stored under another name.
TEST(TopoSetupProgressContract, KeysMatchTheEngines) {
  const struct {
    const char* ours;
    const char* engines;
  } keys[] = {
      {kTopoProgressKey_StringParameter, kBSAssistantProgressKey_StringParameter},
      {kTopoProgressKey_DictionaryParameter, kBSAssistantProgressKey_DictionaryParameter},
      {kTopoProgressKey_NumberParameter, kBSAssistantProgressKey_NumberParameter},
      {kTopoTaskStartKey_TaskState, kBSConfigurationTaskStart_TaskState},
      {kTopoTaskCompleteKey_TaskState, kBSConfigurationTaskComplete_TaskState},
      {kTopoTaskCompleteKey_DiskTaskDict, kBSConfigurationTaskComplete_DiskTaskDict},
      {kTopoSetupCompleteKey_RemovedBase, kBSConfigurationSetupComplete_RemovedBase},
      {kTopoSettingRefreshKey_BSSetting, kBSConfigurationRefreshBSSettingKey_BSSetting},
  };
  // The std::string copies make this a comparison of text; EXPECT_EQ on two const char* would
  // compare addresses, which can differ for equal literals. No key may be null, since a
  // std::string cannot be built from a null pointer.
  for (const auto& k : keys) EXPECT_EQ(std::string(k.ours), std::string(k.engines));
}

}  // namespace
