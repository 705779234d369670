/*
 * Works out reachability flags for an address or a name, and watches an address for changes of
 * them. A name is resolved and its first address used; an address goes to _AddressFlags(), which
 * asks the installed reader or else the kernel's routes and interface addresses. A watch
 * subscribes to the shared configuration store, rereads the flags after a matching batch and calls
 * back only when they differ. The resolver and the reader can be replaced at run time, so they are
 * copied under gResolverLock and called after it is released.
 */
#include "host/netreach/network_reachability.h"

#include "host/hostlog/host_log.h"
#include "host/netconfig/netconfig_store.h"
#include "host/netroute/network_route.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>

// isName tells which of the other two fields is in use; the one not in use keeps its default.
struct NetworkReachabilityTarget {
  bool isName = false;
  sockaddr_storage address{};  // when not a name
  std::string name;
};

namespace {

std::mutex gResolverLock;
NetworkReachabilityResolver gResolver;  // guarded by gResolverLock; empty: the system's
NetworkReachabilityAddressFlagsReader gAddressFlagsReader;  // guarded by gResolverLock; empty: the kernel's

// A failed lookup and a list without IPv4 or IPv6 entries both come back as kMXPStatus_NotFound.
MXPStatus _SystemResolve(const std::string& name, std::vector<sockaddr_storage>* outAddresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;  // one entry per address
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return kMXPStatus_NotFound;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    sockaddr_storage address{};
    // Fits because the check above lets only IPv4 and IPv6 through, and sockaddr_storage is large
    // enough for both.
    memcpy(&address, entry->ai_addr, entry->ai_addrlen);
    outAddresses->push_back(address);
  }
  freeaddrinfo(list);
  return outAddresses->empty() ? kMXPStatus_NotFound : kMXPStatus_NoError;
}

// In bytes. Any family but AF_INET counts as IPv6, here and in _AddressBytes(), so callers must
// pass one of the two.
size_t _AddressLength(int family) { return family == AF_INET ? 4 : 16; }

// The result points into `address`, in network byte order, and lives no longer than it does.
const uint8_t* _AddressBytes(const sockaddr* address) {
  if (address->sa_family == AF_INET) return reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  return reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
}

bool _IsAnyAddress(const sockaddr* address) {
  const uint8_t* bytes = _AddressBytes(address);
  for (size_t i = 0; i < _AddressLength(address->sa_family); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Whether `bytes` and `other` agree where `mask` is set.
bool _MaskedEqual(const uint8_t* bytes, const uint8_t* other, const uint8_t* mask, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if ((bytes[i] & mask[i]) != (other[i] & mask[i])) return false;
  }
  return true;
}

// Read from the calling thread's own network namespace.
bool _HasDefaultRoute(int family) {
  FILE* table = fopen(family == AF_INET ? "/proc/thread-self/net/route" : "/proc/thread-self/net/ipv6_route", "r");
  // A table that cannot be opened counts as having no default route.
  if (!table) return false;
  char line[512];
  bool found = false;
  while (!found && fgets(line, sizeof(line), table)) {
    char destination[40] = {}, mask[40] = {};
    unsigned flags = 0;
    if (family == AF_INET) {
      found = sscanf(line, "%*s %39s %*s %x %*s %*s %*s %39s", destination, &flags, mask) == 3 &&
              strcmp(destination, "00000000") == 0 && strcmp(mask, "00000000") == 0;
    } else {
      // The IPv6 table gives the destination as 32 hex digits and a prefix length in place of a
      // mask, so ::/0 is 32 zeros and "00".
      found = sscanf(line, "%39s %39s %*s %*s %*s %*s %*s %*s %x", destination, mask, &flags) == 3 &&
              strspn(destination, "0") == 32 && strcmp(mask, "00") == 0;
    }
    // A default route that is down or rejects traffic resets `found`, and the search goes on with
    // the next line.
    found = found && (flags & RTF_UP) != 0 && (flags & RTF_REJECT) == 0;
  }
  fclose(table);
  return found;
}

// Local and direct from the interfaces' addresses and prefixes.
uint32_t _LinkFlags(const sockaddr* address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  const size_t length = _AddressLength(address->sa_family);
  const uint8_t* bytes = _AddressBytes(address);
  uint32_t flags = 0;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Beyond skipping interfaces that are down, this ensures that both addresses have the same
    // family, which the comparisons over `length` bytes below rely on.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != address->sa_family || !(entry->ifa_flags & IFF_UP)) continue;
    const uint8_t* own = _AddressBytes(entry->ifa_addr);
    const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    const bool onLink = entry->ifa_netmask && _MaskedEqual(bytes, own, _AddressBytes(entry->ifa_netmask), length);
    if (memcmp(bytes, own, length) == 0 || (loopback && onLink)) {
      flags = kNetworkReachabilityFlag_IsLocalAddress | kNetworkReachabilityFlag_IsDirect;
      break;
    }
    // No break here: a later entry may turn out to be the address itself, which adds the local
    // flag.
    if (onLink) flags = kNetworkReachabilityFlag_IsDirect;
  }
  freeifaddrs(list);
  return flags;
}

