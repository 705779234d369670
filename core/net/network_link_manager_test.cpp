/*
 * Checks the link monitor first against a fake store and a simulated radio, then against the real
 * rtnetlink store. The fixture installs the fake as the shared store and collects the posted
 * statuses; a test changes state, commits it as one batch and turns the main loop until the
 * expected number of notes has come. The real-store run has two halves: a parent makes a network
 * namespace and starts this same binary inside it, and the child half drives a veth pair with the
 * ip tool. That run needs root and is skipped where no namespace can be made.
 */
#include "core/net/network_link_manager.h"

#include "core/wifi/wifi_utils.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/netconfig/netconfig_rtnetlink.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/wifi/wifi_service_sim.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace {

using wb::Dictionary;
using wb::NetConfigFakeStore;
using wb::Ref;

constexpr char kTestNotification[] = "test.link.Changed";

// The address list is set even when it is empty; the signature is left out unless given, which is
// what sends the monitor to its fallbacks.
Ref<Dictionary> _State(std::vector<const char*> addresses, const char* signature = nullptr) {
  auto state = Dictionary::create();
  auto list = wb::Array::create();
  for (const char* a : addresses) list->append(wb::MakeString(a));
  state->set(wb::kNetConfigKey_Addresses, list);
  if (signature) state->set(wb::kNetConfigKey_NetworkSignature, wb::MakeString(signature));
  return state;
}

// -1 marks a missing or non-numeric value, so it cannot be mistaken for a link state or hash of 0.
int64_t _Int(const Dictionary* dict, const char* key) {
  const auto* value = dict->get(key);
  return value && value->asNumber() ? value->asNumber()->int64Value() : -1;
}

