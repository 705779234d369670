// Whole guesses over the simulated network world: simulated base stations
// read through the device interface, the host's simulated Wi-Fi, and the
// interface's questions answered as the application answers them.
#include "core/keychain/keychain_wrapper.h"
#include "core/values/cfl_binary.h"
#include "core/wifi/wifi_shim.h"
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_header.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/autoguess/bs_autoguess_trace.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/network_world/network_world.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace autoguess_test;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr char kHomePassword[] = "home-wifi-3m8v";
constexpr char kOfficeAdmin[] = "office-admin-6t2p";

StationConfig NewStation(StationConfig::Reach reach, uint32_t flags) {
  StationConfig fresh;
  fresh.name = "New";
  fresh.networkName = "Wavebox 81";
  fresh.radioMAC = "02:81:00:00:00:01";
  fresh.wanMAC = "02:81:00:00:00:00";
  fresh.systemFlags = 0x40 | flags;
  fresh.adminPassword = MXPDefaultDevicePassword();
  fresh.reach = reach;
  return fresh;
}

// A configured base station creating the secured network "Home", its
// password in the keychain. Reached over Wi-Fi, the host is on "Home".
const NetworkWorld::Station& AddOffice(NetworkWorld& world,
                                       StationConfig::Reach reach = StationConfig::Reach::WiFi) {
  StationConfig office;
  office.name = "Office";
  office.networkName = "Home";
  office.radioMAC = "02:80:00:00:00:01";
  office.wanMAC = "02:80:00:00:00:00";
  office.wifiPassword = kHomePassword;
  office.adminPassword = kOfficeAdmin;
  office.reach = reach;
  const NetworkWorld::Station& station = world.addStation(office);
  if (reach == StationConfig::Reach::WiFi) {
    EXPECT_EQ(world.joinHost("Home", kHomePassword), kMXPStatus_NoError);
  }
  std::unique_ptr<KeychainWrapper> item =
      KeychainWrapper::keychainWrapperWithMACAddress("02:80:00:00:00:01");
  EXPECT_TRUE(item);
  if (item) {
    EXPECT_EQ(
        item->addGenericPasswordWithLabelAndDescription(kOfficeAdmin, "Office", "base station"),
        kMXPStatus_NoError);
  }
  return station;
}

class AutoGuessWorldTest : public AutoGuessTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    AutoGuessTest::SetUp();
    m_world.act(m_script);
  }
  void TearDown() override {
    AutoGuessTest::TearDown();
    m_world.tearDown();
  }

  // The station's browse record with the TXT values the engine reads.
  Ref<Dictionary> seen(const NetworkWorld::Station& station) {
    Ref<Dictionary> record = m_world.browseRecord(station);
    const wb::Value* txtValue = record->get("txt");
    Ref<Dictionary> txt =
        Ref<Dictionary>::retain(const_cast<Dictionary*>(txtValue->asDictionary()));
    const auto set = [&](const char* key, wb::ValuePtr value) {
      txt->set(key, value);
      record->set(key, value);
    };
    set("syFl", wb::MakeString(std::to_string(station.config.systemFlags)));
    set("syWV", wb::MakeString(std::to_string(station.config.productID)));
    set("syVs", wb::MakeString("7.9.1"));
    // Reached at the simulator's own address.
    auto service = Dict({{"domain", wb::MakeString("local.")},
                         {"dnsName", wb::MakeString(station.sim->address())}});
    record->set("services", List({service}));
    return record;
  }

  // Runs a guess while the clock moves on; its completion.
  // `whileWaiting` (optional) runs each time the worker waits on the clock.
  Ref<Dictionary> guessInWorld(const Dictionary* input, MXPStatus* outStatus,
                               std::function<void()> whileWaiting = nullptr) {
    EXPECT_EQ(perform(input), kMXPStatus_NoError);
    for (int steps = 0; steps < 600 && completions() < m_started; ++steps) {
      if (SpinMainLoopPollingUntil([&] { return completions() >= m_started; },
                                   std::chrono::milliseconds(100)))
        break;
      // The clock moves only while the worker waits on it, so what a device
      // sends during a wait arrives before the wait ends.
      if (ManualClock::waitForWaiters(1, std::chrono::milliseconds(200)) && whileWaiting)
        whileWaiting();
      if (SpinMainLoopPollingUntil([&] { return completions() >= m_started; },
                                   std::chrono::milliseconds(100)))
        break;
      m_world.advance(std::chrono::seconds(1));
    }
    return lastCompletion(outStatus);
  }

  NetworkWorld m_world;
};

