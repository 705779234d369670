/*
 * Runs the client against a simulated base station and checks both the status it returns and what
 * the device saw. Where a device is needed, a SimConfig picks its refusals and faults, the
 * simulator starts, and _Call takes a client through set-up, request, reply and tear-down. The
 * simulator's records of logins, connections and requests then show what went over the wire, which
 * the status alone would not.
 */
#include "device/mxp/mxp_client.h"

#include "host/syslog/system_log.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::testing::BaseStationSim;
using wb::testing::SimConfig;
using wb::testing::SimFault;

// A client for one test, released at the end.
struct Client {
  MXPClientRef ref = nullptr;
  // gtest's ASSERT macros cannot be used in a constructor, so a failed creation is recorded and
  // the test runs on.
  explicit Client(MXPClientOptions options = 0) { EXPECT_EQ(MXPClientCreate(kMXPClientKind, options, &ref), 0); }
  ~Client() { MXPClientRelease(ref); }
};

// The simulated device echoes the body of a command it does not know.
constexpr uint32_t kEchoCommand = 99;

// One request and reply the way every request function runs: set up, send a
// header and body, read the reply header and its body, tear down unless kept open.
MXPStatus _Call(MXPClientRef client, const std::string& host, const char* password, MXPClientOptions options,
                const std::string& body = "ping", std::string* reply = nullptr, MXPDuration timeout = 5000) {
  MXPStatus status = MXPClientSetUpConnection(client, host.c_str(), password, 0);
  if (status == kMXPStatus_NoError) {
    status = MXPClientSendHeader(client, options, password, kEchoCommand,
                                 static_cast<uint32_t>(body.size()), body.data());
  }
  MXPMessageHeaderFields header{};
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, timeout, &header);
  // A reply without a body leaves `*reply` as it was. A body is read whole even when the caller
  // does not want it, because on a kept connection its unread bytes would be taken for the next
  // reply header.
  if (status == kMXPStatus_NoError && header.bodyLength) {
    std::string bytes(header.bodyLength, '\0');
    status = MXPClientReceive(client, 0, timeout, bytes.size(), bytes.size(), bytes.data(), nullptr);
    if (reply) *reply = bytes;
  }
  // With KeepOpen, other errors leave the connection up for the next call; only a failed
  // connection is closed regardless.
  if (!(options & kMXPClientOption_KeepOpen) || status == kMXPStatus_ConnectionFailed) {
    MXPClientTearDownConnection(client);
  }
  return status;
}

TEST(MXPClientLogin, KeepOpenLogsInOnceAndEachCallWithoutItLogsInAgain) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  Client kept;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(_Call(kept.ref, sim.address(), "admin-password", kMXPClientOption_KeepOpen), kMXPStatus_NoError);
  }
  EXPECT_EQ(sim.loginCount(), 1);
  EXPECT_TRUE(MXPClientIsEncrypted(kept.ref));
  // The simulator counts over both clients: one login for the three kept calls and one for each of
  // the two fresh calls make 3.
  Client fresh;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(_Call(fresh.ref, sim.address(), "admin-password", 0), kMXPStatus_NoError);
  EXPECT_EQ(sim.loginCount(), 3);
  for (const auto& request : sim.requests()) EXPECT_TRUE(request.encrypted);
}

TEST(MXPClientLogin, BothDirectionsCarryDataThroughTheCiphers) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  Client client;
  std::string sent(100000, '\0');
  // The cast keeps the low eight bits, giving 3, 10, 17 and so on; since 7 is odd the pattern
  // repeats only after 256 bytes, so data shifted by fewer bytes would not compare equal.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + 3);
  std::string echoed;
  for (int i = 0; i < 2; ++i) {  // the keystream continues from message to message
    ASSERT_EQ(_Call(client.ref, sim.address(), "admin-password", kMXPClientOption_KeepOpen, sent, &echoed), 0);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two strings of 100000 bytes.
    EXPECT_TRUE(echoed == sent);
  }
  auto requests = sim.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].body == std::vector<uint8_t>(sent.begin(), sent.end()));
  EXPECT_TRUE(requests[1].passwordMatched);  // the empty password once encrypted
}

TEST(MXPClientLogin, WrongPasswordIsAuthRequired) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  Client client;
  EXPECT_EQ(_Call(client.ref, sim.address(), "wrong", 0), kMXPStatus_AuthRequired);
  EXPECT_FALSE(MXPClientIsEncrypted(client.ref));
  EXPECT_TRUE(sim.requests().empty());
}

