/*
 * Keeps a table of links, addresses, neighbours and routes from the kernel's route socket and
 * publishes it as the store's keys. Creation joins the event groups first, then dumps links,
 * addresses, neighbours and routes in that order, since an address is dropped when its link is
 * unknown. From then on a read source drains the events, has the routes read whole again and
 * publishes a freshly built table. The table has no lock of its own: Create fills it before the
 * source exists, and afterwards the source's queue works on it.
 */
#include "host/netconfig/netconfig_rtnetlink.h"

#include "host/hostlog/host_log.h"
#include "host/netconfig/netconfig_rtnetlink_internal.h"
#include "host/netconfig/netlink_messages.h"
#include "host/runtime/clock.h"
#include "host/runtime/read_source.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

// Before the kernel headers, which then leave its names alone.
#include <net/if.h>

#include <arpa/inet.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wb {

namespace {

// Room for one netlink datagram; recv cuts off what does not fit, and the rest of that datagram is
// lost.
constexpr size_t kReceiveBufferSize = 64 * 1024;
// Limits a dump as a whole, not each receive of it.
constexpr ClockDuration kDumpLimit = std::chrono::seconds(3);

// A list with a linear search keeps the order of arrival, which a set would lose; the subnet masks
// are later listed in this same order.
void _AddUnique(std::vector<std::string>& list, const std::string& item) {
  for (const auto& existing : list) {
    if (existing == item) return;
  }
  list.push_back(item);
}

void _Remove(std::vector<std::string>& list, const std::string& item) { std::erase(list, item); }

Ref<Array> _StringArray(const std::vector<std::string>& items) {
  auto array = Array::create();
  for (const auto& item : items) array->append(MakeString(item));
  return array;
}

// A file that cannot be opened leaves the text empty, which gives null just as a file without
// servers and domains does.
Ref<Dictionary> _ResolverState() {
  std::ifstream file("/etc/resolv.conf");
  std::ostringstream text;
  text << file.rdbuf();
  return RtnetlinkResolver_StateFromConf(text.str());
}

const char* _InterfaceType(const RtnetlinkLink& link) {
  if (link.type == ARPHRD_LOOPBACK) return "Loopback";
  // Wireless links report ARPHRD_ETHER too, so the wireless folder has to be looked for before the
  // Ethernet test.
  if (access(("/sys/class/net/" + link.name + "/wireless").c_str(), F_OK) == 0)
    return kNetConfigType_WiFi;
  if (link.type == ARPHRD_ETHER) return kNetConfigType_Ethernet;
  return "Other";
}

MXPStatus _SendDump(int fd, uint16_t type, uint8_t family, uint32_t sequence) {
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request = {};
  // The length counts the header and the one-byte body, 16 + 1 = 17, and not the padding at the
  // end of the struct.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  request.body.rtgen_family = family;
  if (send(fd, &request, request.header.nlmsg_len, 0) < 0) return errno;
  return kMXPStatus_NoError;
}

}  // namespace

Ref<Dictionary> RtnetlinkResolver_StateFromConf(std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::vector<std::string> servers;
  std::vector<std::string> domains;
  std::string domainName;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    std::string word;
    if (keyword == "nameserver") {
      // Takes the first word after the keyword; a line with the bare keyword adds no server.
      if (words >> word) servers.push_back(word);
    } else if (keyword == "search" || keyword == "domain") {
      // Clearing first makes the last line win, even an empty one: "search a.lan" followed by a
      // bare "search" leaves no domains and no local domain.
      domains.clear();
      domainName.clear();
      while (words >> word) domains.push_back(word);
      if (!domains.empty()) domainName = domains.front();
    }
  }
  // The null tells table() to make no DNS state for the links.
  if (servers.empty() && domains.empty()) return nullptr;
  auto dns = Dictionary::create();
  if (!servers.empty()) dns->set(kNetConfigKey_ServerAddresses, _StringArray(servers));
  if (!domains.empty()) dns->set(kNetConfigKey_SearchDomains, _StringArray(domains));
  if (!domainName.empty()) dns->set(kNetConfigKey_DomainName, MakeString(domainName));
  return dns;
}