TEST_F(AutoGuessWorldTest, ANewBaseStationBesideOneCreatingAVisibleNetworkExtendsOrReplacesIt) {
  const NetworkWorld::Station& existing = AddOffice(m_world);
  const NetworkWorld::Station& unconfigured =
      m_world.addStation(NewStation(StationConfig::Reach::Wired, 0));
  Ref<Dictionary> home = m_world.scanRecord("Home");
  ASSERT_TRUE(home);
  auto input = Dict(
      {{kBSAutoGuessContext_HostBrowsedBaseStations, List({seen(existing), seen(unconfigured)})},
       {kBSAutoGuessContext_HostScannedNetworks, List({home})}});
  MXPStatus status = 1;
  Ref<Dictionary> completion = guessInWorld(input.get(), &status);
  ASSERT_EQ(status, kMXPStatus_NoError);
  const Array* suggestions = Suggestions(completion.get());
  ASSERT_TRUE(suggestions);
  ASSERT_EQ(suggestions->count(), 1u);
  const Dictionary* suggestion = suggestions->at(0)->asDictionary();
  const std::string recommendation = Text(suggestion, kBSAutoGuess_Recommendation);
  EXPECT_TRUE(recommendation == kBSSetupRecommend_OfferExtendWirelessly ||
              recommendation == kBSSetupRecommend_OfferReplace)
      << recommendation;
  const wb::Value* base = suggestion->get(kBSAutoGuess_UnconfiguredBase);
  const wb::Value* source = suggestion->get(kBSAutoGuess_SourceBase);
  ASSERT_TRUE(base && source);
  EXPECT_EQ(Text(base->asDictionary(), "name"), "New");
  EXPECT_EQ(Text(source->asDictionary(), "name"), "Office");
  const wb::Value* baseSettings = suggestion->get(kBSAutoGuess_UnconfiguredBaseSettings);
  const wb::Value* sourceSettings = suggestion->get(kBSAutoGuess_SourceBaseSettings);
  ASSERT_TRUE(baseSettings && sourceSettings);
  EXPECT_TRUE(baseSettings->asDictionary()->get("WiFi"));
  EXPECT_TRUE(sourceSettings->asDictionary()->get("WiFi"));
}

// The signatures of a suggestion's trace, in order.
std::vector<std::string> Signatures(const Dictionary* suggestion) {
  std::vector<std::string> found;
  const wb::Value* trace = suggestion ? suggestion->get(kBSAutoGuess_StateTrace) : nullptr;
  for (const auto& entry :
       trace && trace->asArray() ? trace->asArray()->items() : std::span<const wb::ValuePtr>())
    found.push_back(Text(entry->asDictionary(), kAutoGuessTraceKey_Signature));
  return found;
}

