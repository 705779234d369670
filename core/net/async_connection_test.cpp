/*
 * Drives AsyncConnection_Connect, its blocking form and the socket transport built on it against
 * real loopback TCP listeners, with a fake DNS-SD service for names and a scripted network for
 * reachability. Progress and completion callbacks run on the fixture's serial queue and write into
 * a ConnectRecorder, whose latches wake the test thread. A test waits on a latch, releases the
 * connection, then syncs the queue before it counts completions. Tests about time create a
 * ManualClock before they connect and advance it only once the code under test is waiting.
 */
#include "core/net/async_connection.h"

#include "core/net/async_connection_test_support.h"
#include "core/net/socket_transport.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Connect timeouts are in nanoseconds, so 10 seconds is 10,000,000,000, which does not fit in 32
// bits.
constexpr int64_t kSecond = 1000000000;

class AsyncConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Destinations can scope a name to this interface either by name, "%fake7", or by index, "%7";
    // the tests below use both forms.
    m_fake.addInterface(7, "fake7");
    m_network.bringUp("lo", "127.0.0.1");  // the watches of reachability-flag connects see loopback
  }

  // Connects and waits (bounded) for the completion.
  void connect(const std::string& destination, int defaultPort, uint32_t flags = 0, ConnectRecorder* recorder = nullptr) {
    // Tests that loop over cases pass a fresh recorder for each one: in a shared recorder the
    // second case would bring the completion count to 2 and find the latch already counted down.
    ConnectRecorder& r = recorder ? *recorder : m_recorder;
    AsyncConnectionRef connection = nullptr;
    ASSERT_EQ(AsyncConnection_Connect(&connection, destination.c_str(), defaultPort, flags, 10 * kSecond, -1, -1,
                                      ConnectRecorder::Progress, &r, ConnectRecorder::Completed, &r, m_queue),
              kMXPStatus_NoError);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_TRUE(r.done.waitFor(1)) << destination;
    // Releasing a connection that has already completed must not add a cancelled completion. The
    // release comes before the sync so that the sync waits behind whatever the release put on the
    // queue.
    AsyncConnection_Release(connection);
    DispatchQueue_Sync(m_queue, [] {});  // a second completion would have run by now
    EXPECT_EQ(r.completions, 1);
  }

  DNSSDFake m_fake;
  ScriptedNetwork m_network;
  DispatchQueueRef m_queue = DispatchQueue_CreateSerial("connect test");
  ConnectRecorder m_recorder;
};

// Each case must reach the same listener by a different port rule. If the listener got port 40000,
// the second case passes -40000 and must connect to 40000 although the destination says 80.
TEST_F(AsyncConnectionTest, NumericDestinationsChooseTheirPort) {
  // Port 0 lets the kernel pick a free port, so tests do not collide on a fixed one.
  LoopbackListener listener;
  ASSERT_TRUE(listener.bound());
  const std::string port = std::to_string(listener.port());
  struct {
    std::string destination;
    int defaultPort;
  } cases[] = {
      {"127.0.0.1:" + port, 5009},           // the destination's port wins
      {"127.0.0.1:80", -listener.port()},    // a negative default port forces its value
      {"127.0.0.1", listener.port()},        // no port: the default
      {"mxp://127.0.0.1:" + port + "/x", 5009},  // a URL's host part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    ConnectRecorder r;
    connect(c.destination, c.defaultPort, kAsyncConnectionFlag_Reachability, &r);
    EXPECT_EQ(r.status, kMXPStatus_NoError);
    EXPECT_EQ(r.peer(), "127.0.0.1 " + port);
    // Numeric addresses need no look-up, so no query phase may appear before the connect attempt,
    // even with the reachability flag set.
    EXPECT_EQ(r.phases, (std::vector<int>{kAsyncConnectionPhase_Connecting, kAsyncConnectionPhase_Connected}));
  }
}

