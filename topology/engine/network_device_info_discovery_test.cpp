#include "topology/engine/network_device_info_discovery.h"

#include "host/dnssd/dnssd_fake.h"
#include "host/dnssd/dnssd_service.h"
#include "host/dnssd/txt_record.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"
#include "testing/icmp_recording/recording_icmp_backend.h"
#include "testing/ptr_responder/scripted_ptr_responder.h"
#include "topology/engine/topo_internet_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::Ref;

namespace {

std::string _TXT(const char* key, const char* value) {
  TXTRecordBuilder builder;
  builder.setValue(key, value);
  return builder.bytes();
}

std::string _Text(const Dictionary& record, const char* key) {
  const wb::Value* value = record.get(key);
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// A device record as one line: "name|model|v4|v6".
std::string _Line(const Dictionary& record) {
  return _Text(record, kNetworkDeviceInfoKey_Name) + "|" + _Text(record, kNetworkDeviceInfoKey_Model) + "|" +
         _Text(record, kNetworkDeviceInfoKey_IPv4Addresses) + "|" + _Text(record, kNetworkDeviceInfoKey_IPv6Addresses);
}

// The engine's side: every record delivered, as received on the netinfo queue.
class RecordingDelegate : public NetworkDeviceDiscoveryDelegate {
 public:
  bool implements(Operation operation) const override { return operation == Operation::NetworkDeviceInfoUpdated; }
  // A failed ASSERT here marks the test as failed and leaves just this method, so the record is
  // not stored. One device per delivery is the rule, which lets count() stand for the number of
  // deliveries.
  void networkDeviceInfoUpdated(const Ref<wb::Array>& devices) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ASSERT_EQ(devices->count(), 1u);
    // This keeps a reference to the delivered dictionary and does not copy it. Had the discovery
    // gone on changing that dictionary, the change would show here, which is what
    // RecordsAreCopiesAndNeverWithoutAnAddress depends on.
    Ref<Dictionary> record = Ref<Dictionary>::retain(devices->at(0)->asDictionary());
    ASSERT_TRUE(record);
    m_records.push_back(record);
  }
  // Hands out a copy of the list, so callers can walk it while new records arrive. The mutex is
  // not recursive: lines() and count() go through here and must not lock it themselves.
  std::vector<Ref<Dictionary>> records() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& record : records()) out.push_back(_Line(*record));
    return out;
  }
  // Looks through all records so far on each poll, so a line delivered before the call counts too.
  // It says nothing about order, repeats or extra records.
  bool waitForLine(const std::string& line) {
    return SpinMainLoopPollingUntil([&] {
      auto all = lines();
      return std::find(all.begin(), all.end(), line) != all.end();
    });
  }
  size_t count() { return records().size(); }

 private:
  std::mutex m_mutex;
  std::vector<Ref<Dictionary>> m_records;
};

class NetworkDeviceInfoDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fake.addInterface(1, "lo");
    m_store = std::make_shared<wb::NetConfigFakeStore>();
    m_store->addService("S1", "lo", wb::kNetConfigType_Ethernet);
    auto ipv4 = Dictionary::create();
    auto addresses = wb::Array::create();
    addresses->append(wb::MakeString("192.168.7.20"));
    auto masks = wb::Array::create();
    masks->append(wb::MakeString("255.255.255.0"));
    ipv4->set(wb::kNetConfigKey_Addresses, addresses);
    ipv4->set(wb::kNetConfigKey_SubnetMasks, masks);
    m_store->setValue(wb::NetConfigKey_ServiceState("S1", wb::kNetConfigEntity_IPv4), ipv4);
    m_store->commitChanges();
    wb::NetConfigStore_SetShared(m_store);
    m_naming = std::make_unique<NetworkDeviceInfoDiscovery>();
    m_naming->setDelegate(&m_delegate);
  }
  // The first settle() lets the stop run through while the discovery still exists, the second
  // drains what its destruction set off. After that an open DNS-SD request would have outlived its
  // owner. Some tests have already stopped or never started, so stopDiscovery() has to bear both.
  void TearDown() override {
    m_naming->stopDiscovery();
    settle();
    m_naming.reset();
    settle();
    EXPECT_EQ(m_fake.openRequestCount(), 0u);
    wb::NetConfigStore_SetShared(nullptr);
  }

  // Returns once what is on its way has gone through the DNS-SD objects, the
  // main thread and the netinfo queue, twice over (a reply leads to a call,
  // the call to a request, the request to a reply).
  void settle() {
    for (int round = 0; round < 3; ++round) {
      DNSSDObject_FlushReplies();
      bool done = false;
      if (m_naming) {
        m_naming->notifyWhenQueuedWorkDone(MainThreadExecutor(), [&] { done = true; });
      } else {
        // After TearDown() has destroyed the discovery there is no queue of its own left to wait
        // for, so the round ends once the main loop has run this closure.
        MainLoop_Post([&] { done = true; });
      }
      ASSERT_TRUE(SpinMainLoopUntil([&] { return done; }));
    }
  }
  void start() {
    m_naming->startDiscovery("lo");
    settle();
  }
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test. The history is not cut by a stop, so the count is a running total over all starts
  // of a test.
  size_t browseRequests() const {
    size_t count = 0;
    for (const std::string& line : m_fake.history()) count += line.rfind("request browse", 0) == 0;
    return count;
  }

  ManualClock m_clock;
  DNSSDFake m_fake;
  wb::testing::RecordingICMPBackend m_icmp;
  wb::testing::ScriptedPTRResponder m_ptr{{"127.0.0.8", "127.0.0.9", "127.0.0.10"}};
  std::shared_ptr<wb::NetConfigFakeStore> m_store;
  RecordingDelegate m_delegate;
  std::unique_ptr<NetworkDeviceInfoDiscovery> m_naming;
};