std::string _Text(const Dictionary* dict, const char* key) {
  const auto* value = dict->get(key);
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

class NetworkLinkFakeStoreTest : public ::testing::Test {
 protected:
  // The store has to be shared before a monitor is made, since creation fetches the shared one and
  // fails without it.
  void SetUp() override {
    m_store = std::make_shared<NetConfigFakeStore>();
    wb::NetConfigStore_SetShared(m_store);
    m_observer = wb::NotificationCenter::Default().addObserver(
        kTestNotification, nullptr, Executor(),
        [this](const wb::Notification& note) { m_notes.push_back(note.userInfo); });
  }
  // The observer goes first because it writes into this fixture. Monitors are locals of the test
  // bodies and are already gone by now.
  void TearDown() override {
    wb::NotificationCenter::Default().removeObserver(m_observer);
    WiFiUtils::sharedInstanceRelease();
    wb::NetConfigStore_SetShared(nullptr);
  }
  void addInterface(const char* service, const char* ifName,
                    const char* type = wb::kNetConfigType_Ethernet) {
    m_store->addService(service, ifName, type);
  }
  // Writes one state of a service; the tests group several such writes and then commit them
  // together. A null value stands for a service without that state.
  void setState(const char* service, const char* entity, Ref<Dictionary> value) {
    m_store->setValue(wb::NetConfigKey_ServiceState(service, entity), value);
  }
  // Reads through a monitor that is made for the call and never started, so it adds nothing to
  // `m_notes`.
  Ref<Dictionary> status(const char* ifName) {
    NetworkLinkManagerRef monitor = _NetworkLinkManager_Create(ifName);
    EXPECT_TRUE(monitor);
    Ref<Dictionary> result;
    if (monitor) { EXPECT_EQ(NetworkLinkManager_CopyLinkStatusDictionary(monitor.get(), &result), 0); }
    return result;
  }

  std::shared_ptr<NetConfigFakeStore> m_store;
  wb::NotificationObserverToken m_observer = 0;
  // The posted statuses in the order they came.
  std::vector<Ref<Dictionary>> m_notes;
};

TEST_F(NetworkLinkFakeStoreTest, StatusDictionarySignatureAndHash) {
  addInterface("S1", "en1");
  // Both families have an address here, yet the stored IPv4 signature must win over them.
  setState("S1", wb::kNetConfigEntity_IPv4, _State({"10.0.0.5"}, "IPv4.Router=10.0.0.1"));
  setState("S1", wb::kNetConfigEntity_IPv6, _State({"fe80::1"}));
  auto dns = Dictionary::create();
  dns->set(wb::kNetConfigKey_ServerAddresses, wb::Array::create());
  setState("S1", wb::kNetConfigEntity_DNS, dns);
  m_store->commitChanges();

  auto full = status("en1");
  ASSERT_TRUE(full);
  EXPECT_EQ(_Text(full.get(), kNetworkLinkManager_LinkChangeKey_IfName), "en1");
  EXPECT_EQ(_Int(full.get(), kNetworkLinkManager_LinkChangeKey_LinkState), 1);
  // An interface without a Wi-Fi association has no name key at all, not an empty one.
  EXPECT_FALSE(full->contains(kNetworkLinkManager_LinkChangeKey_WiFiName));
  EXPECT_TRUE(full->contains(kNetworkLinkManager_LinkChangeKey_IPv4Dict));
  EXPECT_TRUE(full->contains(kNetworkLinkManager_LinkChangeKey_IPv6Dict));
  EXPECT_TRUE(full->contains(kNetworkLinkManager_LinkChangeKey_DNSDict));
  EXPECT_EQ(_Text(full.get(), kNetworkLinkManager_LinkChangeKey_NetworkSignature),
            "IPv4.Router=10.0.0.1");
  EXPECT_EQ(_Int(full.get(), kNetworkLinkManager_LinkChangeKey_HashIdentifier),
            1111098796);  // Adler-32

  // Without a signature the first IPv6 address, then the first IPv4 address, stands in.
  struct Case {
    const char* name;
    std::vector<const char*> ipv4;
    const char* ipv4Signature;
    std::vector<const char*> ipv6;
    const char* ipv6Signature;
    int linkState;
    const char* signature;
    int64_t hash;
  } cases[] = {
      {"IPv6 signature",
       {"10.0.0.5"},
       nullptr,
       {"fe80::1"},
       "IPv6.Sig=x",
       1,
       "IPv6.Sig=x",
       291242828},
      {"IPv6 address", {"10.0.0.5"}, nullptr, {"fe80::1"}, nullptr, 1, "fe80::1", 140116441},
      {"IPv4 address", {"10.0.0.5"}, nullptr, {}, nullptr, 1, "10.0.0.5", 113049985},
      {"IPv6 only", {}, nullptr, {"fe80::1"}, nullptr, 1, "fe80::1", 140116441},
      {"no addresses", {}, nullptr, {}, nullptr, 0, "<none>", 0},
  };
  // The cases share one service, and each replaces both the IPv4 and the IPv6 state, so no address
  // or signature is left over from the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setState("S1", wb::kNetConfigEntity_IPv4,
             c.ipv4.empty() ? nullptr : _State(c.ipv4, c.ipv4Signature));
    setState("S1", wb::kNetConfigEntity_IPv6,
             c.ipv6.empty() ? nullptr : _State(c.ipv6, c.ipv6Signature));
    m_store->commitChanges();
    auto result = status("en1");
    ASSERT_TRUE(result);
    EXPECT_EQ(_Int(result.get(), kNetworkLinkManager_LinkChangeKey_LinkState), c.linkState);
    EXPECT_EQ(_Text(result.get(), kNetworkLinkManager_LinkChangeKey_NetworkSignature), c.signature);
    EXPECT_EQ(_Int(result.get(), kNetworkLinkManager_LinkChangeKey_HashIdentifier), c.hash);
  }
  EXPECT_FALSE(_NetworkLinkManager_Create("en9"));  // no service: cannot be monitored
}

