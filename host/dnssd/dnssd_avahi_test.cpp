// Runs only inside the namespace of scripts/dnssd-integration, where an
// avahi-daemon on loopback publishes "CI Base" (_wavebox._tcp, port 5009).
#include "host/dnssd/dnssd.h"

#include "host/dnssd/dns_name.h"
#include "host/dnssd/txt_record.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <mutex>
#include <vector>

// Drives the DNS-SD calls end to end against real Avahi and checks what comes back. The fixture
// opens a connection on its own serial queue, and a Waiter bridges the asynchronous handlers to
// the test thread by keeping the first matching reply and releasing a latch. The first test chains
// its requests, feeding the browse result into the later calls. Two others run avahi-publish as a
// child process to make a service appear and vanish. The fixture tests and the last test skip on
// opposite settings of WB_DNSSD_INTEGRATION, so a single run exercises one group or the other.
extern char** environ;

namespace {

// Collects replies until one satisfies `wanted`.
class Waiter {
 public:
  DNSSDReplyHandler handler(std::function<bool(const DNSSDReply&)> wanted) {
    m_wanted = std::move(wanted);
    return [this](const DNSSDReply& reply) {
      // An error reply is dropped here, so a failed request shows up as a timeout in wait().
      if (reply.error != 0) return;
      std::lock_guard<std::mutex> lock(m_mutex);
      // The first match wins; later ones leave m_reply as it is.
      if (m_found || !m_wanted(reply)) return;
      m_reply = reply;
      m_found = true;
      // Counted down after m_reply is stored, so a wait() that succeeds guarantees reply() returns
      // the match.
      m_latch.countDown();
    };
  }
  // The time limit makes a missing answer fail the test instead of hanging it.
  bool wait() { return m_latch.waitFor(1, std::chrono::seconds(20)); }
  DNSSDReply reply() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reply;
  }

 private:
  std::mutex m_mutex;
  std::function<bool(const DNSSDReply&)> m_wanted;
  DNSSDReply m_reply;
  bool m_found = false;
  TestLatch m_latch;
};

class DNSSDAvahiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so nothing talks to a daemon that may not
    // be there.
    if (!getenv("WB_DNSSD_INTEGRATION")) GTEST_SKIP() << "needs avahi-daemon in the namespace of scripts/dnssd-integration";
    ASSERT_EQ(DNSSD_CreateConnection(m_queue, &m_connection), kMXPStatus_NoError);
  }
  void TearDown() override {
    if (m_connection) DNSSD_CloseConnection(m_connection);
  }
  DispatchQueueRef m_queue = DispatchQueue_CreateSerial("avahi test");
  DNSSDConnectionRef m_connection;
};