// Applies one message; true at the end of a dump.
bool RtnetlinkLinkTable::apply(const nlmsghdr* message) {
  switch (message->nlmsg_type) {
    case NLMSG_DONE:
      // Seen at the end of a dump. Runs of events carry no such mark, and readAvailable ignores
      // the result.
      return true;
    case RTM_NEWLINK:
    case RTM_DELLINK:
      applyLink(message);
      break;
    case RTM_NEWADDR:
    case RTM_DELADDR:
      applyAddress(message);
      break;
    case RTM_NEWROUTE:
    case RTM_DELROUTE:
      applyRoute(message);
      break;
    case RTM_NEWNEIGH:
    case RTM_DELNEIGH:
      applyNeighbor(message);
      break;
    default:
      break;
  }
  return false;
}

void RtnetlinkLinkTable::applyLink(const nlmsghdr* message) {
  // The fixed part has to be there in full before it is read: 16 bytes of header and 16 of
  // ifinfomsg, so at least 32.
  if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
  const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
  if (message->nlmsg_type == RTM_DELLINK) {
    // The link's addresses and prefix lengths go with it, as they are stored inside the entry.
    m_links.erase(info->ifi_index);
    return;
  }
  // Makes the entry at the first message and updates it in place later, so a change of flags keeps
  // the addresses. Without a name attribute the old name stays, or an empty one, which table()
  // skips.
  RtnetlinkLink& link = m_links[info->ifi_index];
  link.flags = info->ifi_flags;
  link.type = info->ifi_type;
  NetlinkAttributes_ForEach(message, sizeof(ifinfomsg), [&](const rtattr* attr) {
    if (attr->rta_type == IFLA_IFNAME && RTA_PAYLOAD(attr) > 0) {
      const char* name = static_cast<const char*>(RTA_DATA(attr));
      // The payload may end with or without a NUL: "eth0" sent as 4 or as 5 bytes gives the same 4
      // characters.
      link.name.assign(name, strnlen(name, RTA_PAYLOAD(attr)));
    }
  });
}

// Finds the link's own address, turns it into text, and adds it to or removes it from the link's
// list. The text is also the key of the prefix length, so adding and removing must form it alike.
void RtnetlinkLinkTable::applyAddress(const nlmsghdr* message) {
  if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
  const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
  if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6) return;
  const void* local = nullptr;
  const void* address = nullptr;
  const size_t size = info->ifa_family == AF_INET ? 4 : 16;
  NetlinkAttributes_ForEach(message, sizeof(ifaddrmsg), [&](const rtattr* attr) {
    // Skips attributes shorter than an address, because inet_ntop below reads the full 4 or 16
    // bytes.
    if (RTA_PAYLOAD(attr) < size) return;
    if (attr->rta_type == IFA_LOCAL) local = RTA_DATA(attr);
    if (attr->rta_type == IFA_ADDRESS) address = RTA_DATA(attr);
  });
  // A point-to-point IPv4 address carries the peer in IFA_ADDRESS and its own in IFA_LOCAL.
  const void* own = local ? local : address;
  char text[INET6_ADDRSTRLEN] = {};
  if (!own || !inet_ntop(info->ifa_family, own, text, sizeof(text))) return;
  auto it = m_links.find(static_cast<int>(info->ifa_index));
  // An address does not create its link, or a link without a name, flags and type would appear in
  // the table.
  if (it == m_links.end()) return;
  auto& list = info->ifa_family == AF_INET ? it->second.ipv4 : it->second.ipv6;
  if (message->nlmsg_type == RTM_NEWADDR) {
    _AddUnique(list, text);
    // addIPv4Details shifts by 32 minus this length, so a greater length must not be stored. An
    // address reported again with a new length keeps its place in the list and takes the new
    // length.
    if (info->ifa_family == AF_INET && info->ifa_prefixlen <= 32)
      it->second.ipv4PrefixLengths[text] = info->ifa_prefixlen;
  } else {
    _Remove(list, text);
    if (info->ifa_family == AF_INET) it->second.ipv4PrefixLengths.erase(text);
  }
}

