#pragma once
// The host's network reachability service: whether a packet to an address or
// a host name could leave now, as the platform's reachability flags. An
// address is reachable when the kernel has a route to it, direct when it lies
// on a link of this host (a prefix of an interface that is up), local when it
// is this host's own; the any-address stands for "a default route exists".
// A name is resolved (blocking the caller) through a resolver that tests may
// replace. Targets are immutable; every function may be called on any thread.
#include "host/status.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

enum : uint32_t {
  kNetworkReachabilityFlag_Reachable = 0x2,
  kNetworkReachabilityFlag_ConnectionRequired = 0x4,
  kNetworkReachabilityFlag_ConnectionOnTraffic = 0x8,
  kNetworkReachabilityFlag_InterventionRequired = 0x10,
  kNetworkReachabilityFlag_ConnectionOnDemand = 0x20,
  kNetworkReachabilityFlag_IsLocalAddress = 0x10000,
  kNetworkReachabilityFlag_IsDirect = 0x20000,
};

struct NetworkReachabilityTarget;
using NetworkReachabilityTargetRef = std::shared_ptr<const NetworkReachabilityTarget>;

// Null for a family other than IPv4 and IPv6.
NetworkReachabilityTargetRef NetworkReachability_CreateWithAddress(const sockaddr* address);
// Null for a missing or empty name.
NetworkReachabilityTargetRef NetworkReachability_CreateWithName(const char* name);

// The target's flags now; for a name target, those of its first address (0
// when it does not resolve), which blocks while the name resolves. False for
// a missing target or output.
bool NetworkReachability_GetFlags(const NetworkReachabilityTargetRef& target, uint32_t* outFlags);

// Resolves `name` into its IPv4 and IPv6 addresses in the resolver's order;
// -6727 when it has none. Blocks the caller: never on the main thread.
using NetworkReachabilityResolver =
    std::function<MXPStatus(const std::string& name, std::vector<sockaddr_storage>* outAddresses)>;
MXPStatus NetworkReachability_ResolveName(const char* name, std::vector<sockaddr_storage>* outAddresses);
// Installs `resolver` (empty: the system's) and returns the one it replaces.
// Tests only, between their cases.
NetworkReachabilityResolver NetworkReachability_SetResolver(NetworkReachabilityResolver resolver);
