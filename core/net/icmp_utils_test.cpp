#include "core/net/icmp_utils.h"

#include "core/net/icmp_utils_internal.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/fixtures/network_namespace.h"
#include "testing/icmp_recording/recording_icmp_backend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

uint32_t _Address(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

std::string _Text(uint32_t address) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

std::vector<std::string> gReplies;

void _RecordReply(MXPStatus status, uint32_t address) {
  EXPECT_EQ(status, kMXPStatus_NoError);
  gReplies.push_back(_Text(address));
}

// Each case pings inside a namespace of its own; the echo socket is closed
// again so that the next case opens its own kind.
class ICMPUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReplies.clear();
    if (!m_namespace.created()) GTEST_SKIP() << "cannot create a network namespace here (needs root and ip)";
  }
  void TearDown() override { ICMPUtils_CloseSocketForTesting(); }

  MXPStatus createSocketInside() {
    MXPStatus status = kMXPStatus_NotInitialized;
    EXPECT_TRUE(m_namespace.enter([&] { status = ICMPUtils_CreateSocket(&_RecordReply); }));
    return status;
  }
  bool waitForReplies(size_t count) {
    return SpinMainLoopUntil([&] { return gReplies.size() >= count; });
  }

  // An echo reply forged from `source` inside the namespace, through a raw socket.
  void forgeReply(const char* source, uint16_t identifier, uint16_t sequence) {
    ASSERT_TRUE(m_namespace.enter([&] {
      const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
      ASSERT_GE(fd, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = _Address(source);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
      uint8_t packet[kICMPEchoRequestSize];
      ICMPUtils_BuildEchoRequest(0, sequence, packet);
      packet[0] = 0;  // echo reply
      packet[2] = packet[3] = 0;
      packet[4] = static_cast<uint8_t>(identifier >> 8);
      packet[5] = static_cast<uint8_t>(identifier);
      const uint16_t checksum = static_cast<uint16_t>(~ICMPUtils_OnesComplementSum(packet, sizeof(packet)));
      packet[2] = static_cast<uint8_t>(checksum >> 8);
      packet[3] = static_cast<uint8_t>(checksum);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = _Address("127.0.0.1");
      EXPECT_EQ(sendto(fd, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
                static_cast<ssize_t>(sizeof(packet)));
      close(fd);
    }));
  }

  TestNetworkNamespace m_namespace{"ping"};
};

}  // namespace

TEST(ICMPEchoRequest, HasTheChecksumAndSequenceLayout) {
  uint8_t packet[kICMPEchoRequestSize];
  ICMPUtils_BuildEchoRequest(0, 1, packet);
  EXPECT_EQ(packet[0], 8);
  EXPECT_EQ(packet[1], 0);
  EXPECT_EQ(packet[6], 0);
  EXPECT_EQ(packet[7], 1);
  EXPECT_EQ(ICMPUtils_OnesComplementSum(packet, sizeof(packet)), 0xFFFF);
  ICMPUtils_BuildEchoRequest(0xABCD, 0x8001, packet);
  EXPECT_EQ(ICMPUtils_OnesComplementSum(packet, sizeof(packet)), 0xFFFF);
}

TEST(ICMPEchoRequest, SequenceSkipsZeroAfterItsLast) {
  EXPECT_EQ(ICMPUtils_NextSequence(1), 2);
  EXPECT_EQ(ICMPUtils_NextSequence(0xFFFE), 0xFFFF);
  EXPECT_EQ(ICMPUtils_NextSequence(0xFFFF), 1);
}