// The attempt starts when the configuration store reports the change, with
// the program's clock standing still: nothing polls.
TEST_F(AsyncConnectionTest, ReachabilityWatchConnectsOnceTheNetworkReportsTheAddress) {
  ManualClock clock;
  LoopbackListener listener;
  // Loopback goes down before the connect starts, so the first reachability check fails and a
  // watch has to be set up. The listener itself is real and keeps accepting.
  m_network.takeDown("lo");
  AsyncConnectionRef connection = nullptr;
  ASSERT_EQ(AsyncConnection_Connect(&connection, ("127.0.0.1:" + std::to_string(listener.port())).c_str(), 5009,
                                    kAsyncConnectionFlag_Reachability, 10 * kSecond, -1, -1, ConnectRecorder::Progress,
                                    &m_recorder, ConnectRecorder::Completed, &m_recorder, m_queue),
            kMXPStatus_NoError);
  DispatchQueue_Sync(m_queue, [] {});  // started and watching
  m_network.bringUp("S1", "10.9.0.1");  // a change that leaves the address unreachable
  DispatchQueue_Sync(m_queue, [] {});
  // No phase yet means that no attempt was started: a connect to this listener would succeed at
  // once and hide a premature start.
  EXPECT_TRUE(m_recorder.phases.empty());
  EXPECT_EQ(m_recorder.done.count(), 0);

  m_network.bringUp("lo", "127.0.0.1");
  ASSERT_TRUE(m_recorder.done.waitFor(1));
  EXPECT_EQ(m_recorder.status, kMXPStatus_NoError);
  EXPECT_EQ(m_recorder.peer(), "127.0.0.1 " + std::to_string(listener.port()));
  EXPECT_EQ(m_recorder.phases, (std::vector<int>{kAsyncConnectionPhase_Connecting, kAsyncConnectionPhase_Connected}));
  AsyncConnection_Release(connection);
  DispatchQueue_Sync(m_queue, [] {});
  EXPECT_EQ(m_recorder.completions, 1);
}

TEST_F(AsyncConnectionTest, RefusedNumericDestinationCompletesWithTheError) {
  int port;
  {
    // The inner scope closes the listener and leaves a port number on which nothing listens, so
    // the kernel refuses the connect.
    LoopbackListener gone;
    port = gone.port();
  }
  connect("127.0.0.1:" + std::to_string(port), 5009);
  // A socket error reaches the completion as the plain errno value, not mapped to an MXPStatus
  // constant.
  EXPECT_EQ(m_recorder.status, ECONNREFUSED);
  EXPECT_EQ(m_recorder.socket, -1);
}

// The cases cover a 17-character interface name, a port that is no number, an interface that does
// not exist, a port above 65535 and a destination of 1009 characters.
TEST_F(AsyncConnectionTest, MalformedDestinationsFail) {
  struct {
    std::string destination;
    MXPStatus expected;
  } cases[] = {
      {"host%" + std::string(17, 'i'), kMXPStatus_Malformed},
      {"host%fake7:port", kMXPStatus_Malformed},
      {"host%unknown", kMXPStatus_Malformed},
      {"host:70000", kMXPStatus_Malformed},
      {std::string(1009, 'h'), kMXPStatus_WrongSize},
  };
  for (const auto& c : cases) {
    // Cuts the trace to 40 characters, as one destination is over a thousand long.
    SCOPED_TRACE(c.destination.substr(0, 40));
    ConnectRecorder r;
    // The helper expects the call itself to return no error: these destinations fail later,
    // through the completion.
    connect(c.destination, 5009, 0, &r);
    EXPECT_EQ(r.status, c.expected);
  }
  AsyncConnectionRef connection = nullptr;
  // An empty destination is refused by the call itself, so there is no completion to wait for and
  // no connection to release.
  EXPECT_EQ(AsyncConnection_Connect(&connection, "", 5009, 0, 0, -1, -1, nullptr, nullptr, ConnectRecorder::Completed,
                                    &m_recorder, m_queue),
            kMXPStatus_BadArgument);
}