// Follows a started monitor through its life: a batch with several matching keys, a batch of
// another interface, a move to a new service, and release. The count of notes is checked after
// each step.
TEST_F(NetworkLinkFakeStoreTest, OneNotificationPerBatchThatConcernsTheInterface) {
  addInterface("S1", "en1");
  addInterface("S2", "en2");
  m_store->commitChanges();
  NetworkLinkManagerRef monitor = _NetworkLinkManager_Create("en1");
  ASSERT_TRUE(monitor);
  // Started after the services are committed, so the counts below begin with the next batch.
  ASSERT_EQ(_NetworkLink_InitDynamicStoreMonitor(monitor.get(), kTestNotification), 0);

  // Three keys of the watched interface in one batch: one notification.
  setState("S1", wb::kNetConfigEntity_IPv6, _State({"fe80::1"}));
  setState("S1", wb::kNetConfigEntity_IPv4, _State({"10.0.0.5"}));
  auto link = Dictionary::create();
  link->set(wb::kNetConfigKey_Active, wb::MakeBoolean(true));
  m_store->setValue(wb::NetConfigKey_InterfaceState("en1", wb::kNetConfigEntity_Link), link);
  m_store->commitChanges();
  // The watch delivers on the main thread, so the loop has to turn before a note can arrive.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_notes.size() == 1; }));
  EXPECT_EQ(_Int(m_notes[0].get(), kNetworkLinkManager_LinkChangeKey_LinkState), 1);

  // Another interface's changes, and a change of the watched interface's link alone.
  setState("S2", wb::kNetConfigEntity_IPv4, _State({"10.0.2.5"}));
  // A link key of en2 maps to S2 and from there to en2, which is not the watched name, so this
  // batch must post nothing.
  m_store->setValue(wb::NetConfigKey_InterfaceState("en2", wb::kNetConfigEntity_Link), link);
  m_store->commitChanges();
  // A fresh dictionary leaves the one already handed to the store for both interfaces as it is.
  link = Dictionary::create();
  link->set(wb::kNetConfigKey_Active, wb::MakeBoolean(false));
  m_store->setValue(wb::NetConfigKey_InterfaceState("en1", wb::kNetConfigEntity_Link), link);
  m_store->commitChanges();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_notes.size() == 2; }));
  // Gives a surplus note the chance to arrive; without this turn of the loop the count below could
  // pass too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(m_notes.size(), 2u);

  // The interface moves to a new service: the monitor follows its IPv4 state.
  m_store->removeValue(wb::NetConfigKey_ServiceSetup("S1", wb::kNetConfigEntity_Interface));
  addInterface("S9", "en1");
  setState("S9", wb::kNetConfigEntity_IPv4, _State({"10.9.9.9"}));
  m_store->commitChanges();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_notes.size() == 3; }));
  const auto* ipv4 = m_notes[2]->get(kNetworkLinkManager_LinkChangeKey_IPv4Dict)->asDictionary();
  EXPECT_EQ(ipv4->get(wb::kNetConfigKey_Addresses)->asArray()->at(0)->asString()->str(),
            "10.9.9.9");

  // Released: silent.
  ASSERT_EQ(NetworkLinkManager_Release(monitor.get()), 0);
  // The same key that posted a moment ago, so silence here comes from the release and not from the
  // filter.
  setState("S9", wb::kNetConfigEntity_IPv4, _State({"10.9.9.8"}));
  m_store->commitChanges();
  QCoreApplication::processEvents();
  EXPECT_EQ(m_notes.size(), 3u);
}

// A radio whose networks carry no address of their own: joins change the
// network without changing the interface's address.
std::shared_ptr<wb::SimulatedWiFiService> _RadioOfTwoNetworks() {
  auto fixture = Dictionary::create();
  auto interface = Dictionary::create();
  interface->set("name", wb::MakeString("wlan0"));
  auto interfaces = wb::Array::create();
  interfaces->append(interface);
  fixture->set("interfaces", interfaces);
  auto networks = wb::Array::create();
  for (const char* name : {"Net A", "Net B"}) {
    auto record = Dictionary::create();
    record->set("SSID_STR", wb::MakeString(name));
    // Index 4 is the letter that ends "Net A" or "Net B"; it gives the two networks different
    // BSSIDs.
    record->set("BSSID", wb::MakeString(name[4] == 'A' ? "02:00:00:00:00:0a" : "02:00:00:00:00:0b"));
    auto entry = Dictionary::create();
    entry->set("record", record);
    networks->append(entry);
  }
  fixture->set("networks", networks);
  std::shared_ptr<wb::SimulatedWiFiService> radio;
  EXPECT_EQ(wb::SimulatedWiFiService::Create(*fixture, &radio), 0);
  return radio;
}

