// Interim: stands in for the adoption of a running disk task until the
// monitoring of a device (bs_configuration_monitor.cpp) adopts it; that file
// replaces this one (and its line in CMakeLists.txt).
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_task_adoption.h"

void _BSConfiguration_CheckForProperTaskState(BSConfigurationContextRef context) {
  (void)context;
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CheckForProperTaskState (interim)\n");
}
