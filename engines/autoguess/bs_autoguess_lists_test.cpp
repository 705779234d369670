// The candidate lists of the recommendation engine: filters over browse and
// scan records, the picks among candidates, base stations behind a WAN
// port, directed scans, the host's preferred networks, joins with a browse
// and the user's choice. Base stations' settings are put straight into the
// cache of the guess (records without a "name" are never read from a
// device); the assistant is a scripted interface answered while the list
// functions run on a worker.
#include "engines/autoguess/bs_autoguess_lists.h"

#include "core/wifi/wifi_scan_info.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_facts.h"
#include "host/runtime/clock.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/network_world/network_world.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using autoguess_test::Dict;
using autoguess_test::List;
using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

constexpr uint32_t kUnconfigured = kBSAutoGuessTXTFlag_Unconfigured;
constexpr uint32_t kWANLink = kBSAutoGuessTXTFlag_WANLink;
constexpr uint32_t kRestoreProfile = kBSAutoGuessTXTFlag_RestoreProfile;

// A browse record without a "name": the engine never reads its device.
Ref<Dictionary> Base(const char* mac, uint32_t flags = 0, uint32_t product = 120, const char* mac2 = nullptr,
                     const char* networkName = nullptr) {
  auto txt = Dictionary::create();
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("syWV", wb::MakeNumber(product));
  txt->set("syFl", wb::MakeNumber(flags));
  txt->set("raMA", wb::MakeString(mac));
  // A second radio address is what the tests use to make a dual-band base station.
  if (mac2) txt->set("raM2", wb::MakeString(mac2));
  if (networkName) txt->set("raNm", wb::MakeString(networkName));
  auto record = Dictionary::create();
  // The TXT entries stand both at the top level and under "txt", so a reader of either form finds
  // the same values. A test that changes one of them later has to do so in both places, as
  // withAddress below does.
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  return record;
}

// What a scan record is made from. The defaults give a configured, secured 2.4 GHz network, so
// Scan({"Home"}) passes the filters and a test names just the fields that differ. Records that
// keep the default share one BSSID, so tests that match by address set their own.
struct Net {
  std::string ssid;
  std::string bssid = "02:90:00:00:00:01";
  int channel = 6;
  Bytes ie = DeviceInfoIE(120, 0);
  std::vector<int> rsn = {2};  // WPA2 personal; empty: open
  std::vector<int> wpa = {};
  int apMode = 2;
  bool wep = false;  // privacy without WPA elements
};

Ref<Dictionary> Scan(const Net& net) {
  ScanRecordFields fields;
  fields.ssid = net.ssid;
  fields.bssid = net.bssid;
  fields.channel = net.channel;
  fields.ie = net.ie;
  fields.apMode = net.apMode;
  // Privacy follows from the security fields, so a record is open when it has no RSN, no WPA and
  // no `wep`. `wep` alone gives privacy without either element, which is how the tests make legacy
  // security.
  fields.privacy = net.wep || !net.rsn.empty() || !net.wpa.empty();
  if (!net.rsn.empty()) {
    fields.rsnCipher = 4;
    fields.rsnAKMs = net.rsn;
  }
  if (!net.wpa.empty()) {
    fields.wpaCipher = 2;
    fields.wpaAKMs = net.wpa;
  }
  return MakeRecord(fields);
}

std::vector<std::string> Names(const Array* records) {
  std::vector<std::string> names;
  if (!records) return names;
  for (const auto& item : *records) {
    const Dictionary* record = item->asDictionary();
    const wb::Value* name = record ? record->get("SSID_STR") : item.get();
    names.push_back(name && name->asString() ? name->asString()->str() : "<none>");
  }
  return names;
}

std::vector<std::string> MACs(const Array* records) {
  std::vector<std::string> macs;
  if (!records) return macs;
  for (const auto& item : *records) macs.push_back(autoguess_test::Text(item->asDictionary(), "raMA"));
  return macs;
}

// The settings of a configured base station that the tests on cached
// settings read: network mode, NAT and the guest network, features.
struct Facts {
  int32_t radioState = 0;  // 0 creates a network, 1 joins one
  bool nat = false;
  bool guest = false;
  std::vector<const char*> features;
  const char* networkName = "Home";
};

// Builds a settings dictionary with one radio and one guest network inside it, the shape the tests
// put in the cache instead of reading a device.
Ref<Dictionary> Settings(const char* mac, const Facts& facts) {
  auto guest = Dict({{"Mode", wb::MakeNumber(6)}, {"Enabled", wb::MakeBoolean(facts.guest)}});
  auto radio = Dict({{"raSt", wb::MakeNumber(facts.radioState)},
                     {"raNm", wb::MakeString(facts.networkName)},
                     {"vaps", List({guest})}});
  std::vector<uint8_t> codes;
  // The codes are laid end to end, four bytes each and without a terminator: {"noLS"} gives 6e 6f
  // 4c 53. A code must therefore have at least four characters.
  for (const char* code : facts.features) codes.insert(codes.end(), code, code + 4);
  return Dict({{"raMA", wb::MakeString(mac)},
               {"raNA", wb::MakeBoolean(facts.nat)},
               {"WiFi", Dict({{"radios", List({radio})}})},
               {"feat", wb::Data::create(std::move(codes))}});
}

// Calls the list functions directly, without a guess around them. Settings go into the cache
// through know(), questions are answered from the script, and what was asked is read back from it
// to check which scans and joins took place.
class CandidateListsTest : public autoguess_test::AutoGuessTest {
 protected:
  void SetUp() override {
    AutoGuessTest::SetUp();
    // No guess is started here, so the cache has to be made by hand before know() can fill it.
    m_context->settingsCache = Dictionary::create();
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context->assistant), kMXPStatus_NoError);
  }
  // The cache is keyed by the address text as given, and a second call for the same address
  // replaces the settings.
  void know(const char* mac, const Facts& facts) { m_context->settingsCache->set(mac, Settings(mac, facts)); }

  // Runs `work` on a worker while the main loop answers its questions.
  MXPStatus onWorker(std::function<MXPStatus()> work) {
    // Questions are answered on the main thread, which therefore cannot run the work itself;
    // waitDone() keeps the main loop going until the work has returned.
    Worker worker(std::move(work));
    EXPECT_TRUE(worker.waitDone());
    return worker.result();
  }
  size_t asked(eAssistantCallback selector) {
    size_t count = 0;
    for (const auto& question : m_script.questions()) count += question.selector == selector;
    return count;
  }
  // The names the directed scans looked for, in order.
  std::vector<std::string> directedScans() {
    // The script keeps the questions of the whole test, so the list grows from one call to the
    // next; a test with several steps compares the full list or cuts off the earlier part.
    std::vector<std::string> names;
    for (const auto& question : m_script.questions()) {
      if (question.selector == eAssistantCallback_DirectedScan)
        names.push_back(autoguess_test::Text(question.params.get(), kBSAssistantCallback_String));
    }
    return names;
  }
  // Directed scans find these networks (by name), nothing else.
  void directedScansFind(std::vector<Ref<Dictionary>> networks) {
    // Each directed scan gets the same reply with all these networks, whatever name it asked for,
    // so picking the right one is left to the code under test.
    auto found = Array::create();
    for (const auto& network : networks) found->append(network);
    m_script.replace(eAssistantCallback_DirectedScan,
                     ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallback_ScanInfoRecords, found}})));
  }
};

