// Whole setups against the simulated network world, on the test clock: the
// write of each settings mode from its setup options to the device found
// again and read, with a new (unconfigured) base station and, where the
// setup has one, the configured base station it extends or replaces.
#include "engines/configuration/bs_configuration_write.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/text/hex_text.h"
#include "core/platform/config_change_logs.h"
#include "core/values/cf_typed_value.h"
#include "core/values/cfl_binary.h"
#include "core/wifi/wifi_shim.h"
#include "device/bsref/bs_access_control.h"
#include "device/bsref/bsref_change_log.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_value_codec.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/configuration/bs_configuration_setup_preparation.h"
#include "engines/configuration/bs_configuration_verify.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/sim_scenario.h"
#include "testing/basestation_sim/simulated_device.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::BaseStationSim;
using wb::testing::NetworkWorld;
using wb::testing::SimScenario;
using wb::testing::StationConfig;

constexpr uint32_t kUnconfigured = 0x40;
constexpr uint32_t kHoldsRestoreProfile = 0x20000;
constexpr char kBaseName[] = "Loft";
constexpr char kBasePassword[] = "loft-admin-41";

std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// The device's own value of a code, decoded; null when it has none.
wb::ValuePtr DeviceValue(const BaseStationSim& sim, const char* code) {
  const MXPPropertyCode property = FourCharCode_FromText(code, 4);
  const std::vector<uint8_t> bytes = sim.propertyBytes(property);
  wb::ValuePtr value;
  if (bytes.empty() || MXPPropertyValue_CreateCFFromBytes(property, bytes.data(), bytes.size(), true, &value) != 0)
    return nullptr;
  return value;
}

Ref<Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  auto dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

Ref<wb::Array> List(std::initializer_list<wb::ValuePtr> items) {
  auto list = wb::Array::create();
  for (const wb::ValuePtr& item : items) list->append(item);
  return list;
}

// The device's "WiFi" as a mutable copy, changed by `change`, stored back.
void ChangeDeviceWiFi(BaseStationSim& sim, const std::function<void(wb::Array& radios)>& change) {
  wb::ValuePtr copy = wb::ValueDeepCopy(DeviceValue(sim, "WiFi").get(), wb::Mutability::MutableContainers);
  ASSERT_TRUE(copy && copy->asDictionary());
  wb::Value* radios = copy->asDictionary()->get("radios");
  ASSERT_TRUE(radios && radios->asArray());
  change(*radios->asArray());
  ASSERT_EQ(sim.setProperty(MXPCode("WiFi"), *copy), kMXPStatus_NoError);
}

// The radio MAC addresses of the device's radios, 02:<prefix>:00:00:0<n>.
void SetRadioMACs(BaseStationSim& sim, uint8_t prefix) {
  ChangeDeviceWiFi(sim, [prefix](wb::Array& radios) {
    uint8_t last = 0;
    for (const wb::ValuePtr& radio : radios.items()) {
      const uint8_t mac[6] = {0x02, prefix, 0, 0, 0, ++last};
      radio->asDictionary()->set("raMA", wb::MakeData(mac, sizeof mac));
    }
  });
}

// The fixture's radios lack two settings a device sends and an import of
// radios checks: the radio mode and the multicast rate.
void CompleteRadios(BaseStationSim& sim) {
  ChangeDeviceWiFi(sim, [](wb::Array& radios) {
    for (const wb::ValuePtr& radio : radios.items()) {
      radio->asDictionary()->set("raMd", wb::MakeNumber(2));
      radio->asDictionary()->set("raMu", wb::MakeNumber(2000));
    }
  });
}

