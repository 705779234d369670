// The engine's own conversions: text forms, codes, UUIDs, versions,
// statuses, durations, addresses and nested formats.
#include "core/log/printf_engine.h"

#include "core/log/printf_test_support.h"
#include "host/runtime/clock.h"
#include "host/status.h"

#include <cstring>
#include <regex>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

// Hands "%V" the two arguments it takes, a format and the address of a va_list. The angle brackets
// in the outer format show that output resumes correctly after the nested text.
std::string Nested(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = Ext("<%V>", format, &args);
  va_end(args);
  return out;
}

}  // namespace

// Precision counts bytes and never splits a UTF-8 sequence, so "%.1s" of a two-byte character
// prints nothing. Quotes use up width and precision alike: "%.4's" leaves two bytes for the text,
// and "%6's" pads the four characters 'ab' with two spaces. One '#' reads a length byte first, and
// two read DNS labels, whose length may not exceed 63.
TEST(PrintFTextConversions, Strings) {
  const char* twoByte = "\xC3\xA9";  // é
  std::string eab = std::string(twoByte) + "ab";
  struct {
    std::string got;
    std::string expected;
  } cases[] = {
      {Ext("%.3s", eab.c_str()), std::string(twoByte) + "a"},
      {Ext("[%.1s]", twoByte), "[]"},
      {Ext("%''s", "x"), "\"x\""},
      {Ext("%'s", "x"), "'x'"},
      {Ext("[%.2's]", "abc"), "['']"},
      {Ext("[%.1's]", "abc"), "[]"},
      {Ext("[%.4's]", "abc"), "['ab']"},
      {Ext("[%6's]", "ab"), "[  'ab']"},
      {Ext("%s", (const char*)nullptr), "<<NULL>>"},
      {Ext("[%.0s]", (const char*)nullptr), "[]"},
      {Ext("%#s", "\x03" "abcdef"), "abc"},
      {Ext("%#.2s", "\x03" "abcdef"), "ab"},
      {Ext("%##s", "\x03www\x07" "example\x03" "com"), "www.example.com."},
      {Ext("%##s", ""), "."},
      {Ext("%##s", "\x40" "x"), "<<INVALID DNS LABEL LENGTH 64>>"},
      {Ext("%##s", "\x01" "a\x41"), "a.<<INVALID DNS LABEL LENGTH 65>>"},
      {Ext("%####s", "x"), "<< ERROR: %s with too many #'s (4) >>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PrintFTextConversions, LongDNSNameStopsBeforeTwoHundredFiftyFourCharacters) {
  // Builds five labels in wire form, each a length byte of 63 followed by 63 equal letters. The
  // terminator that c_str() supplies is the zero length that would end the name.
  std::string wire;
  for (int i = 0; i < 5; ++i) wire += std::string(1, '\x3F') + std::string(63, 'a' + i);
  std::string text = Ext("%##s", wire.c_str());
  // Three labels of 63 fit (192 characters); the fourth would reach 256.
  EXPECT_EQ(text, std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                      "<<DNS NAME TOO LONG>>");
}

// With three '#' the string is taken as a function signature, and only the qualified name is kept.
// The operator() cases matter because their first parenthesis belongs to the name and not to the
// parameter list, while "plain" has no parenthesis at all and must come back whole.
TEST(PrintFTextConversions, FunctionNamesFromSignatures) {
  struct {
    const char* signature;
    const char* expected;
  } cases[] = {
      {"void Foo::bar(int)", "Foo::bar"},
      {"int main(int, char **)", "main"},
      {"static int *make(void)", "make"},
      {"plain", "plain"},
      {"auto Outer::operator()(int) const", "Outer::operator()"},
      {"void operator()(int)", "operator()"},
      {"int x()'lambda'", "x()'"},
      {"bool Ns::Type::method() const", "Ns::Type::method"},
  };
  for (const auto& c : cases) {
    // The expected texts alone would not tell which signature failed, so the trace adds it to the
    // failure message.
    SCOPED_TRACE(c.signature);
    EXPECT_EQ(Ext("%###s", c.signature), c.expected);
  }
}

TEST(PrintFTextConversions, SixteenBitStrings) {
  // Plain "%S" takes host order, '#' big-endian and '##' little-endian. The expected texts also
  // differ for units beyond ASCII: 0x263A prints as '^' under "%S", while 0x1242 and 0x3442 print
  // as 'B' in the two forms with an explicit order.
  const uint16_t host[] = {'H', 'i', 0x263A, 0};
  const uint8_t big[] = {0, 'A', 0x12, 'B', 0, 0};
  const uint8_t little[] = {'A', 0, 'B', 0x34, 0, 0};
  const uint8_t bomLittle[] = {0xFF, 0xFE, 'o', 0, 'k', 0, 0, 0};
  const uint8_t bomBig[] = {0xFE, 0xFF, 0, 'o', 0, 'k', 0, 0};
  EXPECT_EQ(Ext("%S", host), "Hi^");
  EXPECT_EQ(Ext("%#S", big), "AB");
  EXPECT_EQ(Ext("%##S", little), "AB");
  EXPECT_EQ(Ext("%S", bomLittle), "ok");
  // A byte order mark outranks the flags: '##' asks for little-endian, yet the FE FF mark makes
  // the text read as big-endian.
  EXPECT_EQ(Ext("%##S", bomBig), "ok");
  EXPECT_EQ(Ext("%.2S", bomLittle), "o");  // the mark uses one unit of the precision
  EXPECT_EQ(Ext("%'S", host), "'Hi^'");
  EXPECT_EQ(Ext("%S", (const uint16_t*)nullptr), "<<NULL>>");
  EXPECT_EQ(Ext("%###S", host), "<< ERROR: %S with too many #'s (3) >>");
  // 400 units without a precision come out as 300 characters, so a string that lacks its
  // terminator can't print without limit.
  std::vector<uint16_t> longText(400, 'z');
  longText.push_back(0);
  EXPECT_EQ(Ext("%S", longText.data()).size(), 300u);
}

TEST(PrintFTextConversions, CharactersAndFourCharacterCodes) {
  EXPECT_EQ(Ext("%c", 'q'), "q");
  EXPECT_EQ(Ext("%'c", 'q'), "'q'");
  EXPECT_EQ(Ext("%'c", 1), "'^'");
  EXPECT_EQ(Ext("%3c|", 'q'), "  q|");
  // The code's first character sits in the highest byte, so 'r' is shifted by 24. In 0x72014D41
  // below, the second byte is 0x01, which has no printable form and shows as '^'.
  const uint32_t raMA = 'r' << 24 | 'a' << 16 | 'M' << 8 | 'A';
  EXPECT_EQ(Ext("%C", raMA), "raMA");
  EXPECT_EQ(Ext("%'C", raMA), "'raMA'");
  EXPECT_EQ(Ext("%C", 0x72014D41u), "r^MA");
  EXPECT_EQ(Ext("%-6C|", raMA), "raMA  |");
}

TEST(PrintFFixedForms, UUIDs) {
  // The rising byte values make the order visible. "%U" reads the first three fields as
  // little-endian, so 00 11 22 33 prints as 33221100, while "%#U" keeps the order in memory. The
  // last eight bytes print in the same order in both forms.
  const uint8_t bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(Ext("%U", bytes), "33221100-5544-7766-8899-aabbccddeeff");
  EXPECT_EQ(Ext("%#U", bytes), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(Ext("%U", (const uint8_t*)nullptr), "<<NULL>>");
}

TEST(PrintFFixedForms, Versions) {
  // The top byte is the major number in plain binary, so 0x0A gives 10. The next two hex digits
  // are the minor and the bug-fix number, and a zero bug-fix number is left out: 0x0760 is 7.6 and
  // 0x0779 is 7.7.9. Then come the stage and its revision. Stage 0x80 with revision 0 prints no
  // suffix, but revision 3 prints "f3".
  struct {
    uint32_t version;
    const char* expected;
  } cases[] = {
      {0x07798000, "7.7.9"},   {0x07604003, "7.6a3"},   {0x07608003, "7.6f3"},
      {0x07602001, "7.6d1"},   {0x07606000, "7.6b0"},   {0x0A108000, "10.1"},
      {0x07601003, "7.6<< ERROR: invalid NumVersion stage: 0x10 >>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ext("%v", c.version), c.expected);
}

TEST(PrintFFixedForms, StatusesAndDurations) {
  EXPECT_EQ(Ext("%m", kMXPStatus_NoMemory), "-6728");
  EXPECT_EQ(Ext("%#m", kMXPStatus_NoMemory), "-6728 (NoMemory)");
  // A code without a known name prints as the bare number, with no empty parentheses after it.
  EXPECT_EQ(Ext("%#m", -12345), "-12345");
  EXPECT_EQ(Ext("%#m", ENOENT), "2 (No such file or directory)");
  // 90061 is 86400 + 3600 + 60 + 1, so it shows one of each unit. Units that are zero are left
  // out, as in 86460, except that a duration of 0 still prints "0s". The 'l' form must be given a
  // 64-bit argument, and the name in braces is matched without regard to case.
  struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {Ext("%{dur}", 90061), "1d 1h 1m 1s"}, {Ext("%{dur}", 59), "59s"},       {Ext("%{dur}", 0), "0s"},
      {Ext("%{dur}", 3600), "1h"},           {Ext("%{dur}", 86460), "1d 1m"},  {Ext("%l{dur}", 172800ULL), "2d"},
      {Ext("%{Dur}", 61), "1m 1s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PrintFFixedForms, CurrentTimeHasItsShape) {
  std::string now = Ext("%N");
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d (0\d|1[0-2]):\d\d:\d\d\.\d{6} (AM|PM))"))) << now;
}

TEST(PrintFFixedForms, CurrentTimeFollowsTheProgramClock) {
  // The expected texts are in UTC, so the zone is fixed here, and tzset makes the C library take
  // up the new value. Without it the result would depend on the machine's own zone.
  setenv("TZ", "UTC", 1);
  tzset();
  ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)) +
                    std::chrono::microseconds(42));
  EXPECT_EQ(Ext("%N"), "2023-11-14 10:13:20.000042 PM");
  // Two hours past 22:13:20 crosses midnight, which checks both the change of date and that hour 0
  // prints as 12 AM.
  clock.advance(std::chrono::hours(2));
  EXPECT_EQ(Ext("%N"), "2023-11-15 12:13:20.000042 AM");
}

TEST(PrintFFixedForms, NestedFormats) {
  EXPECT_EQ(Nested("%d-%s", 7, "x"), "<7-x>");
  EXPECT_EQ(Ext("%V", (const char*)nullptr, (va_list*)nullptr), "<<NULL>>");
}

TEST(PrintFAddresses, SizedAddresses) {
  const uint8_t v4[4] = {192, 168, 1, 20};
  const uint8_t mac[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70};
  uint8_t v6[16];
  inet_pton(AF_INET6, "2001:db8::1", v6);
  const uint32_t word = 0x0A000001;
  struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {Ext("%.4a", v4), "192.168.1.20"},
      {Ext("%.6a", mac), "00:1A:2B:3C:4D:5E"},
      {Ext("%.8a", mac), "00:1A:2B:3C:4D:5E:6F:70"},
      {Ext("%.16a", v6), "2001:db8::1"},
      {Ext("%#.4a", &word), "10.0.0.1"},
      {Ext("%#.6a", &word), "<< ERROR: %#a used without mDNS support >>"},
      {Ext("%a", v4), "<< ERROR: Must specify address size (i.e. %.4a=IPv4, %.6a=Enet, %.8a=Fibre, %.16a=IPv6) >>"},
      {Ext("%.4a", (const uint8_t*)nullptr), "<<NULL>>"},
      {Ext("%16.4a|", v4), "    192.168.1.20|"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PrintFAddresses, SocketAddresses) {
  sockaddr_in in = {};
  in.sin_family = AF_INET;
  in.sin_port = htons(5009);
  inet_pton(AF_INET, "10.0.1.1", &in.sin_addr);
  sockaddr_in inNoPort = in;
  inNoPort.sin_port = 0;
  sockaddr_in6 in6 = {};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(80);
  inet_pton(AF_INET6, "fe80::1", &in6.sin6_addr);
  // The scope is stored as an index and printed as a name, so the "%lo" expected below needs an
  // interface called "lo" on the machine.
  in6.sin6_scope_id = if_nametoindex("lo");
  sockaddr_ll link = {};
  link.sll_family = AF_PACKET;
  link.sll_halen = 6;
  const uint8_t mac[6] = {0xaa, 0xbb, 0xcc, 0x01, 0x02, 0x03};
  std::memcpy(link.sll_addr, mac, 6);
  sockaddr_ll shortLink = link;
  // A hardware address of two bytes isn't an Ethernet address, so it takes the fallback form that
  // lists the raw bytes in lower case.
  shortLink.sll_halen = 2;
  sockaddr_storage unspec = {};
  sockaddr_storage unknown = {};
  unknown.ss_family = AF_UNIX;
  EXPECT_EQ(Ext("%##a", &in), "10.0.1.1:5009");
  EXPECT_EQ(Ext("%##a", &inNoPort), "10.0.1.1");
  EXPECT_EQ(Ext("%##a", &in6), "[fe80::1%lo]:80");
  EXPECT_EQ(Ext("%##a", &link), "AA:BB:CC:01:02:03");
  EXPECT_EQ(Ext("%##a", &shortLink), "<< AF_LINK aa bb >>");
  EXPECT_EQ(Ext("%##a", &unspec), "<< AF_UNSPEC >>");
  EXPECT_EQ(Ext("%##a", &unknown), "<< ERROR: %##a used with unknown family: 1 >>");
}
