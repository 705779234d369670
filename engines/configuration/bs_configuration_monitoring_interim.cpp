// Interim: stands in for the monitoring check until bs_configuration_monitor.cpp
// brings the monitoring channel in line with the monitor-for-changes flag; that
// file replaces this one (and its line in CMakeLists.txt).
#include "engines/configuration/bs_configuration_internal.h"

MXPStatus _BSConfiguration_CheckMonitoringStateSync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CheckMonitoringStateSync (interim)\n");
  return _BSConfiguration_GetTargetRef(context) ? kMXPStatus_NoError : kMXPStatus_BadArgument;
}
