// What the engines rely on of the layers below, one behaviour per test.
#include "core/platform/localized_strings.h"
#include "core/platform/user_contact_names.h"
#include "core/platform/user_contact_names_internal.h"
#include "core/values/cf_build_format.h"
#include "core/values/cf_dictionary_snapshot.h"
#include "core/values/cf_typed_value.h"
#include "core/values/property_list_file.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_device_services.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bs_radios.h"
#include "device/discovery/discovery_test_support.h"
#include "device/discovery/mxp_browser_session.h"
#include "engines/assistant/bs_assistant.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using wb::Dictionary;
using wb::Ref;

// The result is borrowed from value, which must outlive it. Tests dereference it directly, so each
// asserts the build status first.
const Dictionary* _Dict(const wb::ValuePtr& value) { return value ? value->asDictionary() : nullptr; }

TEST(EngineContracts, BuilderLeavesOutNoneCopiesDeepAndLetsLaterEntriesWin) {
  wb::ValuePtr built;
  // The adjacent literals join with no separator between entries. A null passed for %O drops its
  // entry: key a disappears and the list keeps only the 2, hence a count of 1.
  ASSERT_EQ(CFCreateWithFormat(&built, "{a=%O" "b=%i" "list=[%O%i]}", nullptr, 1, nullptr, 2), 0);
  EXPECT_FALSE(_Dict(built)->contains("a"));
  EXPECT_EQ(_Dict(built)->get("list")->asArray()->count(), 1u);

  wb::ValuePtr inner;
  ASSERT_EQ(CFCreateWithFormat(&inner, "{name=%s}", "Home"), 0);
  // Freezing the source makes the mutability check below meaningful: a mutable result can only be
  // a fresh copy made by %#O, not the shared original.
  inner->freeze();
  wb::ValuePtr copied;
  ASSERT_EQ(CFCreateWithFormat(&copied, "{copy=%#O}", inner.get()), 0);
  const wb::Value* copy = _Dict(copied)->get("copy");
  EXPECT_NE(copy, inner.get());
  EXPECT_TRUE(copy->isMutable());
  EXPECT_TRUE(copy->equals(*inner));

  wb::ValuePtr first, second, merged;
  ASSERT_EQ(CFCreateWithFormat(&first, "{k=%i" "only=%i}", 1, 1), 0);
  ASSERT_EQ(CFCreateWithFormat(&second, "{k=%i}", 2), 0);
  // %##O merges the entries of a dictionary into the enclosing one. Here k is 0, then 1 from
  // first, then 2 from second, while only survives because second has no such key.
  ASSERT_EQ(CFCreateWithFormat(&merged, "{k=%i%##O%##O}", 0, first.get(), second.get()), 0);
  EXPECT_TRUE(wb::ValueEquals(_Dict(merged)->get("k"), wb::MakeNumber(2).get()));
  EXPECT_TRUE(_Dict(merged)->contains("only"));
}

TEST(EngineContracts, AnAbsentKeyPathIsNotFoundAndBothAbsentStatusesAreNotThere) {
  wb::ValuePtr settings;
  ASSERT_EQ(CFCreateWithFormat(&settings, "{WiFi={radios=[{raNm=%s}]}}", "Home"), 0);
  // A value no lookup would produce, so the check after both failures shows that the output is
  // left untouched.
  int32_t channel = 7;
  // The trailing 0 fills the [*], so this reaches an existing radio that lacks raCh. The next path
  // breaks off earlier, at guest, and has to give the same status.
  EXPECT_EQ(CFDictionaryGetTypedValue(settings.get(), &channel, "WiFi.radios.[*].raCh:int", 0), kMXPStatus_NotFound);
  EXPECT_EQ(CFDictionaryGetTypedValue(settings.get(), &channel, "WiFi.guest.raCh:int"), kMXPStatus_NotFound);
  EXPECT_EQ(channel, 7);
  // A value of the wrong kind is present but unusable, so it must not count as not there; nor does
  // success.
  const struct {
    MXPStatus status;
    bool notThere;
  } cases[] = {{kMXPStatus_NotFound, true}, {kMXPStatus_Absent, true}, {kMXPStatus_NoError, false},
               {kMXPStatus_WrongKind, false}, {kMXPStatus_MissingOrWrongType, false}};
  for (const auto& c : cases) EXPECT_EQ(BSAssistant_IsNotThere(c.status), c.notThere) << c.status;
}