// Keeps the link-layer address of each usable IPv4 neighbour, by link and address text. IPv6 is
// left out, as just the IPv4 state has a network signature.
void RtnetlinkLinkTable::applyNeighbor(const nlmsghdr* message) {
  if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return;
  const auto* info = static_cast<const ndmsg*>(NLMSG_DATA(message));
  if (info->ndm_family != AF_INET) return;
  const void* destination = nullptr;
  const uint8_t* hardware = nullptr;
  NetlinkAttributes_ForEach(message, sizeof(ndmsg), [&](const rtattr* attr) {
    if (attr->rta_type == NDA_DST && RTA_PAYLOAD(attr) >= 4) destination = RTA_DATA(attr);
    // Exactly six bytes, since the text below is formed from hardware[0] to hardware[5].
    if (attr->rta_type == NDA_LLADDR && RTA_PAYLOAD(attr) == 6)
      hardware = static_cast<const uint8_t*>(RTA_DATA(attr));
  });
  char text[INET_ADDRSTRLEN] = {};
  if (!destination || !inet_ntop(AF_INET, destination, text, sizeof(text))) return;
  const auto key = std::make_pair(info->ndm_ifindex, std::string(text));
  // RTM_NEWNEIGH also reports changes of state, so it can mean a loss: a neighbour that turns
  // NUD_FAILED, or comes without a link-layer address, is erased just as by RTM_DELNEIGH.
  const bool usable = message->nlmsg_type == RTM_NEWNEIGH && hardware &&
                      !(info->ndm_state & (NUD_FAILED | NUD_INCOMPLETE | NUD_NOARP));
  if (!usable) {
    m_ipv4Neighbors.erase(key);
    return;
  }
  // Six pairs of digits and five colons make 17 characters, and the NUL makes 18.
  char mac[18];
  snprintf(mac, sizeof(mac), "%02x:%02x:%02x:%02x:%02x:%02x", hardware[0], hardware[1],
           hardware[2], hardware[3], hardware[4], hardware[5]);
  m_ipv4Neighbors[key] = mac;
}

// The set is ordered by metric, then index, then gateway text, the order of DefaultRoute's fields,
// so the first entry of this link is the one wanted. With metrics 600 and 100 on link 2, the
// gateway of 100 is returned; reordering the fields would change the choice.
std::string RtnetlinkLinkTable::defaultRouter(int index) const {
  for (const DefaultRoute& route : m_ipv4DefaultRoutes) {  // lowest metric first
    if (route.index == index) return route.gateway;
  }
  return {};
}

// Routes of every table but the local one (which follows the addresses),
// as text: "[type ]destination/length[ via gateway][ dev name][ table n][ metric m]".
void RtnetlinkLinkTable::applyRoute(const nlmsghdr* message) {
  if (message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
  const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(message));
  if (info->rtm_family != AF_INET && info->rtm_family != AF_INET6) return;
  // Cloned entries come from the kernel's route cache and are not part of the routing tables.
  if (info->rtm_flags & RTM_F_CLONED) return;
  const char* type = nullptr;
  switch (info->rtm_type) {
    case RTN_UNICAST:
      type = "";
      break;
    case RTN_UNREACHABLE:
      type = "unreachable ";
      break;
    case RTN_BLACKHOLE:
      type = "blackhole ";
      break;
    case RTN_PROHIBIT:
      type = "prohibit ";
      break;
    case RTN_THROW:
      type = "throw ";
      break;
    default:
      // Other types, such as local, broadcast and multicast routes, are not listed.
      return;
  }
  const size_t size = info->rtm_family == AF_INET ? 4 : 16;
  // This field has one byte, so a table number above 255 arrives in RTA_TABLE, which replaces this
  // value below.
  uint32_t table = info->rtm_table;
  const void* destination = nullptr;
  const void* gateway = nullptr;
  int interface = 0;
  uint32_t metric = 0;
  NetlinkAttributes_ForEach(message, sizeof(rtmsg), [&](const rtattr* attr) {
    const size_t payload = RTA_PAYLOAD(attr);
    if (attr->rta_type == RTA_DST && payload >= size) destination = RTA_DATA(attr);
    if (attr->rta_type == RTA_GATEWAY && payload >= size) gateway = RTA_DATA(attr);
    if (attr->rta_type == RTA_OIF && payload >= sizeof(int))
      memcpy(&interface, RTA_DATA(attr), sizeof(int));
    if (attr->rta_type == RTA_PRIORITY && payload >= sizeof(uint32_t))
      memcpy(&metric, RTA_DATA(attr), sizeof(uint32_t));
    if (attr->rta_type == RTA_TABLE && payload >= sizeof(uint32_t))
      memcpy(&table, RTA_DATA(attr), sizeof(uint32_t));
  });
  // Has to wait until the attributes are read, since RTA_TABLE may have changed the number.
  if (table == RT_TABLE_LOCAL) return;
  const uint8_t any[16] = {};
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(info->rtm_family, destination ? destination : any, text, sizeof(text))) return;
  std::string route = std::string(type) + text + "/" + std::to_string(info->rtm_dst_len);
  // The destination is already copied into `route`, so `text` can be used again for the gateway.
  if (gateway && inet_ntop(info->rtm_family, gateway, text, sizeof(text)))
    route += std::string(" via ") + text;
  if (interface != 0) {
    auto it = m_links.find(interface);
    // A link that is unknown or has no name yet is written by its index, as in "if7".
    route += " dev " + (it != m_links.end() && !it->second.name.empty()
                            ? it->second.name
                            : "if" + std::to_string(interface));
  }
  if (table != RT_TABLE_MAIN) route += " table " + std::to_string(table);
  if (metric != 0) route += " metric " + std::to_string(metric);
  auto& routes = info->rtm_family == AF_INET ? m_ipv4Routes : m_ipv6Routes;
  // The text is the route's identity: a repeated message adds nothing, and a removal finds the
  // entry by forming the same text again.
  if (message->nlmsg_type == RTM_NEWROUTE) {
    routes.insert(route);
  } else {
    routes.erase(route);
  }
  // Only a unicast IPv4 default route of the main table with both a gateway and an interface names
  // a router. One without a gateway is still listed among the routes but gives its link no router.
  if (info->rtm_family == AF_INET && info->rtm_type == RTN_UNICAST && info->rtm_dst_len == 0 &&
      table == RT_TABLE_MAIN && gateway && interface != 0 &&
      inet_ntop(AF_INET, gateway, text, sizeof(text))) {
    const DefaultRoute entry{metric, interface, text};
    if (message->nlmsg_type == RTM_NEWROUTE) {
      m_ipv4DefaultRoutes.insert(entry);
    } else {
      m_ipv4DefaultRoutes.erase(entry);
    }
  }
}

