/*
 * Checks address text conversion, prefix classes, socket options and neighbour parsing, mostly as
 * tables of rows run in a loop under SCOPED_TRACE, so a failure names its row. Conversions,
 * prefixes and dump parsing work on values built in memory. The socket option test opens a real
 * TCP socket and asks the kernel what was set. The last two tests go through the public look-ups,
 * and the final one is skipped unless an environment variable describes neighbour entries prepared
 * beforehand.
 */
#include "core/net/socket_address.h"

#include "core/net/socket_address_internal.h"
#include "testing/fixtures/netlink_run.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/neighbour.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Puts the parsed length and the formatted text into one string, so one comparison checks both:
// "::1" gives "28 ::1". A failure in either direction gives "error", which does not tell which of
// the two steps refused.
std::string _RoundTrip(const char* text, uint32_t flags) {
  sockaddr_storage storage;
  size_t length = 0;
  if (SocketAddress_FromString(text, &storage, sizeof(storage), &length) != kMXPStatus_NoError) return "error";
  char buffer[kSocketAddressTextSize];
  if (SocketAddress_ToCString(&storage, flags, buffer) != kMXPStatus_NoError) return "error";
  return std::to_string(length) + " " + buffer;
}

// The result stays in network order, as inet_pton leaves it and as the IPv4 predicates expect.
// EXPECT_EQ is used because ASSERT_EQ returns without a value and so cannot stand in a function
// that has a result.
uint32_t _V4(const char* text) {
  in_addr a;
  EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
  return a.s_addr;
}

TEST(SocketAddressText, ParsesAndFormatsBothFamilies) {
  // The index of the loopback interface is asked for at run time, because the numeric scope check
  // after the table needs the number this machine uses.
  const std::string loIndex = std::to_string(if_nametoindex("lo"));
  // The flags act on the formatting step alone; parsing gets just the text. The number at the
  // front of `expected` is the address length, 16 or 28. The three error rows cover a trailing
  // character, a host name and an address of three parts.
  struct {
    const char* text;
    uint32_t flags;
    std::string expected;
  } cases[] = {
      {"10.0.1.1:5009", 0, "16 10.0.1.1:5009"},
      {"10.0.1.1:5009", kSocketAddressToCStringFlag_NoPort, "16 10.0.1.1"},
      {"10.0.1.1", 0, "16 10.0.1.1"},
      {"[fe80::1%lo]:80", 0, "28 [fe80::1%lo]:80"},
      {"[fe80::1%lo]:80", kSocketAddressToCStringFlag_NoScope, "28 [fe80::1]:80"},
      {"fe80::1%lo", kSocketAddressToCStringFlag_Brackets, "28 [fe80::1%lo]"},
      {"::1", 0, "28 ::1"},
      {"[::1]:0", 0, "28 ::1"},  // a port of 0 is not shown
      {"10.0.1.1x", 0, "error"},
      {"host.local", 0, "error"},
      {"10.0.1", 0, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_RoundTrip(c.text, c.flags), c.expected);
  }
  // A numeric scope comes back as a name: with index 1, "fe80::1%1" is formatted as "fe80::1%lo".
  // The temporary string lives until the end of the whole expression, so its c_str() stays valid
  // during the call.
  EXPECT_EQ(_RoundTrip(("fe80::1%" + loIndex).c_str(), 0), "28 fe80::1%lo");
}

TEST(SocketAddressText, StorageTooSmallForTheFamilyParsed) {
  // The buffer really has 28 bytes while the calls below claim 8 or 16, so the size argument alone
  // decides the result. 16 bytes are too few for "::1" but exactly enough for an IPv4 address.
  uint8_t storage[28];
  size_t length = 0;
  EXPECT_EQ(SocketAddress_FromString("10.0.1.1:5009", storage, 8, &length), kMXPStatus_WrongSize);
  EXPECT_EQ(SocketAddress_FromString("::1", storage, 16, &length), kMXPStatus_WrongSize);
  EXPECT_EQ(SocketAddress_FromString("10.0.1.1:5009", storage, 16, &length), kMXPStatus_NoError);
  EXPECT_EQ(length, kSocketAddressIPv4Length);
  EXPECT_EQ(SocketAddress_GetPort(storage), 5009);
  EXPECT_EQ(SocketAddress_GetLength(storage), 16u);
}

