/*
 * Checks the candidate lists by building scan, browse and change-log records in code, passing them
 * through the gathering and filtering calls, and comparing the names that come back in order.
 * Gathering calls run on a worker thread while the test thread waits; the filters are called
 * directly. Scripted assistant answers have to be in place before the worker starts, and counts of
 * questions or progress reports show whether a list came from the cache. Most tests share the
 * fixture's context and target, while two make a context per case so that one case's cached list
 * can't answer the next.
 */
#include "engines/stepbystep/sbs_candidates.h"

#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/mxp/mxp_header.h"
#include "engines/stepbystep/sbs_engine_test_support.h"
#include "host/runtime/clock.h"
#include "testing/basestation_sim/simulated_device.h"

#include <set>

using namespace sbs_test;

namespace {

// An empty `rsn` leaves the record without cipher or AKMs. Together with `privacy` that is how
// these tests spell a WEP network, while {2} stands for WPA2 personal and {1} for 802.1X.
Ref<Dictionary> Scan(const std::string& ssid, const std::string& bssid, Bytes ie, bool privacy,
                     std::vector<int> rsn = {}, int apMode = 2) {
  ScanRecordFields fields;
  fields.ssid = ssid;
  fields.bssid = bssid;
  fields.ie = std::move(ie);
  fields.privacy = privacy;
  fields.apMode = apMode;
  // Cipher and AKMs go in together or not at all, since the legacy security cases depend on
  // neither being present.
  if (!rsn.empty()) {
    fields.rsnCipher = 4;
    fields.rsnAKMs = std::move(rsn);
  }
  return MakeRecord(fields);
}

// The status is 0 whatever the list holds, so an empty array stands for a scan that worked and
// found nothing, not for one that failed.
ScriptedAssistant::Answer ScanAnswer(const Ref<Array>& records) {
  return ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallback_ScanInfoRecords, records}}));
}

// The "name" (browse records), "SSID_STR" (scan records) or "device" (change
// logs) of each entry.
std::vector<std::string> Names(const Array* list) {
  std::vector<std::string> names;
  // A null list is walked as an empty span and gives no names, so a call that left its
  // out-parameter null shows up as a plain mismatch.
  for (const ValuePtr& item : list ? list->items() : std::span<const ValuePtr>()) {
    const Dictionary* record = item->asDictionary();
    // The first key holding a string names the entry. An entry with none of the three is skipped,
    // so the result can be shorter than the list.
    for (const char* key : {"name", "SSID_STR", "device"}) {
      const Value* name = record ? record->get(key) : nullptr;
      if (name && name->asString()) {
        names.push_back(name->asString()->str());
        break;
      }
    }
  }
  return names;
}

// Counts the scripted questions of one kind. Comparing that count after repeated calls is how the
// tests tell a cached list from one gathered again.
size_t Asked(ScriptedAssistant& script, eAssistantCallback selector) {
  size_t count = 0;
  for (const auto& question : script.questions()) count += question.selector == selector;
  return count;
}

// A service of a browse record: seen through Wi-Fi on `wifiName`, or wired
// on the local network when it is empty.
Ref<Dictionary> Service(const std::string& wifiName) {
  // Both kinds of service carry the same domain, so the presence of "wifiname" is all that tells
  // Wi-Fi from wired here.
  auto service = Dict({{"domain", wb::MakeString("local.")}});
  if (!wifiName.empty()) service->set("wifiname", wb::MakeString(wifiName));
  return service;
}

// Alters the record it is given and returns that same record, so it can wrap a record while a list
// is being built.
Ref<Dictionary> WithServices(Ref<Dictionary> record, std::initializer_list<ValuePtr> services) {
  record->set("services", List(services));
  return record;
}

}  // namespace

