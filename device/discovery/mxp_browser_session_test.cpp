/*
 * Checks browser sessions from service to notification, and the TXT decoder by itself. The session
 * tests run a real session over a fake DNS-SD service and a simulated radio: a service added to
 * the fake comes back as a notification, an observer stores it in m_notes while the test spins the
 * main loop, and the expectations read the stored records. The links are set up before the session
 * is created, and browsing stops before the fakes go. The decoder tests build TXT bytes and decode
 * them with no session.
 */
#include "device/discovery/mxp_browser_session.h"

#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/discovery_test_support.h"
#include "device/discovery/mxp_browse_record_txt.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/dnssd/txt_record.h"
#include "host/notify/notification_center.h"
#include "host/runtime/main_loop.h"

#include <gtest/gtest.h>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::String;

constexpr char kAdded[] = "test.session.added";
constexpr char kRemoved[] = "test.session.removed";

// Interface 3 is the Wi-Fi link "wlan0"; interface 4, "en4", joins no network here. Notes are
// expected on the main thread, where the tests also read m_notes, so the vector has no lock.
class BrowserSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fake.addInterface(3, "wlan0");
    m_fake.addInterface(4, "en4");
    // The simulated radio's "wlan0" joins the open "CafeOpen" before the session reads the links.
    ASSERT_EQ(m_environment.install(), kMXPStatus_NoError);
    std::shared_ptr<wb::WiFiInterface> radio = m_environment.radio->interfaceWithName("wlan0");
    const std::string network = "CafeOpen";
    std::vector<Ref<Dictionary>> records;
    ASSERT_EQ(radio->scan(&network, &records), 0);
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(radio->associate(*records[0], nullptr, nullptr, false), 0);
    // The observers capture this, so TearDown has to remove them before the fixture is destroyed.
    // Registering them before the session exists means that no note can be missed.
    for (const char* name : {kAdded, kRemoved}) {
      m_tokens.push_back(wb::NotificationCenter::Default().addObserver(
          name, nullptr, Executor(), [this](const wb::Notification& note) {
            m_onMainThread = m_onMainThread && MainLoop_IsMainThread();
            m_notes.push_back(note);
          }));
    }
    ASSERT_EQ(MXPBrowserSession_Create(kAdded, kRemoved, "session test", &m_session), kMXPStatus_NoError);
  }
  void TearDown() override {
    // The stop is only queued here. The empty record names no device: the call below is made for
    // its wait, and the failure it expects is the answer of a session with no browser left.
    MXPBrowserSession_StopBrowse(m_session);
    // Returns once the stop has run: the browser's requests end before the fake goes.
    EXPECT_EQ(MXPBrowserSession_ReconfirmDevice(m_session, Dictionary::create().get()), kMXPStatus_BadArgument);
    MXPBrowserSession_Release(m_session);
    for (auto token : m_tokens) wb::NotificationCenter::Default().removeObserver(token);
    WiFiUtils::sharedInstanceRelease();
    m_environment.uninstall();
  }
  // Runs the main loop until `count` notifications have arrived.
  bool waitForNotes(size_t count) {
    return SpinMainLoopUntil([&] { return m_notes.size() >= count; });
  }
  const Dictionary* record(size_t index) { return m_notes.at(index).userInfo.get(); }

  DNSSDFake m_fake;
  SimulatedWiFiEnvironment m_environment;
  MXPBrowserSessionRef m_session = nullptr;
  std::vector<wb::NotificationObserverToken> m_tokens;
  std::vector<wb::Notification> m_notes;  // main thread only
  // Stays false after the first note delivered off the main thread, so one check covers the notes
  // so far.
  bool m_onMainThread = true;
};