TEST_F(CandidateListsTest, SimpleFilters) {
  // 802.11g models (products 3 and 102) are dropped from unconfigured networks.
  auto g = Scan({"G", "02:90:00:00:00:01", 6, DeviceInfoIE(3, 2)});
  auto g2 = Scan({"G2", "02:90:00:00:00:02", 6, DeviceInfoIE(102, 2)});
  auto n = Scan({"N", "02:90:00:00:00:03", 6, DeviceInfoIE(120, 2)});
  Ref<Dictionary> kept;
  ASSERT_EQ(_CopyNetworksFilter80211g(Dict({{"G", g}, {"N", n}, {"G2", g2}}).get(), &kept), kMXPStatus_NoError);
  ASSERT_EQ(kept->count(), 1u);
  EXPECT_EQ(kept->get("N"), n.get());
  EXPECT_EQ(_CopyNetworksFilter80211g(Dict({{"G", g}}).get(), &kept), kMXPStatus_NotFound);

  // The first record of each name, in order.
  auto home1 = Scan({"Home", "02:90:00:00:00:11"});
  auto home2 = Scan({"Home", "02:90:00:00:00:12", 36});
  auto cafe = Scan({"Cafe", "02:90:00:00:00:13"});
  Ref<Array> unique;
  ASSERT_EQ(_CopyNetworksFilterDuplicateNames(List({home1, home2, cafe}).get(), &unique), kMXPStatus_NoError);
  EXPECT_EQ(Names(unique.get()), (std::vector<std::string>{"Home", "Cafe"}));
  // The same object, not a copy, and the one on channel 6 rather than channel 36.
  EXPECT_EQ(unique->at(0), home1.get());
  EXPECT_EQ(_CopyNetworksFilterDuplicateNames(Array::create().get(), &unique), kMXPStatus_NotFound);

  // A name already in the list is not added again.
  auto scanned = List({home1});
  // Success, although nothing is appended: the name is there under another BSSID and channel.
  EXPECT_EQ(_AddNetworkIfNameAbsent(scanned.get(), home2.get()), kMXPStatus_NoError);
  EXPECT_EQ(_AddNetworkIfNameAbsent(scanned.get(), cafe.get()), kMXPStatus_NoError);
  EXPECT_EQ(Names(scanned.get()), (std::vector<std::string>{"Home", "Cafe"}));
  EXPECT_TRUE(_WirelessNetworkVisibleInNetworkScan(wb::MakeString("Cafe").get(), scanned.get()));
  // The comparison respects case, as SSIDs are byte strings.
  EXPECT_FALSE(_WirelessNetworkVisibleInNetworkScan(wb::MakeString("cafe").get(), scanned.get()));

  // Configured records are counted up to the first entry that is no record.
  auto browsed = List({Base("02:10:00:00:00:01"), Base("02:10:00:00:00:02", kUnconfigured),
                       Base("02:10:00:00:00:03"), wb::MakeString("junk"), Base("02:10:00:00:00:04")});
  // The first and third count, the second is unconfigured, and "junk" stops the count before the
  // fifth, so 2 and not 3.
  EXPECT_EQ(_ConfiguredBaseStationCount(browsed.get()), 2u);
  EXPECT_EQ(_ConfiguredBaseStationCount(nullptr), 0u);

  // Exactly one entry, else -6710.
  const wb::Value* only = nullptr;
  auto single = Dict({{"N", n}});
  EXPECT_EQ(_GetTheOnlyDictionaryKey(single.get(), &only), kMXPStatus_NoError);
  // The key is compared by value because the dictionary made its own text; the record below is
  // borrowed, so its pointer must match.
  EXPECT_TRUE(wb::ValueEquals(only, wb::MakeString("N").get()));
  EXPECT_EQ(_GetTheOnlyDictionaryValue(single.get(), &only), kMXPStatus_NoError);
  EXPECT_EQ(only, n.get());
  EXPECT_EQ(_GetTheOnlyDictionaryValue(Dict({{"N", n}, {"G", g}}).get(), &only), kMXPStatus_OutOfRange);
  EXPECT_EQ(_GetTheOnlyDictionaryKey(Dictionary::create().get(), &only), kMXPStatus_OutOfRange);
}