TEST(EngineContracts, TheSnapshotWalkSurvivesChangesToTheDictionary) {
  auto dictionary = Dictionary::create();
  for (const char* key : {"a", "b", "c"}) dictionary->set(key, wb::MakeString(key));
  CFDictionarySnapshotRef snapshot = nullptr;
  ASSERT_EQ(CFDictionarySnapshot_Create(dictionary.get(), &snapshot), 0);
  CFDictionarySnapshotPtr owned(snapshot);
  std::string walked;
  wb::Value* key = nullptr;
  wb::Value* value = nullptr;
  // The first pass already empties the dictionary, so b and c can only come from references the
  // snapshot holds itself. The later key d must not show up, and the order stays that of
  // insertion.
  while (CFDictionarySnapshot_Next(snapshot, &key, &value)) {
    walked += key->asString()->str() + value->asString()->str();
    dictionary->removeAll();
    dictionary->set("d", wb::MakeString("d"));
  }
  EXPECT_EQ(walked, "aabbcc");
  CFDictionarySnapshotRef none = nullptr;
  EXPECT_EQ(CFDictionarySnapshot_Create(wb::MakeString("x").get(), &none), kMXPStatus_WrongKind);
}

TEST(EngineContracts, PropertyListFilesAreReadAsCFB0First) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("engine-contracts-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  wb::ValuePtr value;
  ASSERT_EQ(CFCreateWithFormat(&value, "{name=%s" "list=[%i]}", "Home", 1), 0);
  const std::string cfb0 = (dir / "settings.cfb0").string(), xml = (dir / "settings.xml").string(),
                    other = (dir / "other.txt").string();
  ASSERT_EQ(CFPropertyListWriteToFile(*value, "cflbinary", cfb0.c_str()), 0);
  ASSERT_EQ(CFPropertyListWriteToFile(*value, "xml1", xml.c_str()), 0);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(other) << "neither of them";
  // CFB0 always reads with mutable containers; the property-list reader
  // follows the mutability asked for.
  wb::ValuePtr fromCFB0, fromXML, fromOther;
  ASSERT_EQ(CFPropertyListReadFromFile(cfb0.c_str(), wb::Mutability::Immutable, &fromCFB0), 0);
  EXPECT_TRUE(fromCFB0->equals(*value));
  EXPECT_TRUE(fromCFB0->isMutable());
  ASSERT_EQ(CFPropertyListReadFromFile(xml.c_str(), wb::Mutability::Immutable, &fromXML), 0);
  EXPECT_TRUE(fromXML->equals(*value));
  EXPECT_FALSE(fromXML->isMutable());
  EXPECT_EQ(CFPropertyListReadFromFile(other.c_str(), wb::Mutability::Immutable, &fromOther),
            kMXPStatus_UnsupportedFormat);
  // A file that cannot be opened reports the plain errno value, unlike a readable file in neither
  // format, which gets a kMXPStatus code.
  EXPECT_EQ(CFPropertyListReadFromFile((dir / "missing").c_str(), wb::Mutability::Immutable, &fromOther), ENOENT);
  std::filesystem::remove_all(dir);
}

// Runs the shared WiFiUtils against a simulated radio and a clock moved by hand, and collects the
// join and scan completions. The tests must spin the main loop to receive them.
class WiFiUtilsContract : public ::testing::Test {
 protected:
  void SetUp() override {
    BSDeviceServices_Register();
    // Installed before the shared instance is requested below, so that the instance finds the
    // simulated radio from the start.
    ASSERT_EQ(m_environment.install(), 0);
    for (const char* name : {kWiFiUtils_JoinCompleteNotification, kWiFiUtils_ScanCompleteNotification}) {
      m_tokens.push_back(wb::NotificationCenter::Default().addObserver(
          name, nullptr, Executor(), [this](const wb::Notification& note) {
            // Accumulates with &&, so a single delivery off the main thread leaves it false for
            // the rest of the test.
            m_onMainThread = m_onMainThread && MainLoop_IsMainThread();
            m_notes.push_back(note);
          }));
    }
    m_utils = WiFiUtils::sharedInstance();
  }
  void TearDown() override {
    // The instance goes first, while its observers and its environment still exist. The observers
    // capture this, so they must be removed before the fixture is destroyed.
    WiFiUtils::sharedInstanceRelease();
    for (auto token : m_tokens) wb::NotificationCenter::Default().removeObserver(token);
    m_environment.uninstall();
  }

  // Declared ahead of the environment, so it is constructed before it and destroyed after it.
  ManualClock m_clock;
  SimulatedWiFiEnvironment m_environment;
  std::vector<wb::NotificationObserverToken> m_tokens;
  std::vector<wb::Notification> m_notes;  // main thread
  bool m_onMainThread = true;
  WiFiUtils* m_utils = nullptr;
};