class SetupWriteTest : public ConfigurationWorldTest {
 protected:
  void SetUp() override {
    BSSetDefaultProfileName("Default");  // as the application names it at start
    ConfigurationWorldTest::SetUp();
  }
  // A new base station as it comes out of its box: unconfigured, its own
  // open network, the factory password, with the capabilities of a device
  // that restarts minimally, is monitored and reports its status.
  static StationConfig NewBaseConfig() {
    StationConfig config;
    config.name = "Wavebox 4A01";
    config.networkName = "Wavebox 4A01";
    config.radioMAC = "02:20:00:00:4a:01";
    config.wanMAC = "02:20:00:00:4a:00";
    config.adminPassword = MXPDefaultDevicePassword();
    config.systemFlags = kUnconfigured;
    config.seed = 11;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon"), MXPCode("WPA-"), MXPCode("AES-"), MXPCode("DWDS")};
    return config;
  }
  // Each network gives the host an address of its own: a join from one
  // network to another changes the host's address, as the link change
  // the join waits for needs.
  std::string nextHostAddress() { return "10.77." + std::to_string(++m_networks) + ".20"; }
  NetworkWorld::Station& addNewBase(StationConfig config = NewBaseConfig()) {
    config.hostAddress = nextHostAddress();
    NetworkWorld::Station& station = m_world.addStation(config);
    CompleteRadios(*station.sim);
    // Its status lists no problem (a scenario may change that).
    EXPECT_EQ(station.sim->setProperty(MXPCode("sySt"), *Dict({{"problems", List({})}})), kMXPStatus_NoError);
    return station;
  }

