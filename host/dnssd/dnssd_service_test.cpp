/*
 * Runs the service and browser classes against a fake back end and compares the delegate calls
 * they cause, written down as lines of text. A test changes what the fake announces, spins the
 * main loop until enough lines have come, and then compares them with the expected ones. Waiting
 * for a count only shows that calls came; settle() lets through what is still on its way before a
 * test claims that nothing more did. Time-outs run on a manual clock that the tests advance
 * themselves. The last test checks the parsing of TXT records alone, without the fixture.
 */
#include "host/dnssd/dnssd_service.h"

#include "host/dnssd/dnssd_fake.h"
#include "host/dnssd/dnssd_service_browser.h"
#include "host/dnssd/txt_record.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Makes a record of one item: "model" and "SC-2" give the length byte 10 and then "model=SC-2", 11
// bytes in all.
std::string _TXT(const char* key, const char* value) {
  TXTRecordBuilder builder;
  builder.setValue(key, value);
  return builder.bytes();
}

// Gives the address without its port. A family other than AF_INET is read as IPv6, and the buffer
// has room for the longer IPv6 text.
std::string _AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
  } else {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
  }
  return text;
}

// Every delegate call as one line, checked to arrive on the main thread.
class Recorder : public DNSSDServiceBrowserDelegate, public DNSSDServiceDelegate {
 public:
  void netServiceBrowserWillSearch(DNSSDServiceBrowser&) override { add("will search"); }
  void netServiceBrowserDidNotSearch(DNSSDServiceBrowser&, MXPStatus error) override {
    add("did not search " + std::to_string(error));
  }
  void netServiceBrowserDidStopSearch(DNSSDServiceBrowser&) override { add("stopped"); }
  void netServiceBrowserDidFindServiceMoreComing(DNSSDServiceBrowser&, const DNSSDServiceRef& service,
                                                 bool) override {
    // Keeps a reference, so that a test can later compare object identity with what is reported as
    // removed.
    found.push_back(service);
    add("found " + service->name() + " " + service->type() + " " + service->domain() + " on " +
        std::to_string(service->interfaceIndex()));
  }
  void netServiceBrowserDidRemoveServiceMoreComing(DNSSDServiceBrowser&, const DNSSDServiceRef& service,
                                                   bool) override {
    removed.push_back(service);
    add("removed " + service->name());
  }
  void netServiceWillResolve(DNSSDService&) override { add("will resolve"); }
  void netServiceDidResolveAddress(DNSSDService& service) override {
    std::vector<std::string> texts;
    for (const auto& address : service.addresses()) texts.push_back(_AddressText(address));
    std::sort(texts.begin(), texts.end());
    std::string line = "resolved " + service.hostName() + ":" + std::to_string(service.port());
    for (const auto& text : texts) line += " " + text;
    add(line);
  }
  void netServiceDidNotResolve(DNSSDService&, MXPStatus error) override {
    add("did not resolve " + std::to_string(error));
  }
  void netServiceDidUpdateTXTRecordData(DNSSDService&, const std::vector<uint8_t>& txt) override {
    add("txt " + std::to_string(txt.size()));
    txts.push_back(txt);
  }

  void add(const std::string& line) {
    EXPECT_TRUE(MainLoop_IsMainThread()) << line;
    lines.push_back(line);
  }
  // `count` is the total since the recorder was made, not the number of further lines, and more
  // lines than that also satisfy it.
  bool waitForLines(size_t count) {
    return SpinMainLoopUntil([&] { return lines.size() >= count; });
  }
  bool sawLine(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  std::vector<std::string> lines;
  std::vector<DNSSDServiceRef> found, removed;
  std::vector<std::vector<uint8_t>> txts;
};

class DNSSDServiceTest : public ::testing::Test {
 protected:
  // The objects local to a test body are already destroyed here, so the count also shows that
  // their destructors closed what they had open.
  void TearDown() override {
    settle();
    EXPECT_EQ(m_fake.openRequestCount(), 0u);
  }
  // Returns once every reply so far has reached the main loop and run there.
  void settle() {
    // The order matters: flushing first puts the calls caused by replies on the main loop, and the
    // marker posted afterwards runs behind them.
    DNSSDObject_FlushReplies();
    bool done = false;
    MainLoop_Post([&] { done = true; });
    ASSERT_TRUE(SpinMainLoopUntil([&] { return done; }));
  }

