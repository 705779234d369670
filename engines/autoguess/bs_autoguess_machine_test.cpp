// The decision machine state by state: each case prepares the working values
// of a run, starts the machine at one state and follows it to its end over
// settings put straight into the guess's cache and a scripted interface.
#include "core/platform/product_data_service.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/autoguess/bs_autoguess_trace.h"
#include "device/mxp/mxp_header.h"
#include "host/notify/notification_center.h"
#include "testing/basestation_sim/simulated_device.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace autoguess_test;

// The working values a case starts from.
std::function<void(AutoGuessRun&)> gPrepare;
// The state number that _PrepareAndGo hands on as the next state. It is written by run() when a
// case names a start state, so it has no effect on runs over the engine's own table.
int32_t gStart = 0;

// Stands in for state 1 of the engine's table. The guess still enters at state 1, but this
// function fills in the working values and jumps to gStart. It is a plain function without
// captures, so run() passes the case to it through the two globals. It leaves no signature in the
// expected paths, which begin with the first real state.
MXPStatus _PrepareAndGo(AutoGuessRun& run, int32_t* outNext) {
  // A case may have no preparation. The run then reaches the start state just as the engine built
  // it from the input.
  if (gPrepare) gPrepare(run);
  *outNext = gStart;
  return kMXPStatus_NoError;
}

// What a guess left: its status, the signatures of its trace in order and
// its suggestions as "recommendation@state".
struct Outcome {
  MXPStatus status = 1;
  std::vector<std::string> path;
  // One text for each suggestion, in the order of the suggestion list, for example
  // "BSSetupRecommend_OfferCreate@1701" for a creation offered by state 1701.
  std::vector<std::string> offers;
  // Holds the completion dictionary alive, so a test can still read raw suggestion pointers out of
  // it after run() has returned.
  Ref<Dictionary> completion;
};

class MachineTest : public AutoGuessTest {
 protected:
  // Builds the table that run() installs. The base class is set up first, then the engine's own
  // table is made current, because the lookups below must find the engine's rows and not those of
  // an earlier test.
  void SetUp() override {
    AutoGuessTest::SetUp();
    // The engine's own rows, with state 1 replaced by the case's preparation.
    _AutoGuessSetStatesForTesting(nullptr, 0);
    m_states.push_back({1, "prepare", _PrepareAndGo});
    // The numbers are sparse: those without a state give null and are skipped. The loop starts at
    // 2 because number 1 is taken by the preparation row. The bound of 2000 lies above the highest
    // state the expectations here name, 1802; a state numbered 2000 or more would need a higher
    // bound.
    for (int32_t number = 2; number < 2000; ++number) {
      // The row is copied by value into m_states, so the table stays complete while the engine is
      // switched to it.
      if (const AutoGuessState* state = _AutoGuessFindState(number)) m_states.push_back(*state);
    }
  }
  void TearDown() override {
    AutoGuessTest::TearDown();
    // The preparation is a global that may hold references to locals of the test and counted
    // records, so it is dropped before those locals can be mistaken for live ones by a later run.
    gPrepare = nullptr;
  }