TEST_F(CandidateListsTest, NetworksJoinableByADevice) {
  auto home24 = Scan({"Home", "02:90:00:00:00:01", 6});
  auto home5 = Scan({"Home 5G", "02:90:00:00:00:02", 36});
  auto wpa3 = Scan({"Safe", "02:90:00:00:00:03", 6, DeviceInfoIE(120, 0), {8}});
  auto enterprise = Scan({"Office", "02:90:00:00:00:04", 6, DeviceInfoIE(120, 0), {1}});
  auto unconfigured = Scan({"New", "02:90:00:00:00:05", 6, DeviceInfoIE(120, 2)});
  // Besides "Home" there is one network for each reason to refuse: band, WPA3, enterprise and
  // unconfigured. "Office" and "New" are expected for none of the devices below.
  auto scanned = List({home24, home5, wpa3, enterprise, unconfigured});
  // Accessories: unconfigured, setup over Wi-Fi, 2.4 GHz, and 5 GHz and WPA3 as given.
  auto accessory = [](std::initializer_list<int> more) {
    std::vector<int> bits = {1, 2, 14};
    bits.insert(bits.end(), more);
    Bytes flags(4, 0);
    // Bit 0 is the highest bit of the first byte. Bits 1 and 2 make byte 0 0x60 and bit 14 makes
    // byte 1 0x02; bit 15 (5 GHz) turns byte 1 into 0x03, and bit 27 (WPA3) sets 0x10 in byte 3.
    for (int bit : bits) flags[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    return Scan({"Speaker", "02:a0:00:00:00:01", 6, VendorIE(kVendorIE_Accessory, IE(0, flags)), {}});
  };
  // The expected names grow with the abilities an accessory shows. The browse record gets all
  // three configured personal networks, because band and WPA3 limits are applied to scan records
  // only.
  struct Case {
    const char* name;
    Ref<Dictionary> device;
    std::vector<std::string> joinable;
  } cases[] = {
      {"accessory without 5 GHz or WPA3", accessory({}), {"Home"}},
      {"accessory with 5 GHz", accessory({15}), {"Home", "Home 5G"}},
      {"accessory with both", accessory({15, 27}), {"Home", "Home 5G", "Safe"}},
      {"base station's browse record", Base("02:10:00:00:00:01", kUnconfigured), {"Home", "Home 5G", "Safe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Array> joinable;
    ASSERT_EQ(_CopyNetworksJoinableByDevice(scanned.get(), c.device.get(), &joinable), kMXPStatus_NoError);
    EXPECT_EQ(Names(joinable.get()), c.joinable);
  }
  // As a test, and its failures.
  EXPECT_EQ(_CopyNetworksJoinableByDevice(List({home5}).get(), accessory({}).get(), nullptr), kMXPStatus_NotFound);
  // The same network with bit 15 set: the status alone says that it can be joined, with no list
  // asked for.
  EXPECT_EQ(_CopyNetworksJoinableByDevice(List({home5}).get(), accessory({15}).get(), nullptr), kMXPStatus_NoError);
  EXPECT_EQ(_CopyNetworksJoinableByDevice(scanned.get(), nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(_CopyNetworksJoinableByDevice(Array::create().get(), accessory({}).get(), nullptr), kMXPStatus_NotFound);
}

// The first record that passes the WAN test, the restore-profile test or the
// previous-configuration test wins; none: the first. These records have no
// WAN link: the WAN test is against a simulated base station below.
TEST_F(CandidateListsTest, ChoosingTheBaseStationToSetUp) {
  auto plain = Base("02:10:00:00:00:01", kUnconfigured);
  auto restore = Base("02:10:00:00:00:02", kUnconfigured | kRestoreProfile);
  auto previous = Base("02:10:00:00:00:03", kUnconfigured);
  auto restore2 = Base("02:10:00:00:00:04", kUnconfigured | kRestoreProfile);
  // Keyed by the radio address of `previous`, so that record is the only one here with an earlier
  // file.
  auto prevConfigFiles = Dict({{"02:10:00:00:00:03", Dict({{"path", wb::MakeString("/tmp/a.wbcfg")}})}});
  // The dictionary keeps the order of insertion, and the keys of some cases run against the
  // alphabet (C before B, D before B, B2 before A2), so a pick by sorted key would fail.
  struct Case {
    const char* name;
    Ref<Dictionary> records;
    const Dictionary* chosen;
  } cases[] = {
      {"previous configuration before restore profile",
       Dict({{"C", previous}, {"B", restore}}), previous.get()},
      {"restore profile before previous configuration",
       Dict({{"A", plain}, {"B", restore}, {"C", previous}}), restore.get()},
      {"the first of two restore profiles", Dict({{"D", restore2}, {"B", restore}}), restore2.get()},
      {"none passes: the first", Dict({{"B2", plain}, {"A2", Base("02:10:00:00:00:09", kUnconfigured)}}),
       plain.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dictionary* chosen = nullptr;
    ASSERT_EQ(_IntelligentlyChooseABaseToConfigure(c.records.get(), prevConfigFiles.get(), &chosen),
              kMXPStatus_NoError);
    EXPECT_EQ(chosen, c.chosen);
  }
  const Dictionary* untouched = plain.get();
  EXPECT_EQ(_IntelligentlyChooseABaseToConfigure(Dictionary::create().get(), nullptr, &untouched),
            kMXPStatus_BadArgument);
  EXPECT_EQ(untouched, plain.get());
}

// Among candidates to extend: the only one with NAT on, else the only one
// with a guest network, else the only dual-band one.
TEST_F(CandidateListsTest, TieBreakAmongBaseStationsToExtend) {
  const char* macs[] = {"02:20:00:00:00:01", "02:20:00:00:00:02", "02:20:00:00:00:03"};
  // Facts are given as radio state, NAT, guest network. In the first case NAT decides although
  // others have a guest network or dual band; in the second two NATs cancel out and the guest
  // network picks base 2, which has no NAT; in the fourth each test finds two.
  struct Case {
    const char* name;
    Facts facts[3];
    bool dualBand[3];
    int chosen;  // -1: none
  } cases[] = {
      {"one with NAT", {{0, false}, {0, true}, {0, false, true}}, {true, false, false}, 1},
      {"two with NAT, one guest network", {{0, true}, {0, true}, {0, false, true}}, {false, false, false}, 2},
      {"two with NAT, two guest networks, one dual band",
       {{0, true, true}, {0, true, true}, {0, false}}, {false, false, true}, 2},
      {"two of each", {{0, true, true}, {0, true, true}, {0, false}}, {true, true, false}, -1},
      {"none of the three", {{0, false}, {0, false}, {0, false}}, {false, false, false}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_context->settingsCache->removeAll();
    auto records = Array::create();
    for (int i = 0; i < 3; ++i) {
      know(macs[i], c.facts[i]);
      records->append(Base(macs[i], 0, 120, c.dualBand[i] ? "02:30:00:00:00:09" : nullptr));
    }
    const Dictionary* chosen = nullptr;
    const MXPStatus err = _NarrowBaseStationListToBestOneToExtend(m_context, records.get(), &chosen);
    if (c.chosen < 0) {
      EXPECT_EQ(err, kMXPStatus_NotFound);
    } else {
      ASSERT_EQ(err, kMXPStatus_NoError);
      EXPECT_EQ(chosen, records->at(c.chosen));
    }
  }
  const Dictionary* chosen = nullptr;
  EXPECT_EQ(_NarrowBaseStationListToBestOneToExtend(m_context, Array::create().get(), &chosen),
            kMXPStatus_BadArgument);

  // The 802.11g models are dropped first.
  Ref<Array> kept;
  auto mixed = List({Base(macs[0], 0, 3), Base(macs[1], 0, 120), Base(macs[2], 0, 102)});
  ASSERT_EQ(_NarrowBaseStationList(eNarrowBaseStationList_DropOnly80211g, mixed.get(), &kept), kMXPStatus_NoError);
  EXPECT_EQ(MACs(kept.get()), (std::vector<std::string>{macs[1]}));
  // Nothing left after the filter is -6727; nothing to filter, below, is -6705.
  EXPECT_EQ(_NarrowBaseStationList(eNarrowBaseStationList_DropOnly80211g, List({Base(macs[0], 0, 3)}).get(), &kept),
            kMXPStatus_NotFound);
  EXPECT_EQ(_NarrowBaseStationList(eNarrowBaseStationList_DropOnly80211g, Array::create().get(), &kept),
            kMXPStatus_BadArgument);
}

// Configured base stations creating secured networks in range, other than
// the chosen one: ad hoc, enterprise and open networks never count, legacy
// security not when the chosen base station has feature "noLS".
TEST_F(CandidateListsTest, BaseStationsCreatingVisibleNetworks) {
  const char* chosenMAC = "02:10:00:00:00:01";
  auto chosen = Base(chosenMAC);
  auto wpa2 = Base("02:20:00:00:00:01");
  auto legacy = Base("02:20:00:00:00:02");
  auto open = Base("02:20:00:00:00:03");
  auto adhoc = Base("02:20:00:00:00:04");
  auto enterprise = Base("02:20:00:00:00:05");
  auto joining = Base("02:20:00:00:00:06");
  auto unconfigured = Base("02:20:00:00:00:07", kUnconfigured);
  // Has two radio addresses, each with its own network in the scan list, to be reported once.
  auto dualBand = Base("02:20:00:00:00:08", 0, 120, "02:20:00:00:00:09");
  for (const auto& base : {chosen, wpa2, legacy, open, adhoc, enterprise, unconfigured, dualBand})
    know(autoguess_test::Text(base.get(), "raMA").c_str(), Facts{});
  // Radio state 1: this base station joins a network, so its BSSID in the scan list does not
  // count.
  know("02:20:00:00:00:06", Facts{1});
  auto browsed = List({chosen, wpa2, legacy, open, adhoc, enterprise, joining, unconfigured, dualBand});
  // Networks A to H belong to one browse record each, by BSSID. A, B and H remain: B has privacy
  // without WPA elements, which counts as legacy security; C is open, D ad hoc, E enterprise; F's
  // base station joins, G's is unconfigured. "Elsewhere" matches no browse record.
  auto scanned = List({
      Scan({"Chosen", chosenMAC}),
      Scan({"A", "02:20:00:00:00:01"}),
      Scan({"B", "02:20:00:00:00:02", 6, DeviceInfoIE(120, 0), {}, {}, 2, true}),
      Scan({"C", "02:20:00:00:00:03", 6, DeviceInfoIE(120, 0), {}}),
      Scan({"D", "02:20:00:00:00:04", 6, DeviceInfoIE(120, 0), {2}, {}, 1}),
      Scan({"E", "02:20:00:00:00:05", 6, DeviceInfoIE(120, 0), {1}}),
      Scan({"F", "02:20:00:00:00:06"}),
      Scan({"G", "02:20:00:00:00:07"}),
      Scan({"H 5G", "02:20:00:00:00:09", 36}),
      Scan({"H", "02:20:00:00:00:08"}),
      Scan({"Elsewhere", "02:70:00:00:00:01"}),
  });
  Ref<Array> found;
  ASSERT_EQ(_BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(m_context, chosen.get(), browsed.get(),
                                                                       scanned.get(), &found),
            kMXPStatus_NoError);
  // The dual-band base station is met first through the BSSID of its second radio ("H 5G") and not
  // repeated for "H".
  EXPECT_EQ(MACs(found.get()),
            (std::vector<std::string>{"02:20:00:00:00:01", "02:20:00:00:00:02", "02:20:00:00:00:08"}));

  // Replaces the chosen base station's settings; with "noLS" there, B drops out and the rest is
  // unchanged.
  know(chosenMAC, Facts{0, false, false, {"noLS"}});
  ASSERT_EQ(_BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(m_context, chosen.get(), browsed.get(),
                                                                       scanned.get(), &found),
            kMXPStatus_NoError);
  EXPECT_EQ(MACs(found.get()), (std::vector<std::string>{"02:20:00:00:00:01", "02:20:00:00:00:08"}));

  // Just the chosen base station's own network is left in the scan list, and that one is never
  // reported.
  EXPECT_EQ(_BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(m_context, chosen.get(), browsed.get(),
                                                                       List({wb::ValuePtr::retain(scanned->at(0))}).get(), &found),
            kMXPStatus_NotFound);
  EXPECT_EQ(_BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(m_context, chosen.get(), nullptr,
                                                                       scanned.get(), &found),
            kMXPStatus_NotFound);
}

// A scanned network belongs to the first browse record with any address
// ("raMA", "raM2", "waMA", "laMA") of the same six bytes, whatever the text
// form or data; a base station is listed once, whichever of its addresses
// its networks show.
TEST_F(CandidateListsTest, BaseStationsCreatingVisibleNetworksMatchAddressesAsBytes) {
  // Writes the address at the top level and into "txt", the two places where Base() puts its
  // entries. The cast is needed because get() hands out a const pointer to the dictionary the
  // record holds.
  auto withAddress = [](Ref<Dictionary> record, const char* code, wb::ValuePtr address) {
    record->set(code, address);
    const_cast<Dictionary*>(record->get("txt")->asDictionary())->set(code, address);
    return record;
  };
  auto first = withAddress(withAddress(Base("02:3a:00:00:00:01"), "waMA", wb::MakeString("02:3a:00:00:01:01")),
                           "laMA", wb::MakeString("02:3a:00:00:02:01"));
  auto stale = Base("02-3A-00-00-00-01");  // the same device browsed again, listed later
  // The six bytes of 02:40:00:00:00:01 as data; they replace the text address that Base() wrote.
  const uint8_t bytes[] = {0x02, 0x40, 0, 0, 0, 0x01};
  auto dataAddress = withAddress(Base("02:40:00:00:00:09"), "raMA", wb::MakeData(bytes, sizeof bytes));
  auto wired = withAddress(Base("02:50:00:00:00:01"), "laMA", wb::MakeString("02:50:00:00:02:01"));
  know("02:3a:00:00:00:01", Facts{});
  know("02:50:00:00:00:01", Facts{});
  auto browsed = List({first, stale, dataAddress, wired});
  // The first three networks lead by different addresses to `first`. "attic" parses to no address,
  // so its network is passed over.
  auto scanned = List({
      Scan({"Upper case", "02-3A-00-00-00-01"}),
      Scan({"WAN side", "02:3a:00:00:01:01"}),
      Scan({"LAN side", "02:3a:00:00:02:01"}),
      Scan({"Data", "02:40:00:00:00:01"}),
      Scan({"Wired", "02:50:00:00:02:01"}),
      Scan({"No address", "attic"}),
  });
  Ref<Array> found;
  // No chosen base station: none is excluded and legacy security is allowed.
  ASSERT_EQ(_BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(m_context, nullptr, browsed.get(),
                                                                       scanned.get(), &found),
            kMXPStatus_NoError);
  EXPECT_EQ(MACs(found.get()), (std::vector<std::string>{"02:3a:00:00:00:01", "<none>", "02:50:00:00:00:01"}));
}

// An unconfigured base station with a WAN link, served by a simulator
// that can browse its WAN side ("rbjr") and sees `behindWAN` there.
struct WANBase {
  // The feature "rbjr" decides whether the device can look; `behindWAN` is set up in both cases,
  // so a base station that cannot look may still have neighbours it never reports.
  WANBase(const char* radioMAC, bool canBrowse, std::vector<std::string> behindWAN) : device(Config()) {
    EXPECT_EQ(device.init("basestation_dualband", canBrowse ? std::initializer_list<const char*>{"rbjr"}
                                                             : std::initializer_list<const char*>{}),
              kMXPStatus_NoError);
    std::vector<Ref<Dictionary>> events;
    for (const auto& mac : behindWAN) events.push_back(wb::testing::SimRemoteBrowseEvent(kUUID, mac, "", {"wan"}));
    device.sim.setRemoteBrowse({kUUID, events, false});
    wb::testing::SimBrowseRecordFields fields;
    fields.radioMAC = radioMAC;
    record = wb::testing::SimDevice_CopyBrowseRecord(device.sim.address(), fields);
    const uint32_t flags = kUnconfigured | kWANLink;
    record->set("syFl", wb::MakeNumber(flags));
    // The flags sit in two places in the record, so both copies are changed.
    auto txt = Ref<Dictionary>::retain(const_cast<Dictionary*>(record->get("txt")->asDictionary()));
    txt->set("syFl", wb::MakeNumber(flags));
  }
  // Static because the constructor calls it to initialise `device`, before the object is complete.
  static wb::testing::SimConfig Config() {
    wb::testing::SimConfig config;
    config.password = MXPDefaultDevicePassword();
    return config;
  }
  static constexpr char kUUID[] = "6F1C2D3E-0000-4000-8000-00AABBCC0001";
  wb::testing::SimulatedDevice device;
  Ref<Dictionary> record;
};

// A base station with a WAN link is picked when it sees base stations
// behind its WAN port; when it cannot look (-6735) or sees none, the other
// tests go on; any other failure of the look ends the pick.
TEST_F(CandidateListsTest, ChoosingABaseStationThatSeesOthersOnItsWAN) {
  // The browse waits on this clock, so its 2 seconds pass when pick() moves it and not in real
  // time.
  ManualClock clock;
  WANBase sees("02:10:00:00:01:01", true, {"02:60:00:00:00:01"});
  WANBase seesNone("02:10:00:00:01:02", true, {});
  WANBase cannot("02:10:00:00:01:03", false, {"02:60:00:00:00:01"});
  auto restore = Base("02:10:00:00:00:02", kUnconfigured | kRestoreProfile);
  // Belongs to `cannot`, which gives that record a reason to be picked once the WAN test has said
  // no.
  auto prevConfigFiles = Dict({{"02:10:00:00:01:03", Dict({{"path", wb::MakeString("/tmp/c.wbcfg")}})}});
  auto pick = [&](const Dictionary* records, const Dictionary** outChosen) {
    Worker worker([&] { return _IntelligentlyChooseABaseToConfigure(records, prevConfigFiles.get(), outChosen); });
    // The look lasts 2 seconds of the test clock.
    for (int step = 0; step < 100 && !worker.done(); ++step) {
      if (!SpinMainLoopPollingUntil([&] { return worker.done(); }, std::chrono::milliseconds(100)))
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(worker.waitDone());
    return worker.result();
  };
  // In the second case the look is never made, since the restore profile comes first. In the last,
  // -6735 counts as seeing none and the same record then passes by its earlier file, before the
  // restore profile is reached.
  struct Case {
    const char* name;
    Ref<Dictionary> records;
    const Dictionary* chosen;
  } cases[] = {
      {"sees others before a restore profile", Dict({{"A", sees.record}, {"B", restore}}), sees.record.get()},
      {"a restore profile before one that sees others", Dict({{"B", restore}, {"A", sees.record}}), restore.get()},
      {"sees none: the restore profile", Dict({{"A", seesNone.record}, {"B", restore}}), restore.get()},
      {"cannot look: its previous configuration", Dict({{"C", cannot.record}, {"B", restore}}),
       cannot.record.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dictionary* chosen = nullptr;
    EXPECT_EQ(pick(c.records.get(), &chosen), kMXPStatus_NoError);
    EXPECT_EQ(chosen, c.chosen);
  }
  // A failure other than -6735. The record is first in the dictionary, so the pick ends there and
  // the restore profile behind it is not reached; `chosen` stays null.
  seesNone.device.sim.scriptRPC("remoteHailnet.browse", kMXPStatus_DeviceNoMemory);
  const Dictionary* chosen = nullptr;
  EXPECT_EQ(pick(Dict({{"A", seesNone.record}, {"B", restore}}).get(), &chosen), kMXPStatus_DeviceNoMemory);
  EXPECT_EQ(chosen, nullptr);
}

Ref<Dictionary> Preferred(const char* ssid, int secMode, std::optional<double> daysAgo) {
  auto entry = Dict({{kWiFiShim_PreferredNetwork_SSID, wb::MakeString(ssid)},
                     {kWiFiShim_PreferredNetwork_SecMode, wb::MakeNumber(secMode)}});
  if (daysAgo) {
    // Days become seconds at 86400 each: 13 days are 1123200 s, inside the limit of 1209600 s, and
    // 15 days are 1296000 s, outside it.
    entry->set(kWiFiShim_PreferredNetwork_TimeAssociated,
               wb::Date::create(Clock_WallSecondsSince2001() - *daysAgo * 86400.0));
  }
  return entry;
}

// Preferred networks: those in range, and those out of range joined in the
// last 14 days looked for by directed scans (secured ones only with option
// 4, up to the first found with option 8), never the current one or an
// enterprise one; an enterprise entry does not hide those joined before it.
TEST_F(CandidateListsTest, PreferredNetworksInRangeAndByDirectedScan) {
  auto visible = Scan({"Visible", "02:90:00:00:00:01"});
  auto current = Scan({"Current", "02:90:00:00:00:02"});
  auto recent = Scan({"Recent", "02:90:00:00:00:03"});
  auto adhoc = Scan({"Party", "02:90:00:00:00:04", 6, DeviceInfoIE(120, 0), {2}, {}, 1});
  // The entries are not in the order of their times, so the expected scans show an order by
  // recency: "Open" (2 days), "Party" (3), "Recent" (13). "Old" at 15 days is past the limit,
  // "Office" is enterprise and "Current" is the network excluded.
  auto preferred = List({Preferred("Old", 4, 15), Preferred("Recent", 4, 13), Preferred("Visible", 4, 1),
                         Preferred("Office", 10, 0.5), Preferred("Current", 4, 0.1), Preferred("Open", 0, 2),
                         Preferred("Party", 4, 3)});
  directedScansFind({recent, adhoc});
  // Option 14 is 2 + 4 + 8: directed scans, secured networks only, stop at the first found. "Open"
  // is then not looked for; "Party" is, but its record is ad hoc and does not count as found, so
  // the scans go on to "Recent" and stop.
  struct Case {
    const char* name;
    uint32_t options;
    std::vector<std::string> found;
    std::vector<std::string> scans;  // most recent first
  } cases[] = {
      {"in range", kScanOptions_Visible, {"Visible"}, {}},
      {"in range and directed scans", kScanOptions_Visible | kScanOptions_DirectedScan, {"Visible", "Recent"},
       {"Open", "Party", "Recent"}},
      {"secured ones up to the first found", 14, {"Recent"}, {"Party", "Recent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks where this case's questions begin, as the script still holds those of earlier cases.
    const size_t before = directedScans().size();
    // Made new for each case, because a directed scan appends what it finds.
    auto scanned = List({visible, current});
    Ref<Array> found;
    EXPECT_EQ(onWorker([&] {
                return _CopyNetworksScannableInPreferredList(m_context, scanned.get(), preferred.get(),
                                                             current.get(), c.options, &found);
              }),
              kMXPStatus_NoError);
    EXPECT_EQ(Names(found.get()), c.found);
    const std::vector<std::string> scans = directedScans();
    EXPECT_EQ(std::vector<std::string>(scans.begin() + before, scans.end()), c.scans);
  }
  Ref<Array> found;
  auto scanned = List({visible});
  // Option 4 alone names no source of networks, neither the scan list nor directed scans.
  EXPECT_EQ(_CopyNetworksScannableInPreferredList(m_context, scanned.get(), preferred.get(), nullptr,
                                                  kScanOptions_SecuredOnly, &found),
            kMXPStatus_BadArgument);
  EXPECT_EQ(_CopyNetworksScannableInPreferredList(m_context, scanned.get(), Array::create().get(), nullptr,
                                                  kScanOptions_Visible, &found),
            kMXPStatus_NotFound);
}

TEST_F(CandidateListsTest, AtMostSixDirectedScans) {
  auto preferred = Array::create();
  for (int i = 0; i < 8; ++i) {
    // 1 to 8 days ago, all inside the 14 days, so it is the cap of six that leaves out the two
    // oldest.
    preferred->append(Preferred(("Away " + std::to_string(i)).c_str(), 4, 1 + i));
  }
  directedScansFind({});
  auto scanned = List({Scan({"Home"})});
  Ref<Array> found;
  EXPECT_EQ(onWorker([&] {
              return _CopyNetworksScannableInPreferredList(m_context, scanned.get(), preferred.get(), nullptr,
                                                           kScanOptions_DirectedScan, &found);
            }),
            kMXPStatus_NotFound);
  EXPECT_EQ(directedScans(),
            (std::vector<std::string>{"Away 0", "Away 1", "Away 2", "Away 3", "Away 4", "Away 5"}));
}

// A network a directed scan found joins the scan list, so it is not looked
// for again; one name that cannot be found fails a look-up of several.
TEST_F(CandidateListsTest, DirectedScanResultsJoinTheScanList) {
  auto hidden = Scan({"Hidden", "02:90:00:00:00:07"});
  directedScansFind({hidden});
  auto scanned = List({Scan({"Home"})});
  auto name = wb::MakeString("Hidden");
  // The first round scans and appends the record; the second finds it in `scanned`, so one
  // question is asked in both together.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Ref<Dictionary> found;
    EXPECT_EQ(onWorker([&] {
                return _CopyScanInfoForNetwork(m_context, scanned.get(), name.get(), kWiFiType_Both, &found);
              }),
              kMXPStatus_NoError);
    EXPECT_EQ(found.get(), hidden.get());
  }
  EXPECT_EQ(directedScans(), (std::vector<std::string>{"Hidden"}));
  EXPECT_EQ(Names(scanned.get()), (std::vector<std::string>{"Home", "Hidden"}));

  Ref<Array> records;
  // "Home" is in the list, "Missing" costs a scan and fails, and that ends the call before
  // "Hidden". The one record already found is not handed out.
  EXPECT_EQ(onWorker([&] {
              return _CopyScanInfoForNetworksNamed(
                  m_context, scanned.get(),
                  List({wb::MakeString("Home"), wb::MakeString("Missing"), wb::MakeString("Hidden")}).get(),
                  &records);
            }),
            kMXPStatus_NotFound);
  EXPECT_FALSE(records);
  EXPECT_EQ(directedScans(), (std::vector<std::string>{"Hidden", "Missing"}));
  EXPECT_EQ(onWorker([&] {
              return _CopyScanInfoForNetworksNamed(
                  m_context, scanned.get(), List({wb::MakeString("Hidden"), wb::MakeString("Home")}).get(),
                  &records);
            }),
            kMXPStatus_NoError);
  EXPECT_EQ(Names(records.get()), (std::vector<std::string>{"Hidden", "Home"}));

  // A cancelled guess ends the look-up with -6723.
  ASSERT_EQ(BSAssistant_Cancel(m_context->assistant), kMXPStatus_AssistantCancelled);
  Ref<Dictionary> found;
  EXPECT_EQ(onWorker([&] {
              return _CopyScanInfoForNetwork(m_context, scanned.get(), wb::MakeString("Gone").get(), kWiFiType_Both,
                                             &found);
            }),
            kMXPStatus_Cancelled);
}

// The networks configured base stations join, each once, when they can be
// found; streaming receivers do not count.
TEST_F(CandidateListsTest, NetworksThatBaseStationsJoin) {
  // The first two join the same network, the third one that is out of range; the fourth creates
  // its own.
  know("02:20:00:00:00:01", Facts{1, false, false, {}, "Home"});
  know("02:20:00:00:00:02", Facts{1, false, false, {}, "Home"});
  know("02:20:00:00:00:03", Facts{1, false, false, {}, "Far"});
  know("02:20:00:00:00:04", Facts{0, false, false, {}, "Own"});
  know("02:20:00:00:00:05", Facts{1, false, false, {}, "Music"});
  // Product 118 is the streaming receiver; its network "Music" is in range, so leaving it out is
  // due to the product alone.
  auto records = List({Base("02:20:00:00:00:01"), Base("02:20:00:00:00:02"), Base("02:20:00:00:00:03"),
                       Base("02:20:00:00:00:04"), Base("02:20:00:00:00:05", 0, 118)});
  auto scanned = List({Scan({"Home"}), Scan({"Music"})});
  directedScansFind({});
  Ref<Array> names;
  EXPECT_EQ(onWorker([&] {
              return _CopyAllNetworksForBaseStationsInSTAMode(m_context, records.get(), scanned.get(), &names);
            }),
            kMXPStatus_NoError);
  EXPECT_EQ(Names(names.get()), (std::vector<std::string>{"Home"}));
  EXPECT_EQ(directedScans(), (std::vector<std::string>{"Far"}));
}

// Base stations behind a WAN port count as reachable as the host's browse
// record of the same device, or themselves when their network is in range.
TEST_F(CandidateListsTest, RemoteBaseStationsReachableFromTheHost) {
  auto remote = [](const char* mac, const char* networkName) {
    auto txt = Dict({{"raMA", wb::MakeString(mac)}});
    if (networkName) txt->set("raNm", wb::MakeString(networkName));
    return Dict({{"name", wb::MakeString(mac)}, {"txt", txt}});
  };
  auto results = Dict({{"02:40:00:00:00:01", remote("02:40:00:00:00:01", "Hidden")},
                       {"02:40:00:00:00:02", remote("02:40:00:00:00:02", "Visible")},
                       {"02:40:00:00:00:03", remote("02:40:00:00:00:03", "Far")},
                       {"02:40:00:00:00:04", remote("02:40:00:00:00:04", nullptr)},
                       {"junk", Dict({{"name", wb::MakeString("no txt")}})}});
  Ref<Array> records;
  ASSERT_EQ(_RemoteBrowseResultsToBaseStationArray(results.get(), &records), kMXPStatus_NoError);
  // Four of the five entries: the one without "txt" cannot be flattened and is left out.
  ASSERT_EQ(records->count(), 4u);
  const Dictionary* flat = records->at(0)->asDictionary();
  EXPECT_EQ(autoguess_test::Text(flat, "raNm"), "Hidden");
  EXPECT_EQ(autoguess_test::Text(flat, "name"), "02:40:00:00:00:01");

  // The host browsed the first through its second radio.
  auto local = Base("02:50:00:00:00:01", 0, 120, "02:40:00:00:00:01");
  auto browsed = List({Base("02:50:00:00:00:09"), local});
  auto scanned = List({Scan({"Visible"})});
  directedScansFind({});
  Ref<Array> reachable;
  EXPECT_EQ(onWorker([&] {
              return _CopyRemoteBaseStationsReachableFromHost(m_context, records.get(), browsed.get(), scanned.get(),
                                                              &reachable);
            }),
            kMXPStatus_NoError);
  // The first is reported as the host's own browse record, matched through its second radio, with
  // no scan for "Hidden". The second stands for itself because "Visible" is in range. The third is
  // looked for and not found, and the fourth has no network name to look for.
  ASSERT_EQ(reachable->count(), 2u);
  EXPECT_EQ(reachable->at(0), local.get());
  EXPECT_EQ(reachable->at(1), records->at(1));
  EXPECT_EQ(directedScans(), (std::vector<std::string>{"Far"}));
  // Without browse records the first needs its network.
  EXPECT_EQ(onWorker([&] {
              return _CopyRemoteBaseStationsReachableFromHost(m_context, records.get(), nullptr, scanned.get(),
                                                              &reachable);
            }),
            kMXPStatus_NoError);
  EXPECT_EQ(reachable->count(), 1u);
  // The list still begins with the scan of the call before; "Far" is looked for again because a
  // failed look-up leaves nothing in `scanned`.
  EXPECT_EQ(directedScans(), (std::vector<std::string>{"Far", "Hidden", "Far"}));
  EXPECT_EQ(_CopyRemoteBaseStationsReachableFromHost(m_context, Array::create().get(), nullptr, scanned.get(),
                                                     &reachable),
            kMXPStatus_NotFound);

  const Dictionary* found = nullptr;
  EXPECT_EQ(_GetLocalBrowseInfoForRemoteBase(records->at(0)->asDictionary(), browsed.get(), &found),
            kMXPStatus_NoError);
  EXPECT_EQ(found, local.get());
  EXPECT_EQ(_GetLocalBrowseInfoForRemoteBase(records->at(1)->asDictionary(), browsed.get(), &found),
            kMXPStatus_NotFound);
}

TEST_F(CandidateListsTest, BrowsedListGrowsByNewRadioMACsOnly) {
  auto first = Base("02:10:00:00:00:01");
  auto browsed = List({first});
  // Same radio address, different product: the entry already in the list stays and is not brought
  // up to date.
  auto again = Base("02:10:00:00:00:01", 0, 108);
  auto other = Base("02:10:00:00:00:02");
  EXPECT_EQ(_UpdateBrowsedBaseStationsWithRecords(List({again, other}).get(), browsed.get()), kMXPStatus_NoError);
  ASSERT_EQ(browsed->count(), 2u);
  EXPECT_EQ(browsed->at(0), first.get());
  EXPECT_EQ(browsed->at(1), other.get());
  EXPECT_EQ(_UpdateBrowsedBaseStationsWithRecords(List({wb::MakeString("junk")}).get(), browsed.get()),
            kMXPStatus_NoMemory);
}

TEST_F(CandidateListsTest, AskingTheUserToChoose) {
  auto one = Dict({{"Speaker", Scan({"Speaker"})}});
  auto two = Dict({{"Speaker", Scan({"Speaker"})}, {"Other", Scan({"Other"})}});
  Ref<String> chosen;
  EXPECT_EQ(onWorker([&] { return _AskUserToChooseFromList(m_context, 6, one.get(), &chosen); }),
            kMXPStatus_BadArgument);
  // Selector 7 is refused although there are two choices; 5 and 6 are the ones the function takes.
  EXPECT_EQ(onWorker([&] { return _AskUserToChooseFromList(m_context, 7, two.get(), &chosen); }),
            kMXPStatus_BadArgument);
  EXPECT_EQ(m_script.questionCount(), 0u);

  // The three replies are used up in order by the three calls below.
  m_script.script(eAssistantCallback_ChooseFromOtherList,
                  ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallback_String, wb::MakeString("Other")}})));
  m_script.script(eAssistantCallback_ChooseFromOtherList,
                  ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallback_String, wb::MakeString("Stranger")}})));
  m_script.script(eAssistantCallback_ChooseFromOtherList, ScriptedAssistant::Reply(kMXPStatus_Cancelled));
  EXPECT_EQ(onWorker([&] { return _AskUserToChooseFromList(m_context, 6, two.get(), &chosen); }),
            kMXPStatus_NoError);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->str(), "Other");
  const auto questions = m_script.questions();
  ASSERT_EQ(questions.size(), 1u);
  const wb::Value* offered = questions[0].params->get(kBSAssistantCallback_AskUserDictionary);
  // The user is offered the whole dictionary, records included, not just the names.
  EXPECT_TRUE(wb::ValueEquals(offered, two.get()));
  // An answer that names none of the choices, and a cancel.
  EXPECT_EQ(onWorker([&] { return _AskUserToChooseFromList(m_context, 6, two.get(), &chosen); }),
            kMXPStatus_NotFound);
  EXPECT_EQ(onWorker([&] { return _AskUserToChooseFromList(m_context, 6, two.get(), &chosen); }),
            kMXPStatus_Cancelled);
}

// Networks are tried in order until a join and browse succeed; a cancel
// stops at once.
TEST_F(CandidateListsTest, JoiningNetworksInTurn) {
  // The host is on no network, so a join cannot be skipped.
  m_script.script(eAssistantCallback_CurrentAssociation, ScriptedAssistant::Reply(kMXPStatus_NotFound));
  // An ordinary failure of "A" lets the loop go on to "B", where the cancel ends it: two joins are
  // asked for and "C" is not tried. No browse is reached.
  m_script.script(eAssistantCallback_JoinNetwork, ScriptedAssistant::Reply(-3905));
  m_script.script(eAssistantCallback_JoinNetwork, ScriptedAssistant::Reply(kMXPStatus_Cancelled));
  auto networks = List({Scan({"A"}), Scan({"B"}), Scan({"C"})});
  Ref<Array> records;
  EXPECT_EQ(onWorker([&] {
              return _JoinANetworkAndBrowseForBaseStations(m_context, networks.get(), false, 15, &records);
            }),
            kMXPStatus_Cancelled);
  EXPECT_EQ(asked(eAssistantCallback_JoinNetwork), 2u);
  EXPECT_EQ(_JoinANetworkAndBrowseForBaseStations(m_context, Array::create().get(), false, 15, &records),
            kMXPStatus_NotFound);
}

// Joining a network and browsing there, in the simulated network world.
class JoinAndBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    ASSERT_EQ(BSAutoGuess_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_script.attach(m_context->assistant), kMXPStatus_NoError);
    // Ties the script to the simulated world, so a join question changes the host's network there,
    // as hostNetwork() and joinCount() show.
    m_world.act(m_script);
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context->assistant), kMXPStatus_NoError);
  }
  void TearDown() override {
    EXPECT_EQ(BSAutoGuess_Release(m_context), kMXPStatus_NoError);
    m_world.tearDown();
  }
  // Runs the join and browse on a worker, moving the clock whenever it waits.
  MXPStatus joinAndBrowse(const Dictionary* network, Ref<Array>* outRecords) {
    Worker worker([&] { return _JoinNetworkAndBrowseForBaseStations(m_context, network, false, 15, outRecords); });
    // One step is one second of the test clock, 600 at most. Within a step the thread keeps the
    // main loop running, up to 50 tries of at most about 40 ms, until the worker is done or
    // something waits on the clock.
    for (int step = 0; step < 600 && !worker.done(); ++step) {
      for (int tries = 0; tries < 50; ++tries) {
        if (SpinMainLoopPollingUntil([&] { return worker.done(); }, std::chrono::milliseconds(20))) break;
        // Moving the clock while nobody waits on it could use up a timeout before the work it
        // limits has begun.
        if (ManualClock::waitForWaiters(1, std::chrono::milliseconds(20))) break;
      }
      if (!worker.done()) m_world.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(worker.waitDone());
    return worker.result();
  }

  wb::testing::NetworkWorld m_world;
  ScriptedAssistant m_script;
  AutoGuessContextRef m_context = nullptr;
};