TEST_F(NetworkDeviceInfoDiscoveryTest, SecondStartPingsAgainWithoutASecondSetOfSearches) {
  ASSERT_TRUE(m_ptr.isListening());
  start();
  EXPECT_EQ(browseRequests(), 5u);
  EXPECT_EQ(m_icmp.requestCount(), 258u);
  // The running totals tell the two effects apart: pings go from 258 to 2 * 258 = 516, while the
  // browses stay at 5.
  start();
  EXPECT_EQ(browseRequests(), 5u);
  EXPECT_EQ(m_icmp.requestCount(), 516u);
  EXPECT_EQ(m_icmp.createCalls(), 2);  // the second open is refused and harmless
  m_ptr.answer("127.0.0.8", "mini.local");
  m_naming->seekInfoForIPv4AddressOnInterface("127.0.0.8", "lo");
  EXPECT_TRUE(m_delegate.waitForLine("mini|<none>|127.0.0.8|<none>"));

  // After a stop the next start makes its searches again.
  m_naming->stopDiscovery();
  start();
  // Five browses from the first start and five from this one; the second start added none.
  EXPECT_EQ(browseRequests(), 10u);
}

TEST_F(NetworkDeviceInfoDiscoveryTest, UnknownOrEmptyInterfaceStartsNothing) {
  for (const char* name : {"", "wbnone0"}) {
    m_naming->startDiscovery(name);
    settle();
  }
  EXPECT_EQ(browseRequests(), 0u);
  EXPECT_EQ(m_icmp.createCalls(), 0);
  m_ptr.answer("127.0.0.8", "mini.local");
  m_naming->seekInfoForIPv4AddressOnInterface("127.0.0.8", "lo");
  settle();
  EXPECT_TRUE(m_ptr.questions().empty());  // no PTR listener to ask with
}

// The table covers where a model may come from. "_handos._tcp" has no TXT data at all and still
// yields "Pocketa", so the model comes from the names; "_sonacast._tcp" uses its own TXT record;
// "_rfb._tcp" and "_vfpovertcp._tcp" use the device info record; "_net-assistant._udp" uses
// neither.
TEST_F(NetworkDeviceInfoDiscoveryTest, NamesAndModelsOfEachServiceType) {
  start();
  struct Case {
    const char* type;
    const char* instance;
    const char* host;
    const char* address;
    std::string ownTXT;
    std::string deviceInfoTXT;  // published as "_device-info._tcp" under the same name
    const char* line;
  } cases[] = {
      {"_handos._tcp", "Johns Pocketa", "Johns-Pocketa.local", "192.168.7.31", "", "",
       "Johns-Pocketa|Pocketa|192.168.7.31|<none>"},
      {"_sonacast._tcp", "Den TV", "den-tv.local", "192.168.7.40", _TXT("model", "SC-2"), "",
       "Den TV|SC-2|192.168.7.40|<none>"},
      {"_rfb._tcp", "Office Mac", "office-mac.local", "fe80::50", "", _TXT("model", "Desk9,1"),
       "Office Mac|Desk9,1|<none>|fe80::50"},
      {"_vfpovertcp._tcp", "Studio", "studio.local", "192.168.7.52", _TXT("model", "ignored"),
       _TXT("model", "Tower3,2"),
       "Studio|Tower3,2|192.168.7.52|<none>"},
      {"_net-assistant._udp", "Lab", "lab.local", "192.168.7.53", _TXT("model", "ignored"), _TXT("model", "ignored"),
       "Lab|<none>|192.168.7.53|<none>"},
      // A name that is not UTF-8 is dropped; the host name stands in.
      {"_rfb._tcp", "Bad\xff", "bad-host.local", "192.168.7.54", "", "", "bad-host|<none>|192.168.7.54|<none>"},
  };
  // Device info and address go in before the service, so both are there to be found when the
  // service is announced.
  for (const Case& c : cases) {
    if (!c.deviceInfoTXT.empty()) {
      m_fake.addService(4, c.instance, "_device-info._tcp", "local", c.host, 0, c.deviceInfoTXT);
    }
    m_fake.addAddress(4, c.host, c.address);
    m_fake.addService(4, c.instance, c.type, "local", c.host, 1000, c.ownTXT);
  }
  for (const Case& c : cases) EXPECT_TRUE(m_delegate.waitForLine(c.line)) << c.type << " " << c.instance;
  settle();
  // The waits above would not notice an additional record with a wrong model, so once all is quiet
  // every delivered line is searched for the marker.
  for (const std::string& line : m_delegate.lines()) {
    EXPECT_EQ(line.find("ignored"), std::string::npos) << line;
  }
}