TEST_F(NetworkLinkFakeStoreTest, AChangeOfWiFiNetworkAloneIsALinkChange) {
  auto radio = _RadioOfTwoNetworks();
  ASSERT_TRUE(radio);
  // The radio has to be shared before the monitor starts, because the start installs the change
  // handler on the service shared at that time.
  wb::WiFiService_SetShared(radio);
  addInterface("S1", "wlan0", wb::kNetConfigType_WiFi);
  // This state is not touched again, so the notes below can only come from the Wi-Fi side.
  setState("S1", wb::kNetConfigEntity_IPv4, _State({"10.0.0.5"}, "IPv4.Router=10.0.0.1"));
  m_store->commitChanges();
  NetworkLinkManagerRef monitor = _NetworkLinkManager_Create("wlan0");
  ASSERT_TRUE(monitor);
  ASSERT_EQ(_NetworkLink_InitDynamicStoreMonitor(monitor.get(), kTestNotification), 0);
  auto wifi = radio->defaultInterface();
  std::vector<Ref<Dictionary>> records;
  ASSERT_EQ(wifi->scan(nullptr, &records), 0);
  // The first record is taken to be Net A and the second Net B, in the order of the fixture.
  ASSERT_EQ(records.size(), 2u);

  // Nothing has been posted yet, so there is no earlier status to compare with and the first
  // report is posted.
  ASSERT_EQ(wifi->associate(*records[0], nullptr, nullptr, false), 0);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_notes.size() == 1; }));
  EXPECT_EQ(_Text(m_notes[0].get(), kNetworkLinkManager_LinkChangeKey_WiFiName), "Net A");
  EXPECT_EQ(_Int(m_notes[0].get(), kNetworkLinkManager_LinkChangeKey_LinkState), 1);
  // Address, signature and hash stay the same; only the network name makes this status differ from
  // the last one.
  ASSERT_EQ(wifi->associate(*records[1], nullptr, nullptr, false), 0);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_notes.size() == 2; }));
  EXPECT_EQ(_Text(m_notes[1].get(), kNetworkLinkManager_LinkChangeKey_WiFiName), "Net B");
  // A change the status does not show (the power going off and on while
  // joined) posts nothing.
  radio->setPower(false);
  radio->setPower(true);
  wifi->disassociate();
  // Power off, power on and leaving the network may each be reported, but only the missing network
  // name changes the status, so one more note is expected.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_notes.size() == 3; }));
  // After leaving the network the key is absent, not empty.
  EXPECT_FALSE(m_notes[2]->contains(kNetworkLinkManager_LinkChangeKey_WiFiName));
  QCoreApplication::processEvents();
  EXPECT_EQ(m_notes.size(), 3u);

  // Released: the service's changes no longer reach it.
  monitor.reset();
  // Dropping the last reference took the monitor off the list. The handler is still on the radio
  // but finds no monitor for wlan0.
  ASSERT_EQ(wifi->associate(*records[0], nullptr, nullptr, false), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_notes.size(), 3u);
  // The fixture's tear-down does not take the radio away, so it is done here to keep it out of
  // later tests.
  wb::WiFiService_SetShared(nullptr);
}

// One interface for each rule: en1 qualifies, en2 has no address, the p2p one is listed only on
// request, and wlan0 has an address but is not of the wired type.
TEST_F(NetworkLinkFakeStoreTest, WiredArrayHoldsWiredInterfacesWithAnAddress) {
  addInterface("S1", "en1");
  addInterface("S2", "en2");
  addInterface("S3", "p2p-wlan0-0");
  addInterface("S4", "wlan0", wb::kNetConfigType_WiFi);
  setState("S1", wb::kNetConfigEntity_IPv4, _State({"10.0.0.5"}));
  // An IPv6 address alone is enough to count as having an address.
  setState("S3", wb::kNetConfigEntity_IPv6, _State({"fe80::3"}));
  setState("S4", wb::kNetConfigEntity_IPv4, _State({"10.0.4.5"}));
  m_store->commitChanges();
  auto names = [](const wb::Array* array) {
    std::vector<std::string> out;
    for (const auto& item : array->items())
      out.push_back(_Text(item->asDictionary(), kNetworkLinkManager_LinkChangeKey_IfName));
    return out;
  };
  Ref<wb::Array> wired;
  ASSERT_EQ(NetworkLinkManager_CopyEthernetLinkStatusArray(false, &wired), 0);
  EXPECT_EQ(names(wired.get()), (std::vector<std::string>{"en1"}));
  // The same variable is passed again: a successful call replaces the array, so the list holds two
  // names and not three.
  ASSERT_EQ(NetworkLinkManager_CopyEthernetLinkStatusArray(true, &wired), 0);
  EXPECT_EQ(names(wired.get()), (std::vector<std::string>{"en1", "p2p-wlan0-0"}));
  // Taking the store away makes the call fail, which must differ from finding no wired interface.
  wb::NetConfigStore_SetShared(nullptr);
  EXPECT_EQ(NetworkLinkManager_CopyEthernetLinkStatusArray(true, &wired), kMXPStatus_NotFound);
}

