/*
 * Drives a device browser against an in-memory DNS-SD fake and checks the events it reports, then
 * checks the name builder and the identity rules with tables of cases. In the fixture tests,
 * services published on the fake's numbered interfaces become events on a serial queue, where a
 * collector stores them for the test thread to take one at a time with next(). The browser has to
 * be stopped, and its stop event seen, before it is deleted, so m_started and m_seen tell TearDown
 * how much of that is left to do.
 */
#include "device/discovery/hailnet_browser.h"

#include "device/discovery/discovery_test_support.h"
#include "device/discovery/hailnet_full_name.h"
#include "device/discovery/hailnet_txt.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/dnssd/txt_record.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using wb::Dictionary;
using wb::Ref;

constexpr char kType[] = "_wavebox._tcp";
// The address is in lower case here, so tests that expect 00:11:22:AA:BB:CC also show that
// identities are put into one canonical form.
const std::string kBoxTXT = WaveboxTXT("syVs=7.9.1,waMA=00:11:22:aa:bb:cc,raNm=Home");

class HailnetBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fake.addInterface(4, "en4");
    m_fake.addInterface(9, "p2p-wlan0-0");
    ASSERT_EQ(HailnetBrowser_Create(&m_browser, "browser test"), kMXPStatus_NoError);
    HailnetBrowser_SetDispatchQueue(m_browser, m_events);
    HailnetBrowser_SetEventHandler(m_browser, [this](uint32_t type, const Ref<Dictionary>& record) {
      m_collected.add(type, record);
    });
  }
  void TearDown() override {
    // The browser's requests end before the fake goes.
    if (m_started) {
      HailnetBrowser_Stop(m_browser);
      // Skips events the test left unread until the stop event turns up or a wait fails. With two
      // events read, it waits for three in total and looks at index 2.
      while (m_collected.waitFor(static_cast<int>(m_seen) + 1) && m_collected.at(m_seen).type != kHailnetEvent_Stopped) {
        ++m_seen;
      }
    }
    HailnetBrowser_Delete(m_browser);
    // An empty synchronous block on the serial queue returns after the blocks ahead of it, so no
    // handler still uses the captured this when the members are destroyed.
    DispatchQueue_Sync(m_events, [] {});
  }
  void start(const char* domain = "local.") {
    ASSERT_EQ(HailnetBrowser_Start(m_browser, kType, domain, nullptr, 0), kMXPStatus_NoError);
    m_started = true;
  }
  // Waits for the next event and returns it.
  CollectedEvent next() {
    // The count goes up even when the wait fails. The failed expectation does not end the test,
    // and the caller then gets type 0 with a null record.
    EXPECT_TRUE(m_collected.waitFor(static_cast<int>(++m_seen)));
    return m_seen <= m_collected.size() ? m_collected.at(m_seen - 1) : CollectedEvent{0, nullptr};
  }

  // Declared first and therefore destroyed last, after the queue and the collector.
  DNSSDFake m_fake;
  DispatchQueueRef m_events = DispatchQueue_CreateSerial("events");
  HailnetBrowserRef m_browser = nullptr;
  EventCollector m_collected;
  // Number of events taken so far, which is also the index of the first unread one.
  size_t m_seen = 0;
  // True while a stop event is still owed. A test that calls HailnetBrowser_Start itself must set
  // it, and one that has consumed the stop event must clear it, or TearDown would wait for a
  // second one.
  bool m_started = false;
};