TEST_F(BrowserSessionTest, RecordCarriesDecodedTXTAndWiFiNameOnTheMainThread) {
  ASSERT_EQ(MXPBrowserSession_StartBrowse(m_session, nullptr), kMXPStatus_NoError);
  // Interface 3 is the link that joined CafeOpen, so the service entry can carry wifiname. The TXT
  // holds no syVs: the 7.9.1 expected below has to be taken from the end of syDs.
  int box = m_fake.addService(3, "Box", "_wavebox._tcp", "local.", "box.local.", 5009,
                              WaveboxTXT("waMA=00:11:22:33:44:55,syWV=120,syFl=0x240,prob=gErA;nDNS;+,syDs=Base Station V7.9.1,raNm=CafeOpen,zzzzz=1"));
  ASSERT_TRUE(waitForNotes(1));
  EXPECT_TRUE(m_onMainThread);
  EXPECT_EQ(m_notes[0].name, kAdded);
  const Dictionary* found = record(0);
  EXPECT_EQ(RecordText(found, "syVs"), "7.9.1");
  EXPECT_EQ(RecordText(found, "waMA"), "00:11:22:33:44:55");
  EXPECT_EQ(found->get("syWV")->asNumber()->int64Value(), 120);
  // The text 0x240 must be read as hexadecimal, which gives 576, while 120 above is decimal.
  EXPECT_EQ(found->get("syFl")->asNumber()->int64Value(), 0x240);
  EXPECT_FALSE(found->get("zzzzz"));
  // The value gErA;nDNS;+ splits into three entries. The "+" stays in the array and also sets
  // hasMoreProblems.
  const wb::Array* problems = found->get("problemArray")->asArray();
  ASSERT_EQ(problems->count(), 3u);
  EXPECT_EQ(problems->at(2)->asString()->str(), "+");
  EXPECT_TRUE(found->get("hasMoreProblems")->asBoolean()->value());
  ASSERT_TRUE(found->get("txt")->asDictionary());
  EXPECT_TRUE(found->get("txt")->asDictionary()->get("syWV"));
  const Dictionary* service = found->get("services")->asArray()->at(0)->asDictionary();
  EXPECT_EQ(RecordText(service, "wifiname"), "CafeOpen");

  // The link goes down: later records lack the network name.
  Ref<Dictionary> status = Dictionary::create();
  status->set(kNetworkLinkManager_LinkChangeKey_IfName, String::create("wlan0"));
  wb::NotificationCenter::Default().post(kWiFiShim_LinkChangeNotification, nullptr, status);
  // This change, not the link change, has to cause the second note: a note posted for the link
  // would still show 7.9.1 in record(1).
  m_fake.setServiceTXT(box, WaveboxTXT("waMA=00:11:22:33:44:55,syWV=120,syVs=7.9.2"));
  ASSERT_TRUE(waitForNotes(2));
  EXPECT_EQ(RecordText(record(1), "syVs"), "7.9.2");
  EXPECT_FALSE(record(1)->get("services")->asArray()->at(0)->asDictionary()->get("wifiname"));

  m_fake.removeService(box);
  ASSERT_TRUE(waitForNotes(3));
  EXPECT_EQ(m_notes[2].name, kRemoved);
}

// The number of browsers is inferred from the order of the notes: a second browser would report
// "Box" again and put that note where "Two" is expected.
TEST_F(BrowserSessionTest, SecondStartKeepsOneBrowser) {
  ASSERT_EQ(MXPBrowserSession_StartBrowse(m_session, nullptr), kMXPStatus_NoError);
  ASSERT_EQ(MXPBrowserSession_StartBrowse(m_session, nullptr), kMXPStatus_NoError);
  m_fake.addService(4, "Box", "_wavebox._tcp", "local.", "box.local.", 5009, WaveboxTXT("waMA=00:11:22:33:44:55"));
  ASSERT_TRUE(waitForNotes(1));
  m_fake.addService(4, "Two", "_wavebox._tcp", "local.", "two.local.", 5009, WaveboxTXT("waMA=00:11:22:33:44:56"));
  ASSERT_TRUE(waitForNotes(2));
  EXPECT_EQ(RecordText(record(1), "name"), "Two");  // one browser: no second note for "Box"
  EXPECT_EQ(MXPBrowserSession_ReconfirmDevice(m_session, record(0)), kMXPStatus_NoError);
}

// A host without a Wi-Fi service lists no Wi-Fi interface: the session still starts.
TEST(BrowserSessionWithoutWiFi, CreateSucceeds) {
  MXPBrowserSessionRef session = nullptr;
  ASSERT_EQ(MXPBrowserSession_Create(kAdded, kRemoved, nullptr, &session), kMXPStatus_NoError);
  EXPECT_EQ(MXPBrowserSession_Release(session), kMXPStatus_NoError);
  WiFiUtils::sharedInstanceRelease();
}

