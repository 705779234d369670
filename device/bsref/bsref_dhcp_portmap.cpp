/*
 * Lets callers that hold a device handle use the reservation, rebasing and port-conflict functions
 * written for the device model. Each function turns the handle into its model and passes the other
 * arguments and the result through unchanged, so checks and locking are left to the model forms.
 */
#include "device/bsref/bsref_dhcp_portmap.h"

#include "device/bsref/bsref_internal.h"

namespace {
// A null handle becomes a null model, so the model form decides on the status for it.
BaseStation* _Model(BSRef ref) { return ref ? ref->model : nullptr; }
}  // namespace

// The call inside resolves to the overload for BaseStation*. Passing ref itself would make the
// function call itself without end.
MXPStatus BSSettings_FindFirstUnreservedAddress(BSRef ref, const wb::Dictionary* reservations,
                                                uint32_t* outAddress) {
  return BSSettings_FindFirstUnreservedAddress(_Model(ref), reservations, outAddress);
}

MXPStatus BSSettings_GetFirstUnreservedDHCPAddress(BSRef ref, uint32_t* outAddress) {
  return BSSettings_GetFirstUnreservedDHCPAddress(_Model(ref), outAddress);
}

bool BSSettings_IndexOfReservationForAddress(BSRef ref, const wb::String* address, int* outIndex) {
  return BSSettings_IndexOfReservationForAddress(_Model(ref), address, outIndex);
}

MXPStatus BSSettings_RebaseDHCPReservations(BSRef ref, const wb::String* network) {
  return BSSettings_RebaseDHCPReservations(_Model(ref), network);
}

MXPStatus BSSettings_RebaseFirewallHosts(BSRef ref, const wb::String* network) {
  return BSSettings_RebaseFirewallHosts(_Model(ref), network);
}

MXPStatus BSSettings_RebaseDMZHost(BSRef ref, const wb::String* network) {
  return BSSettings_RebaseDMZHost(_Model(ref), network);
}

MXPStatus BSSettings_CheckUDPPortConflict(BSRef ref, const char* ports, const char** outKey) {
  return BSSettings_CheckUDPPortConflict(_Model(ref), ports, outKey);
}

MXPStatus BSSettings_CheckTCPPortConflict(BSRef ref, const char* ports, const char** outKey) {
  return BSSettings_CheckTCPPortConflict(_Model(ref), ports, outKey);
}

MXPStatus BSSettings_CheckPortConflictWithPortMappings(BSRef ref, int skipIndex, const char* tcpPorts,
                                                       const char* udpPorts) {
  return BSSettings_CheckPortConflictWithPortMappings(_Model(ref), skipIndex, tcpPorts, udpPorts);
}