TEST_F(AsyncConnectionTest, HostNamesResolveThroughDNSSD) {
  LoopbackListener listener;
  m_fake.addAddress(7, "box.local", "127.0.0.1");
  // The interface follows "%" and the port comes after it; that port, not the default 5009, must
  // be used.
  connect("box.local%fake7:" + std::to_string(listener.port()), 5009, kAsyncConnectionFlag_SuppressUnusable);
  EXPECT_EQ(m_recorder.status, kMXPStatus_NoError);
  EXPECT_EQ(m_recorder.peer(), "127.0.0.1 " + std::to_string(listener.port()));
  EXPECT_EQ(m_recorder.phases.front(), kAsyncConnectionPhase_AddressLookup);
}

TEST_F(AsyncConnectionTest, ServiceNamesResolveThroughSRVThenAddress) {
  LoopbackListener listener;
  // The listener's port is published in the SRV record, so connecting to it proves that the
  // record's port replaces the default 5009.
  m_fake.addService(7, "Base A", "_wavebox._tcp", "local", "base-a.local", static_cast<uint16_t>(listener.port()), "");
  m_fake.addAddress(7, "base-a.local", "127.0.0.1");
  // "\\032" in the source is the DNS escape \032, a space written in decimal, so the name matches
  // the service "Base A". "%7" picks the interface by index.
  connect("Base\\032A._wavebox._tcp.local.%7", 5009, kAsyncConnectionFlag_Reachability);
  EXPECT_EQ(m_recorder.status, kMXPStatus_NoError);
  EXPECT_EQ(m_recorder.peer(), "127.0.0.1 " + std::to_string(listener.port()));
  EXPECT_EQ(m_recorder.phases, (std::vector<int>{kAsyncConnectionPhase_SRVQuery, kAsyncConnectionPhase_AddressLookup,
                                                 kAsyncConnectionPhase_Connecting, kAsyncConnectionPhase_Connected}));
}

TEST_F(AsyncConnectionTest, ShortSRVDataFailsTheConnection) {
  // SRV data (type 33) begins with a 16-bit priority, weight and port, 6 bytes in all; these 5
  // stop in the middle of the port. The explicit length keeps the zero bytes in the string.
  m_fake.addRecord(7, "Bad._wavebox._tcp.local.", 33, std::string("\0\0\0\0\x13", 5));
  connect("Bad._wavebox._tcp.local.", 5009);
  EXPECT_EQ(m_recorder.status, kMXPStatus_Malformed);
}

// One address refuses, one never answers, one accepts: the one that accepts
// wins, and the attempt still pending is closed.
TEST_F(AsyncConnectionTest, ParallelAttemptsFirstSuccessWins) {
  // This listener is created first to obtain a free port. The stalled one then takes the same
  // number on another loopback address, because all three attempts use the one default port.
  LoopbackListener accepting("127.0.0.3");
  ASSERT_TRUE(accepting.bound());
  LoopbackListener stalled("127.0.0.2", accepting.port(), true);
  ASSERT_TRUE(stalled.bound());
  m_fake.addAddress(7, "multi.local", "127.0.0.4");  // nothing listens there
  m_fake.addAddress(7, "multi.local", "127.0.0.2");
  m_fake.addAddress(7, "multi.local", "127.0.0.3");
  connect("multi.local", accepting.port());
  EXPECT_EQ(m_recorder.status, kMXPStatus_NoError);
  EXPECT_EQ(m_recorder.peer(), "127.0.0.3 " + std::to_string(accepting.port()));
  int attempts = 0;
  // Each comparison adds 0 or 1, so the sum counts the attempts started; 3 shows that every
  // published address was tried.
  for (int phase : m_recorder.phases) attempts += phase == kAsyncConnectionPhase_Connecting;
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(m_fake.openRequestCount(), 0u);  // the look-up ended with the connection
}