// The TXT record promises a restore profile the device does not hold: state
// 602 reads the device, finds none, and the guess goes on without a restore.
TEST_F(AutoGuessWorldTest, AnEarlierConfigurationIsReadFromTheDeviceItself) {
  const NetworkWorld::Station& station =
      m_world.addStation(NewStation(StationConfig::Reach::Wired, 0x20000));
  auto input = Dict({{kBSAutoGuessContext_HostBrowsedBaseStations, List({seen(station)})},
                     {kBSAutoGuessContext_HostScannedNetworks, List({})}});
  MXPStatus status = 1;
  Ref<Dictionary> completion = guessInWorld(input.get(), &status);
  ASSERT_EQ(status, kMXPStatus_NoError);
  ASSERT_EQ(Suggestions(completion.get())->count(), 1u);
  const Dictionary* suggestion = Suggestions(completion.get())->at(0)->asDictionary();
  EXPECT_EQ(Text(suggestion, kBSAutoGuess_Recommendation), kBSSetupRecommend_OfferCreate);
  const auto signatures = Signatures(suggestion);
  ASSERT_GE(signatures.size(), 5u);
  EXPECT_EQ(signatures[3], "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_TRUE");
  EXPECT_EQ(signatures[4], "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_FALSE");
  EXPECT_GT(station.sim->connectionCount(), 0);
  ASSERT_TRUE(suggestion->get(kBSAutoGuess_UnconfiguredBaseSettings));
  EXPECT_EQ(reports(kBSAutoGuessProgress_ReadingPreviousConfiguration).size(), 1u);
}

// The device's restore profile is read in state 602: one that creates a
// network is offered for restore; one of a network mode the engine does not
// restore (2) is passed over, and the guess goes on at the WAN port.
TEST_F(AutoGuessWorldTest, ARestoreProfileIsReadFromTheDeviceAndOfferedByItsNetworkMode) {
  BSSetDefaultProfileName("Default");  // as the application names it at start
  struct Case {
    int32_t radioState;
    std::vector<std::string> path;  // from state 602 on
    std::vector<std::string> offers;
  } cases[] = {
      {0,
       {"RESTORE_PROFILE_NETWORK_MODE_CREATE_TRUE", "WAN_LINK_FALSE",
        "BASE_HAS_WAN_PLUGGED_IN_FALSE"},
       {kBSSetupRecommend_OfferRestore, kBSSetupRecommend_OfferCreate}},
      {2,
       {"TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_FALSE", "BASE_HAS_WAN_PLUGGED_IN_FALSE",
        "HOST_BASE_STATIONS_BROWSED_FALSE"},
       {kBSSetupRecommend_OfferCreate}},
  };
  NetworkWorld::Station& station =
      m_world.addStation(NewStation(StationConfig::Reach::Wired, 0x20000));
  const MXPPropertyCode features[] = {MXPCode("Prof"), MXPCode("rsPr")};
  Ref<Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures("basestation_wipl", features);
  ASSERT_TRUE(fixture);
  ASSERT_EQ(station.sim->loadFixture(*fixture), kMXPStatus_NoError);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radioState);
    auto radio = Dict({{"raSt", wb::MakeNumber(c.radioState)}, {"raNm", wb::MakeString("Old")}});
    auto restore = Dict({{"WiFi", Dict({{"radios", List({radio})}})}, {"bsRM", wb::MakeNumber(0)}});
    wb::ValuePtr blob;  // the device holds its profiles in its binary form
    ASSERT_EQ(CFLBinary_CreateData(*Dict({{"restoreProfile", restore}}), &blob),
              kMXPStatus_NoError);
    ASSERT_EQ(station.sim->setProperty(MXPCode("Prof"), *blob), kMXPStatus_NoError);
    auto input = Dict({{kBSAutoGuessContext_HostBrowsedBaseStations, List({seen(station)})},
                       {kBSAutoGuessContext_HostScannedNetworks, List({})}});
    MXPStatus status = 1;
    Ref<Dictionary> completion = guessInWorld(input.get(), &status);
    ASSERT_EQ(status, kMXPStatus_NoError);
    const Array* suggestions = Suggestions(completion.get());
    ASSERT_EQ(suggestions->count(), c.offers.size());
    for (size_t i = 0; i < c.offers.size(); ++i)
      EXPECT_EQ(Text(suggestions->at(i)->asDictionary(), kBSAutoGuess_Recommendation), c.offers[i]);
    const Dictionary* first = suggestions->at(0)->asDictionary();
    if (c.offers.size() > 1) {
      EXPECT_EQ(Text(first, kBSAutoGuess_RestoreData), "Old");
      EXPECT_EQ(first->get(kBSAutoGuess_RestoreNetworkMode)->asNumber()->int64Value(), 0);
    }
    const auto signatures = Signatures(first);
    ASSERT_GE(signatures.size(), 4u + c.path.size());
    EXPECT_EQ(
        std::vector<std::string>(signatures.begin() + 4, signatures.begin() + 4 + c.path.size()),
        c.path);
  }
}

