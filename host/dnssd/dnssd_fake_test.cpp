/*
 * Runs the DNSSD_* calls against an in-process DNSSDFake and checks the replies they bring. A test
 * changes the fake's records from its own thread; the replies come on the fixture's serial queue,
 * where a handler stores or counts them and counts down a latch. The test waits on that latch for
 * the replies it needs, then drains the queue so that a surplus reply would show before it
 * compares sizes. The fixture owns the fake, the queue and the connection, and closes the
 * connection before the fake goes.
 */
#include "host/dnssd/dnssd_fake.h"

#include "host/dnssd/txt_record.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <mutex>

namespace {

// Replies of one request, collected on the connection's queue.
class Replies {
 public:
  // The handler holds a bare pointer to this collector, so the collector has to live until the
  // last reply has been delivered.
  DNSSDReplyHandler handler() {
    return [this](const DNSSDReply& reply) {
      {
        // The reply is stored before the latch counts down, so a test that returns from waitFor(n)
        // can read at(n - 1).
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.push_back(reply);
        // Sticky: one reply off the queue leaves this false for good. It means something only
        // after setQueue().
        m_onQueue = m_onQueue && DispatchQueue_IsCurrent(m_queue);
      }
      m_latch.countDown();
    };
  }
  // `count` is a running total, not a number of further replies: waitFor(1) and then waitFor(3)
  // waits for the third reply overall.
  bool waitFor(int count) { return m_latch.waitFor(count); }
  // Returns a copy, because a later push_back may move the stored replies. An index past the end
  // throws.
  DNSSDReply at(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies.at(i);
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies.size();
  }
  bool allOnQueue() { return m_onQueue; }
  void setQueue(DispatchQueueRef queue) { m_queue = std::move(queue); }

 private:
  std::mutex m_mutex;
  std::vector<DNSSDReply> m_replies;
  TestLatch m_latch;
  DispatchQueueRef m_queue;
  bool m_onQueue = true;
};

class DNSSDFakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fake.addInterface(4, "en4");
    m_fake.addInterface(9, "p2p-wlan0-0");
    ASSERT_EQ(DNSSD_CreateConnection(m_queue, &m_connection), kMXPStatus_NoError);
  }
  void TearDown() override {
    // Ends whatever requests the test left open. A test may have closed the connection itself, so
    // this can be a second close.
    DNSSD_CloseConnection(m_connection);
    DispatchQueue_Sync(m_queue, [] {});  // replies in flight end before the fake goes
    EXPECT_EQ(m_fake.openRequestCount(), 0u);
  }
  // Waits until everything queued so far has run.
  void drain() { DispatchQueue_Sync(m_queue, [] {}); }

  // Declared first, so it exists before the connection is made in SetUp and is destroyed after the
  // other members.
  DNSSDFake m_fake;
  DispatchQueueRef m_queue = DispatchQueue_CreateSerial("dnssd test");
  DNSSDConnectionRef m_connection;
};

std::string _TXT(const char* key, const char* value) {
  TXTRecordBuilder builder;
  builder.setValue(key, value);
  return builder.bytes();
}

TEST_F(DNSSDFakeTest, BrowseReportsAddsAndRemovesPerInterface) {
  // Added before any browse starts, so its add comes from the records already there and not from a
  // change.
  const int early = m_fake.addService(4, "Base A", "_wavebox._tcp", "local", "base-a.local", 5009, _TXT("k", "1"));
  Replies all, onP2P;
  all.setQueue(m_queue);
  DNSSDRequestRef browse, browseP2P;
  // Interface 0 takes answers from both interfaces. The type has a final dot here and none in the
  // next call, and the domain is null; the replies carry the dotted forms either way.
  ASSERT_EQ(DNSSD_Browse(m_connection, kDNSSDFlag_ShareConnection, 0, "_wavebox._tcp.", nullptr, all.handler(), &browse),
            kMXPStatus_NoError);
  ASSERT_EQ(DNSSD_Browse(m_connection, 0, 9, "_wavebox._tcp", "local.", onP2P.handler(), &browseP2P),
            kMXPStatus_NoError);
  ASSERT_TRUE(all.waitFor(1));
  // The same instance name on a second interface is a service of its own, with its own add and its
  // own remove.
  const int onBoth = m_fake.addService(9, "Base A", "_wavebox._tcp", "local", "base-a.local", 5009, "");
  // A different type, which must reach neither browse.
  m_fake.addService(4, "Printer", "_ipp._tcp", "local", "printer.local", 631, "");
  m_fake.removeService(early);
  ASSERT_TRUE(all.waitFor(3));
  ASSERT_TRUE(onP2P.waitFor(1));
  drain();
  ASSERT_EQ(all.size(), 3u);
  // Traced for the browse on all interfaces: the early service adds on 4, its twin adds on 9, and
  // removing the early one gives flags 0 on 4. The browse bound to 9 sees just the middle one.
  struct {
    uint32_t flags, interfaceIndex;
  } expected[] = {{kDNSSDFlag_Add, 4}, {kDNSSDFlag_Add, 9}, {0, 4}};
  for (size_t i = 0; i < 3; ++i) {
    DNSSDReply r = all.at(i);
    EXPECT_EQ(r.flags, expected[i].flags) << i;
    EXPECT_EQ(r.interfaceIndex, expected[i].interfaceIndex) << i;
    EXPECT_EQ(r.name, "Base A");
    EXPECT_EQ(r.type, "_wavebox._tcp.");
    EXPECT_EQ(r.domain, "local.");
  }
  EXPECT_TRUE(all.allOnQueue());
  EXPECT_EQ(onP2P.size(), 1u);
  EXPECT_EQ(onP2P.at(0).interfaceIndex, 9u);

  DNSSD_Cancel(browse);
  m_fake.removeService(onBoth);
  // The P2P browse getting its remove proves the change was sent out, so the unchanged count of
  // the cancelled browse means something.
  ASSERT_TRUE(onP2P.waitFor(2));
  drain();
  EXPECT_EQ(all.size(), 3u);  // nothing after the cancel
}