TEST(SocketAddressPorts, SetGetCopyAndOtherFamilies) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  SocketAddress_SetPort(&a, 5009);
  // The field is read directly with ntohs as well as through SocketAddress_GetPort, since a byte
  // order mistake made in both setter and getter would cancel out.
  EXPECT_EQ(ntohs(a.sin6_port), 5009);
  EXPECT_EQ(SocketAddress_GetPort(&a), 5009);
  sockaddr_in6 copy{};
  SocketAddress_Copy(&a, &copy);
  EXPECT_EQ(memcmp(&a, &copy, sizeof(a)), 0);

  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_EQ(SocketAddress_GetPort(&other), -1);
  EXPECT_EQ(SocketAddress_GetLength(&other), 0u);
  SocketAddress_SetPort(&other, 80);  // unchanged
  EXPECT_EQ(other.sa_data[0], 0);
  char buffer[kSocketAddressTextSize];
  EXPECT_EQ(SocketAddress_ToCString(&other, 0, buffer), kMXPStatus_Unsupported);
}

TEST(SocketAddressPrefixes, IPv4Classes) {
  struct {
    const char* address;
    bool special, global, isPrivate, usable;
  } cases[] = {
      {"8.8.8.8", false, true, false, true},
      {"10.1.2.3", true, false, true, true},
      {"172.16.0.1", true, false, true, true},
      {"172.32.0.1", false, true, false, true},
      {"192.168.1.1", true, false, true, true},
      {"169.254.3.4", true, false, false, false},
      {"127.0.0.1", true, false, false, false},
      {"0.1.2.3", true, false, false, false},
      {"198.51.100.7", false, false, false, true},
      {"203.0.113.9", false, false, false, true},
      {"198.19.0.1", true, true, false, true},
      {"224.0.0.251", true, false, false, true},
      {"240.0.0.1", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const uint32_t a = _V4(c.address);
    EXPECT_EQ(IPv4Address_IsSpecialPurpose(a), c.special);
    EXPECT_EQ(IPv4Address_IsGlobalUnicast(a), c.global);
    EXPECT_EQ(IPv4Address_IsPrivate(a), c.isPrivate);
    EXPECT_EQ(IPv4Address_IsUsable(a), c.usable);
  }
}

TEST(SocketAddressPrefixes, IPv6RowsAndFlags) {
  // Each flag lifts its own prefix and no other: AllowLinkLocal clears fe80::1 but leaves
  // 2001:db8::1 special. The 2002 rows carry an IPv4 address in the next 32 bits, which decides
  // the answer: c0a8 is 192.168, a private range, and 0800 is 8.0, a public one.
  struct {
    const char* address;
    uint32_t flags;
    bool special;
  } cases[] = {
      {"fe80::1", 0, true},
      {"fe80::1", kIPv6SpecialFlag_AllowLinkLocal, false},
      {"2001:db8::1", 0, true},
      {"2001:db8::1", kIPv6SpecialFlag_AllowLinkLocal, true},
      {"::", 0, true},
      {"::", kIPv6SpecialFlag_AllowUnspecified, false},  // row 0 decides before ::/96
      {"::1", kIPv6SpecialFlag_AllowUnspecified, true},
      {"fd00::1", 0, true},
      {"fd00::1", kIPv6SpecialFlag_AllowUniqueLocal, false},
      {"2002:c0a8::1", 0, true},
      {"2002:0800::1", 0, false},
      {"2a00:1450::1", 0, false},
      {"ff02::fb", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " flags " + std::to_string(c.flags));
    uint8_t a[16];
    // ASSERT_EQ ends the test here, because after a failed parse the array would hold no address
    // to classify.
    ASSERT_EQ(inet_pton(AF_INET6, c.address, a), 1);
    EXPECT_EQ(IPv6Address_IsSpecialPurpose(a, c.flags), c.special);
  }
}

TEST(SocketAddressPrefixes, MatchesByBitsAndComparesAddressPortRecords) {
  // The second bytes are 10111111 and 10000000 in binary. They agree in two bits and differ in the
  // third, so 8 + 2 = 10 bits match and 11 do not, which exercises a prefix ending inside a byte.
  const uint8_t a[2] = {0xfe, 0xbf}, prefix[2] = {0xfe, 0x80};
  EXPECT_TRUE(AddressPrefix_Matches(a, prefix, 10));
  EXPECT_FALSE(AddressPrefix_Matches(a, prefix, 11));
  EXPECT_TRUE(AddressPrefix_Matches(a, prefix, 0));

  // The address outranks the port: `high` has port 1 and still sorts above `low` with port 5009
  // (0x1391). The third record has the same address as `low` and port 5120 (0x1400), so there the
  // port decides.
  const uint8_t low[6] = {10, 0, 0, 1, 0x13, 0x91}, high[6] = {10, 0, 0, 2, 0, 1}, samePortHigher[6] = {10, 0, 0, 1, 0x14, 0};
  EXPECT_EQ(IPv4AddressPort_Compare(low, high), -1);
  EXPECT_EQ(IPv4AddressPort_Compare(high, low), 1);
  EXPECT_EQ(IPv4AddressPort_Compare(low, samePortHigher), -1);
  EXPECT_EQ(IPv4AddressPort_Compare(low, low), 0);

  EXPECT_TRUE(InterfaceName_IsPeerToPeer("p2p-wlan0-0"));
  EXPECT_FALSE(InterfaceName_IsPeerToPeer("wlan0"));
  EXPECT_FALSE(InterfaceName_IsPeerToPeer(nullptr));
}

TEST(SocketOptions, BufferSizesAndNonBlocking) {
  // 85% of 262144 is about 222822, and the expected 225280 is 220 KiB, slightly above it. A
  // negative size acts as an upper limit: 65536 is below that value and wins, 1000000 is above it
  // and changes nothing.
  EXPECT_EQ(SocketBuffer_FirstTry(262144, 0), 225280);
  EXPECT_EQ(SocketBuffer_FirstTry(262144, -65536), 65536);
  EXPECT_EQ(SocketBuffer_FirstTry(262144, -1000000), 225280);

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Socket_SetBufferSize(fd, 4099, 0), kMXPStatus_BadArgument);
  // A negative descriptor is refused as a bad argument, unlike the closed descriptor at the end of
  // this test, which yields the system's EBADF.
  EXPECT_EQ(Socket_SetBufferSize(-1, kSocketBuffer_Send, 0), kMXPStatus_BadArgument);
  EXPECT_EQ(Socket_SetBufferSize(fd, kSocketBuffer_Send, 65536), kMXPStatus_NoError);
  int size = 0;
  socklen_t length = sizeof(size);
  // Reading the size back shows that the kernel took it, which the status alone would not. The
  // doubled value also needs a system send maximum of at least 65536, since Linux cuts larger
  // requests down to it.
  getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length);
  EXPECT_EQ(size, 2 * 65536);  // Linux doubles what it is given, for its own book-keeping
  EXPECT_EQ(Socket_SetBufferSize(fd, kSocketBuffer_Receive, -1), kMXPStatus_NoError);
  // The size picked for 0 depends on the maximum of the machine running the test, so just the
  // status is compared.
  EXPECT_EQ(Socket_SetBufferSize(fd, kSocketBuffer_Receive, 0), kMXPStatus_NoError);

  EXPECT_EQ(Socket_SetNonBlocking(fd, true), kMXPStatus_NoError);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(Socket_SetNonBlocking(fd, false), kMXPStatus_NoError);
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(Socket_SetReceiveAnyInterface(fd, true), kMXPStatus_NoError);
  close(fd);
  // The number in `fd` now refers to nothing, so both calls must hand back the plain errno value.
  // This holds as long as nothing else in the process opens a descriptor in between and receives
  // the same number.
  EXPECT_EQ(Socket_SetNonBlocking(fd, true), EBADF);
  EXPECT_EQ(Socket_SetReceiveAnyInterface(fd, true), EBADF);
}