TEST_F(JoinAndBrowseTest, JoinsUnlessOnTheNetworkAndReturnsTheBaseStationsFound) {
  const auto& station = m_world.addStation(wb::testing::StationConfig());
  Ref<Dictionary> network = m_world.scanRecord(station.config.networkName);
  ASSERT_TRUE(network);
  Ref<Array> records;
  ASSERT_EQ(joinAndBrowse(network.get(), &records), kMXPStatus_NoError);
  EXPECT_EQ(m_world.hostNetwork(), station.config.networkName);
  EXPECT_EQ(m_world.joinCount(), 1);
  ASSERT_TRUE(records);
  EXPECT_EQ(BSUtilities_IndexOfRecordWithMACAddress(records.get(), station.config.radioMAC.c_str()), 0);
  // On the network already: no second join.
  ASSERT_EQ(joinAndBrowse(network.get(), &records), kMXPStatus_NoError);
  EXPECT_EQ(m_world.joinCount(), 1);

  // Nothing to find there.
  m_world.addNetwork("Empty", "02:70:00:00:00:01", "", "10.70.0.5");
  Ref<Dictionary> empty = m_world.scanRecord("Empty");
  ASSERT_TRUE(empty);
  Ref<Array> none;
  // The join works and the host stays on "Empty"; it is the browse that finds nothing, and `none`
  // is not written.
  EXPECT_EQ(joinAndBrowse(empty.get(), &none), kMXPStatus_NotFound);
  EXPECT_EQ(m_world.hostNetwork(), "Empty");
  EXPECT_FALSE(none);
}

}  // namespace