  // Runs the machine from `start` (0: from state 1 of the engine's own table).
  Outcome run(const Dictionary* input, int32_t start,
              std::function<void(AutoGuessRun&)> prepare = nullptr) {
    // With start 0 the engine's own table stays in place and the guess begins at its real state 1.
    // A preparation passed along with start 0 would not be called.
    if (start != 0) {
      gStart = start;
      // Assigned even when it is null, which clears the preparation of the case before.
      gPrepare = std::move(prepare);
      _AutoGuessSetStatesForTesting(m_states.data(), m_states.size());
    }
    Outcome outcome;
    Ref<Array> trace;
    // The trace reaches the test through a debug notification and not through the completion. The
    // callback writes to the local variable by reference, so the observer has to be removed before
    // run() returns. Should several notifications arrive, the last trace wins.
    const auto observer = wb::NotificationCenter::Default().addObserver(
        kBSAutoGuess_DebugProgressNotification, nullptr, {}, [&](const wb::Notification& note) {
          // Retained here because the reference must outlast the notification that carries the
          // array.
          trace = Ref<Array>::retain(note.userInfo->get(kBSAutoGuess_StateTrace)->asArray());
        });
    outcome.completion = guess(input, &outcome.status);
    wb::NotificationCenter::Default().removeObserver(observer);
    // Puts the engine's own table back, so that a following run with start 0 meets the real state
    // 1 and not the preparation.
    _AutoGuessSetStatesForTesting(nullptr, 0);
    // When no trace was posted an empty span is walked and the path stays empty, which compares
    // equal to the {} of a case that fails in its first state.
    for (const auto& entry : trace ? trace->items() : std::span<const wb::ValuePtr>())
      outcome.path.push_back(Text(entry->asDictionary(), kAutoGuessTraceKey_Signature));
    const Array* suggestions = Suggestions(outcome.completion.get());
    // A guess that failed or was cancelled may have no suggestions. Its status and path are still
    // returned, with no offers.
    if (!suggestions) return outcome;
    for (const auto& item : *suggestions) {
      const Dictionary* suggestion = item->asDictionary();
      // The final state is part of the text because one recommendation can come from several
      // states: BSSetupRecommend_UseWBFor80211g ends at 1101 for a chosen base station and at 1802
      // for a chosen scan record.
      outcome.offers.push_back(
          Text(suggestion, kBSAutoGuess_Recommendation) + "@" +
          std::to_string(suggestion->get(kBSAutoGuess_FinalState)->asNumber()->int64Value()));
    }
    return outcome;
  }

  // The preparation row followed by copies of the engine's rows 2 to 1999. It is a member because
  // run() hands the engine a pointer into it, so it must not grow or shrink while a guess is
  // running.
  std::vector<AutoGuessState> m_states;
};

// An input whose cache holds the settings of every base station given.
Ref<Dictionary> Input(std::initializer_list<std::pair<const Dictionary*, Ref<Dictionary>>> bases,
                      Ref<Array> browsed = nullptr, Ref<Array> scanned = nullptr) {
  auto cache = Dictionary::create();
  // The key is the record's "raMA" text. Settings filed under another key would not belong to that
  // base station.
  for (const auto& [record, settings] : bases) cache->set(Text(record, "raMA"), settings);
  auto input = Dict({{kBSAutoGuessContext_CachedBaseStationSettings, cache}});
  // Lists that were not given become empty lists and not absent keys, so the engine sees a host
  // that looked and found nothing.
  input->set(kBSAutoGuessContext_HostBrowsedBaseStations, browsed ? browsed : List({}));
  input->set(kBSAutoGuessContext_HostScannedNetworks, scanned ? scanned : List({}));
  return input;
}

// A scan record whose device info element carries the product number. The choice between "too
// old", "too new" and "can be set up" is steered by that number alone: the tests pass 3, 250 and
// 120.
Ref<Dictionary> UnconfiguredNetwork(const char* ssid, const char* bssid, uint8_t product) {
  ScanRecordFields fields;
  fields.ssid = ssid;
  fields.bssid = bssid;
  fields.ie = DeviceInfoIE(product, 0x0002);
  return MakeRecord(fields);
}

using Path = std::vector<std::string>;

// Runs over the engine's own table from state 1. The record chosen in advance decides the first
// two branches, and product 3 counts as 802.11g, so the guess ends at 1802 with a single offer.
TEST_F(MachineTest, AChosenScanRecordOfAn80211gDeviceIsSentToTheOlderUtility) {
  auto old = UnconfiguredNetwork("Wavebox 0a0b0c", "02:60:00:00:00:01", 3);
  auto input = Input({});
  input->set(kBSAutoGuessContext_ChosenUnconfiguredScanRecord, old);
  const Outcome outcome = run(input.get(), 0);
  EXPECT_EQ(outcome.status, kMXPStatus_NoError);
  EXPECT_EQ(outcome.path, (Path{"SIG_UNCONFIGURED_BASE_IN_IOCONTEXT_DICTIONARY_TRUE",
                                "SIG_UNCONFIGURED_BASE_SPECIFIED_BY_WIRELESS_SCAN_RECORD_TRUE",
                                "CHOSEN_NETWORK_IS_80211G_TRUE", "TELL_USER_USE_WB_FOR_80211G"}));
  EXPECT_EQ(outcome.offers, (Path{"BSSetupRecommend_UseWBFor80211g@1802"}));
  const Dictionary* suggestion = Suggestions(outcome.completion.get())->at(0)->asDictionary();
  // Compares contents, so the suggestion may hold the same record or an equal one. The base
  // station entry below must be absent, as the device was chosen by its network and no browse
  // record exists for it.
  EXPECT_TRUE(wb::ValueEquals(suggestion->get(kBSAutoGuess_UnconfiguredNetwork), old.get()));
  EXPECT_EQ(suggestion->get(kBSAutoGuess_UnconfiguredBase), nullptr);
}