// Applies the messages in order and remembers whether one of them ended the dump, wherever in the
// run it stood.
bool RtnetlinkLinkTable::applyRun(const uint8_t* bytes, size_t size) {
  bool done = false;
  NetlinkMessages_ForEach(bytes, size, [&](const nlmsghdr* message) {
    // An error reply is not followed by NLMSG_DONE, so it counts as the end too; otherwise _Dump
    // would wait until its deadline.
    if (message->nlmsg_type == NLMSG_ERROR) {
      done = true;
      return false;
    }
    // apply() stands first because `||` skips its right side: with `done` in front, messages after
    // the end mark would not be applied.
    done = apply(message) || done;
    return true;
  });
  return done;
}

// Builds each dictionary anew from the table, apart from the resolver state, which is read once
// per call and put under several keys.
std::map<std::string, Ref<Dictionary>> RtnetlinkLinkTable::table() const {
  std::map<std::string, Ref<Dictionary>> keys;
  Ref<Dictionary> resolver = _ResolverState();
  for (const auto& [index, link] : m_links) {
    // The keys are made from the name, so a link without one has none.
    if (link.name.empty()) continue;
    auto setup = Dictionary::create();
    setup->set(kNetConfigKey_DeviceName, MakeString(link.name));
    setup->set(kNetConfigKey_Type, MakeString(_InterfaceType(link)));
    keys[NetConfigKey_ServiceSetup(link.name, kNetConfigEntity_Interface)] = setup;
    auto state = Dictionary::create();
    // Active needs a working link as well: an interface that is switched on with its cable
    // unplugged is Up but not Active.
    state->set(kNetConfigKey_Active,
               MakeBoolean((link.flags & IFF_UP) && (link.flags & IFF_RUNNING)));
    state->set(kNetConfigKey_Up, MakeBoolean(link.flags & IFF_UP));
    keys[NetConfigKey_InterfaceState(link.name, kNetConfigEntity_Link)] = state;
    // Comparing `family` with the address of link.ipv4 tells below which of the two lists is at
    // hand.
    for (const auto* family : {&link.ipv4, &link.ipv6}) {
      if (family->empty()) continue;
      auto addresses = Dictionary::create();
      addresses->set(kNetConfigKey_Addresses, _StringArray(*family));
      addresses->set(kNetConfigKey_InterfaceName, MakeString(link.name));
      if (family == &link.ipv4) addIPv4Details(index, link, addresses.get());
      keys[NetConfigKey_ServiceState(
          link.name, family == &link.ipv4 ? kNetConfigEntity_IPv4 : kNetConfigEntity_IPv6)] =
          addresses;
    }
    // The links share one dictionary here, so changing it through one key would change it for the
    // others. Loopback gets it too once it has an address.
    if (resolver && (!link.ipv4.empty() || !link.ipv6.empty())) {
      keys[NetConfigKey_ServiceState(link.name, kNetConfigEntity_DNS)] = resolver;
    }
  }
  for (const auto* routes : {&m_ipv4Routes, &m_ipv6Routes}) {
    if (routes->empty()) continue;
    auto global = Dictionary::create();
    // The set yields its texts sorted, so the same routes give the same array in whatever order
    // the kernel reported them.
    global->set(kNetConfigKey_Routes,
                _StringArray(std::vector<std::string>(routes->begin(), routes->end())));
    keys[NetConfigKey_GlobalState(routes == &m_ipv4Routes ? kNetConfigEntity_IPv4
                                                          : kNetConfigEntity_IPv6)] = global;
  }
  return keys;
}

