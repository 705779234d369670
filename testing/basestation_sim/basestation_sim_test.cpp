// The simulated base station holds up like a device: it joins the threads of
// finished connections, refuses what it cannot serve, never allocates what a
// header merely announces, keeps a bounded record and listens with a full
// backlog. Raw connections send what the client never would.
#include "testing/basestation_sim/basestation_sim.h"

#include "device/mxp/mxp_header.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using wb::testing::BaseStationSim;
using wb::testing::SimConfig;

constexpr const char* kPassword = "admin-password";
constexpr uint32_t kEchoCommand = 99;  // a command the device echoes

// One TCP connection to the simulator. Reads are bounded so that a device
// that never answers fails the test instead of hanging it.
struct RawConnection {
  int fd = -1;
  explicit RawConnection(int port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    timeval bound{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  }
  ~RawConnection() { closeNow(); }
  void closeNow() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  bool write(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t done = 0; done < n;) {
      const ssize_t w = send(fd, p + done, n - done, MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  }
  // A request header announcing `bodyLength` bytes, unencrypted, with `password` in its field.
  bool sendHeader(uint32_t command, uint32_t bodyLength, const char* password, uint32_t flags = 0) {
    MXPMessageHeader header;
    MXPMessageHeader_Init(flags, 0, command, bodyLength, nullptr, password, &header);
    return write(header.bytes, sizeof(header.bytes));
  }
  bool request(uint32_t command, const std::vector<uint8_t>& body, uint32_t flags = 0) {
    MXPMessageHeader header;
    MXPMessageHeader_Init(flags, 0, command, static_cast<uint32_t>(body.size()), body.data(), kPassword, &header);
    return write(header.bytes, sizeof(header.bytes)) && write(body.data(), body.size());
  }
  // The status of the next reply header, or 1 when none arrived.
  MXPStatus replyStatus() {
    MXPMessageHeader header;
    for (size_t done = 0; done < sizeof(header.bytes);) {
      const ssize_t r = recv(fd, header.bytes + done, sizeof(header.bytes) - done, 0);
      if (r <= 0) return 1;
      done += static_cast<size_t>(r);
    }
    MXPMessageHeaderFields fields;
    MXPMessageHeader_Decode(header, &fields);
    return fields.status;
  }
  // True when the device closes the connection (within the bound); what
  // arrived before is dropped.
  bool closedByDevice() {
    uint8_t buffer[4096];
    for (;;) {
      const ssize_t r = recv(fd, buffer, sizeof(buffer), 0);
      if (r == 0) return true;
      if (r < 0) return errno == ECONNRESET;
    }
  }
};

std::vector<uint8_t> _Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(BaseStationSim, ConnectionThreadsDoNotAddUpOverManyConnections) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  constexpr int kConnections = 200;
  for (int i = 0; i < kConnections; ++i) {
    RawConnection c(sim.port());
    ASSERT_TRUE(c.request(kEchoCommand, _Bytes("ping")));
    ASSERT_EQ(c.replyStatus(), 0);
    ASSERT_TRUE(c.closedByDevice());
  }
  EXPECT_EQ(sim.connectionCount(), kConnections);
  // One connection at a time: the threads of ended ones serve the next.
  EXPECT_LT(sim.connectionThreadCount(), 10u);
}

TEST(BaseStationSim, RefusesConnectionsOverItsLimitAndGoesOnServing) {
  SimConfig config;
  config.maxConnections = 2;
  BaseStationSim sim(config);
  ASSERT_EQ(sim.start(), 0);
  RawConnection first(sim.port()), second(sim.port());
  for (RawConnection* c : {&first, &second}) {
    ASSERT_TRUE(c->request(kEchoCommand, _Bytes("kept"), kMXPHeaderFlag_KeepOpen));
    ASSERT_EQ(c->replyStatus(), 0);
  }
  RawConnection refused(sim.port());
  EXPECT_TRUE(refused.closedByDevice());
  EXPECT_EQ(sim.refusedCount(), 1);
  first.closeNow();
  ASSERT_TRUE(sim.waitForOpenConnectionsAtMost(1, 10000));
  RawConnection later(sim.port());
  ASSERT_TRUE(later.request(kEchoCommand, _Bytes("ping")));
  EXPECT_EQ(later.replyStatus(), 0);
  EXPECT_EQ(sim.refusedCount(), 1);
}

// A connection refused on purpose ends as a close the client sees after
// its request, never as a reset; the connection after them is served.
TEST(BaseStationSim, RefusesAsManyConnectionsAsAskedThenServes) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  sim.refuseConnections(2);
  for (int i = 0; i < 2; ++i) {
    RawConnection refused(sim.port());
    refused.request(kEchoCommand, _Bytes("ping"));
    uint8_t byte = 0;
    EXPECT_EQ(recv(refused.fd, &byte, 1, 0), 0) << errno;
  }
  RawConnection served(sim.port());
  ASSERT_TRUE(served.request(kEchoCommand, _Bytes("ping")));
  EXPECT_EQ(served.replyStatus(), 0);
  EXPECT_EQ(sim.refusedCount(), 2);
  EXPECT_EQ(sim.connectionCount(), 3);
}

