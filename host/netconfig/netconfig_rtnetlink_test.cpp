/*
 * Feeds hand-built runs of route-socket messages to the link table, and resolver texts to the
 * parser, and compares the links and keys that result. Small builders fill the fixed part of each
 * message and NetlinkRun collects the bytes, so no socket is needed. A table keeps its state
 * between the runs of a test, which makes the order of messages and cases matter. table() also
 * reads the machine's resolver file and wireless folders, so the checks keep to the IPv4 state,
 * which depends on neither.
 */
#include "host/netconfig/netconfig_rtnetlink_internal.h"
#include "host/netconfig/netconfig_store.h"

#include "testing/fixtures/netlink_run.h"

#include <gtest/gtest.h>

#include <array>

#include <arpa/inet.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>

namespace wb {
namespace {

// An Ethernet link that is up and running; the tests vary just its index.
ifinfomsg _Link(int index) {
  ifinfomsg info{};
  info.ifi_type = ARPHRD_ETHER;
  info.ifi_index = index;
  info.ifi_flags = IFF_UP | IFF_RUNNING;
  return info;
}

ifaddrmsg _Address(uint8_t family, uint32_t index) {
  ifaddrmsg info{};
  info.ifa_family = family;
  info.ifa_prefixlen = 24;
  info.ifa_index = index;
  return info;
}

// N has to fit the family, 4 for AF_INET and 16 for AF_INET6, because inet_pton writes that many
// bytes whatever the size of the array.
template <size_t N>
std::array<uint8_t, N> _IP(int family, const char* text) {
  std::array<uint8_t, N> bytes{};
  inet_pton(family, text, bytes.data());
  return bytes;
}

TEST(RtnetlinkLinkTable, AppliesLinksAndAddressesOfADumpAndItsEvents) {
  const auto own = _IP<4>(AF_INET, "10.0.0.2"), peer = _IP<4>(AF_INET, "10.0.0.1");
  const auto lan = _IP<4>(AF_INET, "192.168.1.7");
  const auto v6 = _IP<16>(AF_INET6, "fe80::211:22ff:fe33:4455");
  NetlinkRun run;
  // The length of 5 takes in the literal's NUL, which must not become part of the name.
  run.message(RTM_NEWLINK, _Link(2)).attribute(IFLA_IFNAME, std::string_view("eth0", 5));
  run.message(RTM_NEWLINK, _Link(3)).attribute(IFLA_IFNAME, "ppp0");  // a name without its NUL
  run.message(RTM_NEWLINK, _Link(4)).attribute(IFLA_IFNAME, "gone");
  run.message(RTM_NEWADDR, _Address(AF_INET, 2)).attribute(IFA_ADDRESS, lan.data(), lan.size());
  run.message(RTM_NEWADDR, _Address(AF_INET, 2)).attribute(IFA_ADDRESS, lan.data(), lan.size());  // once only
  run.message(RTM_NEWADDR, _Address(AF_INET6, 2)).attribute(IFA_ADDRESS, v6.data(), v6.size());
  // Point-to-point: the peer in IFA_ADDRESS, the link's own address in IFA_LOCAL.
  run.message(RTM_NEWADDR, _Address(AF_INET, 3))
      .attribute(IFA_ADDRESS, peer.data(), peer.size())
      .attribute(IFA_LOCAL, own.data(), own.size());
  // Must not create link 9; the count of two links below would show it.
  run.message(RTM_NEWADDR, _Address(AF_INET, 9)).attribute(IFA_ADDRESS, lan.data(), lan.size());  // no such link
  // Three bytes are one short of an IPv4 address, so link 3 keeps just its own 10.0.0.2.
  run.message(RTM_NEWADDR, _Address(AF_INET, 3)).attribute(IFA_ADDRESS, lan.data(), 3);  // too short
  // Link 4 was added earlier in the same run, so messages have to be applied in order to leave
  // links 2 and 3.
  run.message(RTM_DELLINK, _Link(4));
  RtnetlinkLinkTable table;
  EXPECT_FALSE(table.applyRun(run.bytes().data(), run.bytes().size()));  // no end of dump yet

  ASSERT_EQ(table.links().size(), 2u);
  const RtnetlinkLink& eth = table.links().at(2);
  EXPECT_EQ(eth.name, "eth0");
  EXPECT_EQ(eth.ipv4, std::vector<std::string>{"192.168.1.7"});
  EXPECT_EQ(eth.ipv6, std::vector<std::string>{"fe80::211:22ff:fe33:4455"});
  EXPECT_EQ(table.links().at(3).name, "ppp0");
  EXPECT_EQ(table.links().at(3).ipv4, std::vector<std::string>{"10.0.0.2"});

  NetlinkRun events;
  // One removal empties the list, which also shows that the address reported twice was stored
  // once.
  events.message(RTM_DELADDR, _Address(AF_INET, 2)).attribute(IFA_ADDRESS, lan.data(), lan.size());
  events.message(NLMSG_DONE, 0);
  EXPECT_TRUE(table.applyRun(events.bytes().data(), events.bytes().size()));
  EXPECT_TRUE(table.links().at(2).ipv4.empty());
}

// A message whose length is no multiple of 4 and which ends the bytes
// received is the last one read: nothing after the run is taken for a message.
TEST(RtnetlinkLinkTable, ReadsNothingPastTheRun) {
  NetlinkRun run;
  run.message(RTM_NEWLINK, _Link(2)).attribute(IFLA_IFNAME, "eth0");
  // Claims 17 bytes, a header and one more, which is too short for the 32 a link message needs.
  const nlmsghdr cut{17, RTM_NEWLINK, 0, 1, 0};
  // The literal has three characters and its NUL: the one byte that belongs to `cut` and three of
  // padding.
  run.raw(&cut, sizeof(cut)).raw("\x01\0\0", 4);
  // Rounded up to a multiple of 4 the message takes 20 bytes, 3 more than are left. A reader that
  // steps on by 20 without a check would leave the run and come upon "ghost".
  const size_t received = run.bytes().size() - 3;  // the 17 bytes of `cut` end the run
  run.message(RTM_NEWLINK, _Link(7)).attribute(IFLA_IFNAME, "ghost");  // beyond what was received
  RtnetlinkLinkTable table;
  table.applyRun(run.bytes().data(), received);
  ASSERT_EQ(table.links().size(), 1u);
  EXPECT_EQ(table.links().begin()->second.name, "eth0");
}


// A destination length of 0 and no RTA_DST make this a default route; the gateway, link and metric
// are added as attributes.
rtmsg _DefaultRoute() {
  rtmsg info{};
  info.rtm_family = AF_INET;
  info.rtm_table = RT_TABLE_MAIN;
  info.rtm_type = RTN_UNICAST;
  return info;
}

ndmsg _Neighbor(int index, uint16_t state) {
  ndmsg info{};
  info.ndm_family = AF_INET;
  info.ndm_ifindex = index;
  info.ndm_state = state;
  return info;
}

// Makes a state's entry comparable as one text: a string as it is, an array of strings joined by
// spaces, and "-" when the state or the key is absent.
std::string _Texts(const Dictionary* state, const char* key) {
  const Value* value = state ? state->get(key) : nullptr;
  if (!value) return "-";
  if (value->asString()) return value->asString()->str();
  std::string texts;
  for (const ValuePtr& item : value->asArray()->items()) texts += (texts.empty() ? "" : " ") + item->asString()->str();
  return texts;
}

// An IPv4 state holds its addresses' masks, the default router of lowest
// metric and, once the router's link-layer address is known, the network
// signature that names the network by its router.
TEST(RtnetlinkLinkTable, AnIPv4StateNamesItsMasksRouterAndSignature) {
  const auto lan = _IP<4>(AF_INET, "192.168.1.7"), second = _IP<4>(AF_INET, "10.1.0.9");
  const auto router = _IP<4>(AF_INET, "192.168.1.1"), backup = _IP<4>(AF_INET, "192.168.1.2");
  const uint8_t mac[6] = {0x00, 0x1c, 0xb3, 0x0a, 0xbc, 0xde};
  // These are variables because attribute() is given their addresses.
  const int eth = 2;
  const uint32_t low = 100, high = 600;
  NetlinkRun run;
  run.message(RTM_NEWLINK, _Link(eth)).attribute(IFLA_IFNAME, "eth0");
  run.message(RTM_NEWADDR, _Address(AF_INET, eth)).attribute(IFA_ADDRESS, lan.data(), lan.size());
  ifaddrmsg narrow = _Address(AF_INET, eth);
  narrow.ifa_prefixlen = 30;
  run.message(RTM_NEWADDR, narrow).attribute(IFA_ADDRESS, second.data(), second.size());
  // The route with the higher metric comes first, so taking the first one reported would give the
  // wrong router.
  run.message(RTM_NEWROUTE, _DefaultRoute())
      .attribute(RTA_GATEWAY, backup.data(), backup.size())
      .attribute(RTA_OIF, &eth, sizeof(eth))
      .attribute(RTA_PRIORITY, &high, sizeof(high));
  run.message(RTM_NEWROUTE, _DefaultRoute())
      .attribute(RTA_GATEWAY, router.data(), router.size())
      .attribute(RTA_OIF, &eth, sizeof(eth))
      .attribute(RTA_PRIORITY, &low, sizeof(low));
  RtnetlinkLinkTable table;
  table.applyRun(run.bytes().data(), run.bytes().size());
  const std::string key = NetConfigKey_ServiceState("eth0", kNetConfigEntity_IPv4);
  // A missing key would give a null state here, which _Texts shows as "-".
  Ref<Dictionary> state = table.table()[key];
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_Addresses), "192.168.1.7 10.1.0.9");
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_SubnetMasks), "255.255.255.0 255.255.255.252");
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_Router), "192.168.1.1");
  // No neighbour is known yet, so the signature has the router's address alone.
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_NetworkSignature), "IPv4.Router=192.168.1.1");

  struct Case {
    uint16_t type, state;
    bool withAddress;
    const char* signature;
  } cases[] = {
      {RTM_NEWNEIGH, NUD_REACHABLE, true, "IPv4.Router=192.168.1.1;IPv4.RouterHardwareAddress=00:1c:b3:0a:bc:de"},
      {RTM_NEWNEIGH, NUD_STALE, true, "IPv4.Router=192.168.1.1;IPv4.RouterHardwareAddress=00:1c:b3:0a:bc:de"},
      {RTM_NEWNEIGH, NUD_FAILED, true, "IPv4.Router=192.168.1.1"},
      {RTM_NEWNEIGH, NUD_REACHABLE, true, "IPv4.Router=192.168.1.1;IPv4.RouterHardwareAddress=00:1c:b3:0a:bc:de"},
      {RTM_NEWNEIGH, NUD_INCOMPLETE, false, "IPv4.Router=192.168.1.1"},
      {RTM_NEWNEIGH, NUD_REACHABLE, true, "IPv4.Router=192.168.1.1;IPv4.RouterHardwareAddress=00:1c:b3:0a:bc:de"},
      {RTM_DELNEIGH, NUD_REACHABLE, true, "IPv4.Router=192.168.1.1"},
  };
  // The cases build on one another: a usable neighbour precedes each one that must remove it, so
  // the hardware address is there to disappear from the signature.
  for (const Case& c : cases) {
    NetlinkRun events;
    auto& message = events.message(c.type, _Neighbor(eth, c.state)).attribute(NDA_DST, router.data(), router.size());
    if (c.withAddress) message.attribute(NDA_LLADDR, mac, sizeof(mac));
    table.applyRun(events.bytes().data(), events.bytes().size());
    EXPECT_EQ(_Texts(table.table()[key].get(), kNetConfigKey_NetworkSignature), c.signature)
        << "state " << c.state << " type " << c.type;
  }

  // Without a default route the state has masks but no router and no signature.
  table.clearRoutes();
  // Clearing the routes leaves the link and its addresses alone, so the masks remain.
  state = table.table()[key];
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_SubnetMasks), "255.255.255.0 255.255.255.252");
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_Router), "-");
  EXPECT_EQ(_Texts(state.get(), kNetConfigKey_NetworkSignature), "-");
}

}  // namespace
// The resolver file as the global DNS state: the last "domain" or "search"
// line sets the list and the local domain.
TEST(RtnetlinkResolver, StateFromConfTakesServersTheSearchListAndTheLocalDomain) {
  struct Case {
    const char* conf;
    const char* servers;
    const char* search;
    const char* domain;
  } const cases[] = {
      {"nameserver 10.0.0.1\nnameserver 10.0.0.2\ndomain home.lan\n", "10.0.0.1 10.0.0.2", "home.lan", "home.lan"},
      {"search a.lan b.lan\nnameserver 10.0.0.1", "10.0.0.1", "a.lan b.lan", "a.lan"},
      {"domain home.lan\nsearch a.lan b.lan\n", "-", "a.lan b.lan", "a.lan"},
      {"search a.lan\ndomain home.lan\n", "-", "home.lan", "home.lan"},
      {"# comment\nnameserver\noptions ndots:2\nnameserver ::1\n", "::1", "-", "-"},
      {"search a.lan\nsearch\nnameserver 10.0.0.1\n", "10.0.0.1", "-", "-"},
  };
  // The later cases cover bare keywords: "nameserver" without an address adds nothing, and
  // "search" without a domain clears the a.lan set before it.
  for (const Case& c : cases) {
    Ref<Dictionary> dns = RtnetlinkResolver_StateFromConf(c.conf);
    // Each case ends with at least one server or domain, so a state must exist before its entries
    // are compared.
    ASSERT_TRUE(dns) << c.conf;
    EXPECT_EQ(_Texts(dns.get(), kNetConfigKey_ServerAddresses), c.servers) << c.conf;
    EXPECT_EQ(_Texts(dns.get(), kNetConfigKey_SearchDomains), c.search) << c.conf;
    EXPECT_EQ(_Texts(dns.get(), kNetConfigKey_DomainName), c.domain) << c.conf;
  }
  // The first word of the second line is "#", so the server after it does not count and nothing is
  // left to report.
  EXPECT_FALSE(RtnetlinkResolver_StateFromConf("options rotate\n# nameserver 10.0.0.1\n"));
}

}  // namespace wb