  // The configured base station a new one extends or replaces: on a
  // secured network whose password the host knows, with its device password
  // in the keychain, its WAN port cabled to the Internet.
  static StationConfig SourceConfig() {
    StationConfig config;
    config.name = "Office";
    config.networkName = "Home Net";
    config.radioMAC = "02:30:00:00:00:01";
    config.wanMAC = "02:30:00:00:00:00";
    config.wifiPassword = "radio-pass";  // the fixture's radios' pass phrase
    config.adminPassword = "office-admin-5";
    config.seed = 21;
    config.systemFlags = kBSSystemFlag_WANLink;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon"), MXPCode("WPA-"), MXPCode("AES-")};
    return config;
  }
  NetworkWorld::Station& addSource(StationConfig config = SourceConfig()) {
    config.hostAddress = nextHostAddress();
    NetworkWorld::Station& station = m_world.addStation(config);
    CompleteRadios(*station.sim);
    // Its device password as it reads it back, and the DHCP range its
    // factory settings are made from.
    EXPECT_EQ(station.sim->setProperty(MXPCode("syPW"), *wb::MakeString(config.adminPassword)), kMXPStatus_NoError);
    EXPECT_EQ(station.sim->setProperty(MXPCode("dhBg"), *wb::MakeString("10.0.1.2")), kMXPStatus_NoError);
    std::thread([&] {
      EXPECT_EQ(WiFiShim_KeychainPasswordSet(wb::MakeString(config.networkName).get(),
                                             wb::MakeString(config.wifiPassword).get()),
                kMXPStatus_NoError);
      std::unique_ptr<KeychainWrapper> item = KeychainWrapper::keychainWrapperWithMACAddress(config.wanMAC.c_str());
      ASSERT_TRUE(item);
      EXPECT_EQ(item->addGenericPasswordWithLabelAndDescription(config.adminPassword, config.name, "base station"),
                kMXPStatus_NoError);
    }).join();
    return station;
  }
  // A scenario for the station's device, its times from now, run by the
  // world's script as the clock moves.
  SimScenario& scenario(NetworkWorld::Station& station) {
    m_scenarios.push_back(std::make_unique<SimScenario>(*station.sim));
    const ClockDuration start = m_world.elapsed();
    m_scenarios.back()->handOver(
        [this, start](ClockDuration at, std::function<void()> action) { m_world.at(start + at, std::move(action)); });
    return *m_scenarios.back();
  }
  // The user moves the WAN cable from the source to the new base station
  // when asked: its link comes up with a lease, which the device reports on
  // its monitoring channel. The latest target is the one asked about.
  void swapCablesWhenAsked(NetworkWorld::Station& target) {
    m_swapTarget = &target;
    m_swapDevice = &scenario(target);
    if (m_swapScripted) return;
    m_swapScripted = true;
    m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_SwapCabling,
                        ScriptedAssistant::Act([this](AssistantCallbackContextRef question) {
                          int32_t waiting = 0;
                          BSAssistant_CallbackGetParamInt(
                              question, kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus, &waiting);
                          if (waiting == 0) return m_script.answer(question, kMXPStatus_NoError);  // the all-clear
                          m_swapDevice->addSystemFlags(kBSSystemFlag_WANLink | kBSSystemFlag_DHCPLease);
                          m_world.setSystemFlags(*m_swapTarget, m_swapDevice->systemFlags());
                          return kMXPStatus_NoError;
                        }));
  }

  // Options every setup has: the name to give and the network the new base
  // station was seen on.
  Ref<Dictionary> baseOptions(const NetworkWorld::Station& target) {
    Ref<Dictionary> network = m_world.scanRecord(target.config.networkName);
    EXPECT_TRUE(network);
    return Dict({{kBSAutoGuessSetupOptionKey_BaseName, wb::MakeString(kBaseName)},
                 {kBSAutoGuessSetupOptionKey_TargetNetwork, network}});
  }

  // A configuration written earlier from this computer: the device read,
  // its location changed, and its change log written.
  Ref<Dictionary> writeChangeLog(const NetworkWorld::Station& station, const char* location) {
    BSRef ref = nullptr;
    EXPECT_EQ(wb::testing::SimDevice_CreateHandle(station.sim->address(), station.config.adminPassword, 108, &ref),
              kMXPStatus_NoError);
    Worker read([&] { return BSReadConfiguration(ref, nullptr, false); });
    EXPECT_TRUE(read.waitDone());
    EXPECT_EQ(read.result(), kMXPStatus_NoError);
    EXPECT_EQ(BSSetPropertyCF(ref, "syLo", wb::MakeString(location).get()), kMXPStatus_NoError);
    const BSConfigChangeLogDevice device(ref);
    EXPECT_EQ(ConfigChangeLogs::writeConfigChangeLog(&device), kMXPStatus_NoError);
    BSRelease(ref);
    Ref<Dictionary> files = ConfigChangeLogs::configChangeLogFiles();
    EXPECT_TRUE(files && files->count() == 1);
    if (!files || files->empty()) return nullptr;
    return Ref<Dictionary>::retain(files->entries()[0].value->asDictionary());
  }

  // Runs the setup's write to its end on the test clock; report 13.
  std::optional<ScriptedAssistant::Report> runSetup(uint32_t mode, const Dictionary* options) {
    EXPECT_EQ(BSConfiguration_SetConfigurationModeAndSetupOptions(m_context, mode, options), kMXPStatus_NoError);
    startCapture();
    EXPECT_EQ(BSConfiguration_WriteSettingsAsync(m_context), kMXPStatus_NoError);
    if (!advanceUntil([&] { return completion().has_value(); }, std::chrono::seconds(1), std::chrono::minutes(30)))
      return std::nullopt;
    DrainMainLoop();
    return completion();
  }
  // The configuration questions of one number since the capture began
  // (the all-clear of a connection question counts as one).
  size_t askedConfiguration(int32_t number) {
    size_t count = 0;
    const auto all = m_script.questions();
    for (size_t i = m_questionsBefore; i < all.size(); ++i)
      count += all[i].selector == eAssistantCallback_EngineSpecific && all[i].step == number;
    return count;
  }
  bool phaseBegun(const char* name) {
    const std::vector<std::string> phases = Phases(m_log);
    return std::find(phases.begin(), phases.end(), std::string("+ ") + name) != phases.end();
  }
  uint32_t taskState() {
    uint32_t state = 99;
    BSConfiguration_GetTaskState(m_context, &state);
    return state;
  }
  BSRef targetRef() {
    BSRef ref = nullptr;
    BSConfiguration_GetTargetBSRef(m_context, &ref);
    return ref;
  }
  // The read after the restart reached the device with the password it now has.
  void expectReadAgain() {
    const auto all = m_script.reports();
    std::vector<MXPStatus> reads;
    for (size_t i = m_reportsBefore; i < all.size(); ++i)
      if (all[i].selector == eBSConfigurationProgressSelector_ReadComplete) reads.push_back(all[i].status);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back(), kMXPStatus_NoError);
  }
  // The model's network password at the radio path, as last read.
  std::string networkPassword() {
    wb::ValuePtr value;
    BSCopyPropertyCF(targetRef(), "WiFi.radios.[*].bsSK", &value);
    return Text(value.get());
  }
  void expectNoSecretIn(const std::vector<std::string>& secrets) {
    for (const std::string& line : m_log.texts())
      for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  int m_networks = 0;
  std::vector<std::unique_ptr<SimScenario>> m_scenarios;
  NetworkWorld::Station* m_swapTarget = nullptr;  // main thread
  SimScenario* m_swapDevice = nullptr;            // main thread
  bool m_swapScripted = false;
};