TEST(MXPClientLogin, LegacyDeviceIsReachedUnencryptedWithThePasswordInHeaders) {
  // Either status, given as the refusal of the login, means a device without it. Each gets its own
  // simulator, so the counts below start at zero.
  for (MXPStatus refusal : {kMXPStatus_LoginExchangeRefused, kMXPStatus_AuthRequired}) {
    SCOPED_TRACE(refusal);
    SimConfig config;
    config.loginRefusal = refusal;
    BaseStationSim sim(config);
    ASSERT_EQ(sim.start(), 0);
    Client client;
    EXPECT_EQ(_Call(client.ref, sim.address(), "admin-password", 0), kMXPStatus_NoError);
    auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].encrypted);
    EXPECT_TRUE(requests[0].passwordMatched);
    // The login, a fresh connection after its refusal, and the fresh unencrypted one.
    EXPECT_EQ(sim.connectionCount(), 3);
  }
}

TEST(MXPClientLogin, SecureLoginRequiredAgainstARefusingDevice) {
  SimConfig config;
  config.loginRefusal = kMXPStatus_LoginExchangeRefused;
  BaseStationSim sim(config);
  ASSERT_EQ(sim.start(), 0);
  // The third set requires encryption yet skips the login; the requirement wins and the call fails
  // instead of going out plain. One simulator serves all three, so the check after the loop covers
  // them together.
  for (MXPClientOptions options : std::vector<MXPClientOptions>{
           kMXPClientOption_RequireLogin, kMXPClientOption_RequireEncryption,
           kMXPClientOption_RequireEncryption | kMXPClientOption_SkipLogin}) {
    Client client(options);
    EXPECT_EQ(_Call(client.ref, sim.address(), "admin-password", 0), kMXPStatus_SecureLoginUnavailable);
  }
  EXPECT_TRUE(sim.requests().empty());
}

TEST(MXPClientLogin, SkipLoginConnectsAgainAndGoesUnencrypted) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), 0);
  Client client(kMXPClientOption_SkipLogin);
  // Set up directly, because _Call without KeepOpen would tear the connection down before its
  // state could be checked.
  EXPECT_EQ(MXPClientSetUpConnection(client.ref, sim.address().c_str(), "admin-password", 0), kMXPStatus_NoError);
  EXPECT_FALSE(MXPClientIsEncrypted(client.ref));
  EXPECT_EQ(sim.loginCount(), 0);
}

// A device that took part in the login and then broke it is never retried
// without encryption, whatever the options: the password must not be forced
// into the clear.
TEST(MXPClientLogin, BrokenLoginRepliesFailWithoutFallingBack) {
  struct Case {
    const char* name;
    SimFault fault;
    // Status the device gives to the second exchange; 0 leaves the failure to `fault`. A refusal
    // at this point must come back as AuthRequired, while the same status as `loginRefusal` makes
    // the client fall back when its options allow.
    MXPStatus secondLoginStatus;
    MXPStatus expected;
  } cases[] = {
      {"15-byte iv", SimFault::WrongIVSize, 0, kMXPStatus_WrongSize},
      {"no response", SimFault::MissingResponseKey, 0, kMXPStatus_MissingKey},
      {"damaged headers", SimFault::BadHeaderChecksum, 0, kMXPStatus_DeviceChecksum},
      {"public value 0 mod N", SimFault::ZeroServerPublic, 0, kMXPStatus_UnusableValue},
      {"unknown group", SimFault::UnknownGroup, 0, kMXPStatus_UnusableValue},
      {"malformed second reply", SimFault::MalformedSecondLoginReply, 0, kMXPStatus_BadMagic},
      {"second exchange refused (-7)", SimFault::None, kMXPStatus_LoginExchangeRefused, kMXPStatus_AuthRequired},
      {"second exchange refused (-16)", SimFault::None, kMXPStatus_AuthRequired, kMXPStatus_AuthRequired},
  };
  for (const auto& c : cases) {
    // Options 0 is the telling one, since it allows the unencrypted fallback for a device that
    // refuses the login outright; the other two forbid it anyway.
    for (MXPClientOptions options :
         std::vector<MXPClientOptions>{0, kMXPClientOption_RequireLogin, kMXPClientOption_RequireEncryption}) {
      SCOPED_TRACE(std::string(c.name) + ", options " + std::to_string(options));
      SimConfig config;
      config.faults = c.fault;
      config.secondLoginStatus = c.secondLoginStatus;
      BaseStationSim sim(config);
      ASSERT_EQ(sim.start(), 0);
      Client client(options);
      EXPECT_EQ(_Call(client.ref, sim.address(), "admin-password", 0), c.expected);
      EXPECT_FALSE(MXPClientIsEncrypted(client.ref));
      EXPECT_TRUE(sim.requests().empty());
      EXPECT_EQ(sim.connectionCount(), 1);
    }
  }
}

// Counts lines, not occurrences: a line holding the text twice counts once.
size_t _CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != line.npos; }));
}

