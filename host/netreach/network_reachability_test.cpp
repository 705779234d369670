#include "host/netreach/network_reachability.h"

#include "testing/fixtures/network_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

sockaddr_storage _Address(const char* text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  v4->sin_family = AF_INET;
  inet_pton(AF_INET, text, &v4->sin_addr);
  return storage;
}

uint32_t _Flags(const NetworkReachabilityTargetRef& target) {
  uint32_t flags = 0xDEAD;
  EXPECT_TRUE(NetworkReachability_GetFlags(target, &flags));
  return flags;
}

uint32_t _AddressFlags(const char* text) {
  const sockaddr_storage address = _Address(text);
  return _Flags(NetworkReachability_CreateWithAddress(reinterpret_cast<const sockaddr*>(&address)));
}

constexpr uint32_t kReachable = kNetworkReachabilityFlag_Reachable;
constexpr uint32_t kDirect = kNetworkReachabilityFlag_IsDirect;
constexpr uint32_t kLocal = kNetworkReachabilityFlag_IsLocalAddress;

// Inside a namespace of the test's own, whose routes the test sets.
class NetworkReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_namespace.created()) GTEST_SKIP() << "cannot create a network namespace here (needs root and ip)";
  }
  void TearDown() override { NetworkReachability_SetResolver(nullptr); }

  struct Case {
    const char* address;
    uint32_t flags;
  };
  void expectFlags(const std::vector<Case>& cases) {
    ASSERT_TRUE(m_namespace.enter([&] {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(_AddressFlags(c.address), c.flags);
      }
    }));
  }

  TestNetworkNamespace m_namespace{"reach"};
};

}  // namespace

TEST_F(NetworkReachabilityTest, OnlyLoopbackWithoutRoutes) {
  expectFlags({{"127.0.0.1", kReachable | kLocal | kDirect},
               {"127.0.0.9", kReachable | kLocal | kDirect},
               {"10.1.2.3", 0},
               {"169.254.0.0", 0},
               {"0.0.0.0", 0}});
}

TEST_F(NetworkReachabilityTest, LinkLocalNetworkOnALinkAndAGateway) {
  ASSERT_TRUE(m_namespace.exec("ip link add wbv0 type veth peer name wbv1"));
  ASSERT_TRUE(m_namespace.exec("ip link set wbv1 up"));
  ASSERT_TRUE(m_namespace.exec("ip link set wbv0 up"));
  ASSERT_TRUE(m_namespace.exec("ip addr add 169.254.7.7/16 dev wbv0"));
  ASSERT_TRUE(m_namespace.exec("ip route add default via 169.254.0.1 dev wbv0"));
  expectFlags({{"169.254.0.0", kReachable | kDirect},
               {"169.254.7.7", kReachable | kLocal | kDirect},
               {"10.1.2.3", kReachable},
               {"0.0.0.0", kReachable}});
}

TEST_F(NetworkReachabilityTest, NamesTakeTheFlagsOfTheirFirstAddress) {
  NetworkReachability_SetResolver([](const std::string& name, std::vector<sockaddr_storage>* out) {
    if (name == "nowhere.test") return kMXPStatus_NotFound;
    out->push_back(_Address(name == "box.test" ? "127.0.0.1" : "10.1.2.3"));
    out->push_back(_Address("127.0.0.1"));
    return kMXPStatus_NoError;
  });
  ASSERT_TRUE(m_namespace.enter([&] {
    EXPECT_EQ(_Flags(NetworkReachability_CreateWithName("box.test")), kReachable | kLocal | kDirect);
    EXPECT_EQ(_Flags(NetworkReachability_CreateWithName("far.test")), 0u);
    EXPECT_EQ(_Flags(NetworkReachability_CreateWithName("nowhere.test")), 0u);
  }));
}

TEST(NetworkReachabilityTarget, OnlyForIPAddressesAndNames) {
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_EQ(NetworkReachability_CreateWithAddress(&other), nullptr);
  EXPECT_EQ(NetworkReachability_CreateWithName(""), nullptr);
  uint32_t flags = 0;
  EXPECT_FALSE(NetworkReachability_GetFlags(nullptr, &flags));
}