TEST_F(HailnetBrowserTest, OneDeviceOnEthernetAndPeerToPeerIsOneRecord) {
  start();
  m_fake.addService(9, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  CollectedEvent first = next();
  ASSERT_EQ(first.type, kHailnetEvent_AddedOrChanged);
  EXPECT_EQ(RecordText(first.record.get(), "deviceID"), "00:11:22:AA:BB:CC");
  EXPECT_TRUE(first.record->get("p2pOnly"));  // seen only on the peer-to-peer interface so far

  // The same instance and address on a second interface must join the existing record, not make a
  // second device.
  m_fake.addService(4, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  CollectedEvent both = next();
  ASSERT_TRUE(both.record);
  // The suffix is the index of en4, although the service on interface 9 was found first; the
  // services array below keeps the order of arrival.
  EXPECT_EQ(RecordText(both.record.get(), "dnsName"), "Box._wavebox._tcp.local.%4");
  EXPECT_EQ(RecordText(both.record.get(), "name"), "Box");
  EXPECT_EQ(RecordText(both.record.get(), "serviceType"), "_wavebox._tcp.");
  EXPECT_FALSE(both.record->get("p2pOnly"));
  const wb::Array* services = both.record->get("services")->asArray();
  ASSERT_EQ(services->count(), 2u);
  EXPECT_EQ(RecordText(services->at(0)->asDictionary(), "ifname"), "p2p-wlan0-0");
  EXPECT_EQ(RecordText(services->at(1)->asDictionary(), "ifname"), "en4");
  EXPECT_EQ(RecordText(services->at(1)->asDictionary(), "domain"), "local.");
  // The pairs come back as standard TXT items.
  const wb::Data* txt = both.record->get("txt")->asData();
  size_t length = 0;
  const uint8_t* value = TXTRecord_GetValue(txt->bytes(), txt->size(), "raNm", &length);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), length), "Home");
}