// A new base station whose WAN port leads to the host's network sees the
// configured one there: the offer extends it over Ethernet.
TEST_F(AutoGuessWorldTest, ABaseStationSeenBehindTheWANPortIsExtendedOverEthernet) {
  const NetworkWorld::Station& existing = AddOffice(m_world);
  NetworkWorld::Station& fresh = m_world.addStation(NewStation(StationConfig::Reach::Wired, 0x200));
  const MXPPropertyCode features[] = {MXPCode("rbjr")};
  Ref<Dictionary> fixture =
      wb::testing::SimFixture_CopyWithFeatures("basestation_dualband", features);
  ASSERT_TRUE(fixture);
  ASSERT_EQ(fresh.sim->loadFixture(*fixture), kMXPStatus_NoError);
  constexpr char kUUID[] = "6F1C2D3E-0000-4000-8000-00AABBCC0081";
  // The device sends what it sees once the engine waits for it.
  fresh.sim->setRemoteBrowse(
      {kUUID, {wb::testing::SimRemoteBrowseEvent(kUUID, "02:80:00:00:00:01", "", {"wan"})}, true});
  // Sent only once the browse waits for answers with its UUID known: events
  // before that are not the browse's and are dropped.
  SystemLogCapture log;
  LogUtils_ApplyConfigString("basestation_api:level=verbose");
  const auto browseWaits = [&] {
    for (const std::string& line : log.texts())
      if (line.find(std::string("remote browse ") + kUUID + ": waiting") != std::string::npos) return true;
    return false;
  };
  bool pushed = false;
  const auto push = [&] {
    if (!pushed && browseWaits()) pushed = fresh.sim->pushRemoteBrowseEvents() > 0;
  };
  Ref<Dictionary> home = m_world.scanRecord("Home");
  ASSERT_TRUE(home);
  auto input =
      Dict({{kBSAutoGuessContext_HostBrowsedBaseStations, List({seen(existing), seen(fresh)})},
            {kBSAutoGuessContext_HostScannedNetworks, List({home})}});
  MXPStatus status = 1;
  Ref<Dictionary> completion = guessInWorld(input.get(), &status, push);
  ASSERT_EQ(status, kMXPStatus_NoError);
  ASSERT_EQ(Suggestions(completion.get())->count(), 1u);
  const Dictionary* suggestion = Suggestions(completion.get())->at(0)->asDictionary();
  EXPECT_EQ(Text(suggestion, kBSAutoGuess_Recommendation),
            kBSSetupRecommend_OfferExtendOverEthernet);
  EXPECT_EQ(suggestion->get(kBSAutoGuess_FinalState)->asNumber()->int64Value(), 1501);
  const wb::Value* source = suggestion->get(kBSAutoGuess_SourceBase);
  ASSERT_TRUE(source);
  EXPECT_EQ(Text(source->asDictionary(), "name"), "Office");  // the host's own record of it
  const auto signatures = Signatures(suggestion);
  ASSERT_GE(signatures.size(), 2u);
  EXPECT_EQ(signatures[signatures.size() - 2], "NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_ONE_TRUE");
}