// Adds one mask per address, in the order of link.ipv4, so that the two arrays can be read side by
// side.
void RtnetlinkLinkTable::addIPv4Details(int index, const RtnetlinkLink& link,
                                         Dictionary* state) const {
  std::vector<std::string> masks;
  for (const auto& address : link.ipv4) {
    auto it = link.ipv4PrefixLengths.find(address);
    // An address without a stored length counts as a single host, 255.255.255.255.
    const unsigned length = it != link.ipv4PrefixLengths.end() ? it->second : 32;
    // For length 24 the ones are shifted left by 8 to 0xffffff00, which reads 255.255.255.0.
    // Length 0 is set apart because shifting 32 bits by 32 is undefined. htonl gives the byte
    // order inet_ntop expects.
    const uint32_t bits = length == 0 ? 0 : htonl(~uint32_t{0} << (32 - length));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &bits, text, sizeof(text));
    masks.push_back(text);
  }
  state->set(kNetConfigKey_SubnetMasks, _StringArray(masks));
  const std::string router = defaultRouter(index);
  if (router.empty()) return;
  state->set(kNetConfigKey_Router, MakeString(router));
  std::string signature = "IPv4.Router=" + router;
  // Looked up by link as well as address, because two links may each have a different router at
  // 192.168.1.1.
  auto neighbor = m_ipv4Neighbors.find({index, router});
  // The signature grows when the neighbour becomes known and shrinks again when it is erased.
  if (neighbor != m_ipv4Neighbors.end())
    signature += ";IPv4.RouterHardwareAddress=" + neighbor->second;
  state->set(kNetConfigKey_NetworkSignature, MakeString(signature));
}

// The default routes are cleared with the texts, or a router could outlive its route. Links,
// addresses and neighbours stay, as events keep them up to date.
void RtnetlinkLinkTable::clearRoutes() {
  m_ipv4DefaultRoutes.clear();
  m_ipv4Routes.clear();
  m_ipv6Routes.clear();
}

// The socket work is added here, so the link table itself can be fed plain bytes.
struct NetConfigRtnetlinkStore::State : RtnetlinkLinkTable {
  // Reads the route tables anew.
  MXPStatus dumpRoutes(int dumpSocket, uint32_t sequence);
};

// State is complete only in this source file, so the constructor and the destructor, which need
// its definition, stand here.
NetConfigRtnetlinkStore::NetConfigRtnetlinkStore() : m_state(std::make_unique<State>()) {}

NetConfigRtnetlinkStore::~NetConfigRtnetlinkStore() {
  // The source is cancelled before its socket is closed, since a closed descriptor's number can be
  // given out again. The tests cover a store that Create gave up halfway.
  if (m_source) ReadSource_Cancel(m_source);
  if (m_socket >= 0) close(m_socket);
  if (m_dumpSocket >= 0) close(m_dumpSocket);
}

// Sends one request and passes each datagram of the reply to `apply` until that returns true. A
// failure leaves applied whatever had arrived before it.
static MXPStatus _Dump(int fd, uint16_t type, uint32_t sequence,
                       const std::function<bool(const uint8_t*, size_t)>& apply) {
  MXPStatus status = _SendDump(fd, type, AF_UNSPEC, sequence);
  if (status != kMXPStatus_NoError) return status;
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  // Set once before the loop, so a reply that trickles in cannot extend the limit.
  const MonotonicTime deadline = Clock_DeadlineAfter(kDumpLimit);
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    int count = Clock_Poll(&ready, 1, deadline);
    if (count < 0) return errno;
    if (count == 0) return ETIMEDOUT;
    // The dump socket is a blocking one; without MSG_DONTWAIT a wakeup with nothing to read would
    // hang here past the deadline.
    ssize_t received = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return errno;
    }
    if (apply(buffer.data(), static_cast<size_t>(received))) return kMXPStatus_NoError;
  }
}

