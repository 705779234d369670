// End to end: a simulated base station published through avahi-daemon is
// found by the discovery session, read through the browse-record accessors
// and logged in to at the address its DNS-SD service resolves to. Runs only
// inside a network namespace with its own avahi-daemon (WB_DNSSD_INTEGRATION
// set); elsewhere it is skipped.
#include "device/discovery/bs_utilities.h"
#include "device/discovery/mxp_browser_session.h"
#include "device/mxp/mxp_client.h"
#include "host/dnssd/dnssd.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim_dnssd/basestation_publisher.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Handed to posix_spawnp so that avahi-browse runs with the test's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using wb::Dictionary;
using wb::Ref;

// The session posts under these names; the test observes only the first.
constexpr char kAdded[] = "test.avahi.added";
constexpr char kRemoved[] = "test.avahi.removed";

// `avahi-browse -r -t -p _wavebox._tcp`; records when its first resolved line arrives.
class ReferenceBrowse {
 public:
  // A failed ASSERT leaves only this function, not the test: resolved() then stays false and the
  // latency line says so.
  void start() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>("avahi-browse"), const_cast<char*>("-r"), const_cast<char*>("-t"),
                    const_cast<char*>("-p"), const_cast<char*>("_wavebox._tcp"), nullptr};
    ASSERT_EQ(posix_spawnp(&m_pid, "avahi-browse", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the reader would never see the end of the output
    // and the join in the destructor would hang.
    close(fds[1]);
    // The descriptor is captured by value because fds is gone once start() returns.
    m_reader = std::thread([this, fd = fds[0]] {
      FILE* out = fdopen(fd, "r");
      char line[1024];
      while (out && fgets(line, sizeof(line), out)) {
        // In the parsable output (-p) a resolved service's line begins with '=', a merely found
        // one's with '+'. Only the first resolved line counts.
        if (line[0] == '=' && !m_resolved.load()) {
          // The time is written before the atomic flag, so a thread that has seen resolved()
          // return true can read resolvedAt() without a race. Before that the time must not be
          // read.
          m_resolvedAt = Clock::now();
          m_resolved = true;
        }
      }
      if (out) fclose(out);
    });
  }
  ~ReferenceBrowse() {
    // The check matters: kill(-1, ...) would signal every process the test may signal.
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    // Joined after the child has ended, because its exit closes the last write end of the pipe and
    // so lets the reader's fgets return.
    if (m_reader.joinable()) m_reader.join();
  }
  bool resolved() const { return m_resolved.load(); }
  Clock::time_point resolvedAt() const { return m_resolvedAt; }

 private:
  pid_t m_pid = -1;
  std::thread m_reader;
  std::atomic<bool> m_resolved{false};
  Clock::time_point m_resolvedAt;
};

// The address and port of a browse record's local service, through DNS-SD.
std::string ResolveAddress(const Dictionary* record) {
  const wb::String* dnsName = nullptr;
  // Serves only as a check that the record has a local service; the DNS name itself is not used.
  // The code below relies on that service being first in "services", with a numeric "ifindex".
  if (BSUtilities_GetLocalServiceDNSName(record, &dnsName) != 0) return std::string();
  const Dictionary* service = record->get("services")->asArray()->at(0)->asDictionary();
  uint32_t interfaceIndex = static_cast<uint32_t>(service->get("ifindex")->asNumber()->int64Value());
  DispatchQueueRef queue = DispatchQueue_CreateSerial("resolve");
  DNSSDConnectionRef connection;
  if (DNSSD_CreateConnection(queue, &connection) != 0) return std::string();
  TestLatch resolved, found;
  std::string host, address;
  uint16_t port = 0;
  DNSSDRequestRef resolve, lookup;
  // Resolve takes the plain instance name ("Sim Box"), not the escaped form found in the DNS name.
  DNSSD_Resolve(connection, 0, interfaceIndex, BSUtilities_GetName(record)->asString()->str().c_str(),
                "_wavebox._tcp.", "local.", [&](const DNSSDReply& reply) {
                  // Only the first good reply is kept. Later ones must not touch host, because the
                  // waiting thread reads it once the latch opens.
                  if (reply.error || !host.empty()) return;
                  host = reply.hostTarget;
                  port = reply.port;
                  resolved.countDown();
                }, &resolve);
  if (resolved.waitFor(1)) {
    DNSSD_GetAddrInfo(connection, 0, interfaceIndex, kDNSSDProtocol_IPv4, host.c_str(), [&](const DNSSDReply& reply) {
      // The lookup asks for IPv4 and the cast below relies on it, so a reply of another family is
      // passed over.
      if (reply.error || !address.empty() || reply.address.ss_family != AF_INET) return;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&reply.address)->sin_addr, text, sizeof(text));
      address = std::string(text) + ":" + std::to_string(port);
      found.countDown();
    }, &lookup);
    found.waitFor(1);
  }
  DNSSD_CloseConnection(connection);
  // The callbacks hold references to this function's locals. The queue is serial, so this empty
  // block returns only after every callback queued before it has run, and the locals can then go.
  // Without a reply in time the address is still empty, which the test treats as failure.
  DispatchQueue_Sync(queue, [] {});
  return address;
}