TEST_F(DNSSDAvahiTest, BrowsesQueriesAndResolvesThePublishedService) {
  Waiter browse, txt, resolve, address;
  DNSSDRequestRef r1, r2, r3, r4;
  // The type goes in without a final dot but is expected back with one, as "_wavebox._tcp.".
  ASSERT_EQ(DNSSD_Browse(m_connection, kDNSSDFlag_ShareConnection, 0, "_wavebox._tcp", "local.",
                         browse.handler([](const DNSSDReply& r) { return r.name == "CI Base" && (r.flags & kDNSSDFlag_Add); }),
                         &r1),
            kMXPStatus_NoError);
  ASSERT_TRUE(browse.wait());
  const DNSSDReply found = browse.reply();
  EXPECT_EQ(found.type, "_wavebox._tcp.");
  EXPECT_EQ(found.domain, "local.");
  EXPECT_EQ(found.interfaceIndex, if_nametoindex("lo"));

  std::string fullName;
  ASSERT_EQ(DNSSD_ConstructFullName(found.name.c_str(), found.type.c_str(), found.domain.c_str(), &fullName),
            kMXPStatus_NoError);
  // The TXT record hangs off the instance's full name, so the name is first assembled from the
  // three parts the browse returned.
  ASSERT_EQ(DNSSD_QueryRecord(m_connection, 0, found.interfaceIndex, fullName.c_str(), kDNSSDType_TXT, kDNSSDClass_IN,
                              txt.handler([](const DNSSDReply& r) { return r.flags & kDNSSDFlag_Add; }), &r2),
            kMXPStatus_NoError);
  ASSERT_TRUE(txt.wait());
  const DNSSDReply record = txt.reply();
  ASSERT_EQ(TXTRecord_GetCount(record.rdata.data(), record.rdata.size()), 1u);
  char key[64];
  const uint8_t* value = nullptr;
  size_t length = 0;
  ASSERT_EQ(TXTRecord_GetItemAtIndex(record.rdata.data(), record.rdata.size(), 0, key, sizeof(key), &value, &length),
            kMXPStatus_NoError);
  // The item splits at its first '=' only: "syVs" is the key, and the value keeps its comma and
  // the second '='. One record entry therefore holds several settings.
  EXPECT_STREQ(key, "syVs");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), length), "7.9.1,waMA=00:11:22:33:44:55");

  // Any reply will do as the predicate, because the Waiter has already filtered out errors and the
  // call names a single instance.
  ASSERT_EQ(DNSSD_Resolve(m_connection, 0, found.interfaceIndex, "CI Base", "_wavebox._tcp.", "local.",
                          resolve.handler([](const DNSSDReply&) { return true; }), &r3),
            kMXPStatus_NoError);
  ASSERT_TRUE(resolve.wait());
  const DNSSDReply service = resolve.reply();
  // The port is compared directly with 5009, so it must arrive in host byte order.
  EXPECT_EQ(service.port, 5009);
  EXPECT_EQ(service.hostTarget, "wbdnssd.local.");

  // The host name from the resolve is looked up without an interface restriction and for IPv4
  // only, so that the sockaddr_in view below fits.
  ASSERT_EQ(DNSSD_GetAddrInfo(m_connection, 0, 0, kDNSSDProtocol_IPv4, service.hostTarget.c_str(),
                              address.handler([](const DNSSDReply& r) { return r.flags & kDNSSDFlag_Add; }), &r4),
            kMXPStatus_NoError);
  ASSERT_TRUE(address.wait());
  const DNSSDReply a = address.reply();
  const auto* sin = reinterpret_cast<const sockaddr_in*>(&a.address);
  // The family is a fatal check because the bytes after it mean an IPv4 address only when it
  // holds.
  ASSERT_EQ(sin->sin_family, AF_INET);
  char text[INET_ADDRSTRLEN];
  EXPECT_STREQ(inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text)), "127.0.0.1");

  std::string wire;
  // The data of a PTR record is the instance name in wire form, while the record's own name is the
  // service type.
  ASSERT_EQ(DNSName_ToWire(fullName.c_str(), &wire), kMXPStatus_NoError);
  EXPECT_EQ(DNSSD_ReconfirmRecord(0, found.interfaceIndex, "_wavebox._tcp.local.", kDNSSDType_PTR, kDNSSDClass_IN,
                                  reinterpret_cast<const uint8_t*>(wire.data()), wire.size()),
            kMXPStatus_NoError);  // a logged no-op
}