// A configured base station and the secured network it creates.
struct Existing {
  // The three views of one base station. They go to different parts of the input: the record to
  // the browse list, the settings to the cache and the network to the scan list.
  Ref<Dictionary> record;
  Ref<Dictionary> settings;
  Ref<Dictionary> network;
};
// Makes the three views agree on name and address. NAT, guest network and dual band are parameters
// because they are the properties by which the engine ranks one existing base station above
// another.
Existing Creating(const char* name, const char* mac, const char* ssid, bool nat, bool guest,
                  bool dualBand, int product = 120) {
  Existing existing;
  existing.record = BrowseRecord(name, mac, 0, product);
  // Keeps the first 15 characters of the address and replaces the last pair: "02:70:00:00:00:01"
  // gives "02:70:00:00:00:ff". The presence of this second radio address is what makes the record
  // dual band.
  if (dualBand) existing.record->set("raM2", wb::MakeString(std::string(mac, 15) + "ff"));
  Radio radio;
  radio.name = ssid;
  radio.guest = guest;
  existing.settings = Settings(mac, {}, radio);
  existing.settings->set("raNA", wb::MakeBoolean(nat));
  ScanRecordFields fields;
  fields.ssid = ssid;
  // The network is seen from the base station's own address, which marks it as created by that
  // device. The joining helper further down overwrites this value for the opposite case.
  fields.bssid = mac;
  fields.privacy = true;
  fields.rsnCipher = 4;
  fields.rsnAKMs = {2};
  existing.network = MakeRecord(fields);
  return existing;
}

// One case: the state the machine starts in and what the run holds there,
// then the signatures of its trace, its offers and its status.
struct Case {
  const char* name;
  int32_t start;
  // A function and not a finished dictionary, so each case gets fresh lists just before it runs.
  // That matters because directed scans append their records to the scan list of a guess.
  std::function<Ref<Dictionary>()> input;
  // Runs inside the guess, in place of state 1, once the context exists. It may therefore change
  // the context too, as the case with the emptied scan list does.
  std::function<void(AutoGuessRun&)> prepare;
  Path path;
  Path offers;
  MXPStatus status = kMXPStatus_NoError;
};

// The address of the new base station. Its browse record and its cached settings must both use it,
// or the engine would not find the settings for the chosen device.
constexpr char kNew[] = "02:50:00:00:00:01";

// A product this program is too old to set up.
constexpr uint8_t kTooNew = 250;
// Accepts every product number except 250, so the other products used in the cases, such as 3,
// 104, 118 and 120, are unaffected while the service is registered.
bool _SupportedUnlessTooNew(uint32_t productID) { return productID != kTooNew; }
const ProductDataService kTooNewService = {nullptr, nullptr, _SupportedUnlessTooNew};