// Replies as each socket kind delivers them: a raw socket's begin with the IP
// header of the length its first byte gives, and carry our identifier.
TEST(ICMPEchoReply, IsReadFromTheDatagramOnly) {
  const std::vector<uint8_t> reply = {0x00, 0x00, 0xf7, 0xff, 0x34, 0x12, 0x80, 0x01};
  std::vector<uint8_t> ipHeader(20, 0);
  ipHeader[0] = 0x45;
  auto raw = [&](std::vector<uint8_t> header, std::vector<uint8_t> icmp) {
    header.insert(header.end(), icmp.begin(), icmp.end());
    return header;
  };
  std::vector<uint8_t> longHeader = raw(ipHeader, reply);
  longHeader[0] = 0x46;  // 24 bytes of header: the reply's first 4 bytes are taken for options
  struct {
    const char* name;
    std::vector<uint8_t> datagram;
    bool raw;
    bool isReply;
  } cases[] = {
      {"datagram reply", reply, false, true},
      {"raw reply", raw(ipHeader, reply), true, true},
      {"raw reply of another identifier", raw(ipHeader, {0, 0, 0, 0, 0x35, 0x12, 0x80, 0x01}), true, false},
      {"echo request", {0x08, 0x00, 0xf7, 0xff, 0x34, 0x12, 0x80, 0x01}, false, false},
      {"reply with a code", {0x00, 0x01, 0xf7, 0xff, 0x34, 0x12, 0x80, 0x01}, false, false},
      {"header cut short", {0x00, 0x00, 0xf7, 0xff, 0x34, 0x12, 0x80}, false, false},
      {"raw header longer than the datagram", {0x4f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false},
      {"raw header shorter than 20 bytes", raw({0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, reply), true, false},
      {"raw reply cut by a longer header", longHeader, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t sequence = 0;
    EXPECT_EQ(ICMPUtils_ParseEchoReply(c.datagram.data(), c.datagram.size(), c.raw, 0x1234, &sequence), c.isReply);
    if (c.isReply) { EXPECT_EQ(sequence, 0x8001); }
  }
}

TEST(ICMPEchoRequest, PingWithoutSocketIsRefused) {
  EXPECT_EQ(ICMPUtils_PingIPv4Host(_Address("127.0.0.1")), kMXPStatus_NotInitialized);
}

TEST_F(ICMPUtilsTest, DatagramSocketCountsOnlyRepliesToItsSequences) {
  ASSERT_TRUE(m_namespace.exec("sysctl -q -w net.ipv4.ping_group_range=\"0 2147483647\""));
  ASSERT_EQ(createSocketInside(), kMXPStatus_NoError);
  ASSERT_FALSE(ICMPUtils_IsRawSocketForTesting());
  EXPECT_EQ(ICMPUtils_CreateSocket(&_RecordReply), kMXPStatus_AlreadyStarted);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ICMPUtils_PingIPv4Host(_Address("127.0.0.1")), kMXPStatus_NoError);
  ASSERT_TRUE(waitForReplies(3));
  EXPECT_EQ(gReplies, std::vector<std::string>(3, "127.0.0.1"));

  // Replies that carry the socket's identifier: one with a sequence never
  // sent, one with a sent one; then a real ping, which arrives after both.
  const uint16_t identifier = ICMPUtils_SocketIdentifierForTesting();
  forgeReply("127.0.0.5", identifier, 999);
  forgeReply("127.0.0.6", identifier, 2);
  ASSERT_EQ(ICMPUtils_PingIPv4Host(_Address("127.0.0.1")), kMXPStatus_NoError);
  ASSERT_TRUE(waitForReplies(5));
  EXPECT_EQ(gReplies, (std::vector<std::string>{"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.6", "127.0.0.1"}));
}

TEST_F(ICMPUtilsTest, RawSocketWhereDatagramsAreRefusedCountsNoRequest) {
  // A new namespace keeps the default range, which lets no group use ICMP
  // datagram sockets; root may still open a raw one.
  const MXPStatus status = createSocketInside();
  if (status != kMXPStatus_NoError) GTEST_SKIP() << "no ICMP socket of either kind: " << status;
  ASSERT_TRUE(ICMPUtils_IsRawSocketForTesting());
  ASSERT_EQ(ICMPUtils_PingIPv4Host(_Address("127.0.0.1")), kMXPStatus_NoError);
  ASSERT_TRUE(waitForReplies(1));
  forgeReply("127.0.0.5", static_cast<uint16_t>(~getpid() & 0xFFFF), 1);  // not our identifier
  ASSERT_EQ(ICMPUtils_PingIPv4Host(_Address("127.0.0.1")), kMXPStatus_NoError);
  ASSERT_TRUE(waitForReplies(2));
  EXPECT_EQ(gReplies, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
}

// A back end a test installs takes every call and sends nothing; once it is
// gone the calls reach the socket back end again, which has no socket open.
TEST(ICMPUtilsBackend, InstalledBackendTakesEveryCallUntilItGoes) {
  gReplies.clear();
  {
    wb::testing::RecordingICMPBackend recording;
    EXPECT_EQ(ICMPUtils_PingIPv4Host(_Address("10.0.0.1")), kMXPStatus_NotInitialized);
    EXPECT_EQ(ICMPUtils_CreateSocket(&_RecordReply), kMXPStatus_NoError);
    EXPECT_EQ(ICMPUtils_CreateSocket(&_RecordReply), kMXPStatus_AlreadyStarted);
    recording.replyFrom("10.0.0.2");
    EXPECT_EQ(ICMPUtils_PingIPv4Host(_Address("10.0.0.1")), kMXPStatus_NoError);
    EXPECT_EQ(ICMPUtils_PingIPv4Host(_Address("10.0.0.2")), kMXPStatus_NoError);
    EXPECT_EQ(recording.requests(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    ASSERT_TRUE(SpinMainLoopUntil([] { return !gReplies.empty(); }));
    EXPECT_EQ(gReplies, std::vector<std::string>{"10.0.0.2"});
  }
  EXPECT_EQ(ICMPUtils_PingIPv4Host(_Address("10.0.0.1")), kMXPStatus_NotInitialized);
}