// Creating a network: the WAN cable goes in at 5 s and a lease comes at
// 8 s while the connection is verified, the Internet answers the third
// check, and the guest network the user asks for goes into the new
// network with it.
TEST_F(SetupWriteTest, CreateVerifiesTheConnectionAndTakesTheGuestNetwork) {
  constexpr char kNetwork[] = "Loft Net";
  constexpr char kNetworkPassword[] = "loft-pass-63";
  constexpr char kGuests[] = "Loft Guests";
  NetworkWorld::Station& station = addNewBase();
  station.config.wifiPassword = kNetworkPassword;  // the network it comes back with
  ASSERT_EQ(station.sim->setProperty(MXPCode("raNA"), *wb::MakeBoolean(true)), kMXPStatus_NoError);
  Ref<Dictionary> options = baseOptions(station);
  options->set(kBSAutoGuessSetupOptionKey_NetworkName, wb::MakeString(kNetwork));
  options->set(kBSAutoGuessSetupOptionKey_NetworkPassword, wb::MakeString(kNetworkPassword));
  options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
  SimScenario& device = scenario(station);
  device.setProblems({"waNL"});
  device.systemFlagsAt(std::chrono::seconds(5), kBSSystemFlag_WANLink).problemsAt(std::chrono::seconds(5), {});
  device.systemFlagsAt(std::chrono::seconds(8), kBSSystemFlag_DHCPLease);
  device.checkConnectionFailsTimes(2);
  // The user does nothing: the device's own reports answer the questions.
  for (int32_t question : {eBSConfigurationUIConfigSelector_PlugInEthernetCable,
                           eBSConfigurationUIConfigSelector_DHCPOrPPPoESeen,
                           eBSConfigurationUIConfigSelector_InternetCheckFailed})
    m_script.scriptStep(eAssistantCallback_EngineSpecific, question, ScriptedAssistant::Never());
  auto guest = Dict({{kBSAutoGuessSetupOptionKey_GuestNetwork_On, wb::MakeBoolean(true)},
                     {kBSAutoGuessSetupOptionKey_GuestNetwork_Name, wb::MakeString(kGuests)},
                     {kBSAutoGuessSetupOptionKey_GuestNetwork_Security, wb::MakeNumber(1)}});
  m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_GuestNetwork,
                      ScriptedAssistant::Reply(
                          kMXPStatus_NoError, Dict({{kBSAssistantCallback_Configuration_UIConfigResultsDict, guest}})));

  std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_CreateNetwork, options.get());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(device.checkConnectionCount(), 3);
  EXPECT_GE(device.elapsed(), std::chrono::seconds(8));
  EXPECT_EQ(askedConfiguration(eBSConfigurationUIConfigSelector_GuestNetwork), 1u);
  // The Internet question was asked and answered by the check that worked;
  // the all-clear followed.
  EXPECT_EQ(askedConfiguration(eBSConfigurationUIConfigSelector_InternetCheckFailed), 2u);
  EXPECT_TRUE(phaseBegun("Verify connection"));
  EXPECT_EQ(station.config.networkName, kNetwork);
  EXPECT_EQ(station.sim->password(), kBasePassword);
  wb::ValuePtr guestName;
  ASSERT_EQ(BSCopyPropertyCF(targetRef(), "WiFi.radios.[*].bsGN", &guestName), kMXPStatus_NoError);
  EXPECT_EQ(Text(guestName.get()), kGuests);
  expectReadAgain();
  expectNoSecretIn({kNetworkPassword, kBasePassword});
}

// A new base station that cannot be monitored is not verified: the create
// goes on without a connection question.
TEST_F(SetupWriteTest, CreateWithoutMonitoringGoesOnUnverified) {
  constexpr char kNetworkPassword[] = "loft-pass-63";
  StationConfig config = NewBaseConfig();
  std::erase(config.features, MXPCode("AMon"));
  NetworkWorld::Station& station = addNewBase(config);
  station.config.wifiPassword = kNetworkPassword;
  Ref<Dictionary> options = baseOptions(station);
  options->set(kBSAutoGuessSetupOptionKey_NetworkName, wb::MakeString("Loft Net"));
  options->set(kBSAutoGuessSetupOptionKey_NetworkPassword, wb::MakeString(kNetworkPassword));
  options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
  std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_CreateNetwork, options.get());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  for (int32_t question : {eBSConfigurationUIConfigSelector_PlugInEthernetCable,
                           eBSConfigurationUIConfigSelector_DHCPOrPPPoESeen,
                           eBSConfigurationUIConfigSelector_InternetCheckFailed})
    EXPECT_EQ(askedConfiguration(question), 0u) << question;
  const std::vector<std::string> lines = m_log.texts();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("***No system status or monitoring support") != std::string::npos;
  }));
  EXPECT_EQ(station.sim->password(), kBasePassword);
}