TEST(DiscoveryAvahi, SimulatorIsFoundReadAndLoggedIn) {
  if (!getenv("WB_DNSSD_INTEGRATION")) GTEST_SKIP() << "needs avahi-daemon in a network namespace of its own";
  wb::testing::BaseStationSim sim;
  // The simulator starts first because the publisher announces the port it got, and refuses port
  // 0.
  ASSERT_EQ(sim.start(0), 0);
  wb::testing::BaseStationPublisher publisher;
  // The checks further down expect these values back from the record: product 120, firmware 7.9.1
  // and the "raMA" address.
  ASSERT_EQ(publisher.start("Sim Box", sim.port(),
                            "waMA=02:57:42:00:00:01,raMA=02:57:42:00:00:02,syWV=120,syVs=7.9.1,syFl=0x240,raNm=Home"),
            0);

  std::vector<Ref<Dictionary>> records;  // main thread only
  bool onMainThread = true;
  // Added before the browse starts so that the first announcement cannot be missed.
  auto token = wb::NotificationCenter::Default().addObserver(kAdded, nullptr, Executor(), [&](const wb::Notification& note) {
    // Stays false once any notification has come on another thread, including one for a foreign
    // service.
    onMainThread = onMainThread && MainLoop_IsMainThread();
    // Other services the namespace publishes are not ours.
    const wb::Value* name = BSUtilities_GetName(note.userInfo.get());
    if (records.empty() && name && name->asString() && name->asString()->view() == "Sim Box") records.push_back(note.userInfo);
  });
  MXPBrowserSessionRef session = nullptr;
  ASSERT_EQ(MXPBrowserSession_Create(kAdded, kRemoved, nullptr, &session), 0);
  ReferenceBrowse reference;
  // Both latencies count from here, so the one for avahi-browse includes starting its process.
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(MXPBrowserSession_StartBrowse(session, nullptr), 0);  // returns at once
  reference.start();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !records.empty(); }));
  const Clock::time_point ours = Clock::now();
  // The reader thread sets it without posting to the main loop.
  SpinMainLoopPollingUntil([&] { return reference.resolved(); }, std::chrono::seconds(5));
  auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - started).count(); };
  std::printf("discovery latency: session %.1f ms, avahi-browse -r %s%.1f ms\n", ms(ours),
              reference.resolved() ? "" : "(not resolved) ", reference.resolved() ? ms(reference.resolvedAt()) : 0.0);

  const Dictionary* record = records.front().get();
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(BSUtilities_GetName(record)->asString()->str(), "Sim Box");
  EXPECT_EQ(BSUtilities_GetProductID(record), 120u);
  EXPECT_EQ(BSUtilities_GetFirmwareVersion(record)->asString()->str(), "7.9.1");
  EXPECT_TRUE(BSUtilities_IsUnconfigured(record));
  EXPECT_TRUE(BSUtilities_HasWANLink(record));
  EXPECT_TRUE(BSUtilities_RecordHasMACAddress(record, "02:57:42:00:00:02"));
  const wb::String* dnsName = nullptr;
  ASSERT_EQ(BSUtilities_GetDNSNameForConnection(record, kBSConnection_WiredLocal, &dnsName), 0);
  // rfind at position 0 tests for a prefix. DNS escapes the space of "Sim Box" as the decimal
  // \032, and what follows the '%' is left open.
  EXPECT_EQ(dnsName->str().rfind("Sim\\032Box._wavebox._tcp.local.%", 0), 0u) << dnsName->str();

  std::string address = ResolveAddress(record);
  ASSERT_FALSE(address.empty());
  MXPClientRef client = nullptr;
  ASSERT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), 0);
  EXPECT_EQ(MXPClientSetUpConnection(client, address.c_str(), "admin-password", 0), 0) << address;
  EXPECT_TRUE(MXPClientIsEncrypted(client));
  MXPClientRelease(client);

  MXPBrowserSession_Release(session);
  // The observer refers to this test's locals and the default center outlives them, so it has to
  // be removed before the test returns.
  wb::NotificationCenter::Default().removeObserver(token);
  // The service is withdrawn while the simulator still runs, so it is not advertised without a
  // device behind it.
  publisher.stop();
  sim.stop();
}

}  // namespace