TEST_F(NetworkLinkFakeStoreTest, MonitorsOfOneInterfaceAreEqual) {
  addInterface("S1", "en1");
  m_store->commitChanges();
  auto a = _NetworkLinkManager_Create("en1");
  auto b = _NetworkLinkManager_Create("en1");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(NetworkLinkManager_Equal(a.get(), b.get()));
  EXPECT_EQ(NetworkLinkManager_Hash(a.get()), NetworkLinkManager_Hash(b.get()));
  // Searched for as a part, since the description also prints the monitor's address, which changes
  // from run to run.
  EXPECT_NE(NetworkLinkManager_CopyDescription(a.get()).find("{ifName = en1}"), std::string::npos);
  EXPECT_EQ(_NetworkLink_InitDynamicStoreMonitor(nullptr, kTestNotification),
            kMXPStatus_BadArgument);
  EXPECT_EQ(NetworkLinkManager_Release(nullptr), kMXPStatus_BadArgument);
}

// The real store in a network namespace the parent test makes: a veth pair
// set up and down and an address added, seen through rtnetlink.
constexpr char kChildFlag[] = "WB_NETNS_CHILD";

// True only when the shell command ends with status 0.
bool _Run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(NetworkLinkNamespace, RealStoreFollowsAVethPair) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root; the real-store run is skipped";
  // The process ID keeps runs that go on at the same time from using one namespace.
  const std::string ns = "wbwifi" + std::to_string(getpid());
  if (!_Run("ip netns add " + ns + " 2>/dev/null"))
    GTEST_SKIP() << "cannot make a network namespace here";
  // IPv6 is turned off before the pair is made. Otherwise the kernel would give each end a
  // link-local address once it is up, and the child could not see an active link with link state
  // 0. The default setting is what interfaces made later take over.
  bool ready = _Run("ip netns exec " + ns + " sysctl -q -w net.ipv6.conf.all.disable_ipv6=1") &&
               _Run("ip netns exec " + ns + " sysctl -q -w net.ipv6.conf.default.disable_ipv6=1") &&
               _Run("ip -n " + ns + " link add wbv0 type veth peer name wbv1");
  std::string output;
  int status = -1;
  if (ready) {
    // readlink writes no terminator; the zeroed array and the one byte held back provide it.
    char self[4096] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    // Runs this binary again inside the namespace, with only the child test selected and the
    // variable set that lets it run.
    const std::string command = "ip netns exec " + ns + " env " + kChildFlag + "=1 " + self +
                                " --gtest_filter=NetworkLinkNamespace.Child 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_TRUE(child);
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), child)) output += buffer;
    status = pclose(child);
  }
  // Removed before the results are judged, so that a failed set-up or child does not leave the
  // namespace behind.
  _Run("ip netns del " + ns);
  ASSERT_TRUE(ready) << "namespace set-up failed";
  EXPECT_EQ(status, 0) << output;
  // Exit status 0 is not enough, since a child that was skipped also exits with 0 but reports no
  // passed test.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Does its work only when the parent has set the variable. In a normal run it is skipped, because