// Names longer than the device takes end the setup before anything is sent:
// the device keeps its name and its password.
TEST_F(SetupWriteTest, CreateWithNamesTooLongEndsBeforeTheDeviceIsWritten) {
  NetworkWorld::Station& station = addNewBase();
  Ref<Dictionary> options = baseOptions(station);
  options->set(kBSAutoGuessSetupOptionKey_BaseName, wb::MakeString(std::string(200, 'n')));
  options->set(kBSAutoGuessSetupOptionKey_NetworkName, wb::MakeString(std::string(60, 'w')));
  options->set(kBSAutoGuessSetupOptionKey_NetworkPassword, wb::MakeString("loft-pass-63"));
  options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
  std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_CreateNetwork, options.get());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_SizeOutOfRange);
  EXPECT_FALSE(phaseBegun("Write target settings"));
  EXPECT_EQ(Text(DeviceValue(*station.sim, "syNm").get()), station.config.name);
  EXPECT_EQ(station.sim->password(), MXPDefaultDevicePassword());
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
}

// Restoring a configuration: from the restore profile the device holds, or,
// without one, from the change-log file of the configuration this computer
// wrote to it earlier. The device ends with the restored settings and the
// name the setup gives, is found again and read.
TEST_F(SetupWriteTest, RestoreFromTheDevicesProfileOrItsChangeLog) {
  for (bool profile : {true, false}) {
    SCOPED_TRACE(profile ? "restore profile" : "change log");
    StationConfig config = NewBaseConfig();
    if (profile) config.features.insert(config.features.end(), {MXPCode("Prof"), MXPCode("rsPr")});
    config.systemFlags |= profile ? kHoldsRestoreProfile : 0;
    config.radioMAC = profile ? "02:20:00:00:4b:01" : "02:20:00:00:4c:01";
    config.networkName = profile ? "Wavebox 4B01" : "Wavebox 4C01";
    NetworkWorld::Station& station = addNewBase(config);
    station.sim->setProperty(MXPCode("syLo"), *wb::MakeString("Hall"));
    Ref<Dictionary> options = baseOptions(station);
    if (profile) {
      wb::ValuePtr blob;  // the device holds its profiles in their binary form
      ASSERT_EQ(CFLBinary_CreateData(*Dict({{"restoreProfile", Dict({{"syLo", wb::MakeString("Attic")}})}}), &blob),
                kMXPStatus_NoError);
      ASSERT_EQ(station.sim->setProperty(MXPCode("Prof"), *blob), kMXPStatus_NoError);
    } else {
      Ref<Dictionary> entry = writeChangeLog(station, "Attic");
      ASSERT_TRUE(entry);
      options->set(kBSAutoGuessSetupOptionKey_ConfigChangeLogDict, entry);
    }
    newContext();
    std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_Restore, options.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
    EXPECT_EQ(Text(DeviceValue(*station.sim, "syLo").get()), "Attic");
    // A change log restores the name it holds too.
    EXPECT_EQ(Text(DeviceValue(*station.sim, "syNm").get()), profile ? kBaseName : config.name);
    expectReadAgain();
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
  }
}

// Replacing a configuration from a file: the change log's settings and the
// new device password; the device is found again and read with it.
TEST_F(SetupWriteTest, ReplaceAConfigurationFromAFile) {
  NetworkWorld::Station& station = addNewBase();
  station.sim->setProperty(MXPCode("syLo"), *wb::MakeString("Hall"));
  Ref<Dictionary> options = baseOptions(station);
  Ref<Dictionary> entry = writeChangeLog(station, "Attic");
  ASSERT_TRUE(entry);
  options->set(kBSAutoGuessSetupOptionKey_ConfigChangeLogDict, entry);
  options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
  std::optional<ScriptedAssistant::Report> end =
      runSetup(eBSConfigurationSettingsMode_ReplaceConfiguration, options.get());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(Text(DeviceValue(*station.sim, "syLo").get()), "Attic");
  EXPECT_EQ(station.sim->password(), kBasePassword);
  expectReadAgain();
  expectNoSecretIn({kBasePassword});
}

