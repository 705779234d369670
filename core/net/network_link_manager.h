#pragma once
// Watches one network interface through the network configuration store and
// reports its link status as a dictionary: its name, whether it has an
// address, the Wi-Fi network it is joined to, its IPv4, IPv6 and DNS state,
// and the signature (with a 32-bit hash) of the network the host is on. Once
// started, every batch of store changes that concerns the interface posts one
// caller-named local notification on the main thread with the fresh status
// as user info. So does a change the Wi-Fi service reports for the interface
// (a join or a change of network without a change of address) when the
// status it re-reads differs from the one last posted: starting a monitor
// installs this module's change handler on the shared Wi-Fi service. Create
// and release anywhere; status copies on any thread.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <memory>
#include <string>

struct NetworkLinkManager;
using NetworkLinkManagerRef = std::shared_ptr<NetworkLinkManager>;

inline constexpr char kNetworkLinkManager_LinkChangeKey_IfName[] =
    "kNetworkLinkManager_LinkChangeKey_IfName";
inline constexpr char kNetworkLinkManager_LinkChangeKey_LinkState[] =
    "kNetworkLinkManager_LinkChangeKey_LinkState";
inline constexpr char kNetworkLinkManager_LinkChangeKey_WiFiName[] =
    "kNetworkLinkManager_LinkChangeKey_WiFiName";
inline constexpr char kNetworkLinkManager_LinkChangeKey_IPv4Dict[] =
    "kNetworkLinkManager_LinkChangeKey_IPv4Dict";
inline constexpr char kNetworkLinkManager_LinkChangeKey_IPv6Dict[] =
    "kNetworkLinkManager_LinkChangeKey_IPv6Dict";
inline constexpr char kNetworkLinkManager_LinkChangeKey_DNSDict[] =
    "kNetworkLinkManager_LinkChangeKey_DNSDict";
inline constexpr char kNetworkLinkManager_LinkChangeKey_HashIdentifier[] =
    "kNetworkLinkManager_LinkChangeKey_HashIdentifier";
inline constexpr char kNetworkLinkManager_LinkChangeKey_NetworkSignature[] =
    "kNetworkLinkManager_LinkChangeKey_NetworkSignature";

// A monitor of the interface, or null when there is no store or the
// interface has no service.
NetworkLinkManagerRef _NetworkLinkManager_Create(const std::string& ifName);
// Starts (or renames) the notifications. -6705 for missing arguments or a
// monitor without its store; -6728 when the watch cannot be set up.
MXPStatus _NetworkLink_InitDynamicStoreMonitor(NetworkLinkManager* monitor,
                                               const std::string& notificationName);
// The link status dictionary. -6705 for missing arguments; a Wi-Fi failure
// other than "not a Wi-Fi interface" is returned.
MXPStatus NetworkLinkManager_CopyLinkStatusDictionary(NetworkLinkManager* monitor,
                                                      wb::Ref<wb::Dictionary>* outStatus);
// The status of every wired interface with an address; peer-to-peer
// interfaces only when asked. -6727 without a store.
MXPStatus NetworkLinkManager_CopyEthernetLinkStatusArray(bool includePeerToPeer,
                                                         wb::Ref<wb::Array>* outArray);
// The hash of a status dictionary's network signature (Adler-32 of its UTF-8
// bytes; 0 without one); the signature goes to `outSignature` when given.
uint32_t _NetworkLinkManager_GetNetworkSignatureAndHashIdentifier(
    const wb::Dictionary* linkStatus, wb::Ref<wb::String>* outSignature);
// Stops the notifications. -6705 without a monitor. Dropping the last
// reference does the same.
MXPStatus NetworkLinkManager_Release(NetworkLinkManager* monitor);

// Two monitors are equal when they watch the same interface.
bool NetworkLinkManager_Equal(const NetworkLinkManager* a, const NetworkLinkManager* b);
size_t NetworkLinkManager_Hash(const NetworkLinkManager* monitor);
std::string NetworkLinkManager_CopyDescription(const NetworkLinkManager* monitor);
const std::string& NetworkLinkManager_GetIfName(const NetworkLinkManager* monitor);