// it changes network interfaces.
TEST(NetworkLinkNamespace, Child) {
  if (!std::getenv(kChildFlag))
    GTEST_SKIP() << "runs inside the namespace of RealStoreFollowsAVethPair";
  std::shared_ptr<wb::NetConfigRtnetlinkStore> store;
  ASSERT_EQ(wb::NetConfigRtnetlinkStore::Create(&store), 0);
  wb::NetConfigStore_SetShared(store);
  std::vector<Ref<Dictionary>> notes;
  auto observer = wb::NotificationCenter::Default().addObserver(
      kTestNotification, nullptr, Executor(),
      [&](const wb::Notification& note) { notes.push_back(note.userInfo); });
  NetworkLinkManagerRef monitor = _NetworkLinkManager_Create("wbv0");
  ASSERT_TRUE(monitor);
  ASSERT_EQ(_NetworkLink_InitDynamicStoreMonitor(monitor.get(), kTestNotification), 0);
  // The status says nothing of the link itself, so the carrier is read from the store.
  auto linkActive = [&]() {
    auto link =
        store->copyValue(wb::NetConfigKey_InterfaceState("wbv0", wb::kNetConfigEntity_Link));
    return link && link->get(wb::kNetConfigKey_Active)->asBoolean()->value();
  };

  // Both ends are brought up, because one end of a veth pair has a carrier only while its peer is
  // up too.
  ASSERT_TRUE(_Run("ip link set wbv0 up && ip link set wbv1 up"));
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !notes.empty() && linkActive(); }));
  // The link is active, but without an address the state stays 0.
  EXPECT_EQ(_Int(notes.back().get(), kNetworkLinkManager_LinkChangeKey_LinkState), 0);

  const size_t before = notes.size();
  ASSERT_TRUE(_Run("ip addr add 10.213.9.1/24 dev wbv0"));
  // A note of the link coming up may still be on its way: wait for the address.
  ASSERT_TRUE(SpinMainLoopUntil([&] {
    return notes.size() > before &&
           _Int(notes.back().get(), kNetworkLinkManager_LinkChangeKey_LinkState) == 1;
  }));
  // A reference into `notes`, used up before the main loop turns again; a later note could move
  // the vector's elements.
  const auto& added = notes.back();
  // There is no router yet and IPv6 is off, so the first IPv4 address serves as the signature. Its
  // hash is 2695 * 65536 + 492 = 176620012.
  EXPECT_EQ(_Text(added.get(), kNetworkLinkManager_LinkChangeKey_NetworkSignature), "10.213.9.1");
  EXPECT_EQ(_Int(added.get(), kNetworkLinkManager_LinkChangeKey_HashIdentifier), 176620012);

  // A default router names the network, and so does its link-layer address once known.
  const char* routerSignature = "IPv4.Router=10.213.9.254;IPv4.RouterHardwareAddress=02:00:5e:10:00:fe";
  // The neighbour entry is made by hand as a permanent one, since no host at that address would
  // answer ARP.
  ASSERT_TRUE(_Run("ip route add default via 10.213.9.254 dev wbv0 && "
                   "ip neigh replace 10.213.9.254 lladdr 02:00:5e:10:00:fe dev wbv0 nud permanent"));
  // The route and the neighbour entry may show up in separate notes, so the wait is for the
  // complete signature and not for a number of notes.
  ASSERT_TRUE(SpinMainLoopUntil([&] {
    return _Text(notes.back().get(), kNetworkLinkManager_LinkChangeKey_NetworkSignature) == routerSignature;
  }));
  const wb::Value* ipv4Value = notes.back()->get(kNetworkLinkManager_LinkChangeKey_IPv4Dict);
  const Dictionary* ipv4 = ipv4Value ? ipv4Value->asDictionary() : nullptr;
  ASSERT_TRUE(ipv4);
  EXPECT_EQ(_Text(ipv4, wb::kNetConfigKey_Router), "10.213.9.254");
  const wb::Value* masks = ipv4->get(wb::kNetConfigKey_SubnetMasks);
  ASSERT_TRUE(masks && masks->asArray() && masks->asArray()->count() == 1);
  // The mask that belongs to the /24 given when the address was added.
  EXPECT_EQ(masks->asArray()->at(0)->asString()->str(), "255.255.255.0");

  const size_t up = notes.size();
  ASSERT_TRUE(_Run("ip link set wbv0 down"));
  // Waits for a note as well as for the store, so the change must have reached the monitor too.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return notes.size() > up && !linkActive(); }));

  Ref<wb::Array> wired;
  // wbv0 is down by now but has kept its address, and the wired list goes by addresses, so it is
  // still expected here.
  ASSERT_EQ(NetworkLinkManager_CopyEthernetLinkStatusArray(false, &wired), 0);
  ASSERT_EQ(wired->count(), 1u);  // wbv1 has no address
  EXPECT_EQ(_Text(wired->at(0)->asDictionary(), kNetworkLinkManager_LinkChangeKey_IfName), "wbv0");

  // The observer writes into the local `notes`, so it is removed before the test returns.
  wb::NotificationCenter::Default().removeObserver(observer);
  monitor.reset();
  WiFiUtils::sharedInstanceRelease();
  wb::NetConfigStore_SetShared(nullptr);
}

}  // namespace
