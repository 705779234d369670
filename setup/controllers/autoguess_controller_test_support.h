#pragma once
// The fixture of AutoGuessController's tests: the simulated network world,
// a controller whose delegates are the scripted user, and the stations and
// records the tests use. Test code only.
#include "core/keychain/keychain_wrapper.h"
#include "core/platform/config_change_logs.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_test_support.h"
#include "device/discovery/mxp_browser_session.h"
#include "device/mxp/mxp_header.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "setup/controllers/autoguess_controller.h"
#include "testing/assistant_script/scripted_engine_fronts.h"
#include "testing/assistant_script/scripted_user.h"
#include "testing/network_world/network_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

inline constexpr char kNewRadioMAC[] = "02:81:00:00:00:01";
inline constexpr char kHomePassword[] = "home-wifi-3m8v";
inline constexpr char kOfficeAdmin[] = "office-admin-6t2p";

// The unconfigured base station "New" with its own network "Wavebox 81".
inline StationConfig NewStation(StationConfig::Reach reach) {
  StationConfig fresh;
  fresh.name = "New";
  fresh.networkName = "Wavebox 81";
  fresh.radioMAC = kNewRadioMAC;
  fresh.wanMAC = "02:81:00:00:00:00";
  fresh.systemFlags = 0x40;
  fresh.adminPassword = MXPDefaultDevicePassword();
  fresh.reach = reach;
  return fresh;
}

// The configured base station "Office" creating the secured network "Home"
// (its password in the keychain); the host is on "Home".
inline NetworkWorld::Station& AddOffice(NetworkWorld& world) {
  StationConfig office;
  office.name = "Office";
  office.networkName = "Home";
  office.radioMAC = "02:80:00:00:00:01";
  office.wanMAC = "02:80:00:00:00:00";
  office.wifiPassword = kHomePassword;
  office.adminPassword = kOfficeAdmin;
  NetworkWorld::Station& station = world.addStation(office);
  EXPECT_EQ(world.joinHost("Home", kHomePassword), kMXPStatus_NoError);
  std::unique_ptr<KeychainWrapper> item = KeychainWrapper::keychainWrapperWithMACAddress("02:80:00:00:00:01");
  EXPECT_TRUE(item && item->addGenericPasswordWithLabelAndDescription(kOfficeAdmin, "Office", "base station") ==
                          kMXPStatus_NoError);
  return station;
}

inline wb::Ref<wb::Dictionary> ScanRecordOf(const std::string& ssid, const std::string& bssid) {
  ScanRecordFields fields;
  fields.ssid = ssid;
  fields.bssid = bssid;
  return MakeRecord(fields);
}

inline std::string Text(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// A device whose change log names it and its radio's MAC address.
class ChangeLogDevice final : public ConfigChangeLogDevice {
 public:
  ChangeLogDevice(std::string name, std::string mac) : m_name(std::move(name)), m_mac(std::move(mac)) {}
  MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const override {
    if (code == FourCCFromNSString("syNm")) *outValue = wb::MakeString(m_name);
    else if (code == FourCCFromNSString("raMA")) *outValue = wb::MakeString(m_mac);
    else return kMXPStatus_NotFound;
    return kMXPStatus_NoError;
  }
  MXPStatus appendConfigChangeLog(wb::Dictionary* log) const override {
    log->set("changes", wb::Array::create());
    return kMXPStatus_NoError;
  }

 private:
  std::string m_name;
  std::string m_mac;
};

class AutoGuessControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    LocString_SetCurrentTable("SetupRecommendations");
    m_controller = AutoGuessController::create();
    m_controller->setDelegate(&m_recommendations);
    m_controller->setUiDelegate(&m_user);
  }
  void TearDown() override {
    // A guess that started is cancelled and waited for.
    if (m_controller->guessInput() && m_recommendations.completions().empty()) {
      m_controller->cancelAutoGuess();
      EXPECT_TRUE(advanceUntil([&] { return !m_recommendations.completions().empty(); }, std::chrono::seconds(1),
                               std::chrono::seconds(120)));
    } else {
      m_controller->cancelAutoGuess();
    }
    std::weak_ptr<AutoGuessController> weak = m_controller;
    m_controller.reset();
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return weak.expired(); }));
    DrainMainLoop();
    // The released controller lets its browse session go (the world's
    // teardown also waits for it, so that its DNS-SD outlives the session).
    EXPECT_TRUE(SpinMainLoopPollingUntil([] { return MXPBrowserSession_LiveCount() == 0; }))
        << MXPBrowserSession_LiveCount() << " browse session(s) left";
    m_world.tearDown();
    LocString_ClearCurrentTable();
  }

  // Moves the clock `step` at a time until `done`, at most `limit`.
  bool advanceUntil(const std::function<bool()>& done, ClockDuration step, ClockDuration limit) {
    for (ClockDuration moved{0}; moved <= limit; moved += step) {
      if (SpinMainLoopPollingUntil(done, std::chrono::milliseconds(50))) return true;
      m_world.advance(step);
    }
    return done();
  }
  // How long the browse runs from now, in steps of 250 ms; none past 30 s.
  std::optional<ClockDuration> browseTime() {
    DrainMainLoop();
    const ClockDuration start = m_world.elapsed();
    const bool done = advanceUntil([&] { return m_controller->hailnetBrowseStatus() == kAutoGuessPart_Done; },
                                   std::chrono::milliseconds(250), std::chrono::seconds(30));
    if (!done) return std::nullopt;
    return m_world.elapsed() - start;
  }

  NetworkWorld m_world;  // installs the manual clock
  ScriptedUser m_user;
  ScriptedRecommendationUser m_recommendations;
  std::shared_ptr<AutoGuessController> m_controller;
};
