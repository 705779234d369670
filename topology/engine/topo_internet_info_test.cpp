/*
 * Checks the signature parser, the router refresh, the choice of source for the Internet node and
 * the recording of a router. Answers plays a station's settings and LinkStatus builds the
 * dictionary of a link change; the fixture joins them to a topology of two stations, one of them
 * the gateway. Each source supplies a different address, so the value found in the node shows
 * which path filled it.
 */
#include "topology/engine/topo_internet_info.h"

#include "core/net/network_link_manager.h"
#include "core/text/hex_text.h"
#include "host/netconfig/netconfig_store.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace topo_testing;
using wb::Dictionary;
using wb::Ref;

// A base station's answers by setting code; a code without an answer fails.
TopoBSSettingSource Answers(std::map<std::string, std::string> answers) {
  // The map is captured by copy because the callable outlives the argument. An empty text in it is
  // a successful answer, unlike a code that is not listed.
  return [answers](MXPPropertyCode code, std::string* out) {
    for (const auto& [name, text] : answers) {
      // Four characters are read from each name, so the names given have to be at least that long.
      if (FourCharCode_FromText(name.data(), 4) == code) {
        *out = text;
        return kMXPStatus_NoError;
      }
    }
    return kMXPStatus_NotFound;
  };
}

// Only the signature varies; router, mask and name servers are fixed, so a differing result can be
// put down to the MAC. Four servers are listed, one more than the Internet node takes.
Ref<Dictionary> LinkStatus(const char* signature) {
  Ref<Dictionary> ipv4 = Dictionary::create();
  ipv4->set(wb::kNetConfigKey_Router, MakeString("10.0.0.1"));
  Ref<wb::Array> masks = wb::Array::create();
  masks->append(MakeString("255.255.255.0"));
  ipv4->set(wb::kNetConfigKey_SubnetMasks, masks);
  ipv4->set(wb::kNetConfigKey_NetworkSignature, MakeString(signature));
  Ref<Dictionary> dns = Dictionary::create();
  Ref<wb::Array> servers = wb::Array::create();
  for (const char* server : {"10.0.0.53", "10.0.0.54", "10.0.0.55", "10.0.0.56"}) servers->append(MakeString(server));
  dns->set(wb::kNetConfigKey_ServerAddresses, servers);
  dns->set(wb::kNetConfigKey_DomainName, MakeString("home.example"));
  Ref<Dictionary> status = Dictionary::create();
  status->set(kNetworkLinkManager_LinkChangeKey_IPv4Dict, ipv4);
  status->set(kNetworkLinkManager_LinkChangeKey_DNSDict, dns);
  return status;
}

TEST(TopoNetworkSignature, SplitsIntoPairsWithoutReadingAnyCharacterAsAFormat) {
  // Five pieces give four pairs: "no pair" is dropped, "=empty key" is kept under an empty key,
  // and the final ';' adds nothing.
  const auto pairs = TopoNetwork_ParseSignature("IPv4.Router=10.0.0.1;Name=%@%s{x};=empty key;no pair;Brace={};");
  EXPECT_EQ(pairs, (std::map<std::string, std::string>{
                       {"IPv4.Router", "10.0.0.1"}, {"Name", "%@%s{x}"}, {"", "empty key"}, {"Brace", "{}"}}));
}

