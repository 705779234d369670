/*
 * Runs reverse look-ups against UDP sockets on loopback addresses, with the test itself playing
 * the responder. The fixture starts the service with a callback that collects the answers. A test
 * points the service at a responder's port, sends a query, reads it there and writes the reply by
 * hand, then spins the main loop until the answers have come in. This lets it send replies that
 * are wrong in one chosen way.
 */
#include "core/net/reverse_dns_query.h"

#include "core/net/dns_ptr_test_support.h"
#include "core/net/reverse_dns_query_internal.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

using dns_ptr_test::AnswerTo;
using dns_ptr_test::Bytes;

namespace {

uint32_t _Address(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// A UDP responder on a loopback address; the test answers each query by hand.
class LoopbackResponder {
 public:
  // Port 0 lets the system choose a free port, which getsockname then reads back; another port is
  // used as given.
  LoopbackResponder(const char* address, uint16_t port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = _Address(address);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    socklen_t length = sizeof(local);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
  }
  ~LoopbackResponder() { close(m_fd); }
  uint16_t port() const { return m_port; }

  // The next query, waited for with a bound; empty when none came.
  Bytes receiveQuery() {
    pollfd p{m_fd, POLLIN, 0};
    // poll counts its timeout in milliseconds, so kTestBound has to be in that unit as well.
    if (poll(&p, 1, static_cast<int>(kTestBound.count())) != 1) return {};
    uint8_t buffer[1500];
    socklen_t length = sizeof(m_asker);
    // Keeps the sender's address in m_asker, so a query must be received before reply has
    // somewhere to send to.
    const ssize_t n = recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&m_asker), &length);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
  }
  // To the asker of the last query.
  void reply(const Bytes& datagram) {
    sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&m_asker), sizeof(m_asker));
  }
  // Sends from this socket to the asker that the other responder saw, so the datagram arrives from
  // an address that was not queried.
  void replyTo(const LoopbackResponder& other, const Bytes& datagram) {
    sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&other.m_asker),
           sizeof(other.m_asker));
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
  sockaddr_in m_asker{};
};

class ReverseDNSQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ReverseDNSQuery_Start(&_Record, this), kMXPStatus_NoError); }
  // The port is shared by the whole process, so it is put back for the tests that follow.
  void TearDown() override {
    ReverseDNSQuery_Stop();
    ReverseDNSQuery_SetPortForTesting(kReverseDNSQueryPort);
  }
  // Copies both texts, since they are borrowed for the call. It needs no lock: it runs on the main
  // thread, inside the test's own spin of the loop.
  static void _Record(void* context, const char* addressText, const char* hostName) {
    static_cast<ReverseDNSQueryTest*>(context)->m_answers.emplace_back(addressText, hostName);
  }
  bool waitForAnswers(size_t count) {
    return SpinMainLoopUntil([&] { return m_answers.size() >= count; });
  }

  std::vector<std::pair<std::string, std::string>> m_answers;
};

}  // namespace

TEST_F(ReverseDNSQueryTest, HandsTheAnswerToTheCallback) {
  LoopbackResponder responder("127.0.0.1", 0);
  ReverseDNSQuery_SetPortForTesting(responder.port());
  ASSERT_EQ(ReverseDNSQuery_SendPTRQuery(_Address("127.0.0.1")), kMXPStatus_NoError);
  const Bytes query = responder.receiveQuery();
  ASSERT_FALSE(query.empty());
  // The identifier is the first two bytes, high byte first: 0x12 0x34 gives 0x1234. It is random,
  // so the expected query is built from the one received.
  const uint16_t queryID = static_cast<uint16_t>(query[0] << 8 | query[1]);
  EXPECT_EQ(query, dns_ptr_test::Query(queryID, "1.0.0.127.in-addr.arpa"));
  responder.reply(AnswerTo(query, "office-box.local"));
  ASSERT_TRUE(waitForAnswers(1));
  EXPECT_EQ(m_answers[0], std::make_pair(std::string("127.0.0.1"), std::string("office-box.local")));
}

TEST_F(ReverseDNSQueryTest, RefusesAnswersNotToAQueryOfOurs) {
  LoopbackResponder responder("127.0.0.1", 0);
  LoopbackResponder stranger("127.0.0.2", responder.port());  // same port, another address
  ReverseDNSQuery_SetPortForTesting(responder.port());
  ASSERT_EQ(ReverseDNSQuery_SendPTRQuery(_Address("127.0.0.1")), kMXPStatus_NoError);
  const Bytes query = responder.receiveQuery();
  ASSERT_FALSE(query.empty());
  const Bytes good = AnswerTo(query, "box.local");

  Bytes otherID = good;
  // One flipped bit is enough to make an identifier that was not sent.
  otherID[1] ^= 1;
  responder.reply(otherID);
  stranger.replyTo(responder, good);
  Bytes loop = good;  // the answer's name is a pointer to itself
  const size_t answerName = query.size();
  // The answer starts right behind the query, 40 bytes long here, so byte 41, the low byte of the
  // name pointer, becomes 40 and the name leads back to itself.
  loop[answerName + 1] = static_cast<uint8_t>(answerName);
  responder.reply(loop);
  responder.reply(Bytes(good.begin(), good.end() - 3));  // truncated
  // Must still be accepted: the four bad replies before it may not use up the waiting query.
  responder.reply(good);
  responder.reply(good);  // the query is settled: a repeat is not asked for

  // A second query whose answer arrives after all of the above.
  ASSERT_EQ(ReverseDNSQuery_SendPTRQuery(_Address("127.0.0.1")), kMXPStatus_NoError);
  const Bytes second = responder.receiveQuery();
  ASSERT_FALSE(second.empty());
  responder.reply(AnswerTo(second, "second.local"));
  // The wait ends at two or more answers, so the exact size is checked after it. The second
  // query's reply was sent last, so the earlier ones have been read by the time it is handed over.
  ASSERT_TRUE(waitForAnswers(2));
  ASSERT_EQ(m_answers.size(), 2u);
  EXPECT_EQ(m_answers[0].second, "box.local");
  EXPECT_EQ(m_answers[1].second, "second.local");
}

TEST_F(ReverseDNSQueryTest, StartsOnceAndSendsOnlyWhileStarted) {
  // The fixture has started the service already, so this is the second start. The Stop in TearDown
  // then finds nothing open, which is allowed.
  EXPECT_EQ(ReverseDNSQuery_Start(&_Record, this), kMXPStatus_AlreadyStarted);
  ReverseDNSQuery_Stop();
  EXPECT_EQ(ReverseDNSQuery_SendPTRQuery(_Address("127.0.0.1")), kMXPStatus_NotInitialized);
  EXPECT_EQ(ReverseDNSQuery_Stop(), kMXPStatus_NoError);
}