TEST_F(DNSSDAvahiTest, BrowseSeesAServiceGoAway) {
  Waiter added, removed;
  DNSSDRequestRef addRequest, removeRequest;
  // Two browses are needed because a Waiter keeps just one reply: this one waits for the add, the
  // next for the removal. Both are open before the service is published, so neither event can be
  // missed.
  ASSERT_EQ(DNSSD_Browse(m_connection, 0, 0, "_wavebox._tcp", nullptr,
                         added.handler([](const DNSSDReply& r) { return r.name == "CI Gone" && (r.flags & kDNSSDFlag_Add); }),
                         &addRequest),
            kMXPStatus_NoError);
  ASSERT_EQ(DNSSD_Browse(m_connection, 0, 0, "_wavebox._tcp", nullptr,
                         removed.handler([](const DNSSDReply& r) { return r.name == "CI Gone" && !(r.flags & kDNSSDFlag_Add); }),
                         &removeRequest),
            kMXPStatus_NoError);
  const char* argv[] = {"avahi-publish", "-s", "CI Gone", "_wavebox._tcp", "5010", nullptr};
  pid_t publisher = -1;
  ASSERT_EQ(posix_spawnp(&publisher, "avahi-publish", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // The result is kept and asserted after the cleanup; a fatal assertion here would leave the
  // publisher running.
  const bool sawAdd = added.wait();
  // Ending the publisher withdraws its service, which is what triggers the removal; waitpid then
  // reaps the child.
  kill(publisher, SIGTERM);
  waitpid(publisher, nullptr, 0);
  ASSERT_TRUE(sawAdd);
  ASSERT_TRUE(removed.wait());
}

// A TXT query answers from the daemon's cache at once and again when the
// daemon's record browser catches up: the record must appear once, and go
// away once when its service does.
TEST_F(DNSSDAvahiTest, TXTQueryReportsTheRecordOnceUntilItGoes) {
  const char* argv[] = {"avahi-publish", "-s", "CI Txt", "_wavebox._tcp", "5011", "waMA=02:57:42:00:00:07", nullptr};
  pid_t publisher = -1;
  ASSERT_EQ(posix_spawnp(&publisher, "avahi-publish", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  Waiter browse;
  DNSSDRequestRef browseRequest, query;
  ASSERT_EQ(DNSSD_Browse(m_connection, 0, 0, "_wavebox._tcp", nullptr,
                         browse.handler([](const DNSSDReply& r) { return r.name == "CI Txt" && (r.flags & kDNSSDFlag_Add); }),
                         &browseRequest),
            kMXPStatus_NoError);
  const bool browsed = browse.wait();
  std::mutex mutex;
  std::vector<DNSSDReply> answers;  // guarded by mutex
  TestLatch answered, removed;
  if (browsed) {
    // "\\032" is the DNS escape, in decimal, for the space in "CI Txt".
    EXPECT_EQ(DNSSD_QueryRecord(m_connection, 0, browse.reply().interfaceIndex, "CI\\032Txt._wavebox._tcp.local.",
                                kDNSSDType_TXT, kDNSSDClass_IN,
                                [&](const DNSSDReply& r) {
                                  if (r.error != 0) return;
                                  std::lock_guard<std::mutex> lock(mutex);
                                  answers.push_back(r);
                                  // Counted for adds and removals alike, so `answered` means that
                                  // at least one reply came.
                                  answered.countDown();
                                  if (!(r.flags & kDNSSDFlag_Add)) removed.countDown();
                                },
                                &query),
              kMXPStatus_NoError);
    // Holds the publisher back until the first answer; otherwise the service could go before its
    // record was ever reported. A timeout is not asserted here, as the child must still be
    // stopped.
    answered.waitFor(1);
  }
  kill(publisher, SIGTERM);
  waitpid(publisher, nullptr, 0);
  ASSERT_TRUE(browsed);
  ASSERT_TRUE(removed.waitFor(1));
  std::lock_guard<std::mutex> lock(mutex);
  // One add and one removal: a repeated add from the record browser would make three.
  ASSERT_EQ(answers.size(), 2u);
  // TXT data prefixes each string with its length: "waMA=" is 5 characters and the address 17,
  // which makes 22, or 0x16.
  const std::string expected = std::string(1, '\x16') + "waMA=02:57:42:00:00:07";
  EXPECT_TRUE(answers[0].flags & kDNSSDFlag_Add);
  EXPECT_EQ(std::string(answers[0].rdata.begin(), answers[0].rdata.end()), expected);
  EXPECT_FALSE(answers[1].flags & kDNSSDFlag_Add);
  // The removal must carry the data of the record that went, not an empty value.
  EXPECT_EQ(answers[1].rdata, answers[0].rdata);
}

}  // namespace

namespace {

// Outside the namespace no daemon runs: requests fail at once, and the
// library is pointed at a bus that does not exist, so nothing is reached.
TEST(DNSSDAvahiWithoutDaemon, RequestsFailAsServiceNotRunning) {
  if (getenv("WB_DNSSD_INTEGRATION")) GTEST_SKIP() << "a daemon runs here";
  // The final 1 overwrites a bus address already set in the environment.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wavebox-test-bus", 1);
  DNSSDConnectionRef connection;
  // Creating a connection succeeds even without a daemon; the failure surfaces with the first
  // request, which must also leave the request reference null.
  ASSERT_EQ(DNSSD_CreateConnection(DispatchQueue_CreateSerial("no daemon"), &connection), kMXPStatus_NoError);
  DNSSDRequestRef request;
  EXPECT_EQ(DNSSD_Browse(connection, 0, 0, "_wavebox._tcp", nullptr, [](const DNSSDReply&) {}, &request),
            kDNSSDError_ServiceNotRunning);
  EXPECT_EQ(request, nullptr);
  DNSSD_CloseConnection(connection);
}

}  // namespace