// A header is checked before any body is read: a connection that has not
// authenticated may send at most 64 KiB, an authenticated one 64 MiB.
TEST(BaseStationSim, ClosesAConnectionThatAnnouncesMoreThanItMaySend) {
  struct Case {
    const char* name;
    uint32_t command;
    uint32_t bodyLength;
    const char* password;
    MXPStatus expected;
  } cases[] = {
      {"login announcing 64 MiB", kMXPCommand_Login, 64u << 20, "", kMXPStatus_SizeOutOfRange},
      {"login one byte over 64 KiB", kMXPCommand_Login, (64u << 10) + 1, "", kMXPStatus_SizeOutOfRange},
      {"request with a wrong password", kEchoCommand, 64u << 20, "wrong", kMXPStatus_AuthRequired},
      {"authenticated request over 64 MiB", kEchoCommand, (64u << 20) + 1, kPassword, kMXPStatus_SizeOutOfRange},
  };
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(sim.port());
    ASSERT_TRUE(connection.sendHeader(c.command, c.bodyLength, c.password));
    EXPECT_EQ(connection.replyStatus(), c.expected);
    EXPECT_TRUE(connection.closedByDevice());
  }
  EXPECT_EQ(sim.largestBodyBuffer(), 0u);
  EXPECT_TRUE(sim.requests().empty());

  // 64 KiB itself is read: a login of that size is only malformed.
  RawConnection login(sim.port());
  ASSERT_TRUE(login.sendHeader(kMXPCommand_Login, 64u << 10, ""));
  ASSERT_TRUE(login.write(std::vector<uint8_t>(64u << 10, 0).data(), 64u << 10));
  EXPECT_EQ(login.replyStatus(), kMXPStatus_Malformed);
}

TEST(BaseStationSim, HoldsOnlyTheBodyBytesThatArrived) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  RawConnection c(sim.port());
  ASSERT_TRUE(c.sendHeader(kEchoCommand, 32u << 20, kPassword));
  ASSERT_TRUE(c.write(std::vector<uint8_t>(40000, 7).data(), 40000));
  shutdown(c.fd, SHUT_WR);
  EXPECT_TRUE(c.closedByDevice());
  EXPECT_GT(sim.largestBodyBuffer(), 0u);
  EXPECT_LT(sim.largestBodyBuffer(), 128u << 10);
  EXPECT_TRUE(sim.requests().empty());  // an incomplete request is not one
}

TEST(BaseStationSim, KeepsTheLatestRequestsAndOfAnImageOnlyItsSizeAndChecksum) {
  SimConfig config;
  config.requestHistory = 3;
  BaseStationSim sim(config);
  ASSERT_EQ(sim.start(), 0);
  for (int i = 0; i < 5; ++i) {
    RawConnection c(sim.port());
    ASSERT_TRUE(c.request(kEchoCommand, _Bytes("request " + std::to_string(i))));
    ASSERT_EQ(c.replyStatus(), 0);
  }
  ASSERT_TRUE(sim.waitForRequests(5, 10000));
  auto requests = sim.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[i].body, _Bytes("request " + std::to_string(i + 2)));

  std::vector<uint8_t> image(1u << 20);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + i / 4096);
  RawConnection upload(sim.port());
  ASSERT_TRUE(upload.request(kMXPCommand_FirmwareUpload, image));
  ASSERT_EQ(upload.replyStatus(), 0);
  requests = sim.requests();
  ASSERT_EQ(requests.size(), 3u);
  const auto& recorded = requests.back();
  EXPECT_EQ(recorded.command, static_cast<uint32_t>(kMXPCommand_FirmwareUpload));
  EXPECT_TRUE(recorded.body.empty());
  EXPECT_EQ(recorded.bodySize, image.size());
  EXPECT_EQ(recorded.bodyChecksum, MXPAdler32(1, 0, image.data(), image.size()));
}

// The listening socket of `port` in this process, found among its descriptors.
int _ListenerOf(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    int listening = 0;
    socklen_t size = sizeof(listening);
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (fd > 2 && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port) {
      found = fd;
    }
  }
  closedir(fds);
  return found;
}

// Many clients connecting at once must not lose their handshakes.
TEST(BaseStationSim, ListensWithTheLargestBacklogTheSystemAllows) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  const int listener = _ListenerOf(sim.port());
  ASSERT_GE(listener, 0);
  tcp_info info{};
  socklen_t size = sizeof(info);
  ASSERT_EQ(getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
  uint32_t systemCap = SOMAXCONN;
  std::ifstream("/proc/sys/net/core/somaxconn") >> systemCap;
  // For a listening socket the kernel reports its backlog here.
  EXPECT_EQ(info.tcpi_sacked, std::min<uint32_t>(SOMAXCONN, systemCap));
}

}  // namespace