// A streaming receiver whose TXT record names its model only after the
// resolve is done still gets it; the watch ends with the first model.
TEST_F(NetworkDeviceInfoDiscoveryTest, OwnTXTModelAfterTheResolveIsLearnedOnce) {
  start();
  m_fake.addAddress(4, "kitchen.local", "192.168.7.41");
  const int id = m_fake.addService(4, "Kitchen", "_sonacast._tcp", "local", "kitchen.local", 7000, _TXT("vers", "1"));
  ASSERT_TRUE(m_delegate.waitForLine("Kitchen|<none>|192.168.7.41|<none>"));
  m_fake.setServiceTXT(id, _TXT("model", "SC-3"));
  ASSERT_TRUE(m_delegate.waitForLine("Kitchen|SC-3|192.168.7.41|<none>"));
  // A dropped update gives nothing to wait for, so the test compares the number of deliveries
  // before and after SC-4.
  const size_t delivered = m_delegate.count();
  m_fake.setServiceTXT(id, _TXT("model", "SC-4"));
  settle();
  EXPECT_EQ(m_delegate.count(), delivered);
}

TEST_F(NetworkDeviceInfoDiscoveryTest, RecordsAreCopiesAndNeverWithoutAnAddress) {
  start();
  // The model comes first, while the resolve has no address yet: nothing goes out.
  m_fake.addService(4, "Attic", "_sonacast._tcp", "local", "attic.local", 7000, _TXT("model", "SC-1"));
  settle();
  m_clock.advance(31s);  // the resolve ends without an address
  settle();
  EXPECT_EQ(m_delegate.count(), 0u);

  m_fake.addAddress(4, "hall.local", "192.168.7.42");
  const int id = m_fake.addService(4, "Hall", "_sonacast._tcp", "local", "hall.local", 7000, _TXT("vers", "1"));
  ASSERT_TRUE(m_delegate.waitForLine("Hall|<none>|192.168.7.42|<none>"));
  // Taken before the model is published. If both deliveries shared one dictionary, this record
  // would read "SC-5" at the end of the test.
  const Ref<Dictionary> first = m_delegate.records().back();
  m_fake.setServiceTXT(id, _TXT("model", "SC-5"));
  ASSERT_TRUE(m_delegate.waitForLine("Hall|SC-5|192.168.7.42|<none>"));
  EXPECT_EQ(_Line(*first), "Hall|<none>|192.168.7.42|<none>");  // the first delivery kept its own state
}

TEST_F(NetworkDeviceInfoDiscoveryTest, RemovedServiceLeavesNothingBehind) {
  start();
  m_fake.addAddress(4, "office-mac.local", "192.168.7.50");
  const int info = m_fake.addService(4, "Office Mac", "_device-info._tcp", "local", "office-mac.local", 0,
                                     _TXT("model", "Desk9,1"));
  const int screen = m_fake.addService(4, "Office Mac", "_rfb._tcp", "local", "office-mac.local", 5900, "");
  ASSERT_TRUE(m_delegate.waitForLine("Office Mac|Desk9,1|192.168.7.50|<none>"));
  m_fake.removeService(screen);
  m_fake.removeService(info);
  settle();
  EXPECT_EQ(m_fake.openRequestCount(), 5u);  // the five browses: no resolve, look-up or watch is left

  // The same name again, elsewhere and without a model: nothing of the old record comes back.
  m_fake.addAddress(4, "office-2.local", "192.168.7.51");
  m_fake.addService(4, "Office Mac", "_rfb._tcp", "local", "office-2.local", 5900, "");
  ASSERT_TRUE(m_delegate.waitForLine("Office Mac|<none>|192.168.7.51|<none>"));
}

