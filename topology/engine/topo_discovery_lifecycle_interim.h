#pragma once
// Interim: what the engine needs of the work on base stations entering and
// leaving the topology (their read results, tasks, pauses and watchdog).
// That work replaces this file with its own; until then each call is the
// smallest answer that keeps the engine's own steps sound.
#include "topology/nodes/topo_wavebox_device_node.h"

#include <string>

struct TopoDiscovery_LifecycleCalls_interim {
  // Whether `mac` (colon-separated upper-case text) is one of the base
  // station's own addresses: here only its record's "raMA" and "waMA".
  static bool isMACAddressThisBase(const std::string& mac, const TopoWaveboxDeviceNode& base);
};