TEST_F(DNSSDFakeTest, RecordQueriesSeeTXTChangesAsRemoveThenAdd) {
  // The dot belongs to the instance name, so the full names queried below escape it to keep it
  // from splitting the label.
  const int id = m_fake.addService(4, "My.Base", "_wavebox._tcp", "local", "base.local", 5009, _TXT("syVs", "7.9"));
  Replies txt, srv;
  DNSSDRequestRef txtQuery, srvQuery;
  ASSERT_EQ(DNSSD_QueryRecord(m_connection, 0, 4, "My\\.Base._wavebox._tcp.local.", kDNSSDType_TXT, kDNSSDClass_IN,
                              txt.handler(), &txtQuery),
            kMXPStatus_NoError);
  // Differs from the stored name in case and lacks the final dot, yet has to match: DNS names
  // compare without ASCII case.
  ASSERT_EQ(DNSSD_QueryRecord(m_connection, 0, 0, "my\\.base._WAVEBOX._tcp.local", kDNSSDType_SRV, kDNSSDClass_IN,
                              srv.handler(), &srvQuery),
            kMXPStatus_NoError);
  ASSERT_TRUE(srv.waitFor(1));
  const DNSSDReply s = srv.at(0);
  ASSERT_GE(s.rdata.size(), 7u);
  // SRV data is priority, weight and port, two big-endian bytes each, then the target. Bytes 4 and
  // 5 are 0x13 and 0x91, which make 5009.
  EXPECT_EQ(s.rdata[4] << 8 | s.rdata[5], 5009);
  // The literal is split because \x would take the "ba" of "base" as further hex digits. The
  // length of 12 (1 + 4 + 1 + 5 + 1) keeps the closing zero byte.
  EXPECT_EQ(std::string(s.rdata.begin() + 6, s.rdata.end()), std::string("\x04" "base\x05" "local\0", 12));

  m_fake.setServiceTXT(id, _TXT("syVs", "8.0"));
  ASSERT_TRUE(txt.waitFor(3));
  const std::string first = _TXT("syVs", "7.9"), second = _TXT("syVs", "8.0");
  // The remove carries the old bytes, so a listener can tell which record went away.
  struct {
    uint32_t flags;
    std::string rdata;
  } expected[] = {{kDNSSDFlag_Add, first}, {0, first}, {kDNSSDFlag_Add, second}};
  for (size_t i = 0; i < 3; ++i) {
    const DNSSDReply r = txt.at(i);
    EXPECT_EQ(r.flags, expected[i].flags) << i;
    EXPECT_EQ(std::string(r.rdata.begin(), r.rdata.end()), expected[i].rdata) << i;
  }
}

