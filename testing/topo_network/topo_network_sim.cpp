/*
 * Loads one simulated base station with its share of a described network: the system-interfaces
 * answer becomes an RPC handler, the rest become properties, and the first property refused ends
 * the work with its status.
 */
#include "testing/topo_network/topo_network_sim.h"

namespace topo_network {

MXPStatus InstallOnSim(const Network& network, const Station& station, wb::testing::BaseStationSim& sim) {
  // A base station's call outputs carry the answer under "data".
  const wb::Ref<wb::Dictionary> outputs = wb::Dictionary::create();
  outputs->set("data", SystemInterfacesFor(network, station));
  // The handler holds its own reference to `outputs`, so the answer outlives this call and every
  // request gets the same dictionary.
  sim.setRPCHandler("mxpd.system.interfaces", [outputs](const wb::Dictionary&, wb::ValuePtr* outOutputs) {
    *outOutputs = outputs;
    return kMXPStatus_NoError;
  });
  MXPStatus status = sim.setProperty(MXPCode("raSL"), *RadioStationListFor(network, station));
  if (status == kMXPStatus_NoError) status = sim.setProperty(MXPCode("PHYS"), *PortStatesFor(network, station));
  if (status == kMXPStatus_NoError) status = sim.setProperty(MXPCode("raDS"), *wb::MakeBoolean(station.dhcpServer));
  if (status == kMXPStatus_NoError && station.dhcpServer) {
    status = sim.setProperty(MXPCode("dhSL"), *DHCPLeasesFor(network, station));
  }
  return status;
}

}  // namespace topo_network