uint32_t _KernelAddressFlags(const sockaddr* address) {
  if (_IsAnyAddress(address)) {
    return _HasDefaultRoute(address->sa_family) ? static_cast<uint32_t>(kNetworkReachabilityFlag_Reachable) : 0u;
  }
  // Without a route the result is 0, and the interfaces are not consulted.
  if (!NetworkRoute_Exists(address)) return 0;
  return kNetworkReachabilityFlag_Reachable | _LinkFlags(address);
}

uint32_t _AddressFlags(const sockaddr* address) {
  NetworkReachabilityAddressFlagsReader reader;
  {
    std::lock_guard<std::mutex> guard(gResolverLock);
    // Copied so that the reader runs unlocked; it may then call the setters below, which take this
    // same non-recursive lock.
    reader = gAddressFlagsReader;
  }
  return reader ? reader(address) : _KernelAddressFlags(address);
}

// What can change an address's flags: links going up or down, addresses and routes.
std::vector<std::string> _WatchPatterns() {
  // The two global keys serve as patterns as they stand: they hold no special characters, so each
  // matches only itself.
  return {wb::NetConfigPattern_ServiceState(wb::kNetConfigEntity_IPv4),
          wb::NetConfigPattern_ServiceState(wb::kNetConfigEntity_IPv6),
          wb::NetConfigPattern_InterfaceState(wb::kNetConfigEntity_Link),
          wb::NetConfigKey_GlobalState(wb::kNetConfigEntity_IPv4),
          wb::NetConfigKey_GlobalState(wb::kNetConfigEntity_IPv6)};
}

}  // namespace

// Owned by the watch, while the store's callback holds only a weak reference. `lock` keeps a
// reading and the comparison with the last flags together.
struct NetworkReachabilityWatch::State {
  NetworkReachabilityTargetRef target;
  NetworkReachabilityCallback callback;
  std::shared_ptr<wb::NetConfigStore> store;
  wb::NetConfigWatchToken token = 0;
  mutable std::mutex lock;
  bool started = false;  // guarded by lock: the first flags were read
  uint32_t flags = 0;    // guarded by lock

  // Uses the address field without a check, because NetworkReachability_StartWatch() refuses name
  // targets.
  uint32_t read() const { return _AddressFlags(reinterpret_cast<const sockaddr*>(&target->address)); }

  // The first reading comes after the watcher was added, so a batch whose
  // callback finds the watch not started yet is seen by that reading.
  void start() {
    std::lock_guard<std::mutex> guard(lock);
    // Read with the lock held, so a changed() on another thread waits and then compares against
    // this value.
    flags = read();
    started = true;
  }

  // On the watch's executor, once per batch.
  void changed() {
    uint32_t now;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!started) return;
      now = read();
      // Many batches leave the flags as they were, for instance a new address on an unrelated
      // interface; those end here.
      if (now == flags) return;
      flags = now;
    }
    // Called with the lock released so that the callback may ask the watch for flags().
    callback(now);
  }
};

NetworkReachabilityWatch::NetworkReachabilityWatch(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// Waits for a callback running on another thread, so none runs once the watch is gone. Destroying
// the watch inside its own callback also works: the store's call lock is recursive, and the
// running callback holds a strong reference to the state.
NetworkReachabilityWatch::~NetworkReachabilityWatch() { m_state->store->removeWatcher(m_state->token); }

uint32_t NetworkReachabilityWatch::flags() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->flags;
}