// The version may end a longer text or be the whole text; "Base Station" has none. The null in
// that row stands for an absent syVs, for which RecordText is expected to give an empty string.
TEST(BrowseRecordTXT, DecodesByThePropertyTable) {
  struct { const char* key; const char* value; const char* syVs; } cases[] = {
      {"syDs", "Base Station V7.9.1", "7.9.1"},
      {"syDs", "7.6b3", "7.6b3"},
      {"syDs", "Base Station", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TXTRecordBuilder txt;
    txt.setValue(c.key, c.value);
    std::string bytes = txt.bytes();
    Ref<Dictionary> decoded = MXPBrowseRecord_CreateDecodedTXT(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(RecordText(decoded.get(), "syVs"), c.syVs ? c.syVs : "");
  }
  TXTRecordBuilder txt;
  // The literal puts x\;y in the record. The escaped semicolon does not split, so three entries
  // come out rather than four, and the token of 22 characters is cut to 15.
  txt.setValue("prob", "gErA;averyveryverylongtoken;x\\;y");
  txt.setValue("syVs", "7.9.1");
  txt.setValue("syDs", "Base Station V7.1");
  std::string bytes = txt.bytes();
  Ref<Dictionary> decoded = MXPBrowseRecord_CreateDecodedTXT(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(RecordText(decoded.get(), "syVs"), "7.9.1");  // the device's own version stays
  const wb::Array* problems = decoded->get("problemArray")->asArray();
  ASSERT_EQ(problems->count(), 3u);
  EXPECT_EQ(problems->at(1)->asString()->str(), "averyveryverylo");  // 15 characters survive
  EXPECT_EQ(problems->at(2)->asString()->str(), "x;y");
  EXPECT_FALSE(decoded->get("hasMoreProblems"));
}

// A record of 64 KiB, as any host may send: every item is read, a later item
// of a key replaces an earlier one, and an item that runs past the end ends it.
TEST(BrowseRecordTXT, DecodesEveryItemOfALargeRecord) {
  std::string bytes;
  auto item = [&](const std::string& text) {
    // A TXT item is one length byte and then its text, so a text must stay within 255 bytes. An
    // empty text adds a single zero byte.
    bytes += static_cast<char>(text.size());
    bytes += text;
  };
  size_t lastFlags = 0;
  for (size_t i = 0; bytes.size() < (64u << 10) - 64; ++i) {
    switch (i % 6) {
      case 0: item("syNm=Box " + std::to_string(i)); break;
      case 1: item(""); break;
      case 2: item("syFl"); break;  // bare: no value to decode
      case 3: item("zzzz=1"); break;  // not in the property table
      case 4: item("syFl=" + std::to_string(lastFlags = i)); break;
      case 5: item("syFl=x"); break;  // malformed: the earlier value stays
    }
  }
  item("syNm=Last");
  item("prob=gErA;+");
  item("syDs=Base Station V7.9.1");
  bytes += "\x09syVs=1";  // runs past the end
  Ref<Dictionary> decoded = MXPBrowseRecord_CreateDecodedTXT(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(RecordText(decoded.get(), "syNm"), "Last");
  const wb::Value* flags = decoded->get("syFl");
  ASSERT_TRUE(flags && flags->asNumber());
  EXPECT_EQ(flags->asNumber()->int64Value(), static_cast<int64_t>(lastFlags));
  EXPECT_EQ(RecordText(decoded.get(), "syVs"), "7.9.1");  // from "syDs", not the cut item
  ASSERT_TRUE(decoded->get("problemArray"));
  EXPECT_EQ(decoded->get("problemArray")->asArray()->count(), 2u);
  EXPECT_TRUE(decoded->get("hasMoreProblems"));
  // The exact count also shows that zzzz and the empty items left no entry behind.
  EXPECT_EQ(decoded->count(), 7u);  // syNm, syFl, prob, problemArray, hasMoreProblems, syDs, syVs
}

}  // namespace
