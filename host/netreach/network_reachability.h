#pragma once
// The host's network reachability service: whether a packet to an address or
// a host name could leave now, as the platform's reachability flags. An
// address is reachable when the kernel has a route to it, direct when it lies
// on a link of this host (a prefix of an interface that is up), local when it
// is this host's own; the any-address stands for "a default route exists".
// A name is resolved (blocking the caller) through a resolver that tests may
// replace. A watch follows an address through the shared network
// configuration store: after each batch of changes to links, addresses or
// routes it reads the flags again and reports those that differ. Targets are
// immutable; every function may be called on any thread.
#include "host/runtime/executor.h"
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

// The flags of one IPv4 or IPv6 address; the host's reader asks the kernel.
// Installs `reader` (empty: the host's) and returns the one it replaces.
// Tests only, between their cases.
using NetworkReachabilityAddressFlagsReader = std::function<uint32_t(const sockaddr* address)>;
NetworkReachabilityAddressFlagsReader NetworkReachability_SetAddressFlagsReader(
    NetworkReachabilityAddressFlagsReader reader);

// Follows an address target. Destroying the watch ends it: no callback runs
// once the destructor returned (one running on another thread is waited for;
// destroying it from its own callback is allowed).
class NetworkReachabilityWatch {
 public:
  ~NetworkReachabilityWatch();
  NetworkReachabilityWatch(const NetworkReachabilityWatch&) = delete;
  NetworkReachabilityWatch& operator=(const NetworkReachabilityWatch&) = delete;
  // The flags read when the watch started, then those last reported.
  uint32_t flags() const;

  struct State;
  explicit NetworkReachabilityWatch(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> m_state;
};
using NetworkReachabilityWatchPtr = std::unique_ptr<NetworkReachabilityWatch>;

// Called through the watch's executor with the new flags, once per change.
using NetworkReachabilityCallback = std::function<void(uint32_t flags)>;

// Reads the address's flags now (see flags()) and watches the shared network
// configuration store for changes. Null, and logged, for a name target, a
// missing executor or callback, or when no store is registered.
NetworkReachabilityWatchPtr NetworkReachability_StartWatch(const NetworkReachabilityTargetRef& target,
                                                           Executor executor,
                                                           NetworkReachabilityCallback callback);