NetworkReachabilityWatchPtr NetworkReachability_StartWatch(const NetworkReachabilityTargetRef& target,
                                                           Executor executor,
                                                           NetworkReachabilityCallback callback) {
  if (!target || target->isName || !executor || !callback) {
    HostLog_Failure("reachability: a watch needs an address target, an executor and a callback");
    return nullptr;
  }
  auto state = std::make_shared<NetworkReachabilityWatch::State>();
  state->target = target;
  state->callback = std::move(callback);
  state->store = wb::NetConfigStore_Shared();
  if (!state->store) {
    HostLog_Failure("reachability: no network configuration store to watch");
    return nullptr;
  }
  // A strong reference would close a cycle: the state owns the store, the store its watcher, the
  // watcher the callback, and the callback the state.
  std::weak_ptr<NetworkReachabilityWatch::State> weak = state;
  state->token = state->store->addWatcher(_WatchPatterns(), std::move(executor),
                                          [weak](const std::vector<std::string>&) {
                                            if (auto alive = weak.lock()) alive->changed();
                                          });
  // On this path no watcher was added, so there is nothing to remove.
  if (state->token == 0) {
    HostLog_Failure("reachability: the network configuration store refused the watch");
    return nullptr;
  }
  state->start();
  return std::make_unique<NetworkReachabilityWatch>(std::move(state));
}

NetworkReachabilityTargetRef NetworkReachability_CreateWithAddress(const sockaddr* address) {
  if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return nullptr;
  auto target = std::make_shared<NetworkReachabilityTarget>();
  // Copies just the family's own structure, since the caller's object may be smaller than
  // sockaddr_storage; the rest stays zero.
  memcpy(&target->address, address, address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  return target;
}

NetworkReachabilityTargetRef NetworkReachability_CreateWithName(const char* name) {
  if (!name || !*name) return nullptr;
  auto target = std::make_shared<NetworkReachabilityTarget>();
  target->isName = true;
  target->name = name;
  return target;
}

// The return value only says whether the arguments were usable. A name that does not resolve gives
// true with flags 0.
bool NetworkReachability_GetFlags(const NetworkReachabilityTargetRef& target, uint32_t* outFlags) {
  if (!target || !outFlags) return false;
  if (!target->isName) {
    *outFlags = _AddressFlags(reinterpret_cast<const sockaddr*>(&target->address));
    return true;
  }
  std::vector<sockaddr_storage> addresses;
  // front() below relies on NetworkReachability_ResolveName() never reporting success with an
  // empty list.
  const bool resolved = NetworkReachability_ResolveName(target->name.c_str(), &addresses) == kMXPStatus_NoError;
  *outFlags = resolved ? _AddressFlags(reinterpret_cast<const sockaddr*>(&addresses.front())) : 0;
  return true;
}

MXPStatus NetworkReachability_ResolveName(const char* name, std::vector<sockaddr_storage>* outAddresses) {
  if (!name || !*name || !outAddresses) return kMXPStatus_BadArgument;
  NetworkReachabilityResolver resolver;
  {
    std::lock_guard<std::mutex> guard(gResolverLock);
    resolver = gResolver;
  }
  // Cleared first so that entries left by the caller cannot pass for results.
  outAddresses->clear();
  const MXPStatus status = resolver ? resolver(name, outAddresses) : _SystemResolve(name, outAddresses);
  // Holds an installed resolver to the same rule as the system's: success means at least one
  // address.
  if (status == kMXPStatus_NoError && outAddresses->empty()) return kMXPStatus_NotFound;
  return status;
}

// Hands back the previous resolver so that the caller can restore it; an empty one brings back the
// system's.
NetworkReachabilityResolver NetworkReachability_SetResolver(NetworkReachabilityResolver resolver) {
  std::lock_guard<std::mutex> guard(gResolverLock);
  return std::exchange(gResolver, std::move(resolver));
}

// Existing watches use the new reader from their next reading on; the exchange itself triggers no
// callback.
NetworkReachabilityAddressFlagsReader NetworkReachability_SetAddressFlagsReader(
    NetworkReachabilityAddressFlagsReader reader) {
  std::lock_guard<std::mutex> guard(gResolverLock);
  return std::exchange(gAddressFlagsReader, std::move(reader));
}
