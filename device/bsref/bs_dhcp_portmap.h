#pragma once
// A router's DHCP reservations ("DRes" = {"dhcpReservations" = [{"ipv4Address",
// ...}]}, range "dhBg" to "dhEn"), port mappings ("fire" = {"entries",
// "firewallEnabled"}) with the DMZ host ("nDMZ"), and the ports the base
// station uses itself: the first free address of the range, moving addresses
// into a new network, port conflicts, the legacy port-map conversion and the
// predefined services. The functions over a device model read and write it
// under its own lock; the others are pure functions over values.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

class BaseStation;

// The first address of the "dhBg".."dhEn" range that no reservation holds.
// kMXPStatus_MissingOrWrongType for a missing model or out;
// kMXPStatus_NoDHCPReservations without the capability "DRes"; read and
// parse failures are returned. Without `reservations` the result is the
// first address. The walk covers at most 65,536 addresses from the first;
// kMXPStatus_DHCPRangeReserved when all of them are reserved or the range
// is empty (its first address past its last).
MXPStatus BSSettings_FindFirstUnreservedAddress(BaseStation* model,
                                                const wb::Dictionary* reservations,
                                                uint32_t* outAddress);
// The same over the model's own "DRes".
MXPStatus BSSettings_GetFirstUnreservedDHCPAddress(BaseStation* model, uint32_t* outAddress);

// The index of the first reservation whose "ipv4Address" equals the text
// exactly; entries without an address are skipped. -1 when none.
int BSSettings_IndexOfReservation(const wb::String* address, const wb::Dictionary* reservations);
// The same over the model's "DRes"; false when none holds the address.
bool BSSettings_IndexOfReservationForAddress(BaseStation* model, const wb::String* address,
                                             int* outIndex);

// The network part of `network` (first 1, 2 or 3 octets for class 1, 2, 3)
// with the rest of `host`; "0.0.0.0" for another class; an empty text when
// either address does not parse.
wb::Ref<wb::String> BSSettings_CopyIPv4WithHostPart(const wb::String* network,
                                                    const wb::String* host, int addressClass);

// Move every reserved address, every port-mapping host, or the DMZ host into
// the new network (last octet kept) and store the result as a pending
// change when anything moved. kMXPStatus_BadArgument for missing arguments;
// read failures are returned, except that a missing setting or key
// (kMXPStatus_NotFound) is 0 without a change; kMXPStatus_NoMemory for a
// setting or entry without value, or a DMZ host that cannot be moved.
MXPStatus BSSettings_RebaseDHCPReservations(BaseStation* model, const wb::String* network);
MXPStatus BSSettings_RebaseFirewallHosts(BaseStation* model, const wb::String* network);
MXPStatus BSSettings_RebaseDMZHost(BaseStation* model, const wb::String* network);

// kMXPStatus_InUse, with the key naming the device's service in `outKey`
// (may be null), when the ports collide with a port the device uses itself
// for that protocol; 0 otherwise. kMXPStatus_MissingOrWrongType for missing
// arguments; read and parse failures are returned.
MXPStatus BSSettings_CheckUDPPortConflict(BaseStation* model, const char* ports,
                                          const char** outKey);
MXPStatus BSSettings_CheckTCPPortConflict(BaseStation* model, const char* ports,
                                          const char** outKey);

// Compares the external ports with every enabled mapping except `skipIndex`
// (-1 skips none). A colliding mapping is switched off in `entries` so that
// the caller can show it; the result is kMXPStatus_InUse when any collided.
// 0 for missing entries or both texts missing; a failed read of an entry
// ends the walk with its status.
MXPStatus BSSettings_CheckPortMapEntriesConflict(wb::Array* entries, int skipIndex,
                                                 const char* tcpPorts, const char* udpPorts);
// The same against a copy of the model's "fire" entries; the model is not
// changed. kMXPStatus_BadArgument for a missing model or both texts
// missing; kMXPStatus_NoMemory when "fire" or its "entries" has no value.
MXPStatus BSSettings_CheckPortConflictWithPortMappings(BaseStation* model, int skipIndex,
                                                       const char* tcpPorts, const char* udpPorts);

// Each element of each array value of the dictionary once, in walk order.
// kMXPStatus_BadArgument for missing arguments, kMXPStatus_NotFound when
// there is none.
MXPStatus BSSettings_CopyFlattenedArrayValues(const wb::Dictionary* dictionary,
                                              wb::Ref<wb::Array>* outArray);

// {"entries", "firewallEnabled" = true} from legacy records {"PORT_MAP_PRIV_IP",
// "PORT_MAP_PRIV_PORT", "PORT_MAP_PUB_PORT"}: each an enabled mapping of both
// protocols to the one host, described by its private port.
// kMXPStatus_MissingOrWrongType for missing arguments; a record without one
// of the keys ends the conversion with the read's status.
MXPStatus BSSettings_CreatePortMappingsFromLegacy(const wb::Array* legacy,
                                                  wb::Ref<wb::Dictionary>* outMappings);

// The 25 predefined services offered when a mapping is added, each a
// disabled mapping {"type", "entryEnabled", "tcpPrivatePorts",
// "tcpPublicPorts", "udpPrivatePorts", "udpPublicPorts", "advertiseService",
// "serviceType"}.
wb::Ref<wb::Array> BSSettings_CopySharedFirewallServices();