TEST_F(AsyncConnectionTest, TimesOutOnTheProgramClock) {
  ManualClock clock;
  LoopbackListener stalled("127.0.0.1", 0, true);
  AsyncConnectionRef connection = nullptr;
  // The manual clock is already in place, so the 15 seconds pass only through the advances below:
  // 14 must not end the connect, and 14 + 1 must.
  ASSERT_EQ(AsyncConnection_Connect(&connection, ("127.0.0.1:" + std::to_string(stalled.port())).c_str(), 5009, 0,
                                    15 * kSecond, -1, -1, ConnectRecorder::Progress, &m_recorder,
                                    ConnectRecorder::Completed, &m_recorder, m_queue),
            kMXPStatus_NoError);
  // The clock may move only after the attempt has begun; an earlier advance could pass before
  // there is a timer to count it.
  ASSERT_TRUE(m_recorder.connecting.waitFor(1));
  DispatchQueue_Sync(m_queue, [] {});  // the timer is armed
  clock.advance(std::chrono::seconds(14));
  DispatchQueue_Sync(m_queue, [] {});
  EXPECT_EQ(m_recorder.done.count(), 0);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(m_recorder.done.waitFor(1));
  EXPECT_EQ(m_recorder.status, kMXPStatus_TimedOut);
  AsyncConnection_Release(connection);
  DispatchQueue_Sync(m_queue, [] {});
  EXPECT_EQ(m_recorder.completions, 1);
}

TEST_F(AsyncConnectionTest, ReleaseFromAnotherThreadCancels) {
  // The stalled listener neither accepts nor refuses, so the connect is still pending when the
  // release comes.
  LoopbackListener stalled("127.0.0.1", 0, true);
  AsyncConnectionRef connection = nullptr;
  ASSERT_EQ(AsyncConnection_Connect(&connection, ("127.0.0.1:" + std::to_string(stalled.port())).c_str(), 5009, 0, 0,
                                    -1, -1, ConnectRecorder::Progress, &m_recorder, ConnectRecorder::Completed,
                                    &m_recorder, m_queue),
            kMXPStatus_NoError);
  ASSERT_TRUE(m_recorder.connecting.waitFor(1));
  // The release comes from a thread that is neither the queue's nor the creator's, and must still
  // give exactly one completion, with the cancelled status.
  std::thread([connection] { AsyncConnection_Release(connection); }).join();
  ASSERT_TRUE(m_recorder.done.waitFor(1));
  DispatchQueue_Sync(m_queue, [] {});
  EXPECT_EQ(m_recorder.status, kMXPStatus_Cancelled);
  EXPECT_EQ(m_recorder.completions, 1);
}

// A wait function that asks to stop on its first call, by returning nonzero, and counts its calls
// in the int behind the context.
int _CancelAtOnce(void* calls) {
  ++*static_cast<int*>(calls);
  return 1;
}

TEST_F(AsyncConnectionTest, SyncWaitFunctionCancelsAfterAQuarterSecond) {
  ManualClock clock;
  LoopbackListener stalled("127.0.0.1", 0, true);
  int calls = 0, socket = -1;
  MXPStatus status = kMXPStatus_NoError;
  // The synchronous connect blocks its caller, so it needs its own thread. That thread writes the
  // status and socket, which are read only after the join.
  std::thread worker([&] {
    status = AsyncConnection_ConnectSyncEx(("127.0.0.1:" + std::to_string(stalled.port())).c_str(), 5009, 0, 0, -1, -1,
                                           nullptr, nullptr, _CancelAtOnce, &calls, &socket);
  });
  // Time must not move before the worker waits on the clock, or the step could be spent before the
  // wait begins. One 250 ms step then gives exactly one call.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, std::chrono::seconds(10)));
  clock.advance(std::chrono::milliseconds(250));
  worker.join();
  EXPECT_EQ(status, kMXPStatus_Cancelled);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(socket, -1);
}