// Only the scan record of the new device's own network: the host joins it,
// finds the base station there and goes on with it.
TEST_F(AutoGuessWorldTest, AnUnconfiguredNetworkIsJoinedToFindItsBaseStation) {
  m_world.addStation(NewStation(StationConfig::Reach::WiFi, 0));
  Ref<Dictionary> network = m_world.scanRecord("Wavebox 81");
  ASSERT_TRUE(network);
  auto input = Dict({{kBSAutoGuessContext_ChosenUnconfiguredScanRecord, network},
                     {kBSAutoGuessContext_HostBrowsedBaseStations, List({})},
                     {kBSAutoGuessContext_HostScannedNetworks, List({network})}});
  MXPStatus status = 1;
  Ref<Dictionary> completion = guessInWorld(input.get(), &status);
  ASSERT_EQ(status, kMXPStatus_NoError);
  EXPECT_EQ(m_world.hostNetwork(), "Wavebox 81");
  ASSERT_EQ(Suggestions(completion.get())->count(), 1u);
  const Dictionary* suggestion = Suggestions(completion.get())->at(0)->asDictionary();
  const auto signatures = Signatures(suggestion);
  ASSERT_GE(signatures.size(), 6u);
  EXPECT_EQ(signatures[4], "CAN_SWITCH_NETWORKS_TRUE");
  EXPECT_EQ(signatures[5], "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_FALSE");
  const wb::Value* base = suggestion->get(kBSAutoGuess_UnconfiguredBase);
  ASSERT_TRUE(base);
  EXPECT_EQ(Text(base->asDictionary(), "name"), "New");
  EXPECT_FALSE(reports(eBSConfigurationProgressSelector_JoinStart).empty());
  EXPECT_FALSE(reports(eBSConfigurationProgressSelector_JoinComplete).empty());
}


// The host is on "Home"; the new base station is found on its own network,
// which the host joins, then a preferred network in sight is joined and
// browsed. Back at the chosen base station the engine uses what it read of
// it before, so the guess reaches its offer although the station is out of
// reach from where the host now is.
TEST_F(AutoGuessWorldTest, AGuessThatLooksAtOtherNetworksStillReachesItsOffer) {
  StationConfig fresh = NewStation(StationConfig::Reach::WiFi, 0);
  fresh.fixture = "basestation_dualband";
  m_world.addStation(fresh);
  m_world.addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
  m_world.addNetwork("Cafe", "02:90:00:00:00:01", "", "10.90.0.20");
  ASSERT_EQ(m_world.joinHost("Home", ""), kMXPStatus_NoError);
  Ref<Dictionary> own = m_world.scanRecord("Wavebox 81");
  Ref<Dictionary> cafe = m_world.scanRecord("Cafe");
  Ref<Dictionary> home = m_world.scanRecord("Home");
  ASSERT_TRUE(own && cafe && home);
  auto preferred = Dict({{kWiFiShim_PreferredNetwork_SSID, wb::MakeString("Cafe")},
                         {kWiFiShim_PreferredNetwork_SecMode, wb::MakeNumber(0)},
                         {kWiFiShim_PreferredNetwork_TimeAssociated,
                          wb::Date::create(Clock_WallSecondsSince2001() - 86400.0)}});
  auto input = Dict({{kBSAutoGuessContext_ChosenUnconfiguredScanRecord, own},
                     {kBSAutoGuessContext_HostBrowsedBaseStations, List({})},
                     {kBSAutoGuessContext_HostScannedNetworks, List({own, cafe, home})},
                     {kBSAutoGuessContext_HostPreferredNetworks, List({preferred})},
                     {kBSAutoGuessContext_HostHasPreferredNetworkSupport, wb::MakeBoolean(true)}});
  MXPStatus status = 1;
  Ref<Dictionary> completion = guessInWorld(input.get(), &status);
  ASSERT_EQ(status, kMXPStatus_NoError);
  EXPECT_EQ(m_world.hostNetwork(), "Cafe");  // where the preferred network's browse left it
  const Array* suggestions = Suggestions(completion.get());
  ASSERT_TRUE(suggestions && suggestions->count() > 0);
  const Dictionary* offer = suggestions->at(suggestions->count() - 1)->asDictionary();
  EXPECT_EQ(Text(offer, kBSAutoGuess_Recommendation), kBSSetupRecommend_OfferCreate);
  const wb::Value* settings = offer->get(kBSAutoGuess_UnconfiguredBaseSettings);
  ASSERT_TRUE(settings && settings->asDictionary());
  EXPECT_EQ(Text(settings->asDictionary(), "raMA"), fresh.radioMAC);
}