TEST_F(NetworkDeviceInfoDiscoveryTest, StopClearsEveryDelegateAndNothingCallsBackAfterwards) {
  start();
  // Neither host has an address yet, so the work for both services stays open, and the count goes
  // above the five browses.
  m_fake.addService(4, "Pending", "_rfb._tcp", "local", "pending.local", 5900, "");  // resolving, watched
  m_fake.addService(4, "Receiver", "_sonacast._tcp", "local", "receiver.local", 7000, "");
  settle();
  EXPECT_GT(m_fake.openRequestCount(), 5u);
  m_naming->stopDiscovery();
  settle();
  EXPECT_EQ(m_fake.openRequestCount(), 0u);

  // Everything the stopped work could have been waiting for now turns up: addresses, a model, a
  // new service, a PTR answer and the passing of time. Any request left over would deliver a
  // record.
  m_fake.addAddress(4, "pending.local", "192.168.7.60");
  m_fake.addAddress(4, "receiver.local", "192.168.7.61");
  m_fake.addService(4, "Pending", "_device-info._tcp", "local", "pending.local", 0, _TXT("model", "X"));
  m_fake.addService(4, "Late", "_handos._tcp", "local", "receiver.local", 1, "");
  m_ptr.answer("127.0.0.9", "late.local");
  m_naming->seekInfoForIPv4AddressOnInterface("127.0.0.9", "lo");
  m_clock.advance(31s);
  settle();
  EXPECT_EQ(m_delegate.count(), 0u);
  EXPECT_TRUE(m_ptr.questions().empty());  // the PTR listener is closed
}

TEST_F(NetworkDeviceInfoDiscoveryTest, PTRAnswerNamesCutOnlyBeforeATrailingLocal) {
  start();
  struct {
    const char* address;
    const char* hostName;
    const char* line;
  } cases[] = {
      {"127.0.0.8", "box.local", "box|<none>|127.0.0.8|<none>"},
      {"127.0.0.9", "nas.example.org", "nas.example.org|<none>|127.0.0.9|<none>"},
      {"127.0.0.10", "local.example", "local.example|<none>|127.0.0.10|<none>"},
  };
  for (const auto& c : cases) {
    m_ptr.answer(c.address, c.hostName);
    m_naming->seekInfoForIPv4AddressOnInterface(c.address, "lo");
    EXPECT_TRUE(m_delegate.waitForLine(c.line)) << c.hostName;
  }
}

// Nothing is started here, so the test opens the ICMP socket itself. The requests are read right
// after the call, without settle(), so the pings must have been sent by the time it returns.
TEST_F(NetworkDeviceInfoDiscoveryTest, SubnetPingByAddressAndMask) {
  ASSERT_EQ(ICMPUtils_CreateSocket(nullptr), kMXPStatus_NoError);
  struct {
    const char* address;
    const char* mask;
    size_t requests;
    const char* first;
    const char* lastOfLoop;
  } cases[] = {
      {"192.168.7.20", "255.255.255.0", 258, "192.168.7.1", "192.168.7.255"},
      {"10.1.2.3", "255.255.255.252", 6, "10.1.2.1", "10.1.2.3"},
      {"169.254.9.9", "255.255.255.0", 258, "169.254.9.1", "169.254.9.255"},  // link-local is not usable: pinged
      {"192.168.7.20", "255.255.254.0", 0, nullptr, nullptr},
      {"192.168.7.20", "255.255.255.255", 0, nullptr, nullptr},
      {"8.8.4.4", "255.255.255.0", 0, nullptr, nullptr},  // neither private nor unusable
      {"172.32.0.5", "255.255.255.0", 0, nullptr, nullptr},
      {"192.168.7", "255.255.255.0", 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    m_icmp.clearRequests();
    m_naming->pingNetworkWithSubnet(c.address, c.mask);
    const std::vector<std::string> sent = m_icmp.requests();
    ASSERT_EQ(sent.size(), c.requests) << c.address << "/" << c.mask;
    // Rows without requests have null names and an empty list, so the checks below must not run
    // for them.
    if (!c.requests) continue;
    EXPECT_EQ(sent.front(), c.first);
    // Three requests follow the loop, so its last one sits at size - 4: index 254 of 258, or index
    // 2 of 6. The subnet's broadcast address is therefore pinged twice, here and at the very end.
    EXPECT_EQ(sent[c.requests - 4], c.lastOfLoop);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (std::vector<std::string>{"224.0.0.1", "225.255.255.255", c.lastOfLoop}));
  }
}

}  // namespace
