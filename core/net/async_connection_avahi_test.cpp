// Runs only inside the namespace of scripts/dnssd-integration, where an
// avahi-daemon on loopback publishes "CI Base" (_wavebox._tcp, port 5009)
// for the host wbdnssd.local.
#include "core/net/async_connection.h"

#include "core/net/async_connection_test_support.h"
#include "core/net/socket_transport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class AsyncConnectionAvahiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("WB_DNSSD_INTEGRATION")) GTEST_SKIP() << "needs avahi-daemon in the namespace of scripts/dnssd-integration";
    ASSERT_TRUE(m_listener.bound()) << "port 5009 is taken in the namespace";
  }
  LoopbackListener m_listener{"127.0.0.1", 5009};
};

TEST_F(AsyncConnectionAvahiTest, ConnectsToThePublishedServiceAndHost) {
  struct {
    const char* destination;
    int defaultPort;
    std::vector<int> phases;
  } cases[] = {
      {"CI\\032Base._wavebox._tcp.local.", 1, {1, 2, 3, 4}},  // the SRV port wins over the default
      {"wbdnssd.local", 5009, {2, 3, 4}},
      {"localhost:5009", 1, {2, 3, 4}},  // the system's resolver for names outside "local"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    DispatchQueueRef queue = DispatchQueue_CreateSerial("avahi connect");
    ConnectRecorder recorder;
    AsyncConnectionRef connection = nullptr;
    ASSERT_EQ(AsyncConnection_Connect(&connection, c.destination, c.defaultPort,
                                      kAsyncConnectionFlag_SuppressUnusable | kAsyncConnectionFlag_Reachability,
                                      20LL * 1000000000, -1, -1, ConnectRecorder::Progress, &recorder,
                                      ConnectRecorder::Completed, &recorder, queue),
              kMXPStatus_NoError);
    ASSERT_TRUE(recorder.done.waitFor(1, std::chrono::seconds(25)));
    AsyncConnection_Release(connection);
    DispatchQueue_Sync(queue, [] {});
    EXPECT_EQ(recorder.status, kMXPStatus_NoError);
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_EQ(recorder.peer().substr(recorder.peer().find(' ') + 1), "5009");
    // Several answers may start several attempts; the first and last phases say the path taken.
    ASSERT_FALSE(recorder.phases.empty());
    EXPECT_EQ(recorder.phases.front(), c.phases.front());
    EXPECT_EQ(recorder.phases.back(), kAsyncConnectionPhase_Connected);
  }
}

TEST_F(AsyncConnectionAvahiTest, TransportConnectsByServiceName) {
  SocketTransportRef transport = nullptr;
  ASSERT_EQ(SocketTransport_Create(&transport), kMXPStatus_NoError);
  EXPECT_EQ(SocketTransport_ConnectTCP(transport, "CI\\032Base._wavebox._tcp.local.", 5009, 20), kMXPStatus_NoError);
  EXPECT_GE(SocketTransport_GetNativeSocket(transport), 0);
  SocketTransport_Delete(transport);
}

}  // namespace