TEST_F(AsyncConnectionTest, TransportConnectsThroughIt) {
  LoopbackListener listener;
  SocketTransportRef transport = nullptr;
  ASSERT_EQ(SocketTransport_Create(&transport), kMXPStatus_NoError);
  m_fake.addAddress(7, "box.local", "127.0.0.1");
  // The kernel completes the handshake from the listen backlog, so the connect can return before
  // accept is called and one thread is enough.
  EXPECT_EQ(SocketTransport_ConnectTCP(transport, "box.local", listener.port(), 10), kMXPStatus_NoError);
  const int client = SocketTransport_GetNativeSocket(transport);
  ASSERT_GE(client, 0);
  const int server = accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(server, 0);
  ASSERT_EQ(write(server, "hello", 5), 5);
  char buffer[8];
  size_t count = 0;
  EXPECT_EQ(SocketTransport_Read(transport, 5, 5, buffer, &count, 0, 5), kMXPStatus_NoError);
  EXPECT_EQ(std::string(buffer, count), "hello");
  close(server);
  SocketTransport_Delete(transport);
}

// A transport connecting, on a worker thread, to a listener that never
// answers, under the manual clock.
struct StalledTransportConnect {
  // The clock is the first member, so it is in place before the worker starts; the worker is
  // assigned last, once the transport exists.
  ManualClock clock;
  LoopbackListener stalled{"127.0.0.1", 0, true};
  SocketTransportRef transport = nullptr;
  MXPStatus status = kMXPStatus_NoError;
  // Atomic because the test thread polls it while the worker runs. The plain status may be read
  // only after a join.
  std::atomic<bool> finished{false};
  std::thread worker;

  explicit StalledTransportConnect(int32_t timeoutSecs) {
    EXPECT_EQ(SocketTransport_Create(&transport), kMXPStatus_NoError);
    worker = std::thread([this, timeoutSecs] {
      const std::string destination = "127.0.0.1:" + std::to_string(stalled.port());
      status = SocketTransport_ConnectTCP(transport, destination.c_str(), 5009, timeoutSecs);
      finished = true;
    });
  }
  ~StalledTransportConnect() {
    // The worker uses the transport, so it must end before the transport is deleted; destroying a
    // joinable std::thread would also end the program.
    if (worker.joinable()) worker.join();
    SocketTransport_Delete(transport);
  }
};

TEST_F(AsyncConnectionTest, TransportConnectTimeOutIsAConnectionFailure) {
  // A timeout of 1 second takes four steps of 250 ms once the timer is armed, and more if the
  // first steps come before that.
  StalledTransportConnect connect(1);
  // The caller wakes every quarter second; the connect's timer may be armed
  // only after the first step, so the clock moves on until the connect ends.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The limit uses the real steady clock, as the manual one moves only inside this loop.
  while (!connect.finished && std::chrono::steady_clock::now() < bound) {
    // The result is ignored on purpose: with only one waiter the clock still has to move on.
    ManualClock::waitForWaiters(2, std::chrono::milliseconds(100));  // the caller's wait and the connect's timer
    connect.clock.advance(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(connect.finished);
  connect.worker.join();
  // The transport reports its time-out as a failed connection, where the connection's own
  // completion gives kMXPStatus_TimedOut.
  EXPECT_EQ(connect.status, kMXPStatus_ConnectionFailed);
  EXPECT_EQ(SocketTransport_GetNativeSocket(connect.transport), -1);
}

TEST_F(AsyncConnectionTest, TransportCancelEndsAConnectInProgress) {
  // 30 seconds is far beyond the single 250 ms step below, so only the cancel can end this
  // connect.
  StalledTransportConnect connect(30);
  ASSERT_TRUE(ManualClock::waitForWaiters(2, std::chrono::seconds(10)));
  SocketTransportRef transport = connect.transport;
  std::thread([transport] { SocketTransport_Cancel(transport); }).join();
  // The blocked caller notices the cancel when its quarter-second wait ends, so the clock must
  // move after the cancel.
  connect.clock.advance(std::chrono::milliseconds(250));
  connect.worker.join();
  EXPECT_EQ(connect.status, kMXPStatus_Cancelled);
}

}  // namespace