// Drives the whole table of cases through one test body. The helpers first build the devices, then
// each case combines them, and the loop at the end runs them in order. Many inputs and
// preparations capture these locals by reference, so they are valid within this body alone.
TEST_F(MachineTest, EachCaseFollowsItsPathToItsOffers) {
  // The new base station, unconfigured, set up over Ethernet.
  const auto chosen = [](uint32_t flags, int product = 120) {
    // Bit 0x40 is set in every record made here, so callers pass the extra flags alone: 0x200 |
    // 0x400 becomes 0x640.
    return BrowseRecord("New", kNew, 0x40 | flags, product);
  };
  const auto newSettings = [](std::vector<const char*> features = {}) {
    return Settings(kNew, features);
  };
  // A and B have NAT, a guest network and two bands; C and D have none of these. A therefore beats
  // C and D, while A against B and C against D are ties that the engine has to leave to the user.
  const Existing a = Creating("A", "02:70:00:00:00:01", "Alpha", true, true, true);
  const Existing b = Creating("B", "02:71:00:00:00:01", "Beta", true, true, true);
  const Existing c = Creating("C", "02:72:00:00:00:01", "Gamma", false, false, false);
  const Existing d = Creating("D", "02:73:00:00:00:01", "Delta", false, false, false);
  const auto existingInput = [&](std::vector<const Existing*> bases,
                                 std::vector<const char*> newFeatures = {}) {
    auto input = Input({});
    auto cache = Dictionary::create();
    // The new base station's settings are cached even when no existing one is given, so
    // existingInput({}) still describes a device whose settings are known.
    cache->set(kNew, newSettings(newFeatures));
    auto browsed = Array::create();
    auto scanned = Array::create();
    for (const Existing* base : bases) {
      // Each existing base station is entered three times: settings under its address, record in
      // the browse list, network in the scan list. Leaving one out would describe a device that is
      // only partly visible.
      cache->set(Text(base->record.get(), "raMA"), base->settings);
      browsed->append(base->record);
      scanned->append(base->network);
    }
    // Replaces the empty cache and lists that Input({}) put in.
    input->set(kBSAutoGuessContext_CachedBaseStationSettings, cache);
    input->set(kBSAutoGuessContext_HostBrowsedBaseStations, browsed);
    input->set(kBSAutoGuessContext_HostScannedNetworks, scanned);
    return input;
  };
  const auto withChosen = [&](uint32_t flags, int product = 120) {
    // Captures by value, because flags and product are parameters of withChosen and are gone by
    // the time the case runs.
    return [=](AutoGuessRun& run) { run.chosenBase = chosen(flags, product); };
  };
  // Describes what the new base station did before it was reset. In the cases below mode 0 goes
  // with an earlier created network, 1 with a joined one and 3 with Wi-Fi off; router mode 3 is
  // the bridge case. The name "Old" is what a scan record must carry to count as the earlier
  // network.
  const auto earlier = [&](uint32_t flags, int32_t mode, int32_t routerMode) {
    return [=](AutoGuessRun& run) {
      run.chosenBase = chosen(flags);
      run.previousMode = mode;
      run.previousRouterMode = routerMode;
      run.previousName = wb::MakeString("Old");
    };
  };
  // Sets the existing base station that state 402 judges. State 401 would normally pick it, so
  // these cases test the judgement without the choice.
  const auto withSource = [&](Ref<Dictionary> source) {
    return [=](AutoGuessRun& run) {
      run.chosenBase = chosen(0);
      run.sourceBase = source;
    };
  };
  // An existing product 104 with two LAN ports in use, and two that cannot be configured.
  Existing ports = Creating("Ports", "02:74:00:00:00:01", "Ports", false, false, false, 104);
  ports.settings->set("PHYS", Words({1, 1, 1, 0}));
  Existing oldModel = Creating("Old model", "02:75:00:00:00:01", "Old", false, false, false, 3);
  Existing oldFirmware =
      Creating("Old firmware", "02:76:00:00:00:01", "Older", false, false, false);
  // The product stays at the default 120, so the firmware version is what rules this device out.
  // That is why it ends at 1409 while the old model ends at 1408.
  oldFirmware.record->set("syVs", wb::MakeString("7.2.1"));
  // Two existing base stations joined to different networks.
  auto joining = [](const char* name, const char* mac, const char* ssid) {
    Existing existing = Creating(name, mac, ssid, false, false, false);
    Radio radio;
    radio.state = 1;
    radio.name = ssid;
    // Replaces the settings as a whole, so the NAT entry that Creating added goes with them.
    existing.settings = Settings(mac, {}, radio);
    // The joined network is seen from another access point.
    existing.network->set("BSSID", wb::MakeString(std::string(mac, 15) + "ee"));
    return existing;
  };
  const Existing joinsNorth = joining("J1", "02:77:00:00:00:01", "North");
  const Existing joinsSouth = joining("J2", "02:78:00:00:00:01", "South");

  // A new base station with a WAN link that sees C and D behind its WAN port.
  wb::testing::SimConfig wanConfig;
  wanConfig.password = MXPDefaultDevicePassword();
  wb::testing::SimulatedDevice wan(wanConfig);
  // An assertion, since the last case cannot run without the device. A failure here ends the test
  // before any case starts.
  ASSERT_EQ(wan.init("basestation_dualband", {"rbjr"}), kMXPStatus_NoError);
  constexpr char kBrowse[] = "6F1C2D3E-0000-4000-8000-00AABBCC0050";
  // Scripts what a browse from the device reports: C and D, both on the "wan" interface. They are
  // named by their "raMA" addresses, which are also their keys in the cache, so the engine can
  // look up and compare their settings.
  wan.sim.setRemoteBrowse(
      {kBrowse,
       {wb::testing::SimRemoteBrowseEvent(kBrowse, Text(c.record.get(), "raMA"), "", {"wan"}),
        wb::testing::SimRemoteBrowseEvent(kBrowse, Text(d.record.get(), "raMA"), "", {"wan"})},
       false});
  wb::testing::SimBrowseRecordFields wanFields;
  // Gives the simulated device the address of the new base station, which makes the settings
  // cached under kNew its own.
  wanFields.radioMAC = kNew;
  Ref<Dictionary> wanRecord = wb::testing::SimDevice_CopyBrowseRecord(wan.sim.address(), wanFields);
  const uint32_t wanFlags = kBSAutoGuessTXTFlag_Unconfigured | kBSAutoGuessTXTFlag_WANLink;
  wanRecord->set("syFl", wb::MakeNumber(wanFlags));
  // The flags are stored twice in a browse record, at the top level and inside "txt". Both are
  // changed so that the two copies agree whichever one is read.
  Ref<Dictionary>::retain(const_cast<Dictionary*>(wanRecord->get("txt")->asDictionary()))
      ->set("syFl", wb::MakeNumber(wanFlags));

  const Case cases[] = {
      {"three create networks, one with NAT on: it is extended",
       401,
       [&] {
         // A is the single one with NAT, so the tie among the three is broken at once and A is
         // offered at 1401.
         return existingInput({&a, &c, &d});
       },
       withChosen(0),
       {"HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_GREATER_THAN_ONE_TRUE",
        "EXISTING_DEVICE_IS_INFERIOR_FALSE", "EXTEND_PREVIOUSLY_CONFIGURED_DEVICE_WIRELESSLY"},
       {"BSSetupRecommend_OfferExtendWirelessly@1401"}},
      {"two with NAT, two with a guest network, two dual band: the user chooses",
       401,
       [&] {
         // A and B drop C but stay equal on all three properties, so no winner is left and the
         // guess ends at 1407 with a question for the user.
         return existingInput({&a, &b, &c});
       },
       withChosen(0),
       {"HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_GREATER_THAN_ONE_TRUE",
        "EXTEND_PREVIOUSLY_CONFIGURED_DEVICE_WIRELESSLY"},
       {"BSSetupRecommend_AskUserChooseBaseWireless@1407"}},
      {"one creates a network",
       401,
       [&] { return existingInput({&c}); },
       withChosen(0),
       {"HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_ONE_TRUE",
        "EXISTING_DEVICE_IS_INFERIOR_FALSE", "EXTEND_PREVIOUSLY_CONFIGURED_DEVICE_WIRELESSLY"},
       {"BSSetupRecommend_OfferExtendWirelessly@1401"}},
      {"a product 104 with two LAN ports in use is replaced",
       402,
       [&] { return existingInput({&ports}); },
       withSource(ports.record),
       {"EXISTING_DEVICE_IS_INFERIOR_TRUE", "REPLACE_PREVIOUSLY_CONFIGURED_DEVICE"},
       {"BSSetupRecommend_OfferReplace@1402"}},
      {"an old model is replaced though it cannot be configured",
       402,
       [&] { return existingInput({&oldModel}); },
       withSource(oldModel.record),
       {"PREVIOUS_DEVICE_IS_UNCONFIGURABLE_K47_T36_TRUE",
        "REPLACE_PREVIOUSLY_CONFIGURED_DEVICE_UNCONFIGURABLE"},
       {"BSSetupRecommend_OfferReplaceSourceIsUnconfigurable@1408"}},
      {"firmware without the secure login is replaced though it cannot be configured",
       402,
       [&] { return existingInput({&oldFirmware}); },
       withSource(oldFirmware.record),
       {"PREVIOUS_DEVICE_IS_UNCONFIGURABLE_OLD_FW_TRUE",
        "REPLACE_PREVIOUSLY_CONFIGURED_DEVICE_UNCONFIGURABLE"},
       {"BSSetupRecommend_OfferReplaceSourceIsUnconfigurable@1409"}},
      {"nothing creates a network and bases join two networks: the user chooses one",
       401,
       [&] {
         // Both features are needed for this product, 120. The next case leaves out "sOnc" and
         // gets CHOSEN_BASE_STATION_SUPPORTS_STA_FALSE.
         return existingInput({&joinsNorth, &joinsSouth}, {"BSTA", "sOnc"});
       },
       withChosen(0),
       {"HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_ZERO_TRUE",
        "CHOSEN_BASE_STATION_SUPPORTS_STA_TRUE",
        "NUMBER_BROWSED_BASE_STATIONS_IN_STA_MODE_NETWORKS_IS_GREATER_THAN_ONE_TRUE",
        "JOIN_WIRELESS_NETWORK"},
       {"BSSetupRecommend_AskUserChooseNetworkToJoin@1406"}},
      {"a product from 119 on joins networks only with the audio feature",
       403,
       [&] { return existingInput({&joinsNorth}, {"BSTA"}); },
       withChosen(0),
       {"CHOSEN_BASE_STATION_SUPPORTS_STA_FALSE", "CONSIDERED_PREFERRED_NETWORKS_FALSE",
        "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_FALSE", "OFFER_TO_CREATE_NETWORK"},
       {"BSSetupRecommend_OfferCreate@1701"}},
      {"an earlier created network with the WAN port unplugged: restore, then create",
       603,
       [&] { return existingInput({}); },
       earlier(0, 0, 0),
       {"WAN_LINK_FALSE", "BASE_HAS_WAN_PLUGGED_IN_FALSE", "HOST_BASE_STATIONS_BROWSED_FALSE",
        "CONSIDERED_PREFERRED_NETWORKS_FALSE", "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_FALSE",
        "OFFER_TO_CREATE_NETWORK"},
       {"BSSetupRecommend_OfferRestore@603", "BSSetupRecommend_OfferCreate@1701"}},
      {"earlier Wi-Fi off, the WAN port plugged in, bridge mode: two restore offers",
       605,
       [&] { return existingInput({}); },
       earlier(0x200 | 0x400, 3, 3),
       {"WAN_LINK_TRUE", "RESTORE_PROFILE_ROUTER_MODE_IS_BRIDGE_TRUE",
        "BASE_HAS_WAN_PLUGGED_IN_TRUE", "BASE_HAS_PPPOE_AVAILABLE_TRUE", "OFFER_TO_CREATE_NETWORK"},
       {"BSSetupRecommend_OfferRestore@605", "BSSetupRecommend_OfferRestore@604",
        "BSSetupRecommend_OfferCreate@1701"}},
      {"earlier Wi-Fi off and the WAN port unplugged: no restore",
       605,
       [&] { return existingInput({}); },
       earlier(0, 3, 0),
       {"WAN_LINK_FALSE", "BASE_HAS_WAN_PLUGGED_IN_FALSE", "HOST_BASE_STATIONS_BROWSED_FALSE",
        "CONSIDERED_PREFERRED_NETWORKS_FALSE", "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_FALSE",
        "OFFER_TO_CREATE_NETWORK"},
       {"BSSetupRecommend_OfferNoRestore@605", "BSSetupRecommend_OfferCreate@1701"}},
      {"an earlier joined network in the scan list is restored",
       606,
       [&] {
         auto input = existingInput({});
         // The record is named "Old" like the previousName that earlier() sets. That match makes
         // the network visible and the restore possible.
         input->set(kBSAutoGuessContext_HostScannedNetworks, List({ScanRecord("Old", kNew)}));
         return input;
       },
       earlier(0, 1, 0),
       {"WIRELESS_NETWORK_VISIBLE_IN_NETWORK_SCAN_TRUE", "BASE_HAS_WAN_PLUGGED_IN_FALSE",
        "HOST_BASE_STATIONS_BROWSED_FALSE", "CONSIDERED_PREFERRED_NETWORKS_FALSE",
        "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_FALSE", "OFFER_TO_CREATE_NETWORK"},
       {"BSSetupRecommend_OfferRestore@606", "BSSetupRecommend_OfferCreate@1701"}},
      {"a second visit to 700 goes straight to the fallback",
       700,
       [&] { return existingInput({}); },
       [&](AutoGuessRun& run) {
         run.chosenBase = chosen(0);
         // Marks the preferred networks as already considered, so state 700 does not search them
         // again. The cases that arrive without the mark show CONSIDERED_PREFERRED_NETWORKS_FALSE
         // at this point.
         run.preferredConsidered = true;
       },
       {"CONSIDERED_PREFERRED_NETWORKS_TRUE", "OFFER_TO_CREATE_NETWORK"},
       {"BSSetupRecommend_OfferCreate@1701"}},
      {"a station-only device with no network it can join",
       700,
       [&] { return existingInput({}); },
       [&](AutoGuessRun& run) {
         // Product 118 cannot create a network. The same state with product 120 falls back to
         // creating one at 1701, while this one ends at 1103 with nothing to join.
         run.chosenBase = chosen(0, 118);
         run.preferredConsidered = true;
       },
       {"CONSIDERED_PREFERRED_NETWORKS_TRUE", "TELL_USER_NO_NETWORK_FOR_STA_ONLY"},
       {"BSSetupRecommend_NoNetworkToJoin@1103"}},
      {"a station-only device whose current network has no scan record",
       105,
       [&] {
         auto input = existingInput({&c});
         input->set(kBSAutoGuessContext_HostCurrentWirelessAssociation,
                    Dict({{"SSID_STR", wb::MakeString("Gamma")}}));
         return input;
       },
       [&](AutoGuessRun& run) {
         run.chosenBase = chosen(0, 118);
         // Empties the list in the running context and not in the input: the host is still
         // associated with "Gamma", but its record is gone when state 105 looks for it. The
         // failure comes before the state leaves a signature, hence the empty path.
         run.context->scannedNetworks = Array::create();
       },
       {},
       {},
       kMXPStatus_EmptyOrForbidden},
      {"a station-only device joins the host's current network",
       105,
       [&] {
         // The same input as the case before, but with C's network still in the scan list, so
         // state 105 finds the record and the offer is made at 1403.
         auto input = existingInput({&c});
         input->set(kBSAutoGuessContext_HostCurrentWirelessAssociation,
                    Dict({{"SSID_STR", wb::MakeString("Gamma")}}));
         return input;
       },
       withChosen(0, 118),
       {"CURRENT_NETWORK_FOR_STA_ONLY_TO_JOIN_IS_TRUE", "JOIN_WIRELESS_NETWORK"},
       {"BSSetupRecommend_OfferJoinNetwork@1403"}},
      {"a chosen 802.11g base station is sent to the older utility",
       102,
       [&] { return existingInput({}); },
       withChosen(0, 3),
       {"CHOSEN_BASE_STATION_IS_80211G_TRUE", "TELL_USER_USE_WB_FOR_80211G"},
       {"BSSetupRecommend_UseWBFor80211g@1101"}},
      {"a chosen base station too new for this program",
       102,
       [&] { return existingInput({}); },
       withChosen(0, kTooNew),
       {"CHOSEN_BASE_STATION_IS_TOO_NEW_TRUE", "TELL_USER_DEVICE_IS_TOO_NEW_TO_SET_UP"},
       {"BSSetupRecommend_DeviceIsTooNewToSetUp@1104"}},
      {"a chosen network whose device is too new for this program",
       807,
       [&] { return existingInput({}); },
       [&](AutoGuessRun& run) {
         // Sets the network and no base station, since state 807 judges a device by its scan
         // record. It ends at 1104 like the too new base station.
         run.network = UnconfiguredNetwork("Wavebox 0d0e0f", "02:63:00:00:00:01", kTooNew);
       },
       {"CHOSEN_NETWORK_IS_TOO_NEW_TRUE", "TELL_USER_DEVICE_IS_TOO_NEW_TO_SET_UP"},
       {"BSSetupRecommend_DeviceIsTooNewToSetUp@1104"}},
      {"one unconfigured network while the host's Wi-Fi is off: plug it in",
       801,
       [&] {
         auto input = existingInput({});
         input->set(kBSAutoGuessContext_HostScannedNetworks,
                    List({UnconfiguredNetwork("Wavebox 1", "02:61:00:00:00:01", 120)}));
         // This is what turns CAN_SWITCH_NETWORKS to false. The single network is found and
         // suitable, yet the host cannot join it to reach the device.
         input->set(kBSAutoGuessContext_HostNotUsingWireless, wb::MakeBoolean(true));
         return input;
       },
       nullptr,
       {"NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ONE_TRUE", "CHOSEN_NETWORK_IS_80211G_FALSE",
        "CHOSEN_NETWORK_IS_STA_ONLY_FALSE", "CAN_SWITCH_NETWORKS_FALSE",
        "TELL_USER_CANNOT_FIND_DEVICES"},
       {"BSSetupRecommend_TellUserCannotFindDevices@1801"}},
      {"an earlier configuration that cannot be read without the secure login",
       602,
       [&] { return existingInput({}); },
       // A product without the secure login is refused before anything is sent.
       withChosen(kBSAutoGuessTXTFlag_RestoreProfile, 3),
       {"CHOSEN_BASE_STATION_IS_OLDFW_TRUE", "TELL_USER_FIRMWARE_UPDATE_REQUIRED"},
       {"BSSetupRecommend_FirmwareUpdateRequired@1102"}},
      {"two base stations behind the WAN port, neither better: the user chooses",
       503,
       [&] { return existingInput({&c, &d}); },
       [&](AutoGuessRun& run) { run.chosenBase = wanRecord; },
       {"NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_GREATER_THAN_ONE_TRUE", "ASK_USER_WHAT_TO_DO_2"},
       {"BSSetupRecommend_AskUserChooseBaseWired@1502"}},
  };
  // Registered for the whole loop. The cases with a too new product come after the failing one, so
  // the registration has to survive the TearDown and SetUp in between.
  ProductDataService_Register(&kTooNewService);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop variable hides the base station c declared above, but the inputs captured the outer
    // one when the table was built.
    const Outcome outcome = run(c.input().get(), c.start, c.prepare);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.path, c.path);
    EXPECT_EQ(outcome.offers, c.offers);
    if (c.status != kMXPStatus_NoError) {
      // After a failure the engine stays marked running: a fresh one for the next case.
      TearDown();
      // Called by hand on the same fixture object. The case table and the simulated device are
      // locals of the test, so they are not rebuilt.
      SetUp();
    }
  }
  ProductDataService_Register(nullptr);
}