  // Both belong to the fixture and so outlive the services and browsers local to a test body; the
  // recorder has to, since a delegate is not owned.
  DNSSDFake m_fake;
  Recorder m_recorder;
};

TEST_F(DNSSDServiceTest, BrowserReportsFoundAndRemovedServicesUntilStopped) {
  // Type and domain are given to the fake without the final dot, yet the lines expected below
  // carry it: "_sonacast._tcp. local.".
  m_fake.addService(4, "Den TV", "_sonacast._tcp", "local", "den-tv.local", 7000, "");
  auto browser = DNSSDServiceBrowser::create();
  browser->setDelegate(&m_recorder);
  browser->searchForServicesOfType("_sonacast._tcp.", "local.");
  ASSERT_TRUE(m_recorder.waitForLines(2));
  const int kitchen = m_fake.addService(7, "Kitchen", "_sonacast._tcp", "local", "kitchen.local", 7000, "");
  // A service of another type, which must leave no line.
  m_fake.addService(7, "Printer", "_ipp._tcp", "local", "printer.local", 631, "");
  m_fake.removeService(kitchen);
  ASSERT_TRUE(m_recorder.waitForLines(4));
  // Four lines have come, but a fifth, such as one for the printer, could still be on its way.
  settle();
  EXPECT_EQ(m_recorder.lines, (std::vector<std::string>{"will search", "found Den TV _sonacast._tcp. local. on 4",
                                                         "found Kitchen _sonacast._tcp. local. on 7",
                                                         "removed Kitchen"}));
  ASSERT_EQ(m_recorder.removed.size(), 1u);
  EXPECT_EQ(m_recorder.removed[0], m_recorder.found[1]);  // the object handed over when found

  // This search is refused because the first still runs. The refusal is tied to no search, so the
  // stop() right after it does not swallow it, and both lines are expected.
  browser->searchForServicesOfType("_rfb._tcp.", "local.");  // one search at a time
  browser->stop();
  // The type matches the stopped search, so a browser still listening would report this service.
  m_fake.addService(4, "Hall", "_sonacast._tcp", "local", "hall.local", 7000, "");
  settle();
  // Skips the four lines compared above.
  EXPECT_EQ(std::vector<std::string>(m_recorder.lines.begin() + 4, m_recorder.lines.end()),
            (std::vector<std::string>{"did not search -6709", "stopped"}));
}

TEST_F(DNSSDServiceTest, ResolveGathersHostPortTXTAndAddresses) {
  m_fake.addService(4, "Den TV", "_sonacast._tcp", "local", "den-tv.local", 7000, _TXT("model", "SC-2"));
  auto service = DNSSDService::create("local.", "_sonacast._tcp.", "Den TV");
  service->setDelegate(&m_recorder);
  service->resolveWithTimeout(30s);
  ASSERT_TRUE(m_recorder.waitForLines(1));
  // The address is announced only after the resolve has begun. Each further address causes another
  // call, and the line then lists every address gathered so far.
  m_fake.addAddress(4, "den-tv.local", "10.0.0.7");
  ASSERT_TRUE(m_recorder.waitForLines(2));
  m_fake.addAddress(4, "den-tv.local", "fe80::7");
  ASSERT_TRUE(m_recorder.waitForLines(3));
  EXPECT_EQ(m_recorder.lines, (std::vector<std::string>{"will resolve", "resolved den-tv.local.:7000 10.0.0.7",
                                                         "resolved den-tv.local.:7000 10.0.0.7 fe80::7"}));
  const std::vector<uint8_t> txt = service->txtRecordData();
  EXPECT_EQ(std::string(txt.begin(), txt.end()), _TXT("model", "SC-2"));
  // The port stored in the socket address is in network byte order.
  EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in&>(service->addresses()[0]).sin_port), 7000);
  service->stop();
}

