// ARP and IPv6 neighbour look-ups through an rtnetlink RTM_GETNEIGH dump.
#include "core/net/socket_address.h"

#include "core/log/log.h"
#include "core/net/socket_address_internal.h"
#include "core/text/ip_address_text.h"
#include "host/netconfig/netlink_messages.h"

#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <vector>

WB_LOG_CATEGORY_DEFINE(neighbor_table, "neighbor_table", kLogLevelNotice, 0x41);

// Reports how the run ended: More unless a message says the dump is done or refused. The addresses
// given to `visit` point into `bytes`, so a visitor copies what it wants to keep before the buffer
// is filled again.
NeighborDumpRun NeighborTable_ParseRun(const uint8_t* bytes, size_t length, int family, const uint8_t mac[6],
                                       const std::function<void(const NeighborEntry&)>& visit) {
  const size_t addressLength = family == AF_INET ? 4 : 16;
  NeighborDumpRun result = NeighborDumpRun::More;
  wb::NetlinkMessages_ForEach(bytes, length, [&](const nlmsghdr* h) {
    if (h->nlmsg_type == NLMSG_DONE) {
      result = NeighborDumpRun::Done;
      return false;
    }
    if (h->nlmsg_type == NLMSG_ERROR) {
      result = NeighborDumpRun::Refused;
      return false;
    }
    // The length is checked before the payload is read as an ndmsg: 16 header bytes and 12 of
    // ndmsg make 28, and a shorter message is passed over.
    if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return true;
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(h));
    if (entry->ndm_family != family) return true;
    // Attributes may come in either order, so both facts are gathered first and judged after the
    // walk.
    const uint8_t* destination = nullptr;
    bool macMatches = false;
    wb::NetlinkAttributes_ForEach(h, sizeof(ndmsg), [&](const rtattr* a) {
      const size_t payload = RTA_PAYLOAD(a);
      // Only an address of exactly the family's length is taken, so a visitor can read 4 or 16
      // bytes from the pointer.
      if (a->rta_type == NDA_DST && payload == addressLength) destination = static_cast<const uint8_t*>(RTA_DATA(a));
      if (a->rta_type == NDA_LLADDR && payload == 6 && memcmp(RTA_DATA(a), mac, 6) == 0) macMatches = true;
    });
    // An entry whose link-layer address is not known yet has no NDA_LLADDR to match and is left
    // out.
    if (destination && macMatches) visit({destination, static_cast<uint32_t>(entry->ndm_ifindex)});
    return true;
  });
  return result;
}

namespace {

// Calls `visit` for every neighbour entry of `family` whose link-layer
// address is `mac`. -6700 when the dump cannot be made or read.
MXPStatus _NeighborTable_Dump(int family, const uint8_t mac[6], const std::function<void(const NeighborEntry&)>& visit) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) {
    WB_LOG(neighbor_table, kLogLevelNotice, "### neighbour dump: netlink socket: %#m\n", errno);
    return kMXPStatus_ConversionFailed;
  }
  struct {
    nlmsghdr header;
    ndmsg message;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
  request.header.nlmsg_type = RTM_GETNEIGH;
  // NLM_F_DUMP asks for the whole table, which comes as a series of messages closed by NLMSG_DONE;
  // the receive loop relies on that end mark.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.ndm_family = static_cast<uint8_t>(family);
  // The port ID left at zero addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0) {
    WB_LOG(neighbor_table, kLogLevelNotice, "### neighbour dump: send: %#m\n", errno);
    close(fd);
    return kMXPStatus_ConversionFailed;
  }
  std::vector<uint8_t> buffer(32768);
  MXPStatus status = kMXPStatus_NoError;
  for (NeighborDumpRun run = NeighborDumpRun::More; run == NeighborDumpRun::More;) {
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    // `run` is still More here, so an interrupted receive is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    // A dump ends with its end mark, not with an empty read, so zero bytes count as a failure too
    // and are logged as error 0.
    if (n <= 0) {
      WB_LOG(neighbor_table, kLogLevelNotice, "### neighbour dump: receive: %#m\n", n < 0 ? errno : 0);
      status = kMXPStatus_ConversionFailed;
      break;
    }
    run = NeighborTable_ParseRun(buffer.data(), static_cast<size_t>(n), family, mac, visit);
    if (run == NeighborDumpRun::Refused) {
      WB_LOG(neighbor_table, kLogLevelNotice, "### neighbour dump: kernel refused the dump\n");
      // The loop ends by its own condition. Entries visited before the refusal are not taken back;
      // the caller must go by the status.
      status = kMXPStatus_ConversionFailed;
    }
  }
  close(fd);
  return status;
}

// Writes `outAddresses` only on success. A failed dump throws away the addresses found so far, and
// an empty result is reported as not found.
MXPStatus _NeighborTable_Copy(int family, const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses) {
  wb::Ref<wb::Array> found = wb::Array::create();
  MXPStatus status = _NeighborTable_Dump(family, mac, [&](const NeighborEntry& entry) {
    char text[kIPv6AddressTextSize];
    if (family == AF_INET) {
      // Copied out because the attribute's bytes need not suit a uint32_t's alignment. The bytes
      // 10, 0, 0, 5 become 0x0a000005 after ntohl.
      uint32_t v4;
      memcpy(&v4, entry.address, 4);
      IPv4AddressToCString(ntohl(v4), 0, text);
    } else {
      // Linux keeps no per-entry scope: the entry's interface is its scope.
      IPv6AddressToCString(entry.address, entry.interfaceIndex, 0, -1, text);
    }
    found->append(wb::String::create(text));
  });
  if (status != kMXPStatus_NoError) return status;
  if (found->empty()) return kMXPStatus_NotFound;
  *outAddresses = std::move(found);
  return kMXPStatus_NoError;
}

}  // namespace

namespace {

std::mutex gLookupsLock;
NeighborTableLookups gLookups;  // guarded by gLookupsLock

// The installed look-up is copied under the lock and called without it, so it may itself call
// NeighborTable_SetLookups. With none set for the family, the kernel is asked.
MXPStatus _NeighborTable_Lookup(int family, const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses) {
  NeighborTableLookup lookup;
  {
    std::lock_guard<std::mutex> lock(gLookupsLock);
    lookup = family == AF_INET ? gLookups.ipv4 : gLookups.ipv6;
  }
  if (lookup) return lookup(mac, outAddresses);
  return _NeighborTable_Copy(family, mac, outAddresses);
}

}  // namespace

// Returns the look-ups that were in place, so that a caller can put them back. A look-up already
// copied by another thread may still run after the swap.
NeighborTableLookups NeighborTable_SetLookups(NeighborTableLookups lookups) {
  std::lock_guard<std::mutex> lock(gLookupsLock);
  std::swap(gLookups, lookups);
  return lookups;
}

MXPStatus ARPTable_CopyIPv4AddressesForMAC(const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses) {
  return _NeighborTable_Lookup(AF_INET, mac, outAddresses);
}

MXPStatus NeighborTable_CopyIPv6AddressesForMAC(const uint8_t mac[6], wb::Ref<wb::Array>* outAddresses) {
  return _NeighborTable_Lookup(AF_INET6, mac, outAddresses);
}
