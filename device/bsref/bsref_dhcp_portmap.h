#pragma once
// The DHCP-reservation and port-mapping functions over a device handle: each
// takes the handle's device model and answers as its form over the model in
// bs_dhcp_portmap.h does (a missing handle is a missing model).
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bsref.h"

MXPStatus BSSettings_FindFirstUnreservedAddress(BSRef ref, const wb::Dictionary* reservations,
                                                uint32_t* outAddress);
MXPStatus BSSettings_GetFirstUnreservedDHCPAddress(BSRef ref, uint32_t* outAddress);
bool BSSettings_IndexOfReservationForAddress(BSRef ref, const wb::String* address, int* outIndex);
MXPStatus BSSettings_RebaseDHCPReservations(BSRef ref, const wb::String* network);
MXPStatus BSSettings_RebaseFirewallHosts(BSRef ref, const wb::String* network);
MXPStatus BSSettings_RebaseDMZHost(BSRef ref, const wb::String* network);
MXPStatus BSSettings_CheckUDPPortConflict(BSRef ref, const char* ports, const char** outKey);
MXPStatus BSSettings_CheckTCPPortConflict(BSRef ref, const char* ports, const char** outKey);
MXPStatus BSSettings_CheckPortConflictWithPortMappings(BSRef ref, int skipIndex, const char* tcpPorts,
                                                       const char* udpPorts);
