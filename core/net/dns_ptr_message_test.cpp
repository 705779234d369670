/*
 * Checks the PTR query builder and the answer parser on datagrams made in memory, without any
 * network traffic. The builder's output is compared with a query assembled separately by the
 * support header, and then serves as the question that answers are made from. Refusal cases either
 * change bytes of an accepted answer at computed offsets or start from an unsuitable question or
 * class, so the offsets hold only for the exact layout the support header writes.
 */
#include "core/net/dns_ptr_message.h"

#include "core/net/dns_ptr_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using dns_ptr_test::AnswerTo;
using dns_ptr_test::Bytes;
using dns_ptr_test::Query;

namespace {

Bytes _BuildQuery(const char* address, uint16_t id) {
  in_addr a{};
  inet_pton(AF_INET, address, &a);
  // The longest IPv4 question takes 46 bytes (12 of header, 30 of name, 4 of type and class), so
  // 64 are enough.
  uint8_t storage[64];
  DataBuffer buffer;
  DataBuffer_Init(&buffer, storage, sizeof(storage), kDNSPTRMessageMaxSize);
  EXPECT_EQ(DNSPTRQuery_Build(a.s_addr, id, &buffer), kMXPStatus_NoError);
  // The bytes are copied out before the buffer is freed and `storage` goes out of scope.
  Bytes out(buffer.data, buffer.data + buffer.length);
  DataBuffer_Free(&buffer);
  return out;
}

MXPStatus _Parse(const Bytes& datagram, DNSPTRAnswer* answer) {
  return DNSPTRAnswer_Parse(datagram.data(), datagram.size(), answer);
}

}  // namespace

TEST(DNSPTRQuery, AsksForTheReversedAddressUnderInAddrArpa) {
  const Bytes query = _BuildQuery("192.168.1.20", 0xBEEF);
  EXPECT_EQ(query, Query(0xBEEF, "20.1.168.192.in-addr.arpa"));
}

TEST(DNSPTRAnswer, ParsesTheAddressAndTheHostName) {
  DNSPTRAnswer answer;
  ASSERT_EQ(_Parse(AnswerTo(_BuildQuery("192.168.1.20", 0x1234), "Office-Box.local"), &answer), kMXPStatus_NoError);
  EXPECT_EQ(answer.queryID, 0x1234);
  EXPECT_EQ(answer.addressText, "192.168.1.20");
  EXPECT_EQ(answer.hostName, "Office-Box.local");
  in_addr expected{};
  inet_pton(AF_INET, "192.168.1.20", &expected);
  EXPECT_EQ(answer.address, expected.s_addr);
}

TEST(DNSPTRAnswer, FollowsABackwardPointerInsideTheData) {
  // The data is "box" and a pointer to the question's "arpa" label.
  Bytes datagram = AnswerTo(_BuildQuery("10.0.0.7", 7), "box");
  // The sum is 29; the assertion below proves that the length byte of "arpa" really stands there.
  const size_t arpaOffset = 12 + 2 + 2 + 2 + 3 + 8;  // after "7", "0", "0", "10", "in-addr"
  ASSERT_EQ(datagram[arpaOffset], 4);
  datagram.pop_back();  // the zero label of "box"
  datagram.push_back(0xC0);
  datagram.push_back(static_cast<uint8_t>(arpaOffset));
  // The data is now the last 6 bytes, so the low byte of its length is the seventh from the end;
  // it held 5 while "box" ended in its zero label.
  datagram[datagram.size() - 7] = 6;  // data length: 1 + 3 + 2
  DNSPTRAnswer answer;
  ASSERT_EQ(_Parse(datagram, &answer), kMXPStatus_NoError);
  EXPECT_EQ(answer.hostName, "box.arpa");
}

TEST(DNSPTRAnswer, RefusesMalformedAnswers) {
  const Bytes good = AnswerTo(_BuildQuery("192.168.1.20", 1), "box.local");
  const size_t dataStart = good.size() - 11;          // "box.local" in wire form
  // In this 66-byte answer the name starts at 43 and the data at 55.
  const size_t answerName = dataStart - 2 - 4 - 2 - 2 - 2;  // its pointer; type, class, TTL, data length follow
  ASSERT_EQ(good[answerName], 0xC0);
  struct Case {
    const char* what;
    Bytes datagram;
    MXPStatus expected;
  };
  std::vector<Case> cases;
  Bytes loop = good;  // the answer's name points at itself
  loop[answerName + 1] = static_cast<uint8_t>(answerName);
  cases.push_back({"pointer to itself", loop, kMXPStatus_Malformed});
  Bytes forward = good;  // a pointer ahead, into the data
  forward[answerName + 1] = static_cast<uint8_t>(dataStart);
  cases.push_back({"pointer forward", forward, kMXPStatus_Malformed});
  Bytes pastEnd = good;
  // The bytes 0xFF 0x0C still form a pointer, to offset 0x3F0C (16140). That target is not
  // backwards, so the expected status is the malformed one and not the underrun.
  pastEnd[answerName] = 0xFF;
  cases.push_back({"pointer past the end", pastEnd, kMXPStatus_Malformed});
  Bytes twoAnswers = good;
  twoAnswers[7] = 2;
  cases.push_back({"two answers", twoAnswers, kMXPStatus_Malformed});
  Bytes noQuestion = good;
  noQuestion[5] = 0;
  cases.push_back({"no question", noQuestion, kMXPStatus_Malformed});
  cases.push_back({"cache-flush class", AnswerTo(_BuildQuery("192.168.1.20", 1), "box", 0x8001),
                   kMXPStatus_Malformed});
  cases.push_back({"not in-addr.arpa", AnswerTo(Query(1, "box.local"), "box"), kMXPStatus_Malformed});
  cases.push_back({"five labels of address", AnswerTo(Query(1, "1.2.3.4.5.in-addr.arpa"), "box"),
                   kMXPStatus_Malformed});
  Bytes longLabel = good;
  // Byte 12 is the length of the question's first label, right after the header.
  longLabel[12] = 64;
  cases.push_back({"label over 63 bytes", longLabel, kMXPStatus_Malformed});
  Bytes longData = good;
  longData[dataStart - 1] = 0x7F;  // data length beyond the datagram
  cases.push_back({"data past the end", longData, kMXPStatus_Underrun});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DNSPTRAnswer answer;
    EXPECT_EQ(_Parse(c.datagram, &answer), c.expected);
  }
}

TEST(DNSPTRAnswer, RefusesEveryTruncation) {
  const Bytes good = AnswerTo(_BuildQuery("192.168.1.20", 1), "box.local");
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    // Each prefix gets a vector of its own, so a read past `length` leaves the vector instead of
    // finding the rest of the good answer.
    const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
    DNSPTRAnswer answer;
    EXPECT_NE(DNSPTRAnswer_Parse(cut.data(), cut.size(), &answer), kMXPStatus_NoError);
  }
}