TEST_F(WiFiUtilsContract, BusyWhileOneRunsUnsupportedWithWiFiOffCompletionsOnTheMainThread) {
  std::vector<Ref<Dictionary>> records;
  const std::string home = "HomeNet";
  // Scans on the simulated interface directly, which yields a record to join without starting a
  // worker in WiFiUtils.
  ASSERT_EQ(m_environment.radio->defaultInterface()->scan(&home, &records), 0);
  ASSERT_FALSE(records.empty());
  // Both calls are refused for their null record and must leave nothing running, or the real join
  // below would not return 0.
  EXPECT_EQ(m_utils->scanInfoViaDirectedScanAsyncWifiTypeRetries(nullptr, kWiFiType_Both, 1), kMXPStatus_BadArgument);
  EXPECT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(nullptr, nullptr, 0), kMXPStatus_BadArgument);

  // The join stays pending because the manual clock stands still, which gives the three calls
  // after it a dependable busy state.
  ASSERT_EQ(m_utils->joinNetworkWithScanInfoAsyncPasswordRememberChoice(records[0].get(),
                                                                        wb::MakeString("home-pass-1").get(), 0),
            0);
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_InUse);
  EXPECT_EQ(m_utils->clearScanCacheSync(), kMXPStatus_InUse);
  EXPECT_EQ(m_utils->dissassociateSync(), kMXPStatus_InUse);
  // The clock may move only once the worker is waiting on it. An earlier advance could pass before
  // the wait began and leave the join pending for good.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  m_clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !m_notes.empty(); }));
  EXPECT_TRUE(m_onMainThread);
  EXPECT_EQ(m_notes[0].name, kWiFiUtils_JoinCompleteNotification);
  // The notification can arrive before the worker has finished. Without this wait the calls below
  // could still answer InUse instead of Unsupported.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_utils->runningWorkerCount() == 0; }));

  m_environment.radio->setPower(false);
  // The power change reaches WiFiUtils with a delay, so wait until it reports the radio as off
  // before checking the refusals.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !m_utils->waveboxIsOn(); }));
  EXPECT_EQ(m_utils->asyncWiFiScan(true), kMXPStatus_Unsupported);
  EXPECT_EQ(m_utils->clearScanCacheSync(), kMXPStatus_Unsupported);
  EXPECT_EQ(m_utils->dissassociateSync(), kMXPStatus_Unsupported);
}

TEST(EngineContracts, LocalizedStringsAnswerTheKeyWhenItIsMissing) {
  EXPECT_EQ(LocString_FromTable("noSuchKey.forTheEngines", "WaveboxSettings")->str(), "noSuchKey.forTheEngines");
  EXPECT_EQ(LocString_FromTable("keychainBaseStationType", "NoSuchTable")->str(), "keychainBaseStationType");
  // Shows that the key does exist in the right table, so the line above really tests a missing
  // table and not a missing key.
  EXPECT_NE(LocString_FromTable("keychainBaseStationType", "WaveboxSettings")->str(), "keychainBaseStationType");
}

TEST(EngineContracts, PropertyCodesComeFromTextsOfExactlyFourBytes) {
  // The first character lands in the highest byte: r, a, N, m are 72, 61, 4E, 6D. In the next text
  // the trailing space counts as the fourth byte, 20.
  EXPECT_EQ(BSGetPropertyCodeFromString("raNm"), 0x72614E6Du);
  EXPECT_EQ(BSGetPropertyCodeFromString("WBL "), 0x57424C20u);
  // Empty, too short, too long and a whole key path all give 0, which therefore serves as the mark
  // for no code; the reverse call returns null for it.
  for (const char* text : {"", "raN", "raNmX", "WiFi.radios.[*].raNm"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(BSGetPropertyCodeFromString(text), 0u);
  }
  EXPECT_EQ(BSGetPropertyCodeFromString(nullptr), 0u);
  EXPECT_EQ(BSCreateStringFromPropertyCode(0x72614E6D)->str(), "raNm");
  EXPECT_FALSE(BSCreateStringFromPropertyCode(0));
}

// The device model's radio paths and the setting keys of the settings layer
// are one text.
TEST(EngineContracts, RadioKeyPathsFitTwentyOneBytesAndMatchTheSettingKeys) {
  // Index -1 stands for the wildcard [*]; other indexes are written as digits.
  struct {
    int index;
    const char* path;
  } cases[] = {{-1, "WiFi.radios.[*].raNm"}, {0, "WiFi.radios.[0].raNm"}, {1, "WiFi.radios.[1].raNm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Exactly enough for these paths: 20 characters, such as WiFi.radios.[1].raNm, plus the
    // terminating zero.
    char buffer[21];
    EXPECT_STREQ(BSBuildRadioKeyPath(buffer, sizeof(buffer), c.index, MXPCode("raNm")), c.path);
    EXPECT_EQ(BSSettingKeyForRadio(MXPCode("raNm"), c.index)->str(), c.path);
  }
  // One byte short of what the path needs. The buffer must keep its old text rather than receive a
  // truncated path, which would name a different setting.
  char small[20] = "untouched";
  EXPECT_STREQ(BSBuildRadioKeyPath(small, sizeof(small), 1, MXPCode("raNm")), "untouched");
}

// A discovery session over the in-process DNS-SD records; torn down in order
// however the test ends.
class BrowseRecordContract : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index 4 has to match the one passed to addService, so that the service appears on a
    // known interface.
    m_fake.addInterface(4, "en4");
    ASSERT_EQ(m_environment.install(), 0);
    m_token = wb::NotificationCenter::Default().addObserver(
        "contracts.added", nullptr, Executor(), [this](const wb::Notification& note) { m_notes.push_back(note); });
    ASSERT_EQ(MXPBrowserSession_Create("contracts.added", "contracts.removed", "contracts", &m_session), 0);
  }
  void TearDown() override {
    MXPBrowserSession_StopBrowse(m_session);
    MXPBrowserSession_ReconfirmDevice(m_session, Dictionary::create().get());  // returns once the stop has run
    // The session is released before its observer is removed and before the simulated environment
    // underneath it is uninstalled.
    MXPBrowserSession_Release(m_session);
    wb::NotificationCenter::Default().removeObserver(m_token);
    WiFiUtils::sharedInstanceRelease();
    m_environment.uninstall();
  }

  // Declared first, so the fake records are destroyed after the other members.
  DNSSDFake m_fake;
  SimulatedWiFiEnvironment m_environment;
  wb::NotificationObserverToken m_token = 0;
  MXPBrowserSessionRef m_session = nullptr;
  std::vector<wb::Notification> m_notes;  // main thread
};