// The kernel drops routes without telling (an IPv4 link going down takes
// its routes along), so the route tables are read whole again after every
// run of events instead of being followed message by message.
MXPStatus NetConfigRtnetlinkStore::State::dumpRoutes(int dumpSocket, uint32_t sequence) {
  clearRoutes();
  return _Dump(dumpSocket, RTM_GETROUTE, sequence,
               [this](const uint8_t* bytes, size_t size) { return applyRun(bytes, size); });
}

MXPStatus NetConfigRtnetlinkStore::Create(std::shared_ptr<NetConfigRtnetlinkStore>* outStore) {
  if (!outStore) return kMXPStatus_BadArgument;
  std::shared_ptr<NetConfigRtnetlinkStore> store(new NetConfigRtnetlinkStore());
  store->m_socket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  // errno is read before the store's destructor closes what was opened, so closing cannot change
  // the result. The same holds for the returns below.
  if (store->m_socket < 0) return errno;
  sockaddr_nl local = {};
  local.nl_family = AF_NETLINK;
  // The route groups are joined although the routes are read whole again: their events are what
  // wakes the reader.
  local.nl_groups =
      RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE |
      RTMGRP_NEIGH;
  // Binding precedes the dumps; a change between a dump and a later bind would go unnoticed.
  if (bind(store->m_socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) return errno;

  // The dumps go over a socket of their own so that events met meanwhile wait
  // on the event socket and are applied after the dump. It is made here, in
  // the namespace of the events, for the reader's later route dumps too.
  store->m_dumpSocket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (store->m_dumpSocket < 0) return errno;
  State* state = store->m_state.get();
  auto apply = [state](const uint8_t* bytes, size_t size) { return state->applyRun(bytes, size); };
  MXPStatus status = _Dump(store->m_dumpSocket, RTM_GETLINK, 1, apply);
  if (status == kMXPStatus_NoError) status = _Dump(store->m_dumpSocket, RTM_GETADDR, 2, apply);
  if (status == kMXPStatus_NoError) status = _Dump(store->m_dumpSocket, RTM_GETNEIGH, 3, apply);
  // The first four dumps use the numbers 1 to 4; m_dumpSequence starts at 4, so the reader's first
  // one is 5.
  if (status == kMXPStatus_NoError) status = state->dumpRoutes(store->m_dumpSocket, 4);
  if (status != kMXPStatus_NoError) return status;
  // Done before the source exists, so the new store already holds its keys and nothing else
  // touches the table yet.
  store->publish();

  auto queue = DispatchQueue_CreateSerial("netconfig.rtnetlink");
  // A shared pointer in the callback would let the store's own source keep it alive, and the
  // destructor would not run.
  NetConfigRtnetlinkStore* raw = store.get();
  store->m_source =
      ReadSource_CreateOnQueue(store->m_socket, queue, [raw] { raw->readAvailable(); });
  if (!store->m_source) return kMXPStatus_NoMemory;
  *outStore = std::move(store);
  return kMXPStatus_NoError;
}

// Drains the socket, then reads the routes and publishes once, so a burst of events costs one dump
// and one batch.
void NetConfigRtnetlinkStore::readAvailable() {
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  bool any = false;
  for (;;) {
    ssize_t received = recv(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received <= 0) break;  // EAGAIN ends the run, and so does ENOBUFS (events lost)
    m_state->applyRun(buffer.data(), static_cast<size_t>(received));
    any = true;
  }
  if (!any) return;
  // After a failure the table is published all the same, so that link and address changes of this
  // run are not held back.
  const MXPStatus status = m_state->dumpRoutes(m_dumpSocket, ++m_dumpSequence);
  if (status != kMXPStatus_NoError)
    HostLog_Failure("netconfig: reading the routes failed: %d", (int)status);
  publish();
}

void NetConfigRtnetlinkStore::publish() { replaceAll(m_state->table()); }

}  // namespace wb