TEST(TopoRouterInfo, ReadsTheRouterAndTakesOnlyAValidMAC) {
  struct Case {
    const char* signature;
    std::string mac;
  };
  // The first MAC has a one-digit byte, which is padded to "00". The others have five bytes, seven
  // bytes, no hex digits, or no MAC key, and each has to give an empty field.
  const Case cases[] = {
      {"IPv4.Router=10.0.0.1;IPv4.RouterHardwareAddress=0:11:22:aa:bb:cc", "00:11:22:AA:BB:CC"},
      {"IPv4.RouterHardwareAddress=00:11:22:aa:bb", ""},
      {"IPv4.RouterHardwareAddress=00:11:22:aa:bb:cc:dd", ""},
      {"IPv4.RouterHardwareAddress=%s%@", ""},
      {"IPv4.Router=10.0.0.1", ""},
  };
  for (const Case& c : cases) {
    TopoRouterInfo router;
    // Without old text in the field, the cases that expect an empty MAC would pass even if nothing
    // cleared it.
    router.routerMACAddress = "stale";
    // The router address is present in each case, so the result depends on the MAC alone.
    EXPECT_EQ(TopoRouterInfo_Refresh(LinkStatus(c.signature).get(), &router), !c.mac.empty()) << c.signature;
    EXPECT_EQ(router.routerMACAddress, c.mac) << c.signature;
    EXPECT_EQ(router.routerIPv4Address, "10.0.0.1");
    EXPECT_EQ(router.routerSubnetMask, "255.255.255.0");
    // The full list is kept here; the limit of three applies when the Internet node is filled.
    EXPECT_EQ(router.dnsServers.size(), 4u);
    EXPECT_EQ(router.dnsDomainName, "home.example");
  }
  TopoRouterInfo router;
  EXPECT_FALSE(TopoRouterInfo_Refresh(nullptr, &router));
}

class TopoInternetTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    m_topo.internetNode = TopoInternetNode::create();
    m_gateway = StationNode("Gateway", "00:11:22:33:44:01");
    m_other = StationNode("Other", "00:11:22:33:44:02");
    // The tables share the node objects with the members, so a read status set on m_gateway or
    // m_other is what update() sees. The gateway is in both tables, hence a paused one is passed
    // over in both searches.
    m_topo.baseStationNodes = TopoStationsByMAC{{m_gateway->deviceIdentifier(), m_gateway},
                                                {m_other->deviceIdentifier(), m_other}};
    m_topo.gatewayDeviceNodes = {{m_gateway->deviceIdentifier(), m_gateway}};
    // The signature carries the gateway's MAC, which makes m_gateway the host's default router.
    ASSERT_TRUE(TopoRouterInfo_Refresh(
        LinkStatus("IPv4.RouterHardwareAddress=00:11:22:33:44:01").get(), &m_router));
  }
  TopoInternetSource update() {
    // Stations are told apart by the address of the node object. Only waIP is answered, so mask,
    // name servers and domain can come from the host path alone.
    return TopoInternet_UpdateStats(*m_topo.internetNode, m_topo, m_router, [&](const TopoWaveboxDeviceNode& base) {
      return Answers({{"waIP", &base == m_gateway.get() ? "203.0.113.7" : "198.51.100.9"}});
    });
  }

  TopoInfo m_topo;
  TopoRouterInfo m_router;
  std::shared_ptr<TopoWaveboxDeviceNode> m_gateway, m_other;
};

TEST_F(TopoInternetTest, ARoutingBaseStationFillsTheNodeAndAPausedOneIsSkipped) {
  struct Case {
    const char* what;
    int32_t gateway, other;
    TopoInternetSource source;
    uint32_t address;
  };
  const Case cases[] = {
      {"the read gateway", kTopoConfigRead_OK, kTopoConfigRead_OK, TopoInternetSource::Gateway, 0xCB007107},
      {"a read base station", kTopoConfigRead_Paused, kTopoConfigRead_OK, TopoInternetSource::BaseStation, 0xC6336409},
      {"the host's router", kTopoConfigRead_Paused, kTopoConfigRead_Failed, TopoInternetSource::Host, 0x0A000001},
  };
  for (const Case& c : cases) {
    m_gateway->setConfigReadStatus(c.gateway);
    m_other->setConfigReadStatus(c.other);
    // Cleared so that an address left by the previous case cannot satisfy this one.
    m_topo.internetNode->setIpv4Address(0);
    EXPECT_EQ(update(), c.source) << c.what;
    EXPECT_EQ(m_topo.internetNode->ipv4Address(), c.address) << c.what;
  }
  // These values come from the last case, where the host filled the node, so the order of the
  // cases matters here.
  EXPECT_EQ(m_topo.internetNode->ipv4WANRouterAddress(), 0x0A000001u);
  EXPECT_EQ(m_topo.internetNode->ipv4Mask(), 0xFFFFFF00u);
  EXPECT_EQ(m_topo.internetNode->currentDNS(3), "10.0.0.55") << "three name servers at most";
  EXPECT_EQ(m_topo.internetNode->currentDomainName(), "home.example");
}