// The record waits for the TXT alone: its query goes out as the browse
// reports the instance, before any other request or answer.
TEST_F(HailnetBrowserTest, TXTQueryStartsWhenTheBrowseReportsTheInstance) {
  start();
  m_fake.addService(4, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  ASSERT_EQ(next().type, kHailnetEvent_AddedOrChanged);
  const std::vector<std::string> history = m_fake.history();
  auto browsed = std::find(history.begin(), history.end(), "answer browse Box add on 4");
  ASSERT_NE(browsed, history.end());
  // Keeps the two entries read below inside the history.
  ASSERT_LT(browsed + 2, history.end());
  // 16 is the DNS type number of TXT. Checking neighbouring entries, not just their presence,
  // shows that no other request came between the browse answer and the TXT query.
  EXPECT_EQ(browsed[1], "request record 16 Box._wavebox._tcp.local. on 4");
  EXPECT_EQ(browsed[2], "answer record 16 Box._wavebox._tcp.local. add on 4");
}

TEST_F(HailnetBrowserTest, RepeatedTXTGivesNoEventAndLastRemovalGivesRemoved) {
  start();
  int box = m_fake.addService(4, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  ASSERT_EQ(next().type, kHailnetEvent_AddedOrChanged);
  // The same bytes once more, then a second device whose event marks the point.
  m_fake.addRecord(4, "Box._wavebox._tcp.local.", kDNSSDType_TXT, kBoxTXT);
  m_fake.addService(4, "Other", kType, "local.", "other.local.", 5009, WaveboxTXT("waMA=02:00:00:00:00:01"));
  // An absent event cannot be waited for, so Other stands as the marker: had the repeated bytes
  // given an event, Box would come out here.
  EXPECT_EQ(RecordText(next().record.get(), "name"), "Other");

  // The version changes and the address differs only in case, so the device stays the same and a
  // change is reported, not a removal.
  m_fake.setServiceTXT(box, WaveboxTXT("syVs=7.9.2,waMA=00:11:22:AA:BB:CC"));
  CollectedEvent changed = next();
  EXPECT_EQ(changed.type, kHailnetEvent_AddedOrChanged);
  EXPECT_EQ(RecordText(changed.record.get(), "deviceID"), "00:11:22:AA:BB:CC");

  // This was the device's only service, so the whole record goes with it.
  m_fake.removeService(box);
  CollectedEvent removed = next();
  EXPECT_EQ(removed.type, kHailnetEvent_Removed);
  EXPECT_EQ(RecordText(removed.record.get(), "name"), "Box");
  HailnetBrowser_Stop(m_browser);
  CollectedEvent stopped = next();
  EXPECT_EQ(stopped.type, kHailnetEvent_Stopped);
  EXPECT_FALSE(stopped.record);
  // The stop event has already been taken above.
  m_started = false;
}

TEST_F(HailnetBrowserTest, NewIdentityInTXTMovesTheServiceToAnotherDevice) {
  start();
  int box = m_fake.addService(4, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  ASSERT_EQ(next().type, kHailnetEvent_AddedOrChanged);
  m_fake.setServiceTXT(box, WaveboxTXT("waMA=02:00:00:00:00:09"));
  // The old device must be reported gone before the new one appears, so the two events are checked
  // in this order.
  CollectedEvent removed = next();
  EXPECT_EQ(removed.type, kHailnetEvent_Removed);
  EXPECT_EQ(RecordText(removed.record.get(), "deviceID"), "00:11:22:AA:BB:CC");
  CollectedEvent added = next();
  EXPECT_EQ(added.type, kHailnetEvent_AddedOrChanged);
  EXPECT_EQ(RecordText(added.record.get(), "deviceID"), "02:00:00:00:00:09");
}

TEST_F(HailnetBrowserTest, AddressAtNameInstancesGiveIdentityAndName) {
  ASSERT_EQ(HailnetBrowser_Start(m_browser, "_raop._tcp", "local.", nullptr, 0), kMXPStatus_NoError);
  m_started = true;
  // One zero byte is a TXT record with a single empty item: well formed, since 1 + 0 equals its
  // length, but without any address. The identity can only come from the text before "@".
  m_fake.addService(4, "0011223344AA@Living Room", "_raop._tcp", "local.", "s.local.", 7000, std::string(1, '\0'));
  CollectedEvent added = next();
  EXPECT_EQ(RecordText(added.record.get(), "deviceID"), "00:11:22:33:44:AA");
  EXPECT_EQ(RecordText(added.record.get(), "name"), "Living Room");
}

TEST_F(HailnetBrowserTest, MalformedAndUnidentifiedRecordsAreSkipped) {
  start();
  // The length byte says 48 while 22 bytes follow, so walking the items ends at offset 49 of a
  // 23-byte record.
  std::string runsPast = std::string(1, '\x30') + "waMA=00:11:22:33:44:55";  // item longer than the record
  m_fake.addService(4, "Broken", kType, "local.", "b.local.", 5009, runsPast);
  m_fake.addService(4, "NoID", kType, "local.", "n.local.", 5009, WaveboxTXT("syVs=7.9.1"));
  m_fake.addService(4, "BadMAC", kType, "local.", "m.local.", 5009, WaveboxTXT("waMA=zz:11"));
  // A DNS label holds at most 63 bytes, and this name has 64.
  m_fake.addService(4, std::string(64, 'x'), kType, "local.", "l.local.", 5009, kBoxTXT);  // name over one label
  m_fake.addService(4, "Good", kType, "local.", "g.local.", 5009, WaveboxTXT("waMA=02:00:00:00:00:02"));
  CollectedEvent only = next();
  EXPECT_EQ(RecordText(only.record.get(), "name"), "Good");
  // Good is published last, so a total of one shows that the four services before it gave no
  // event.
  EXPECT_EQ(m_collected.size(), 1u);
}

TEST_F(HailnetBrowserTest, RemoteDomainBrowseSeesOnlyThatDomain) {
  start("example.com.");
  m_fake.addService(4, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  m_fake.addService(4, "Box", kType, "example.com.", "box.example.com.", 5009, kBoxTXT);
  CollectedEvent remote = next();
  EXPECT_EQ(RecordText(remote.record.get(), "dnsName"), "Box._wavebox._tcp.example.com.%4");
  const wb::Array* services = remote.record->get("services")->asArray();
  // Both services carry the same address on the same interface, so one leaking in from "local."
  // would show up as a second entry.
  ASSERT_EQ(services->count(), 1u);
  EXPECT_EQ(RecordText(services->at(0)->asDictionary(), "domain"), "example.com.");
}

TEST_F(HailnetBrowserTest, ReconfirmAsksForEveryBoundService) {
  start();
  m_fake.addService(4, "Box", kType, "local.", "box.local.", 5009, kBoxTXT);
  CollectedEvent added = next();
  HailnetBrowser_ReconfirmDevice(m_browser, added.record.get(), true);
  HailnetBrowser_Stop(m_browser);
  next();  // the stop event follows the reconfirmation on the browser queue
  m_started = false;
  std::vector<DNSSDFake::Reconfirmation> asked = m_fake.reconfirmations();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].interfaceIndex, 4u);
  EXPECT_EQ(asked[0].rrtype, kDNSSDType_PTR);
  // The name is in DNS wire form, each label after its length byte: 4 + 9 + 5 + 6 bytes, and the
  // literal's own terminating zero as the root label makes 25. "Box" is a separate literal because
  // B is a hex digit and would be read as part of the \x03 escape.
  EXPECT_EQ(asked[0].rdata, std::string("\x03" "Box" "\x08_wavebox\x04_tcp\x05local", 25));
}

TEST(HailnetFullName, EscapesInstanceNamesAndChecksTheType) {
  static const std::string kLongInstance(400, ':');  // 1,600 characters escaped
  // The second row covers the decimal escapes (":" is 58, "%" is 37, a space is 32) and the final
  // dot: the type has one and gets no other, the domain lacks one and gets it. The failing rows
  // are a wrong ending, a type under six characters, an empty domain and a name too long for the
  // buffer.
  struct { const char* instance; const char* type; const char* domain; MXPStatus status; const char* expected; } cases[] = {
      {"My.Box", "_wavebox._tcp", "local.", 0, "My\\.Box._wavebox._tcp.local."},
      {"a:b%c d\\e", "_wavebox._tcp.", "local", 0, "a\\058b\\037c\\032d\\\\e._wavebox._tcp.local."},
      {nullptr, "_raop._udp", "example.com.", 0, "_raop._udp.example.com."},
      {"Box", "_wavebox._tcx", "local.", kDNSSDError_BadParam, ""},
      {"Box", "_tcp", "local.", kDNSSDError_BadParam, ""},
      {"Box", "_wavebox._tcp", "", kDNSSDError_BadParam, ""},
      {kLongInstance.c_str(), "_wavebox._tcp", "local.", kDNSSDError_BadParam, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    char name[kHailnetFullNameSize];
    ASSERT_EQ(HailnetConstructFullName(name, c.instance, c.type, c.domain), c.status);
    if (c.status == 0) { EXPECT_STREQ(name, c.expected); }
  }
}

TEST(HailnetIdentity, ByServiceType) {
  TXTRecordBuilder sonacast;
  sonacast.setValue("deviceid", "aa-bb-cc-dd-ee-ff");
  const std::string sonacastTXT = sonacast.bytes();
  const std::string boxTXT = WaveboxTXT("waMA=0:1:2:3:4:5");
  // The rows show dashes turned into colons, single digits padded with zero, and a type matched
  // without regard to case. The last three rows also pass a TXT with a valid "waMA", which must be
  // ignored: the first of them takes its address from the instance name, the other two give none.
  struct { const char* type; const char* instance; const std::string* txt; const char* expected; } cases[] = {
      {"_sonacast._tcp.", "Speaker", &sonacastTXT, "AA:BB:CC:DD:EE:FF"},
      {"_wavebox._tcp.", "Box", &boxTXT, "00:01:02:03:04:05"},
      {"_RAOP._tcp.", "001122334455@Living Room", &boxTXT, "00:11:22:33:44:55"},
      {"_wvp._tcp", "Living Room", &boxTXT, ""},
      {"_http._tcp.", "Box", &boxTXT, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(HailnetIdentity_Derive(c.type, c.instance, reinterpret_cast<const uint8_t*>(c.txt->data()), c.txt->size()),
              c.expected);
  }
}

}  // namespace
