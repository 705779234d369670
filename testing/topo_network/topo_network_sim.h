#pragma once
// Test code only: makes a simulated base station report its part of a
// described network: its system-interfaces answer, "raSL", "PHYS", whether
// it serves DHCP ("raDS") and, if it does, its leases "dhSL".
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/topo_network/topo_network_description.h"

namespace topo_network {

MXPStatus InstallOnSim(const Network& network, const Station& station, wb::testing::BaseStationSim& sim);

}  // namespace topo_network