TEST_F(TopoInternetTest, NameServersFallBackToTheSecondChoiceAndFailedAnswersChangeNothing) {
  TopoInternetNode& internet = *m_topo.internetNode;
  // Values set beforehand show that a failed answer keeps the old content, not merely that nothing
  // was written to an empty field.
  internet.setCurrentDNS(2, "10.9.9.2");
  internet.setIpv4Mask(0xFFFF0000);
  // Slot 1 has an empty first choice, slot 2 no answer at all and slot 3 both choices, of which
  // the first has to win.
  TopoInternet_SetStatsFromBase(internet, Answers({{"waIP", "203.0.113.7"}, {"waSM", "not an address"},
                                                   {"waD1", ""}, {"waC1", "192.0.2.53"},
                                                   {"waD3", "192.0.2.3"}, {"waC3", "192.0.2.33"}, {"waCD", "lan"}}));
  EXPECT_EQ(internet.ipv4Address(), 0xCB007107u);
  EXPECT_EQ(internet.ipv4Mask(), 0xFFFF0000u) << "an unparsable mask keeps the old one";
  EXPECT_EQ(internet.currentDNS(1), "192.0.2.53");
  EXPECT_EQ(internet.currentDNS(2), "10.9.9.2") << "both choices failed";
  EXPECT_EQ(internet.currentDNS(3), "192.0.2.3");
  EXPECT_EQ(internet.currentDomainName(), "lan");
}

TEST_F(TopoInternetTest, OnlyAChangeOfReachabilityIsReported) {
  // A new node is not connected, so false is no change; the later repeat of true is none either.
  EXPECT_FALSE(TopoInternet_SyncConnected(*m_topo.internetNode, false));
  EXPECT_TRUE(TopoInternet_SyncConnected(*m_topo.internetNode, true));
  EXPECT_TRUE(m_topo.internetNode->connected());
  EXPECT_FALSE(TopoInternet_SyncConnected(*m_topo.internetNode, true));
}

TEST_F(TopoInternetTest, TheHostsRouterIsTheBaseStationWithItsMAC) {
  EXPECT_TRUE(TopoInternet_IsDefaultRouter(m_router, *m_gateway));
  EXPECT_FALSE(TopoInternet_IsDefaultRouter(m_router, *m_other));
  // "zz" is not hex, so the MAC stays empty and even the gateway's own station does not match.
  TopoRouterInfo invalid;
  TopoRouterInfo_Refresh(LinkStatus("IPv4.RouterHardwareAddress=00:11:22:33:44:zz").get(), &invalid);
  EXPECT_FALSE(TopoInternet_IsDefaultRouter(invalid, *m_gateway));

  // The fixture's gateway is taken out so that the table holds only what the call puts there.
  m_topo.gatewayDeviceNodes.clear();
  TopoInternet_RecordAsRouter(m_topo, m_other, kTopoConnectionMedium_Ethernet);
  EXPECT_TRUE(m_other->isNATRouter() && m_other->isPrimary());
  EXPECT_EQ(m_topo.gatewayDeviceNodes.count(m_other->deviceIdentifier()), 1u);
  EXPECT_EQ(m_topo.primaryBaseStationNodes.count(m_other->deviceIdentifier()), 1u);
  ASSERT_TRUE(m_other->parent());
  // One node lies between the station and the Internet node, which is why the parent's parent is
  // compared.
  EXPECT_EQ(m_other->parent()->parent(), m_topo.internetNode) << "right below the Internet node";
}

}  // namespace
