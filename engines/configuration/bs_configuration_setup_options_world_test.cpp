/*
 * Runs setup options through the real configuration context against a simulated network, from a
 * host on no network to a device model holding the new settings. A station is added and described
 * to the options by its Wi-Fi scan record, and the options are applied on the context's serial
 * queue while the test advances the clock. One test puts the device's password in the keychain
 * first and expects join, read and apply to succeed with no question asked. The other removes it
 * and expects the read to fail without a prompt. The tests then inspect the target's record, model
 * and captured log.
 */
#include "engines/configuration/bs_configuration_setup_options.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "host/syslog/system_log.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

// Throw-away passwords of the options; no log line may show one.
constexpr char kNetworkPassword[] = "net-pw-8kq2";
constexpr char kBasePassword[] = "base-pw-3vx9";

// Gives "-" for a null pointer as well as for a value that is not text, so a failed comparison
// prints something readable instead of crashing.
std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("-");
}

// Options that name only the network a new device was seen on: the engine
// joins it, finds the device and reads it before the options apply.
class SetupOptionsWorldTest : public ConfigurationWorldTest {
 protected:
  const NetworkWorld::Station& unconfiguredStation() {
    StationConfig config;
    config.networkName = "Wavebox 0a0b0c";
    config.systemFlags = 0x40;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("WPA-"), MXPCode("AES-")};
    const NetworkWorld::Station& station = m_world.addStation(config);
    // Leaves the host on no network, so the later check of the host's network can pass only if
    // applying the options joined the station's.
    m_world.wifi().radio->defaultInterface()->disassociate();
    return station;
  }
  // The target is given as a scan record of its network, not as a browse record; finding the
  // device itself is left to the engine.
  Ref<Dictionary> createOptions(const NetworkWorld::Station& station) {
    Ref<Dictionary> options = Dictionary::create();
    options->set(kBSAutoGuessSetupOptionKey_BaseName, wb::MakeString("Study"));
    options->set(kBSAutoGuessSetupOptionKey_TargetNetwork, m_world.scanRecord(station.config.networkName));
    options->set(kBSAutoGuessSetupOptionKey_NetworkName, wb::MakeString("Home"));
    options->set(kBSAutoGuessSetupOptionKey_NetworkPassword, wb::MakeString(kNetworkPassword));
    options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
    return options;
  }
  // Applies the options on the context's queue, as the write does, and runs
  // the clock until they are applied.
  MXPStatus applyOnQueue(const Dictionary* options) {
    EXPECT_EQ(BSConfiguration_SetConfigurationModeAndSetupOptions(m_context, eBSConfigurationSettingsMode_CreateNetwork,
                                                                  options),
              kMXPStatus_NoError);
    // Atomic because the queue's block writes them while the test thread polls. The status is
    // stored before the flag, so once `done` reads true the result is complete.
    std::atomic<bool> done{false};
    std::atomic<MXPStatus> result{1};
    DispatchQueue_Async(m_context->serialQueue, [&] {
      result.store(_BSConfiguration_UpdateSettingsWithConfigOptions(m_context, options));
      done.store(true);
    });
    EXPECT_TRUE(advanceUntil([&] { return done.load(); }));
    EXPECT_TRUE(DrainMainLoop());
    return result.load();
  }
  // Tells "no target" apart from "-", which covers a property that cannot be copied and one that
  // is not text.
  std::string value(const char* path) {
    BSRef ref = nullptr;
    wb::ValuePtr value;
    if (BSConfiguration_GetTargetBSRef(m_context, &ref) != kMXPStatus_NoError) return "no target";
    return BSCopyPropertyCF(ref, path, &value) == kMXPStatus_NoError ? Text(value.get()) : "-";
  }
};

TEST_F(SetupOptionsWorldTest, ATargetSeenOnlyOnItsNetworkIsJoinedFoundAndReadFirst) {
  const NetworkWorld::Station& station = unconfiguredStation();
  // Stored under the WAN MAC address, so the read can find the device's password without asking;
  // the question count below relies on it.
  ASSERT_EQ(KeychainWrapper::keychainWrapperWithMACAddress(station.config.wanMAC.c_str())
                ->addGenericPasswordWithLabelAndDescription(station.config.adminPassword.c_str(), "Box",
                                                            "base station password"),
            kMXPStatus_NoError);
  SystemLogCapture log;
  // Raised to all levels while the options apply, so the search for passwords further down covers
  // the most verbose lines too. It goes back to notice before the checks.
  LogUtils_ApplyConfigString(".*:level=all");
  EXPECT_EQ(applyOnQueue(createOptions(station).get()), kMXPStatus_NoError);
  LogUtils_ApplyConfigString(".*:level=notice");

  EXPECT_EQ(m_world.hostNetwork(), station.config.networkName);
  const Dictionary* record = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NoError);
  // Compares the radio MAC address, which shows that the record belongs to this station and not
  // merely to some device on the network.
  EXPECT_EQ(Text(record->get("raMA")), station.config.radioMAC);
  BSRef ref = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &ref), kMXPStatus_NoError);
  bool read = false;
  ASSERT_EQ(BSHasReadSettings(ref, &read), kMXPStatus_NoError);
  EXPECT_TRUE(read);
  // The options apply to the device as read.
  EXPECT_EQ(value("syNm"), "Study");
  EXPECT_EQ(value("WiFi.radios.[*].raNm"), "Home");
  EXPECT_EQ(questions(eAssistantCallback_AskUserForPassword), 0u);

  const std::vector<std::string> lines = log.texts();
  for (const char* phase : {"Joining/browsing for target", "Reading target settings"}) {
    const std::string begin = std::string("++++++++++ Config phase: \"") + phase + "\"";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(begin) != std::string::npos; }))
        << phase;
  }
  // The device's own password is searched for along with the two from the options, since the read
  // takes it from the keychain.
  for (const std::string& line : lines) {
    for (const std::string& secret : {std::string(kNetworkPassword), std::string(kBasePassword),
                                      station.config.adminPassword}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// The read asks nobody: without the device's password in the keychain it
// fails, and the options are not applied.
TEST_F(SetupOptionsWorldTest, ATargetWhosePasswordIsUnknownIsNotAskedFor) {
  const NetworkWorld::Station& station = unconfiguredStation();
  // Makes the missing password certain, whatever the keychain held before.
  KeychainWrapper::removeKeychainPasswordForMACAddress(station.config.wanMAC.c_str());
  EXPECT_EQ(applyOnQueue(createOptions(station).get()), kMXPStatus_AuthRequired);
  EXPECT_EQ(questions(eAssistantCallback_AskUserForPassword), 0u);
  EXPECT_NE(value("syNm"), "Study");
}

}  // namespace
