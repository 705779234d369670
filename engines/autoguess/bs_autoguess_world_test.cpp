// Whole guesses over the simulated network world: simulated base stations
// read through the device interface, the host's simulated Wi-Fi, and the
// interface's questions answered as the application answers them.
#include "core/keychain/keychain_wrapper.h"
#include "device/mxp/mxp_header.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "testing/network_world/network_world.h"

#include <memory>
#include <string>

namespace {

using namespace autoguess_test;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr char kHomePassword[] = "home-wifi-3m8v";
constexpr char kOfficeAdmin[] = "office-admin-6t2p";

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
    Ref<Dictionary> txt = Ref<Dictionary>::retain(const_cast<Dictionary*>(txtValue->asDictionary()));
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
  Ref<Dictionary> guessInWorld(const Dictionary* input, MXPStatus* outStatus) {
    EXPECT_EQ(perform(input), kMXPStatus_NoError);
    for (int step = 0; step < 600 && completions() < m_started; ++step) {
      if (SpinMainLoopPollingUntil([&] { return completions() >= m_started; },
                                   std::chrono::milliseconds(20)))
        break;
      m_world.advance(std::chrono::seconds(1));
    }
    return lastCompletion(outStatus);
  }

  NetworkWorld m_world;
};

TEST_F(AutoGuessWorldTest, ANewBaseStationBesideOneCreatingAVisibleNetworkExtendsOrReplacesIt) {
  StationConfig office;
  office.name = "Office";
  office.networkName = "Home";
  office.radioMAC = "02:80:00:00:00:01";
  office.wanMAC = "02:80:00:00:00:00";
  office.wifiPassword = kHomePassword;
  office.adminPassword = kOfficeAdmin;
  const NetworkWorld::Station& existing = m_world.addStation(office);
  StationConfig fresh;
  fresh.name = "New";
  fresh.networkName = "Wavebox 81";
  fresh.radioMAC = "02:81:00:00:00:01";
  fresh.wanMAC = "02:81:00:00:00:00";
  fresh.systemFlags = 0x40;
  fresh.adminPassword = MXPDefaultDevicePassword();
  fresh.reach = StationConfig::Reach::Wired;
  const NetworkWorld::Station& unconfigured = m_world.addStation(fresh);
  ASSERT_EQ(m_world.joinHost("Home", kHomePassword), kMXPStatus_NoError);
  std::unique_ptr<KeychainWrapper> item =
      KeychainWrapper::keychainWrapperWithMACAddress("02:80:00:00:00:01");
  ASSERT_TRUE(item);
  ASSERT_EQ(item->addGenericPasswordWithLabelAndDescription(kOfficeAdmin, "Office", "base station"),
            kMXPStatus_NoError);

  Ref<Dictionary> home = m_world.scanRecord("Home");
  ASSERT_TRUE(home);
  auto input = Dict({{kBSAutoGuessContext_HostBrowsedBaseStations,
                      List({seen(existing), seen(unconfigured)})},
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

}  // namespace