// Adds to the engine fixture a way to run worker-only calls and a clean-up of the scan dictionary
// that one test plants in the shared Wi-Fi object.
class SBSCandidatesTest : public SBSEngineTest {
 protected:
  void TearDown() override {
    // The shared Wi-Fi object outlives a test. Without this reset the "Old Net" record planted by
    // the narrowing test would still be there for the tests that follow.
    if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) wifi->setUnmergedScanInfoDict(nullptr);
    SBSEngineTest::TearDown();
  }
  // Runs `work` on a worker thread, as the engine's worker would.
  MXPStatus onWorker(const std::function<MXPStatus()>& work) {
    // Blocks until `work` has ended, which is why callers can capture their locals by reference.
    // The status returned is that of `work`; other results travel through the captures.
    Worker worker(work);
    EXPECT_TRUE(worker.waitDone());
    return worker.result();
  }
};

// Runs the call twice per case on one context. In the third case the full scan gives {Home}, the
// host is on Cafe, and the directed scan adds it to make {Home, Cafe}; the second round must find
// that longer list in the cache and ask for neither scan again.
TEST_F(SBSCandidatesTest, TheScanListIsCompletedWithTheCurrentNetworkOnce) {
  auto home = Scan("Home", "02:50:00:00:00:01", {}, true, {2});
  auto cafe = Scan("Cafe", "02:50:00:00:00:02", {}, true, {2});
  const struct {
    const char* name;
    const char* current;  // null: on no network
    std::vector<std::string> expected;
    size_t directedScans;
  } cases[] = {
      {"the list holds the current network", "Home", {"Home"}, 0},
      {"on no network", nullptr, {"Home"}, 0},
      {"the current network is missing", "Cafe", {"Home", "Cafe"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A context of its own for each case: the cache starts empty.
    ScriptedAssistant script;
    StepByStepContextRef context = nullptr;
    ASSERT_EQ(SBSEngine_Create(&context), kMXPStatus_NoError);
    ASSERT_EQ(script.attach(context->assistant), kMXPStatus_NoError);
    script.script(eAssistantCallback_CurrentAssociation, c.current ? OnNetwork(c.current) : OnNoNetwork());
    // Both kinds of scan have an answer in each case, so a directed scan made without need would
    // succeed and be caught by the count below.
    script.script(eAssistantCallback_Scan, ScanAnswer(List({home})));
    script.script(eAssistantCallback_DirectedScan, ScanAnswer(List({cafe})));
    for (int round = 0; round < 2; ++round) {
      Ref<Array> records;
      ASSERT_EQ(onWorker([&] { return _CopyScanRecords(context, &records); }), kMXPStatus_NoError);
      EXPECT_EQ(Names(records.get()), c.expected) << round;
    }
    EXPECT_EQ(Asked(script, eAssistantCallback_Scan), 1u) << "the full scan is cached";
    EXPECT_EQ(Asked(script, eAssistantCallback_DirectedScan), c.directedScans);
    EXPECT_EQ(SBSEngine_Release(context), kMXPStatus_NoError);
  }
}

// The list is seeded through the interface and lacks the host's network, Cafe. The directed scan
// then answers with an empty list, and its -6727 becomes the result of the whole call even though
// a cached list with Home was at hand.
TEST_F(SBSCandidatesTest, ACachedScanListIsUsedAndAFailedDirectedScanIsReturned) {
  ASSERT_EQ(SBSEngine_SetScanRecords(m_context, List({Scan("Home", "02:50:00:00:00:01", {}, true, {2})}).get(),
                                     kSBSScanRecords_Merged),
            kMXPStatus_NoError);
  m_script.script(eAssistantCallback_CurrentAssociation, OnNetwork("Cafe"));
  m_script.script(eAssistantCallback_DirectedScan, ScanAnswer(Array::create()));
  Ref<Array> records;
  EXPECT_EQ(onWorker([&] { return _CopyScanRecords(m_context, &records); }), kMXPStatus_NotFound);
  // Zero full scans shows that the seeded merged list was taken in place of a new scan.
  EXPECT_EQ(Asked(m_script, eAssistantCallback_Scan), 0u);
}

TEST_F(SBSCandidatesTest, TheScanFiltersDropWhatTheOptionsName) {
  // Four of the five records carry this element. "Neighbour" has none, which is what sets it apart
  // once option 1 is added.
  const Bytes ours = DeviceInfoIE(120, 0);
  auto records = List({
      Scan("Neighbour", "02:60:00:00:00:01", {}, true, {2}),          // WPA2 personal of another maker
      Scan("Ad hoc", "02:60:00:00:00:02", ours, true, {2}, 1),       // IBSS
      Scan("Enterprise", "02:60:00:00:00:03", ours, true, {1}),      // 802.1X
      Scan("WEP", "02:60:00:00:00:04", ours, true),                  // legacy security
      Scan("Ours", "02:60:00:00:00:05", ours, true, {2}),
  });
  // The options are bits that add up. With 6 the ad hoc and enterprise records go, adding 8 also
  // drops the WEP one, and adding 1 also drops the record without the device element, which leaves
  // "Ours" alone.
  const struct {
    uint32_t options;
    std::vector<std::string> kept;
  } cases[] = {
      {6, {"Neighbour", "WEP", "Ours"}},
      {6 | 8, {"Neighbour", "Ours"}},
      {6 | 8 | 1, {"Ours"}},
  };
  for (const auto& c : cases) {
    Ref<Array> kept;
    ASSERT_EQ(_CopyFilteredScanRecords(records.get(), c.options, nullptr, &kept), kMXPStatus_NoError) << c.options;
    EXPECT_EQ(Names(kept.get()), c.kept) << c.options;
  }
  Ref<Array> kept;
  // Record 1 is the ad hoc network, and option 2 by itself is enough to drop it. A list that
  // filtering empties gives the same status as one that was empty from the start, while a null
  // list is a bad argument.
  EXPECT_EQ(_CopyFilteredScanRecords(List({ValuePtr::retain(records->at(1))}).get(), 2, nullptr, &kept), kMXPStatus_NotFound);
  EXPECT_EQ(_CopyFilteredScanRecords(Array::create().get(), 0, nullptr, &kept), kMXPStatus_NotFound);
  EXPECT_EQ(_CopyFilteredScanRecords(nullptr, 0, nullptr, &kept), kMXPStatus_BadArgument);
}

// Two records share the target's BSSID. Just the first is taken out, so "Target again" stays, and
// the order of the others is kept.
TEST_F(SBSCandidatesTest, TheTargetsOwnNetworkIsLeftOutOnce) {
  // The target's radio MAC is the BSSID of its own network.
  auto records = List({Scan("Other", "02:60:00:00:00:09", {}, true, {2}),
                       Scan("Target", "02:20:00:00:00:01", {}, true, {2}),
                       Scan("Target again", "02:20:00:00:00:01", {}, true, {2})});
  Ref<Array> kept;
  ASSERT_EQ(_CopyFilteredScanRecords(records.get(), 0, m_target.get(), &kept), kMXPStatus_NoError);
  EXPECT_EQ(Names(kept.get()), (std::vector<std::string>{"Other", "Target again"}));
}

// Sends one list of eight entries through each flag on its own, so that a missing name can be put
// down to a single rule. The rules weigh the records against what the context's target can do, so
// the target and its features are set up first.
TEST_F(SBSCandidatesTest, TheNarrowingRulesLeaveOutWhatTheSetupCannotUse) {
  setTarget();
  BSRef target = _SBSEngine_GetTargetRef(m_context);
  // The target cannot use legacy security and cannot join as a client.
  BSAddFeature(target, MXPCode("noLS"));
  // The WEP base station's network, as the host's last scan saw it.
  auto wepNetwork = Scan("Old Net", "02:70:00:00:00:04", {}, true);
  // The dictionary is keyed by BSSID, and the key equals the radio MAC of the "WEP" browse record
  // below. That links the base station to a scan record with privacy but no RSN data, which marks
  // its network as legacy security.
  WiFiUtils::sharedInstance()->setUnmergedScanInfoDict(Dict({{"02:70:00:00:00:04", wepNetwork}}));

  auto wireless = BrowseRecord("Wireless", "02:70:00:00:00:01", {{"raNm", "Home"}});
  // Has no "raNm", the one thing that separates it from "Wireless", so the wireless-only rule
  // drops it.
  auto wiredOnly = BrowseRecord("No network", "02:70:00:00:00:02");
  auto express = BrowseRecord("Product 3", "02:70:00:00:00:03", {{"raNm", "Home"}}, 3);
  auto product102 = BrowseRecord("Product 102", "02:70:00:00:00:05", {{"raNm", "Home"}}, 102);
  auto wep = BrowseRecord("WEP", "02:70:00:00:00:04", {{"raNm", "Old Net"}});
  // The "raSt" value of 1 marks a base station that has itself joined a network as a client, which
  // the replaceable rule tests against the target's abilities.
  auto client = BrowseRecord("Client", "02:70:00:00:00:06", {{"raNm", "Home"}, {"raSt", "1"}});
  auto targetAgain = BrowseRecord("Target", "02:20:00:00:00:01", {{"raNm", "Home"}});
  // The target's record is both first and last. The first is left out and the last stays, so with
  // no flags seven of the eight entries remain.
  auto all = List({targetAgain, wireless, wiredOnly, express, product102, wep, client, targetAgain});

  // Extendable drops products 3 and 102. Replaceable drops "WEP", since the target has "noLS", and
  // "Client", since the target has no "BSTA" yet.
  const struct {
    const char* name;
    bool wirelessOnly, extendableOnly, replaceableOnly;
    std::vector<std::string> kept;
  } cases[] = {
      {"no narrowing: only the target goes, once", false, false, false,
       {"Wireless", "No network", "Product 3", "Product 102", "WEP", "Client", "Target"}},
      {"wireless only", true, false, false, {"Wireless", "Product 3", "Product 102", "WEP", "Client", "Target"}},
      {"extendable only", false, true, false, {"Wireless", "No network", "WEP", "Client", "Target"}},
      {"replaceable only", false, false, true, {"Wireless", "No network", "Product 3", "Product 102", "Target"}},
  };
  for (const auto& c : cases) {
    Ref<Array> kept;
    ASSERT_EQ(_CopyNarrowedDownBrowseRecords(m_context, all.get(), m_target.get(), c.wirelessOnly, c.extendableOnly,
                                             c.replaceableOnly, nullptr, &kept),
              kMXPStatus_NoError)
        << c.name;
    EXPECT_EQ(Names(kept.get()), c.kept) << c.name;
  }

  // A target that can join as a client replaces the client base station.
  BSAddFeature(target, MXPCode("BSTA"));
  // With "BSTA" alone, _SBSEngine_TargetJoinsOnlyVantoNetworks still looks at the product ID, and
  // from 119 on it wants "sOnc" as well. Adding both makes its answer the same for old and new
  // products.
  BSAddFeature(target, MXPCode("sOnc"));
  Ref<Array> kept;
  // No target record is passed, so nothing is left out as the target, yet the rules still use the
  // abilities of the target held by the context.
  ASSERT_EQ(_CopyNarrowedDownBrowseRecords(m_context, List({client}).get(), nullptr, false, false, true, nullptr, &kept),
            kMXPStatus_NoError);
  EXPECT_EQ(Names(kept.get()), (std::vector<std::string>{"Client"}));
  // The only record has no network name, so the wireless rule leaves nothing and the call reports
  // that instead of handing out an empty list.
  EXPECT_EQ(_CopyNarrowedDownBrowseRecords(m_context, List({wiredOnly}).get(), nullptr, true, false, false, nullptr,
                                           &kept),
            kMXPStatus_NotFound);
  EXPECT_EQ(_CopyNarrowedDownBrowseRecords(m_context, Array::create().get(), nullptr, false, false, false, nullptr,
                                           &kept),
            kMXPStatus_NotFound);
}

// All three flags are off, which leaves the network name as the sole rule. "On Other" was seen
// through Wi-Fi on another network and goes; "Wired" has a local service without a Wi-Fi name and
// stays, although it was never seen on Home.
TEST_F(SBSCandidatesTest, ANetworkNameKeepsBaseStationsSeenOnItOrWired) {
  auto onHome = WithServices(BrowseRecord("On Home", "02:71:00:00:00:01"), {Service("Home")});
  auto onOther = WithServices(BrowseRecord("On Other", "02:71:00:00:00:02"), {Service("Other")});
  auto wired = WithServices(BrowseRecord("Wired", "02:71:00:00:00:03"), {Service("")});
  Ref<Array> kept;
  ASSERT_EQ(_CopyNarrowedDownBrowseRecords(m_context, List({onHome, onOther, wired}).get(), nullptr, false, false,
                                           false, wb::MakeString("Home").get(), &kept),
            kMXPStatus_NoError);
  EXPECT_EQ(Names(kept.get()), (std::vector<std::string>{"On Home", "Wired"}));
}

// Two of the four remote records carry the router's WAN MAC, so the router's local record appears
// twice. The one without a WAN MAC and the one with an unknown address add nothing and do not end
// the search.
TEST_F(SBSCandidatesTest, EveryRemoteRecordBringsItsLocalRecord) {
  auto local = List({BrowseRecord("Unrelated", "02:80:00:00:00:01"),
                     BrowseRecord("Router", "02:80:00:00:00:02", {{"waMA", "02:80:00:00:00:00"}})});
  auto remote = List({BrowseRecord("Remote 1", "02:81:00:00:00:01", {{"waMA", "02:80:00:00:00:00"}}),
                      BrowseRecord("No WAN MAC", "02:81:00:00:00:02"),
                      BrowseRecord("Remote 2", "02:81:00:00:00:03", {{"waMA", "02:80:00:00:00:00"}}),
                      BrowseRecord("Unknown", "02:81:00:00:00:04", {{"waMA", "02:8F:00:00:00:00"}})});
  Ref<Array> seen;
  ASSERT_EQ(_CopyLocalRecordsSeenRemotely(remote.get(), local.get(), &seen), kMXPStatus_NoError);
  EXPECT_EQ(Names(seen.get()), (std::vector<std::string>{"Router", "Router"}));
  // Entry 1 is the remote record without a WAN MAC; alone it gives no match, which is reported as
  // not found.
  EXPECT_EQ(_CopyLocalRecordsSeenRemotely(List({ValuePtr::retain(remote->at(1))}).get(), local.get(), &seen), kMXPStatus_NotFound);
  EXPECT_EQ(_CopyLocalRecordsSeenRemotely(remote.get(), Array::create().get(), &seen), kMXPStatus_NotFound);
  EXPECT_EQ(_CopyLocalRecordsSeenRemotely(nullptr, local.get(), &seen), kMXPStatus_BadArgument);
}

// Entries are matched on "macAddress"; "device" is there to name them in the comparison. Of the
// two entries with the target's address the first goes and "Target later" stays.
TEST_F(SBSCandidatesTest, TheTargetsChangeLogIsLeftOutOnce) {
  auto entry = [](const char* mac, const char* device) {
    return Dict({{"macAddress", wb::MakeString(mac)}, {"device", wb::MakeString(device)}});
  };
  auto logs = List({entry("02:90:00:00:00:01", "Office"), entry("02:20:00:00:00:01", "Target"),
                    entry("02:90:00:00:00:02", "Attic"), entry("02:20:00:00:00:01", "Target later")});
  Ref<Array> kept;
  ASSERT_EQ(_CopyChangeLogsWithoutTarget(logs.get(), m_target.get(), &kept), kMXPStatus_NoError);
  EXPECT_EQ(Names(kept.get()), (std::vector<std::string>{"Office", "Attic", "Target later"}));

  EXPECT_EQ(_CopyChangeLogsWithoutTarget(List({ValuePtr::retain(logs->at(1))}).get(), m_target.get(), &kept), kMXPStatus_NotFound);
  // The status equals that of an emptied list but comes from elsewhere: the look-up of
  // "macAddress" fails and its own status is passed on.
  EXPECT_EQ(_CopyChangeLogsWithoutTarget(List({Dict({{"device", wb::MakeString("No MAC")}})}).get(), m_target.get(),
                                         &kept),
            kMXPStatus_NotFound);
  EXPECT_EQ(_CopyChangeLogsWithoutTarget(logs.get(), nullptr, &kept), kMXPStatus_BadArgument);
  EXPECT_EQ(_CopyChangeLogsWithoutTarget(Array::create().get(), m_target.get(), &kept), kMXPStatus_NotFound);
}

TEST_F(SBSCandidatesTest, BrowseRecordsAreGatheredOncePerNetwork) {
  auto found = List({BrowseRecord("Found", "02:A0:00:00:00:01")});
  // Has to be scripted before the cache is written. Browse records are filed under the host's
  // current network, so both the write and the read ask for it, and both must get "Home" to meet
  // at the same entry.
  m_script.script(eAssistantCallback_CurrentAssociation, OnNetwork("Home"));
  Ref<Array> cached = List({BrowseRecord("Cached", "02:A0:00:00:00:02")});
  // Even the cache write runs on a worker here, because for this key it puts a question to the
  // assistant.
  ASSERT_EQ(onWorker([&] { return _SetCacheValue(m_context, kSBSCacheKey_BrowseRecords, cached.get()); }), 0);
  Ref<Array> records;
  // Passing true for `justJoined` would bring the pause of 8 seconds if the call went past the
  // cache.
  ASSERT_EQ(onWorker([&] { return _CopyBrowseRecords(m_context, true, &records); }), kMXPStatus_NoError);
  // Compares pointers, not contents: the stored array itself has to come back.
  EXPECT_EQ(records.get(), cached.get()) << "no pause and no browse";
  EXPECT_EQ(m_script.reportCount(), 0u);
}

TEST_F(SBSCandidatesTest, TheTargetsRemoteBrowseIsGatheredOnceAndTellsWhatItSees) {
  setTarget();
  // What the target saw on its WAN side: a router whose WAN MAC is its second address.
  auto remote = List({BrowseRecord("Router", "02:B0:00:00:00:01", {{"waMA", "02:B0:00:00:00:00"}})});
  // Written straight from the test thread. Only the browse records key depends on the current
  // network, so this write asks nothing.
  ASSERT_EQ(_SetCacheValue(m_context, kSBSCacheKey_TargetRemoteBrowseRecords, remote.get()), kMXPStatus_NoError);
  Ref<Array> records;
  ASSERT_EQ(onWorker([&] { return _CopyTargetRemoteBrowseRecords(m_context, &records); }), kMXPStatus_NoError);
  EXPECT_EQ(records.get(), remote.get());
  EXPECT_EQ(m_script.reportCount(), 0u) << "no browse";

  // The record's WAN MAC is compared with the addresses of the remote record, radio as well as
  // WAN, so the second case is seen too. The fourth has the router's WAN MAC as its own radio
  // address but no "waMA", and is not seen.
  const struct {
    const char* name;
    Ref<Dictionary> record;
    bool seen;
  } cases[] = {
      {"its WAN MAC", BrowseRecord("Router here", "02:B1:00:00:00:01", {{"waMA", "02:B0:00:00:00:00"}}), true},
      {"its radio MAC as WAN MAC", BrowseRecord("Radio", "02:B1:00:00:00:02", {{"waMA", "02:B0:00:00:00:01"}}), true},
      {"another WAN MAC", BrowseRecord("Other", "02:B1:00:00:00:03", {{"waMA", "02:BF:00:00:00:00"}}), false},
      {"no WAN MAC", BrowseRecord("No WAN", "02:B0:00:00:00:00"), false},
      {"no record", nullptr, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so a look-up that never ran can't pass by
    // chance.
    bool seen = !c.seen;
    onWorker([&] {
      seen = _IsSeenFromTargetWAN(m_context, c.record.get());
      return kMXPStatus_NoError;
    });
    EXPECT_EQ(seen, c.seen) << c.name;
  }
}

// The target's remote browse, answered by a simulated device that browses
// its WAN side when it has "rbjr" and sees one base station there.
TEST_F(SBSCandidatesTest, TheTargetsRemoteBrowseIsAskedOfTheDevice) {
  ManualClock clock;
  const struct {
    const char* name;
    bool canBrowse;
    MXPStatus status;
    size_t found;
  } cases[] = {
      {"a device that browses its WAN side", true, kMXPStatus_NoError, 1},
      {"a device that cannot", false, kMXPStatus_Unsupported, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wb::testing::SimConfig config;
    config.password = MXPDefaultDevicePassword();
    wb::testing::SimulatedDevice device(config);
    // The "rbjr" feature is the one difference between the two cases; the rest of the device and
    // the event it would report are the same.
    ASSERT_EQ(device.init("basestation_dualband", c.canBrowse ? std::initializer_list<const char*>{"rbjr"}
                                                              : std::initializer_list<const char*>{}),
              kMXPStatus_NoError);
    constexpr char kUUID[] = "6F1C2D3E-0000-4000-8000-00AABBCC0002";
    // The event and the device's browse must carry the same UUID, so both take it from one
    // constant.
    auto event = wb::testing::SimRemoteBrowseEvent(kUUID, "02:C0:00:00:00:01", "", {"wan"});
    const Value* data = event->get("MXPRemoteHailnet")->asDictionary()->get("eventData");
    // Adds a WAN MAC to the event's TXT data before the device gets it. The look-up at the end of
    // the test matches on this address.
    const_cast<Dictionary*>(data->asDictionary()->get("txt")->asDictionary())
        ->set("waMA", wb::MakeString("02:C0:00:00:00:00"));
    device.sim.setRemoteBrowse({kUUID, {event}, false});

    ScriptedAssistant script;
    StepByStepContextRef context = nullptr;
    ASSERT_EQ(SBSEngine_Create(&context), kMXPStatus_NoError);
    ASSERT_EQ(script.attach(context->assistant), kMXPStatus_NoError);
    wb::testing::SimBrowseRecordFields fields;
    fields.radioMAC = "02:C1:00:00:00:01";
    auto target = wb::testing::SimDevice_CopyBrowseRecord(device.sim.address(), fields);
    // The target record holds the simulated device's address, so setting it is what directs the
    // browse to that device.
    ASSERT_EQ(SBSEngine_SetTargetBaseAndSettings(context, target.get(), nullptr), kMXPStatus_NoError);
    // The second round tells the cases apart: a list that was found is served from the cache,
    // while a refusal stores nothing and the device is looked at again.
    for (int round = 0; round < 2; ++round) {
      Ref<Array> records;
      Worker worker([&] { return _CopyTargetRemoteBrowseRecords(context, &records); });
      // The browse collects for 2 seconds of the test clock.
      for (int tick = 0; tick < 100 && !worker.done(); ++tick) {
        // Each tick first gives the worker up to 100 ms of real time with the main loop running,
        // and moves the clock one second if it has not finished. The cap of 100 ticks keeps a
        // stuck worker from looping here for good.
        if (!SpinMainLoopPollingUntil([&] { return worker.done(); }, std::chrono::milliseconds(100)))
          clock.advance(std::chrono::seconds(1));
      }
      ASSERT_TRUE(worker.waitDone());
      EXPECT_EQ(worker.result(), c.status) << round;
      EXPECT_EQ(records ? records->count() : 0u, c.found) << round;
    }
    // Reports may still be queued on the main loop when the worker ends, so they are delivered
    // before the script's list is read.
    EXPECT_TRUE(DrainMainLoop());
    std::vector<uint32_t> selectors;
    for (const auto& report : script.reports()) selectors.push_back(report.selector);
    // Browse start and stop around each look; a list found is looked for once.
    const std::vector<uint32_t> once = {eBSConfigurationProgressSelector_BrowseStart,
                                        eBSConfigurationProgressSelector_BrowseComplete};
    // Two rounds that both go to the device give start, complete, start, complete; a cached second
    // round leaves just the first pair.
    std::vector<uint32_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(selectors, c.found ? once : twice);
    if (c.found) {
      // The router's radio MAC ends in 05 and the one in the event in 01, so a match can come only
      // from the WAN MAC added above.
      auto router = BrowseRecord("Router", "02:C0:00:00:00:05", {{"waMA", "02:C0:00:00:00:00"}});
      bool seen = false;
      Worker look([&] {
        seen = _IsSeenFromTargetWAN(context, router.get());
        return kMXPStatus_NoError;
      });
      ASSERT_TRUE(look.waitDone());
      EXPECT_TRUE(seen);
    }
    // Released while the script and the simulated device still exist, since the context calls on
    // both until it has let go of them.
    EXPECT_EQ(SBSEngine_Release(context), kMXPStatus_NoError);
  }
}