// Joining a network whose password the keychain remembers wrongly: the
// password the network took goes into the model, and so to the device,
// which then comes back on that network. The network takes the password
// the setup gave; without one it refuses the keychain's, and the user is
// asked.
TEST_F(SetupWriteTest, JoiningTakesThePasswordTheNetworkTookIntoTheModel) {
  constexpr char kPassword[] = "home-pass-77";
  constexpr char kStale[] = "home-pass-old";
  struct Case {
    const char* name;
    const char* given;  // the setup's network password
    bool asked;
  } cases[] = {{"the setup's password", kPassword, false}, {"typed by the user", nullptr, true}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    const std::string home = "Home " + std::to_string(round);
    m_world.addNetwork(home, "02:50:00:00:00:0" + std::to_string(round), kPassword, nextHostAddress());
    std::thread([&] {
      EXPECT_EQ(WiFiShim_KeychainPasswordSet(wb::MakeString(home).get(), wb::MakeString(kStale).get()),
                kMXPStatus_NoError);
    }).join();
    StationConfig config = NewBaseConfig();
    config.radioMAC = "02:20:00:00:5a:0" + std::to_string(round);
    config.networkName = "Wavebox 5A0" + std::to_string(round);
    NetworkWorld::Station& station = addNewBase(config);
    station.config.wifiPassword = kPassword;  // the network the device comes back on
    Ref<Dictionary> options = baseOptions(station);
    options->set(kBSAutoGuessSetupOptionKey_SourceNetwork, m_world.scanRecord(home));
    options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
    if (c.given) options->set(kBSAutoGuessSetupOptionKey_NetworkPassword, wb::MakeString(c.given));
    newContext();
    m_script.replace(eAssistantCallback_AskUserForPassword,
                     ScriptedAssistant::Reply(kMXPStatus_NoError,
                                              Dict({{kBSAssistantCallback_String, wb::MakeString(kPassword)}})));
    std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_JoinNetwork, options.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
    EXPECT_EQ(asked(eAssistantCallback_AskUserForPassword), c.asked ? 1u : 0u);
    EXPECT_EQ(networkPassword(), kPassword);
    EXPECT_EQ(m_world.hostNetwork(), home);
    expectReadAgain();
    expectNoSecretIn({kPassword, kStale, kBasePassword});
  }
}

// A streaming product joining an open network without a device password
// of the setup's keeps the default device password; without its audio
// cable it asks for it, and a user who skips that goes on all the same.
TEST_F(SetupWriteTest, AStreamingProductJoinsWithTheDefaultPasswordAndAsksForItsAudioCable) {
  constexpr uint8_t kStreamingProduct = 118;
  for (bool cableIn : {true, false}) {
    SCOPED_TRACE(cableIn ? "the audio cable is in" : "no audio cable");
    const std::string round = cableIn ? "1" : "2";
    const std::string kitchen = "Kitchen " + round;
    m_world.addNetwork(kitchen, "02:50:00:00:01:0" + round, "", nextHostAddress());
    StationConfig config = NewBaseConfig();
    config.productID = kStreamingProduct;
    config.radioMAC = "02:20:00:00:7a:0" + round;
    config.networkName = "Wavebox 7A0" + round;
    config.systemFlags |= cableIn ? kBSSystemFlag_AudioCable : 0;
    NetworkWorld::Station& station = addNewBase(config);
    Ref<Dictionary> options = baseOptions(station);
    options->set(kBSAutoGuessSetupOptionKey_SourceNetwork, m_world.scanRecord(kitchen));
    newContext();
    std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_JoinNetwork, options.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
    // Unscripted, the audio-cable question is answered as skipped.
    EXPECT_EQ(askedConfiguration(eBSConfigurationUIConfigSelector_PlugInAudioCable), cableIn ? 0u : 1u);
    EXPECT_EQ(station.sim->password(), MXPDefaultDevicePassword());
    EXPECT_EQ(m_world.hostNetwork(), kitchen);
    expectReadAgain();
  }
}