TEST_F(DNSSDServiceTest, ResolveTimeOutFiresOnTheProgramsClockOnlyWithoutAnAddress) {
  ManualClock clock;
  m_fake.addService(4, "Quick", "_rfb._tcp", "local", "quick.local", 5900, "");
  m_fake.addAddress(4, "quick.local", "10.0.0.9");
  // The fake is never told of "Silent", so this resolve gets no answer and has to run into its
  // time-out.
  auto unanswered = DNSSDService::create("local.", "_rfb._tcp.", "Silent");
  auto answered = DNSSDService::create("local.", "_rfb._tcp.", "Quick");
  Recorder quick;
  unanswered->setDelegate(&m_recorder);
  answered->setDelegate(&quick);
  unanswered->resolveWithTimeout(30s);
  answered->resolveWithTimeout(30s);
  // The answered resolve must have its address before the clock moves, or it would time out as
  // well.
  ASSERT_TRUE(quick.waitForLines(2));
  // The clock is moved only once something is waiting on it.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  // One second short of the 30 s limit nothing may be reported; the next step reaches exactly 30
  // s, which must be enough.
  clock.advance(29s);
  settle();
  EXPECT_EQ(m_recorder.lines, std::vector<std::string>{"will resolve"});
  clock.advance(1s);
  ASSERT_TRUE(m_recorder.waitForLines(2));
  EXPECT_EQ(m_recorder.lines.back(), "did not resolve " + std::to_string(kMXPStatus_TimedOut));
  // The time-out ends this resolve too, but with an address at hand it is not reported as a
  // failure.
  EXPECT_EQ(quick.lines, (std::vector<std::string>{"will resolve", "resolved quick.local.:5900 10.0.0.9"}));
  // Both time-outs fell due together, but the scheduler hands them to the
  // reply queue one after the other: the answered one may still be on its
  // way when the unanswered one has been reported.
  EXPECT_TRUE(SpinMainLoopUntil([&] { return m_fake.openRequestCount() == 0; }))
      << "both resolves end with the time-out";
  settle();
  EXPECT_EQ(quick.lines.size(), 2u);  // the answered one ends silently
}

TEST_F(DNSSDServiceTest, TXTWatchReportsEachChangeWithinItsBoundUntilStopped) {
  const int id = m_fake.addService(4, "Den TV", "_sonacast._tcp", "local", "den-tv.local", 7000, _TXT("model", "SC-1"));
  auto service = DNSSDService::create("local.", "_sonacast._tcp.", "Den TV");
  service->setDelegate(&m_recorder);
  service->startMonitoring();
  ASSERT_TRUE(m_recorder.waitForLines(1));
  std::string oversized;
  // Each of the 33 items is a length byte of 250 and 250 letters, so the record is well formed and
  // has 33 * 251 = 8283 bytes; only its total size is at fault.
  for (int i = 0; i < 33; ++i) oversized += char(250) + std::string(250, 'a' + i % 26);
  ASSERT_GT(oversized.size(), kDNSSDServiceTXTMaxLength);
  m_fake.setServiceTXT(id, oversized);
  // A normal change straight after the oversized one shows that the watch goes on. Two records in
  // the end, SC-1 and SC-2, mean that the oversized one was dropped.
  m_fake.setServiceTXT(id, _TXT("model", "SC-2"));
  ASSERT_TRUE(m_recorder.waitForLines(2));
  settle();
  ASSERT_EQ(m_recorder.txts.size(), 2u);
  for (const auto& [record, model] : {std::pair{m_recorder.txts[0], "SC-1"}, std::pair{m_recorder.txts[1], "SC-2"}}) {
    auto dictionary = DNSSDService::dictionaryFromTXTRecordData(record);
    ASSERT_TRUE(dictionary);
    // Null both for a missing key and for a value that is not data, so the assertion below covers
    // either case.
    const wb::Data* value = dictionary->get("model") ? dictionary->get("model")->asData() : nullptr;
    ASSERT_TRUE(value);
    EXPECT_EQ(std::string(value->vector().begin(), value->vector().end()), model);
  }
  service->stopMonitoring();
  m_fake.setServiceTXT(id, _TXT("model", "SC-3"));
  settle();
  EXPECT_EQ(m_recorder.txts.size(), 2u);
}