// The interface index is what the visitor records, so it serves as the label by which the expected
// entries are told apart.
ndmsg _Neighbor(uint8_t family, int index) {
  ndmsg entry{};
  entry.ndm_family = family;
  entry.ndm_ifindex = index;
  entry.ndm_state = NUD_REACHABLE;
  return entry;
}

// The entries of one family with the hardware address asked for, to the end
// of the dump or of the bytes received, and never past them.
TEST(NeighborTable, ParsesEntriesOfADumpRun) {
  // The two hardware addresses differ in their last byte, so a comparison that stops short of six
  // bytes would accept the wrong entry.
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
  const uint8_t v4[4] = {192, 168, 1, 7}, v4b[4] = {192, 168, 1, 8};
  uint8_t v6[16];
  inet_pton(AF_INET6, "fe80::211:22ff:fe33:4455", v6);
  NetlinkRun run;
  run.message(RTM_NEWNEIGH, _Neighbor(AF_INET, 2)).attribute(NDA_DST, v4, 4).attribute(NDA_LLADDR, mac, 6);
  run.message(RTM_NEWNEIGH, _Neighbor(AF_INET, 2)).attribute(NDA_DST, v4b, 4).attribute(NDA_LLADDR, other, 6);
  // Its address attribute has 3 bytes, too few for IPv4, so the entry must be passed over although
  // family and hardware address match.
  run.message(RTM_NEWNEIGH, _Neighbor(AF_INET, 3)).attribute(NDA_DST, v4b, 3).attribute(NDA_LLADDR, mac, 6);
  run.message(RTM_NEWNEIGH, _Neighbor(AF_INET6, 4)).attribute(NDA_DST, v6, 16).attribute(NDA_LLADDR, mac, 6);
  // Ends of runs are kept as offsets, not pointers, because the bytes may move while further
  // messages are appended.
  const size_t more = run.bytes().size();
  run.message(NLMSG_DONE, 0);
  const size_t done = run.bytes().size();
  // The header claims 17 bytes, one more than its own 16, so there is no room for an ndmsg.
  // Rounded up to the netlink alignment it would be 20, more than the 17 bytes handed over, and
  // subtracting that from an unsigned remainder would wrap.
  const nlmsghdr cut{17, RTM_NEWNEIGH, 0, 1, 0};
  run.raw(&cut, sizeof(cut)).raw("\x02\0\0", 4);
  const size_t cutEnd = run.bytes().size() - 3;  // a last message of 17 bytes
  // A complete matching entry behind the cut message acts as bait: a parser running past its
  // length would report interface 9.
  run.message(RTM_NEWNEIGH, _Neighbor(AF_INET, 9)).attribute(NDA_DST, v4, 4).attribute(NDA_LLADDR, mac, 6);

  // `begin` and `end` select a window of the bytes built above. For IPv4 just interface 2 remains:
  // the second entry has another hardware address, the third a short address, the fourth another
  // family. Ending 4 bytes early makes the IPv6 message longer than what is left, so it is dropped
  // whole.
  struct Case {
    const char* name;
    size_t begin, end;
    int family;
    NeighborDumpRun result;
    std::vector<uint32_t> interfaces;
  } cases[] = {
      {"IPv4 entries", 0, more, AF_INET, NeighborDumpRun::More, {2}},
      {"IPv6 entries to the end", 0, done, AF_INET6, NeighborDumpRun::Done, {4}},
      {"entry cut by the end of the bytes", 0, more - 4, AF_INET6, NeighborDumpRun::More, {}},
      {"nothing past a last message", done, cutEnd, AF_INET, NeighborDumpRun::More, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> interfaces;
    const uint8_t* bytes = run.bytes().data() + c.begin;
    const size_t length = c.end - c.begin;
    EXPECT_EQ(NeighborTable_ParseRun(bytes, length, c.family, mac,
                                     [&](const NeighborEntry& entry) {
                                       // Entries point into the received bytes rather than owning
                                       // a copy, so each address must lie inside the window.
                                       EXPECT_TRUE(entry.address >= bytes && entry.address < bytes + length);
                                       interfaces.push_back(entry.interfaceIndex);
                                     }),
              c.result);
    EXPECT_EQ(interfaces, c.interfaces);
  }
  // The error body is all zeros, so the message type by itself must give Refused, whatever the
  // error code says.
  const nlmsghdr refused{NLMSG_LENGTH(sizeof(nlmsgerr)), NLMSG_ERROR, 0, 1, 0};
  NetlinkRun error;
  error.raw(&refused, sizeof(refused)).raw(std::vector<uint8_t>(sizeof(nlmsgerr)).data(), sizeof(nlmsgerr));
  EXPECT_EQ(NeighborTable_ParseRun(error.bytes().data(), error.bytes().size(), AF_INET, mac, [](const NeighborEntry&) {}),
            NeighborDumpRun::Refused);
}

TEST(NeighborTable, UnknownHardwareAddressIsNotFound) {
  const uint8_t mac[6] = {0x02, 0x57, 0x42, 0x00, 0x7e, 0x57};  // locally administered, never assigned
  wb::Ref<wb::Array> found;
  // Not finding the address is a different status from failing to read the table, so this also
  // requires that both kernel tables can be read.
  EXPECT_EQ(ARPTable_CopyIPv4AddressesForMAC(mac, &found), kMXPStatus_NotFound);
  EXPECT_EQ(NeighborTable_CopyIPv6AddressesForMAC(mac, &found), kMXPStatus_NotFound);
  EXPECT_EQ(found.get(), nullptr);
}

// Run by the namespace script, which adds permanent neighbour entries for
// this hardware address: WB_TEST_NEIGHBOR="mac ipv4 ipv6%ifname".
TEST(NeighborTable, FindsEntriesTheNamespaceScriptAdded) {
  const char* entries = getenv("WB_TEST_NEIGHBOR");
  if (!entries) GTEST_SKIP() << "needs the neighbour entries of scripts/dnssd-integration (WB_TEST_NEIGHBOR)";
  // The widths in the sscanf format are one less than these sizes, leaving room for the
  // terminating zero.
  char macText[32], v4[64], v6[64];
  ASSERT_EQ(sscanf(entries, "%31s %63s %63s", macText, v4, v6), 3);
  uint8_t mac[6];
  ASSERT_EQ(sscanf(macText, "%hhx:%hhx:%hhx:%hhx:%hhx:%hhx", &mac[0], &mac[1], &mac[2], &mac[3], &mac[4], &mac[5]), 6);
  wb::Ref<wb::Array> found;
  ASSERT_EQ(ARPTable_CopyIPv4AddressesForMAC(mac, &found), kMXPStatus_NoError);
  // The count is asserted before at(0), so an empty array ends the test instead of being indexed.
  ASSERT_EQ(found->count(), 1u);
  EXPECT_EQ(static_cast<wb::String*>(found->at(0))->str(), v4);
  ASSERT_EQ(NeighborTable_CopyIPv6AddressesForMAC(mac, &found), kMXPStatus_NoError);
  ASSERT_EQ(found->count(), 1u);
  // `v6` includes the "%ifname" part, so this compares the scope along with the address.
  EXPECT_EQ(static_cast<wb::String*>(found->at(0))->str(), v6);
}

}  // namespace