// Every connection that sends the password in its headers says so at the
// levels a user runs with; an encrypted one does not.
TEST(MXPClientLogin, EveryPlainConnectionWarnsAtDefaultLevels) {
  struct Case {
    const char* name;
    MXPStatus loginRefusal;
    MXPClientOptions options;
    size_t warningsPerCall;
  } cases[] = {
      {"device without the login", kMXPStatus_LoginExchangeRefused, 0, 1},
      {"device without the login, current connection", kMXPStatus_AuthRequired, kMXPClientOption_UseUnencrypted, 1},
      {"login skipped", 0, kMXPClientOption_SkipLogin, 1},
      {"logged in", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimConfig config;
    config.loginRefusal = c.loginRefusal;
    BaseStationSim sim(config);
    ASSERT_EQ(sim.start(), 0);
    SystemLogCapture log;
    Client client(c.options);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(_Call(client.ref, sim.address(), "admin-password", 0), kMXPStatus_NoError);
    const auto lines = log.texts();
    // Two calls without KeepOpen set up two connections, so a case with one warning per call
    // expects 2 lines and the logged-in case 0.
    EXPECT_EQ(_CountContaining(lines, "### unencrypted connection to " + sim.address()), 2 * c.warningsPerCall);
    EXPECT_EQ(_CountContaining(lines, "admin-password"), 0u);
  }
}

TEST(MXPClientFaults, EachFaultGivesItsStatusWithinItsTimeOut) {
  struct Case {
    SimFault fault;
    MXPStatus expected;
  } cases[] = {
      {SimFault::DropConnection, kMXPStatus_ConnectionFailed},
      {SimFault::Stall, kMXPStatus_TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    SimConfig config;
    config.faults = c.fault;
    BaseStationSim sim(config);
    ASSERT_EQ(sim.start(), 0);
    Client client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(_Call(client.ref, sim.address(), "admin-password", 0, "x", nullptr, 1000), c.expected);
    // The bound leaves room beyond the reply's time-out, because the measured span also takes in
    // connecting, the login and sending.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The client stays usable for the next call.
    sim.stop();
    BaseStationSim healthy;
    ASSERT_EQ(healthy.start(), 0);
    EXPECT_EQ(_Call(client.ref, healthy.address(), "admin-password", 0), kMXPStatus_NoError);
  }
  Client client;
  // A refused connect comes back as the plain errno value, not as a kMXPStatus code.
  EXPECT_EQ(_Call(client.ref, "127.0.0.1:1", "admin-password", 0), ECONNREFUSED);  // nothing listens there
}

TEST(MXPClientCancel, EndsAStalledReplyAndRefusesLaterSetUps) {
  SimConfig config;
  config.faults = SimFault::Stall;
  BaseStationSim sim(config);
  ASSERT_EQ(sim.start(), 0);
  Client client;
  // Waiting for the request to arrive puts the cancel after the send, when the call has only the
  // reply left to wait for; with kMXPNoTimeout and a stalled device, nothing but the cancel would
  // end that wait.
  std::thread canceller([&] {
    sim.waitForRequests(1, 10000);
    MXPClientCancel(client.ref);
  });
  EXPECT_EQ(_Call(client.ref, sim.address(), "admin-password", 0, "x", nullptr, kMXPNoTimeout), kMXPStatus_Cancelled);
  // The thread uses `client` by reference, so it must end before `client` goes out of scope;
  // destroying a joinable std::thread would also end the program.
  canceller.join();
  // The cancel outlasts the tear-down done by _Call: the client does not become usable again.
  EXPECT_EQ(MXPClientSetUpConnection(client.ref, sim.address().c_str(), "admin-password", 0), kMXPStatus_Cancelled);
}

TEST(MXPClientArguments, AreChecked) {
  MXPClientRef client = nullptr;
  EXPECT_EQ(MXPClientCreate(1, 0, &client), kMXPStatus_BadArgument);
  EXPECT_EQ(MXPClientCreate(kMXPClientKind, 0, nullptr), kMXPStatus_BadArgument);
  Client c;
  EXPECT_EQ(MXPClientGetOptions(c.ref), static_cast<MXPClientOptions>(kMXPClientOption_Default));
  EXPECT_EQ(MXPClientSetUpConnection(c.ref, "", "pw", 0), kMXPStatus_BadArgument);
  EXPECT_EQ(MXPClientSetUpConnection(c.ref, "127.0.0.1", nullptr, 0), kMXPStatus_BadArgument);
  // `c` has never connected, so the mismatch of 10 body bytes with a null body is reported without
  // a connection.
  EXPECT_EQ(MXPClientSendHeader(c.ref, 0, "", kMXPCommand_GetProperties, 10, nullptr), kMXPStatus_WrongSize);
  EXPECT_EQ(MXPClientRelease(nullptr), kMXPStatus_BadArgument);
}

}  // namespace