TEST_F(MachineTest, TheChoiceAmongTwoUnconfiguredNetworksIsTheUsers) {
  auto input = Input({}, nullptr,
                     List({UnconfiguredNetwork("Wavebox 1", "02:61:00:00:00:01", 120),
                           UnconfiguredNetwork("Wavebox 2", "02:62:00:00:00:01", 120)}));
  // The answer is scripted before the guess starts, because the question is asked and answered
  // while run() is waiting for the result.
  m_script.script(eAssistantCallback_ChooseFromOtherList,
                  ScriptedAssistant::Reply(kMXPStatus_Cancelled));
  const Outcome outcome = run(input.get(), 0);
  EXPECT_EQ(outcome.status, kMXPStatus_Cancelled);
  // The path stops at the state that found two networks: a cancelled question ends the machine,
  // and the cancellation becomes the status of the guess.
  EXPECT_EQ(outcome.path,
            (Path{"NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_ZERO_TRUE",
                  "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_GREATER_THAN_ONE_TRUE"}));
  EXPECT_TRUE(outcome.offers.empty());
  const auto questions = m_script.questions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].selector, eAssistantCallback_ChooseFromOtherList);
  const wb::Value* offered = questions[0].params->get("BSAssistantCallback_AskUserDictionary");
  ASSERT_TRUE(offered && offered->asDictionary());
  // One choice for each of the two networks. Two is also the smallest number
  // _AskUserToChooseFromList accepts.
  EXPECT_EQ(offered->asDictionary()->count(), 2u);
}

// A state that goes round in circles, and how often it ran.
int gCircles = 0;
// Names its own number as the next state, so the machine can end only by its step limit.
MXPStatus _GoRound(AutoGuessRun&, int32_t* outNext) {
  ++gCircles;
  *outNext = 1;
  return kMXPStatus_NoError;
}

TEST_F(MachineTest, AMachineGoingRoundInCirclesEndsWithoutCodeAfterItsBound) {
  // The table has this one row and replaces the engine's entirely. The test calls guess()
  // directly, since run() would install m_states or put the engine's table back.
  const AutoGuessState circle[] = {{1, "circle", _GoRound}};
  _AutoGuessSetStatesForTesting(circle, std::size(circle));
  gCircles = 0;
  MXPStatus status = 1;
  guess(Input({}).get(), &status);
  EXPECT_EQ(status, -6732);
  // The limit is exact: the state runs kAutoGuessMaxSteps times, neither one more nor one less,
  // before the guess fails.
  EXPECT_EQ(gCircles, kAutoGuessMaxSteps);
}

}  // namespace
