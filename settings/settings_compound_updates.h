#pragma once
// Setting changes that touch more than one property: composing and moving
// the DHCP ranges with the hosts that follow them, taking a scanned
// network's security, conforming the security modes to a new radio mode,
// and keeping the firewall entries of the address family the user does not
// edit. Each acts on the current values of the device model of the context's
// configuration target; nothing reaches the device until the configuration
// writes, and a step that fails leaves the earlier steps' changes (the edit
// state can still roll them back). Runs on the caller's thread.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// The firewall entries ("bsFE") as shown or as written when only one of the
// IPv4 ("fire") and IPv6 ("6fwl") firewalls applies to the device: for
// display, the entries of the active family; for writing, a mutable deep
// copy of `entries` followed by the device's current entries of the other
// family. When both or neither apply, `entries` itself. An entry without a
// readable "firewallEntryIsIPv6" ends with the read error.
// kMXPStatus_BadArgument without configuration, target or out;
// kMXPStatus_WrongKind when `entries` is not an array.
MXPStatus SettingsContext_MergeFirewallEntries(SettingsContextRef context, const wb::Value* entries,
                                               bool forDisplay, wb::Ref<wb::Array>* outEntries);

// A DHCP range address in the network `prefix` (none: the address's own
// first two parts), keeping the address's third octet (1 when it has none)
// and its host octet (2 when it has none; below 3 is written as 2).
// `outHadHostOctet` tells whether the address gave a host octet of 2 or
// more. kMXPStatus_BadArgument when both inputs are missing, or without a
// prefix for an address of fewer than two parts; kMXPStatus_OutOfRange for
// an octet that is not a decimal number from 0 to 255, or more than four
// parts.
MXPStatus Settings_ComposeDHCPAddress(const wb::String* address, const wb::String* prefix, bool* outHadHostOctet,
                                      wb::Ref<wb::String>* outAddress);

// Whether the range start `rangeCode` ("dhBg" or "gnBg") lies in the network
// `prefix` (whole address parts) with the third octet `thirdOctet`. For
// "gnBg" on a device without a guest network ("GstN") it succeeds and leaves
// `outMatches` as it was. kMXPStatus_BadArgument without configuration or
// target, for another code or a missing argument; kMXPStatus_WrongSize when
// the address is in the network but does not have four parts.
MXPStatus SettingsContext_DHCPRangeMatchesPrefix(SettingsContextRef context, MXPPropertyCode rangeCode,
                                                 const wb::String* prefix, int thirdOctet, bool* outMatches);

// Moves the range `rangeCode` ("dhBg" or "gnBg") into the /24 network of
// `address`, keeping its host octets; the main network's hosts follow its
// start. An end not above the start becomes 200 (or the start's host octet
// plus one from 200 on). kMXPStatus_BadArgument for another code, a missing
// address or no target; parse and read failures pass through.
MXPStatus SettingsContext_MoveDHCPRangeToNetwork(SettingsContextRef context, MXPPropertyCode rangeCode,
                                                 const wb::String* address);

// The DHCP reservations, the port-mapping hosts and the DMZ host, in that
// order, moved into the network of `rangeStart` with their host parts kept;
// the first failure ends the walk and is returned. kMXPStatus_BadArgument
// without target or address.
MXPStatus SettingsContext_RebaseNetworkHosts(SettingsContextRef context, const wb::String* rangeStart);

// After a change of the 802.11 mode: the radios' security mode ("bsSM") and
// then guest security mode ("bsGS") conformed to their allowed values.
// 0 or the first failure; kMXPStatus_BadArgument without target.
MXPStatus SettingsContext_ConformSecurityModes(SettingsContextRef context);

// Takes the security mode of the first scanned network named `networkName`
// into the radios' "bsSM" and, for a mode that has a network password, the
// password the host's Wi-Fi store keeps for it into "bsSK". True when the
// security mode was set.
bool SettingsContext_AdoptScannedNetworkSecurity(SettingsContextRef context, const wb::String* networkName);
