#pragma once
// The link table of the rtnetlink store: its links, their addresses and the
// routes as the messages of the route socket (dump replies and events) leave
// them, and the store's keys made from it. Shared with its fuzz target. One thread at a time.
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <linux/netlink.h>

namespace wb {

struct RtnetlinkLink {
  std::string name;
  unsigned flags = 0;
  unsigned short type = 0;
  std::vector<std::string> ipv4;  // in the order the kernel reported them
  std::vector<std::string> ipv6;
  std::map<std::string, uint8_t> ipv4PrefixLengths;  // by address of `ipv4`
};

// The global DNS state from the text of a resolver file: its name servers,
// its search list and the local domain (the "domain" line, else the first
// search domain); the last of "domain" and "search" sets the list, as the
// resolver reads them. None when the text names no server and no domain.
Ref<Dictionary> RtnetlinkResolver_StateFromConf(std::string_view text);

class RtnetlinkLinkTable {
 public:
  // Applies every message of a received run; true when it holds the end of a
  // dump or an error reply (which ends the run).
  bool applyRun(const uint8_t* bytes, size_t size);
  const std::map<int, RtnetlinkLink>& links() const { return m_links; }
  // The store's keys for every named link; reads the resolver file and the
  // interfaces' wireless folders. A link's IPv4 state holds its addresses,
  // their subnet masks, its default router and, with a router, the network
  // signature "IPv4.Router=<address>[;IPv4.RouterHardwareAddress=<MAC>]".
  std::map<std::string, Ref<Dictionary>> table() const;
  // Forgets the routes before the route tables are read whole again.
  void clearRoutes();

 private:
  bool apply(const nlmsghdr* message);
  void applyLink(const nlmsghdr* message);
  void applyAddress(const nlmsghdr* message);
  // Routes of every table but the local one (which follows the addresses),
  // as text: "[type ]destination/length[ via gateway][ dev name][ table n][ metric m]".
  void applyRoute(const nlmsghdr* message);
  // IPv4 neighbours with a link-layer address (the router's gives the signature).
  void applyNeighbor(const nlmsghdr* message);
  // The link's default IPv4 router: the gateway of its main-table default
  // route of lowest metric; empty when none.
  std::string defaultRouter(int index) const;
  // Subnet masks, router and network signature of a link's IPv4 state.
  void addIPv4Details(int index, const RtnetlinkLink& link, Dictionary* state) const;

  std::map<int, RtnetlinkLink> m_links;  // by interface index
  std::set<std::string> m_ipv4Routes;
  std::set<std::string> m_ipv6Routes;
  struct DefaultRoute {
    uint32_t metric;
    int index;
    std::string gateway;
    auto operator<=>(const DefaultRoute&) const = default;
  };
  std::set<DefaultRoute> m_ipv4DefaultRoutes;  // follows m_ipv4Routes
  std::map<std::pair<int, std::string>, std::string> m_ipv4Neighbors;  // (link, address) -> MAC
};

}  // namespace wb