// Replacing a base station: the new one takes the old one's settings and
// password (but its own name) and the WAN cable, which the user moves when
// asked; once the new one is written the old one is restored to its factory
// defaults, and report 13 names it. A restore that fails leaves the setup
// complete all the same, without naming it.
TEST_F(SetupWriteTest, ReplaceCarriesTheOldBaseOverAndRestoresIt) {
  for (bool restoreFails : {false, true}) {
    SCOPED_TRACE(restoreFails ? "the restore fails" : "the restore works");
    const std::string round = restoreFails ? "2" : "1";
    StationConfig sourceConfig = SourceConfig();
    sourceConfig.networkName = "Home Net " + round;
    sourceConfig.radioMAC = "02:30:00:00:0" + round + ":01";
    sourceConfig.wanMAC = "02:30:00:00:0" + round + ":00";
    if (restoreFails) sourceConfig.setStatuses[MXPCode("mxRF")] = kMXPStatus_DeviceNoMemory;
    NetworkWorld::Station& source = addSource(sourceConfig);
    StationConfig targetConfig = NewBaseConfig();
    targetConfig.radioMAC = "02:20:00:00:6a:0" + round;
    targetConfig.networkName = "Wavebox 6A0" + round;
    NetworkWorld::Station& target = addNewBase(targetConfig);
    target.config.wifiPassword = sourceConfig.wifiPassword;  // the network it comes back on
    newContext();
    Ref<Dictionary> sourceRecord = browsedRecord(source);
    ASSERT_TRUE(sourceRecord);
    Ref<Dictionary> options = baseOptions(target);
    options->set(kBSAutoGuessSetupOptionKey_SourceBase, sourceRecord);
    swapCablesWhenAsked(target);

    std::optional<ScriptedAssistant::Report> end = runSetup(eBSConfigurationSettingsMode_Replace, options.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
    const Dictionary* result = nullptr;
    if (end->params) CFDictionaryGetTypedValue(end->params.get(), &result, "%ks:CFDictionary",
                                               kBSAssistantProgressKey_DictionaryParameter);
    const wb::Value* removed = result ? result->get(kBSConfigurationSetupComplete_RemovedBase) : nullptr;
    if (restoreFails) {
      EXPECT_FALSE(removed);
      EXPECT_EQ(source.sim->password(), sourceConfig.adminPassword);
    } else {
      ASSERT_TRUE(removed && removed->asDictionary());
      EXPECT_EQ(Text(removed->asDictionary()->get("raMA")), sourceConfig.radioMAC);
      EXPECT_EQ(source.sim->password(), MXPDefaultDevicePassword());  // factory defaults
    }
    EXPECT_EQ(askedConfiguration(eBSConfigurationUIConfigSelector_SwapCabling), 2u);  // the question, its all-clear
    EXPECT_EQ(Text(DeviceValue(*target.sim, "syNm").get()), kBaseName);
    EXPECT_EQ(target.sim->password(), sourceConfig.adminPassword);
    EXPECT_EQ(target.config.networkName, sourceConfig.networkName);
    for (const char* phase : {"Read source settings", "Prompting for Swap Cabling", "Restoring source to defaults"})
      EXPECT_TRUE(phaseBegun(phase)) << phase;
    expectReadAgain();
    expectNoSecretIn({sourceConfig.adminPassword, sourceConfig.wifiPassword});
  }
}

// Replacing a base station whose configuration cannot be read: the old one
// is never reached; its WAN cable moves to the new one, which creates the
// network, has its connection verified and is written.
TEST_F(SetupWriteTest, ReplacingAnUnconfigurableBaseNeverReachesIt) {
  NetworkWorld::Station& source = addSource();
  source.sim->refuseConnections(1 << 30);
  NetworkWorld::Station& target = addNewBase();
  constexpr char kNetwork[] = "Loft Net";
  constexpr char kNetworkPassword[] = "loft-pass-63";
  target.config.wifiPassword = kNetworkPassword;
  Ref<Dictionary> sourceRecord = browsedRecord(source);
  ASSERT_TRUE(sourceRecord);
  const int connections = source.sim->connectionCount();
  Ref<Dictionary> options = baseOptions(target);
  options->set(kBSAutoGuessSetupOptionKey_SourceBase, sourceRecord);
  options->set(kBSAutoGuessSetupOptionKey_NetworkName, wb::MakeString(kNetwork));
  options->set(kBSAutoGuessSetupOptionKey_NetworkPassword, wb::MakeString(kNetworkPassword));
  options->set(kBSAutoGuessSetupOptionKey_BasePassword, wb::MakeString(kBasePassword));
  swapCablesWhenAsked(target);

  std::optional<ScriptedAssistant::Report> end =
      runSetup(eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable, options.get());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(source.sim->connectionCount(), connections);
  EXPECT_FALSE(phaseBegun("Read source settings"));
  EXPECT_FALSE(phaseBegun("Restoring source to defaults"));
  EXPECT_TRUE(phaseBegun("Verify connection"));
  EXPECT_EQ(askedConfiguration(eBSConfigurationUIConfigSelector_SwapCabling), 2u);
  EXPECT_EQ(target.config.networkName, kNetwork);
  EXPECT_EQ(target.sim->password(), kBasePassword);
  expectReadAgain();
  expectNoSecretIn({kNetworkPassword, kBasePassword});
}

// Extending a network wirelessly from a base station with restricted
// access times: the source is switched to DWDS and its default access rule
// opens for the new base station's radios, it is written and waited for;
// the new one takes the source's network and joins it as a wireless
// extension.
TEST_F(SetupWriteTest, ExtendingWirelesslyReconfiguresTheSourceFirst) {
  StationConfig sourceConfig = SourceConfig();
  sourceConfig.features.push_back(MXPCode("tACL"));
  NetworkWorld::Station& source = addSource(sourceConfig);
  ChangeDeviceWiFi(*source.sim, [](wb::Array& radios) {
    radios.at(0)->asDictionary()->set("mxEn", wb::MakeBoolean(true));
  });
  auto restricted = Dict({{"macAddress", wb::MakeString("00:00:00:00:00:00")},
                          {"wirelessAccessTimes", List({wb::MakeString("days=-------;t=0-0")})},
                          {"expiryTime", wb::MakeNumber(-1)},
                          {"description", wb::MakeString("Default")}});
  ASSERT_EQ(source.sim->setProperty(MXPCode("tACL"), *Dict({{"entries", List({restricted})}})),
            kMXPStatus_NoError);
  NetworkWorld::Station& target = addNewBase();
  SetRadioMACs(*target.sim, 0x66);
  target.config.wifiPassword = sourceConfig.wifiPassword;
  Ref<Dictionary> sourceRecord = browsedRecord(source);
  ASSERT_TRUE(sourceRecord);
  Ref<Dictionary> options = baseOptions(target);
  options->set(kBSAutoGuessSetupOptionKey_SourceBase, sourceRecord);

  std::optional<ScriptedAssistant::Report> end =
      runSetup(eBSConfigurationSettingsMode_ExtendWirelessly, options.get());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  for (const char* phase : {"Read source settings", "Verifying DWDS on Source", "Verifying Timed Access on Source",
                            "Configurating source", "Write source settings", "Waiting for source base"})
    EXPECT_TRUE(phaseBegun(phase)) << phase;

  bool dwds = false;
  ASSERT_EQ(CFDictionaryGetTypedValue(DeviceValue(*source.sim, "WiFi").get(), &dwds, "radios.[0].dWDS:bool"),
            kMXPStatus_NoError);
  EXPECT_TRUE(dwds);
  wb::ValuePtr accessControl = DeviceValue(*source.sim, "tACL");
  ASSERT_TRUE(accessControl && accessControl->asDictionary());
  for (const char* code : {"bs2M", "bs5M"}) {
    SCOPED_TRACE(code);
    wb::ValuePtr mac;
    ASSERT_EQ(BSCopyPropertyCF(targetRef(), code, &mac), kMXPStatus_NoError);
    Ref<Dictionary> entry;
    ASSERT_EQ(BSSettings_CopyAccessControlEntry(accessControl->asDictionary(), mac->asString(), &entry),
              kMXPStatus_NoError);
    EXPECT_TRUE(BSSettings_HasUnrestrictedAccessTime(entry.get()));
  }
  int32_t networkMode = -1;
  ASSERT_EQ(BSGetPropertyInt(targetRef(), "WiFi.radios.[*].bsNM", &networkMode), kMXPStatus_NoError);
  EXPECT_EQ(networkMode, 20);
  EXPECT_EQ(target.config.networkName, sourceConfig.networkName);
  EXPECT_EQ(target.sim->password(), sourceConfig.adminPassword);
  expectReadAgain();
  expectNoSecretIn({sourceConfig.adminPassword, sourceConfig.wifiPassword});
}

}  // namespace