// Releases a service and a browser while their requests are open and answers are on their way,
// then lets addresses and the time-out come due with nobody left to receive them.
TEST_F(DNSSDServiceTest, ReleaseWithRequestsOpenEndsThemAndNeverCallsBack) {
  ManualClock clock;
  auto service = DNSSDService::create("local.", "_rfb._tcp.", "Late");
  auto browser = DNSSDServiceBrowser::create();
  service->setDelegate(&m_recorder);
  browser->setDelegate(&m_recorder);
  service->resolveWithTimeout(30s);
  service->startMonitoring();
  browser->searchForServicesOfType("_rfb._tcp.", "local.");
  // One request each for the resolve, the TXT watch and the browse.
  EXPECT_EQ(m_fake.openRequestCount(), 3u);
  // Answers on their way to the main thread when the objects go.
  m_fake.addService(4, "Late", "_rfb._tcp", "local", "late.local", 5900, _TXT("a", "b"));
  service.reset();
  browser.reset();
  // Checked without settling first: the requests must be closed by the time the destructors
  // return.
  EXPECT_EQ(m_fake.openRequestCount(), 0u);
  m_fake.addAddress(4, "late.local", "10.0.0.3");
  // Goes past the 30 s limit of the released resolve.
  clock.advance(31s);
  settle();
  // Only the announcements that a request has started are tolerated; a found, resolved, TXT or
  // failure line is an error.
  for (const std::string& line : m_recorder.lines) {
    EXPECT_TRUE(line == "will resolve" || line == "will search") << line;
  }
}

TEST(DNSSDServiceTXT, DictionaryFromRecord) {
  // The lengths are passed explicitly because records may contain NUL bytes: 19 is 8 + 5 + 6 for
  // the three items. The literals are split after an escape because "\x04bare" would take "ba" as
  // further hex digits. In the record that runs past its end, the second item claims 9 bytes where
  // 3 are left, and the whole record is refused, not just that item.
  struct Case {
    const char* name;
    std::string record;
    bool parses;
    // A bare key is expected as an entry with an empty value, and a value starts after the first
    // '=', so "k=v=w" gives "v=w".
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"pairs and a bare key", std::string("\x07model=X\x04" "bare\x05" "k=v=w", 19), true,
       {{"model", "X"}, {"bare", ""}, {"k", "v=w"}}},
      {"first of a key wins, whatever its case", std::string("\x03" "a=1\x03" "A=2", 8), true, {{"a", "1"}}},
      {"empty record", std::string(1, '\0'), true, {}},
      {"item runs past the end", std::string("\x03" "a=1\x09" "b=2", 8), false, {}},
      {"over the bound", std::string(kDNSSDServiceTXTMaxLength + 1, '\0'), false, {}},
  };
  for (const Case& c : cases) {
    auto dictionary = DNSSDService::dictionaryFromTXTRecordData(std::vector<uint8_t>(c.record.begin(), c.record.end()));
    ASSERT_EQ(bool(dictionary), c.parses) << c.name;
    if (!dictionary) continue;
    // An equal count together with every expected key being present rules out extra entries.
    EXPECT_EQ(dictionary->count(), c.entries.size()) << c.name;
    for (const auto& [key, value] : c.entries) {
      const wb::Value* found = dictionary->get(key);
      ASSERT_TRUE(found && found->asData()) << c.name << " " << key;
      EXPECT_EQ(std::string(found->asData()->vector().begin(), found->asData()->vector().end()), value) << c.name;
    }
  }
}

}  // namespace