// The longest walk the machine can take: two unconfigured networks (the user
// picks one), the host joins it and finds a base station with a restore
// profile of a network it created, the WAN port has a private lease and
// nothing behind it, the existing base station creates no network in sight,
// and the preferred networks are looked at once: a hidden one is found by a
// directed scan, joined and browsed, which changes nothing. The guess ends
// with the offer to create a network.
TEST_F(AutoGuessWorldTest, TheLongestWalkEndsWithTheOfferToCreateANetwork) {
  BSSetDefaultProfileName("Default");
  // Wired: seen from every network; "Home" is not in the host's scans.
  const NetworkWorld::Station& existing = AddOffice(m_world, StationConfig::Reach::Wired);

  // Restore profile, WAN link and a DHCP lease.
  StationConfig chosenConfig = NewStation(StationConfig::Reach::WiFi, 0x20000 | 0x200 | 0x800);
  chosenConfig.fixture = "basestation_wipl";
  chosenConfig.features = {MXPCode("Prof"), MXPCode("rsPr"), MXPCode("BSTA"), MXPCode("sOnc")};
  NetworkWorld::Station& chosen = m_world.addStation(chosenConfig);
  auto radio = Dict({{"raSt", wb::MakeNumber(0)}, {"raNm", wb::MakeString("Old")}});
  auto restore = Dict({{"WiFi", Dict({{"radios", List({radio})}})}, {"bsRM", wb::MakeNumber(0)}});
  wb::ValuePtr blob;
  ASSERT_EQ(CFLBinary_CreateData(*Dict({{"restoreProfile", restore}}), &blob), kMXPStatus_NoError);
  ASSERT_EQ(chosen.sim->setProperty(MXPCode("Prof"), *blob), kMXPStatus_NoError);
  ASSERT_EQ(chosen.sim->setProperty(MXPCode("waIP"), *wb::MakeString("10.0.0.7")), kMXPStatus_NoError);

  StationConfig other = NewStation(StationConfig::Reach::WiFi, 0);
  other.name = "Other";
  other.networkName = "Wavebox 82";
  other.radioMAC = "02:82:00:00:00:01";
  other.wanMAC = "02:82:00:00:00:00";
  m_world.addStation(other);

  // A secured network out of sight, joined yesterday, its password stored.
  m_world.addNetwork("Cafe", "02:90:00:00:00:01", "cafe-wifi-5h2k", "10.90.0.20");
  const std::string cafe = "Cafe";
  ASSERT_EQ(m_world.wifi().radio->setPassword(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cafe.data()), cafe.size()),
                0, "cafe-wifi-5h2k"),
            0);
  auto preferred = Dict({{kWiFiShim_PreferredNetwork_SSID, wb::MakeString("Cafe")},
                         {kWiFiShim_PreferredNetwork_SecMode, wb::MakeNumber(4)},
                         {kWiFiShim_PreferredNetwork_TimeAssociated,
                          wb::Date::create(Clock_WallSecondsSince2001() - 86400.0)}});

  Ref<Dictionary> first = m_world.scanRecord("Wavebox 81");
  Ref<Dictionary> second = m_world.scanRecord("Wavebox 82");
  ASSERT_TRUE(first && second);
  m_script.script(eAssistantCallback_ChooseFromOtherList,
                  ScriptedAssistant::Reply(
                      0, Dict({{kBSAssistantCallback_String, wb::MakeString("Wavebox 81")}})));
  auto input = Dict({{kBSAutoGuessContext_HostBrowsedBaseStations, List({seen(existing)})},
                     {kBSAutoGuessContext_HostScannedNetworks, List({first, second})},
                     {kBSAutoGuessContext_HostPreferredNetworks, List({preferred})},
                     {kBSAutoGuessContext_HostHasPreferredNetworkSupport, wb::MakeBoolean(true)}});
  MXPStatus status = 1;
  Ref<Dictionary> completion = guessInWorld(input.get(), &status);
  ASSERT_EQ(status, kMXPStatus_NoError);
  const Array* suggestions = Suggestions(completion.get());
  ASSERT_TRUE(suggestions);
  std::vector<std::string> offers;
  for (const auto& entry : *suggestions) {
    const Dictionary* suggestion = entry->asDictionary();
    offers.push_back(Text(suggestion, kBSAutoGuess_Recommendation) + "@" +
                     std::to_string(suggestion->get(kBSAutoGuess_FinalState)->asNumber()->int64Value()));
  }
  // The earlier range clashes with the WAN side's network: no restore.
  EXPECT_EQ(offers, (std::vector<std::string>{std::string(kBSSetupRecommend_OfferNoRestore) + "@608",
                                              std::string(kBSSetupRecommend_OfferCreate) + "@1701"}));
  // State 1 leaves no trace entry; every other state of the walk leaves one.
  const std::vector<std::string> walk = {
      "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_ZERO_TRUE",                  // 101
      "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_GREATER_THAN_ONE_TRUE",  // 801
      "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_GREATER_THAN_ONE_TRUE",  // 806
      "CAN_SWITCH_NETWORKS_TRUE",                                           // 802
      "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_TRUE",               // 103
      "RESTORE_PROFILE_NETWORK_MODE_CREATE_TRUE",                           // 602
      "WAN_LINK_TRUE",                                                      // 603
      "RESTORE_PROFILE_ROUTER_MODE_IS_BRIDGE_FALSE",                        // 604
      "DHCP_RANGE_CONFLICT_TRUE",                                           // 608
      "BASE_HAS_WAN_PLUGGED_IN_TRUE",                                       // 501
      "BASE_HAS_PPPOE_AVAILABLE_FALSE",                                     // 502
      "BASE_HAS_DHCP_LEASE_TRUE",                                           // 505
      "BASE_HAS_PUBLIC_ROUTABLE_IP_FALSE",                                  // 506
      "NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_ZERO_TRUE",                      // 503
      "HOST_BASE_STATIONS_BROWSED_TRUE",                                    // 504
      "HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_ZERO_TRUE",           // 401
      "CHOSEN_BASE_STATION_SUPPORTS_STA_TRUE",                              // 403
      "NUMBER_BROWSED_BASE_STATIONS_IN_STA_MODE_NETWORKS_IS_ZERO_TRUE",     // 404
      "CONSIDERED_PREFERRED_NETWORKS_FALSE",                                // 700
      "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_TRUE",                        // 701
      "VISIBLE_PREFERRED_NETWORK_FALSE",                                    // 702
      "HIDDEN_PREFERRED_NETWORK_TRUE",                                      // 703
      "HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_ZERO_TRUE",           // 401
      "CHOSEN_BASE_STATION_SUPPORTS_STA_TRUE",                              // 403
      "NUMBER_BROWSED_BASE_STATIONS_IN_STA_MODE_NETWORKS_IS_ZERO_TRUE",     // 404
      "CONSIDERED_PREFERRED_NETWORKS_TRUE",                                 // 700
      "OFFER_TO_CREATE_NETWORK",                                            // 1701
  };
  EXPECT_EQ(Signatures(suggestions->at(suggestions->count() - 1)->asDictionary()), walk);
  // One question chose the network; the host went to it, then to the hidden one.
  size_t choices = 0;
  for (const auto& question : m_script.questions())
    choices += question.selector == eAssistantCallback_ChooseFromOtherList ? 1 : 0;
  EXPECT_EQ(choices, 1u);
  EXPECT_EQ(m_world.hostNetwork(), "Cafe");
  ASSERT_TRUE(chosen.sim);
  EXPECT_GT(chosen.sim->loginCount(), 0);
}

}  // namespace