TEST_F(BrowseRecordContract, TXTKeysAreCopiedToTheTopLevel) {
  // Browsing starts before the service is added, so the record arrives as a live addition.
  ASSERT_EQ(MXPBrowserSession_StartBrowse(m_session, nullptr), 0);
  m_fake.addService(4, "Box", "_wavebox._tcp", "local.", "box.local.", 5009,
                    WaveboxTXT("waMA=00:11:22:33:44:55,raMA=00:11:22:33:44:56,raM2=00:11:22:33:44:57,syWV=120"));
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !m_notes.empty(); }));
  // Borrowed from the stored note, which keeps the record alive for the rest of the test.
  const Dictionary* record = m_notes[0].userInfo.get();
  const Dictionary* txt = record->get("txt")->asDictionary();
  for (const char* key : {"waMA", "raMA", "raM2", "syWV"}) {
    EXPECT_TRUE(record->get(key) && wb::ValueEquals(record->get(key), txt->get(key))) << key;
  }
  // The loop only compares the two levels with each other; this pins one value to the text that
  // was announced.
  EXPECT_EQ(RecordText(record, "raM2"), "00:11:22:33:44:57");
}

// 0 once loaded (now or before); -6703 on the main thread until a load on
// another thread; -6709, never -6719, when two loads race.
TEST(EngineContracts, ContactNamesLoadOnWorkersAndRefuseARacingLoad) {
  // Drops names loaded earlier in the process. With those still present, the main-thread call
  // below would return 0 instead of being refused.
  UserContactNames_Release();
  std::atomic<bool> inside{false}, letGo{false};
  // The source reports that it has been entered and then blocks until letGo, so the first load is
  // certain to be in progress when the second one starts.
  _UserContactNames_SetSourceForTesting([&] {
    inside = true;
    while (!letGo) std::this_thread::yield();
    return UserContactCard{std::string("Ada"), std::string("Lovelace"), std::nullopt};
  });
  EXPECT_EQ(UserContactNames_Load(), kMXPStatus_OnMainThread);
  // Starts at 1, which is none of the expected results, so a load that never stored its status
  // cannot pass as success.
  std::atomic<MXPStatus> first{1};
  std::thread loader([&] { first = UserContactNames_Load(); });
  while (!inside) std::this_thread::yield();
  MXPStatus racing = 1;
  // Joined while the first load is still held, so the racing call must return at once; if it
  // waited for its turn, the test would hang here.
  std::thread([&] { racing = UserContactNames_Load(); }).join();
  EXPECT_EQ(racing, kMXPStatus_Busy);
  letGo = true;
  loader.join();
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(UserContactNames_Load(), 0);  // the main thread, after a load
  MXPStatus again = 1;
  std::thread([&] { again = UserContactNames_Load(); }).join();
  EXPECT_EQ(again, 0);
  // The source captures locals of this test by reference, so it must be taken out before they go
  // out of scope.
  _UserContactNames_SetSourceForTesting(nullptr);
  UserContactNames_Release();
}

}  // namespace