TEST_F(DNSSDFakeTest, ResolvesServicesAndAddresses) {
  m_fake.addService(4, "Base", "_wavebox._tcp", "local", "base.local", 5009, _TXT("waMA", "00:11:22:33:44:55"));
  m_fake.addAddress(4, "base.local", "127.0.0.1");
  m_fake.addAddress(4, "base.local", "fe80::1");
  EXPECT_EQ(m_fake.addAddress(4, "base.local", "not an address"), -1);
  Replies resolve, both, v4, numeric;
  DNSSDRequestRef r1, r2, r3, r4;
  ASSERT_EQ(DNSSD_Resolve(m_connection, 0, 0, "Base", "_wavebox._tcp", "local", resolve.handler(), &r1),
            kMXPStatus_NoError);
  // Protocol 0 asks for both address families, so this look-up gets two answers where the IPv4 one
  // gets one.
  ASSERT_EQ(DNSSD_GetAddrInfo(m_connection, 0, 0, 0, "BASE.local.", both.handler(), &r2), kMXPStatus_NoError);
  ASSERT_EQ(DNSSD_GetAddrInfo(m_connection, 0, 0, kDNSSDProtocol_IPv4, "base.local", v4.handler(), &r3),
            kMXPStatus_NoError);
  // No record was added for this name: a numeric address answers itself.
  ASSERT_EQ(DNSSD_GetAddrInfo(m_connection, 0, 0, 0, "10.0.1.1", numeric.handler(), &r4), kMXPStatus_NoError);
  ASSERT_TRUE(resolve.waitFor(1));
  ASSERT_TRUE(both.waitFor(2));
  ASSERT_TRUE(v4.waitFor(1));
  ASSERT_TRUE(numeric.waitFor(1));
  drain();

  const DNSSDReply service = resolve.at(0);
  EXPECT_EQ(service.name, "Base._wavebox._tcp.local.");
  EXPECT_EQ(service.hostTarget, "base.local.");
  EXPECT_EQ(service.port, 5009);
  EXPECT_TRUE(TXTRecord_ContainsKey(service.rdata.data(), service.rdata.size(), "waMA"));

  EXPECT_EQ(v4.size(), 1u);
  EXPECT_EQ(both.size(), 2u);
  // The answers follow the order of addition, so the second is fe80::1.
  const DNSSDReply second = both.at(1);
  const auto* linkLocal = reinterpret_cast<const sockaddr_in6*>(&second.address);
  ASSERT_EQ(linkLocal->sin6_family, AF_INET6);
  EXPECT_EQ(linkLocal->sin6_scope_id, 4u);  // a link-local answer carries its interface
  const DNSSDReply numericReply = numeric.at(0);
  const auto* n = reinterpret_cast<const sockaddr_in*>(&numericReply.address);
  EXPECT_EQ(n->sin_family, AF_INET);
  EXPECT_EQ(ntohl(n->sin_addr.s_addr), 0x0A000101u);
  EXPECT_EQ(numeric.at(0).flags, kDNSSDFlag_Add);
}

TEST_F(DNSSDFakeTest, ClosedConnectionsRefuseAndReconfirmsAreRecorded) {
  Replies replies;
  DNSSDRequestRef browse;
  ASSERT_EQ(DNSSD_Browse(m_connection, 0, 0, "_wavebox._tcp", nullptr, replies.handler(), &browse), kMXPStatus_NoError);
  EXPECT_EQ(m_fake.openRequestCount(), 1u);
  DNSSD_CloseConnection(m_connection);
  EXPECT_EQ(m_fake.openRequestCount(), 0u);
  DNSSDRequestRef late;
  EXPECT_EQ(DNSSD_Browse(m_connection, 0, 0, "_wavebox._tcp", nullptr, replies.handler(), &late), kDNSSDError_BadState);
  // The connection is closed here too, so this shows that a bad parameter is reported ahead of the
  // bad state.
  EXPECT_EQ(DNSSD_Browse(m_connection, 0, 0, "", nullptr, replies.handler(), &late), kDNSSDError_BadParam);

  // A name in wire form: one label of length 4, then the zero that ends it, six bytes in all.
  const uint8_t wire[] = {4, 'B', 'a', 's', 'e', 0};
  EXPECT_EQ(DNSSD_ReconfirmRecord(0, 4, "_wavebox._tcp.local.", kDNSSDType_PTR, kDNSSDClass_IN, wire, sizeof(wire)),
            kMXPStatus_NoError);
  auto calls = m_fake.reconfirmations();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].interfaceIndex, 4u);
  EXPECT_EQ(calls[0].rrtype, kDNSSDType_PTR);
  // Built with an explicit length so that the closing zero byte is compared as well.
  EXPECT_EQ(calls[0].rdata, std::string(reinterpret_cast<const char*>(wire), sizeof(wire)));

  EXPECT_EQ(DNSSD_InterfaceIndexFromName("p2p-wlan0-0"), 9u);
  EXPECT_EQ(DNSSD_InterfaceIndexFromName("eth0"), 0u);
  char name[16];
  ASSERT_TRUE(DNSSD_InterfaceNameFromIndex(4, name));
  EXPECT_STREQ(name, "en4");
  EXPECT_FALSE(DNSSD_InterfaceNameFromIndex(5, name));
}

// A handler that cancels its own request returns normally and is not called again.
TEST_F(DNSSDFakeTest, HandlerMayCancelItsOwnRequest) {
  DNSSDRequestRef browse;
  TestLatch calls;
  ASSERT_EQ(DNSSD_Browse(m_connection, 0, 0, "_wavebox._tcp", nullptr,
                         [&](const DNSSDReply&) {
                           calls.countDown();
                           // `browse` is read when the handler runs. No service exists until
                           // DNSSD_Browse has returned, so it is set by then.
                           DNSSD_Cancel(browse);
                         },
                         &browse),
            kMXPStatus_NoError);
  m_fake.addService(4, "One", "_wavebox._tcp", "local", "one.local", 1, "");
  // Would bring a second call if the cancel made inside the first one did not hold.
  m_fake.addService(4, "Two", "_wavebox._tcp", "local", "two.local", 2, "");
  ASSERT_TRUE(calls.waitFor(1));
  drain();
  EXPECT_EQ(calls.count(), 1);
}

}  // namespace
