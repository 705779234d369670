#include "testing/simulated_app/simulated_stations.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/text/adler32.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_value_codec.h"
#include "testing/simulated_app/simulated_feed.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/sim_disk_task.h"
#include "testing/basestation_sim/sim_wps.h"
#include "testing/topo_network/topo_network_sim.h"

#include <cstdio>

WB_LOG_CATEGORY_DEFINE(simulated_stations, "simulated_stations", kLogLevelNotice, 0);

namespace wb::testing {

namespace {

// The product the device reports ("syWV"); 0 when it reports none.
uint32_t _ReportedProduct(const BaseStationSim& sim) {
  const std::vector<uint8_t> bytes = sim.propertyBytes(MXPCode("syWV"));
  ValuePtr value;
  if (bytes.empty() || MXPPropertyValue_CreateCFFromBytes(MXPCode("syWV"), bytes.data(), bytes.size(), true, &value) != 0 ||
      !value || !value->asNumber()) {
    return 0;
  }
  return static_cast<uint32_t>(value->asNumber()->int64Value());
}

constexpr char kModemMAC[] = "02:5A:00:00:00:01";  // the router's own upstream, no base station
constexpr char kNetworkName[] = "Simulated Wi-Fi";   // every station's "raNm"
constexpr uint32_t kSystemFlag_WANLink = 0x200;
constexpr uint32_t kSystemFlag_DefaultPassword = 0x2000;

enum class PasswordSource { Default, Keychain, Typed };

// The kinds in turn; station 1 takes the first as the router.
struct Role {
  SimProfile profile;
  topo_network::Uplink uplink;
  PasswordSource password;
};
constexpr Role kRoles[] = {
    {SimProfile::DualBand, topo_network::Uplink::Ethernet, PasswordSource::Default},
    {SimProfile::SingleRadio, topo_network::Uplink::WDS, PasswordSource::Keychain},
    {SimProfile::Disks, topo_network::Uplink::Ethernet, PasswordSource::Typed},
    {SimProfile::Product102, topo_network::Uplink::Ethernet, PasswordSource::Keychain},
    {SimProfile::Legacy, topo_network::Uplink::Ethernet, PasswordSource::Keychain},
};

const Role& _RoleOf(int number) { return kRoles[(number - 1) % std::size(kRoles)]; }

std::string _Name(int number) { return "Simulated Base " + std::to_string(number); }

std::string _MAC(int number, int last) {
  char text[18];
  std::snprintf(text, sizeof text, "02:5B:00:00:%02X:%02X", number, last);
  return text;
}

// A password that exists only in this run.
std::string _ThrowAwayPassword() {
  uint8_t bytes[6] = {};
  RandomBytes(bytes, sizeof bytes);
  std::string text = "sim-";
  for (uint8_t byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

// The one network every station reports its part of.
topo_network::Network _Network(int count) {
  topo_network::Network network;
  network.routerMAC = kModemMAC;
  for (int number = 1; number <= count; ++number) {
    topo_network::Station station;
    station.name = _Name(number);
    station.wan = _MAC(number, 0);
    station.radio = _MAC(number, 1);
    station.uplink = number == 1 ? topo_network::Uplink::Ethernet : _RoleOf(number).uplink;
    station.upstream = number == 1 ? std::string() : _Name(1);
    station.dhcpServer = number == 1;
    network.stations.push_back(station);
  }
  return network;
}

}  // namespace

std::vector<SimulatedStation> SimulatedStations_Add(NetworkWorld& world, int count) {
  if (count < 1 || count > kSimulatedStations_Max) return {};
  const topo_network::Network network = _Network(count);
  // Station 1's WAN side is the host's router.
  world.addHostWiredNetwork(network.stations[0].wan);
  std::vector<SimulatedStation> stations;
  std::string wifiNetwork;
  for (int number = 1; number <= count; ++number) {
    const topo_network::Station& described = network.stations[number - 1];
    const Role& role = _RoleOf(number);
    const SimProfileInfo& profile = SimProfile_Info(role.profile);
    const bool wifi = described.uplink != topo_network::Uplink::Ethernet;

    StationConfig config;
    config.name = described.name;
    config.networkName = kNetworkName;
    config.radioMAC = described.radio;
    config.wanMAC = described.wan;
    config.productID = static_cast<uint8_t>(profile.product);
    config.fixture = profile.fixture;
    config.features.assign(profile.addedFeatures.begin(), profile.addedFeatures.end());
    config.features.push_back(MXPCode("AMon"));  // it reports changes on a monitoring channel
    config.features.push_back(MXPCode("WSC-"));  // a printer may join it by Wi-Fi Protected Setup
    config.loginRefusal = profile.loginRefusal;
    // A Wi-Fi station hangs below the router by its radio; the host sees its
    // record on the wired network like the others, and its network in the scans.
    config.reach = wifi ? StationConfig::Reach::Bridged : StationConfig::Reach::Wired;
    config.hostAddress = "10.77.1.30";
    config.adminPassword = role.password == PasswordSource::Default ? MXPDefaultDevicePassword() : _ThrowAwayPassword();
    if (role.password == PasswordSource::Default) config.systemFlags |= kSystemFlag_DefaultPassword;
    if (number == 1) config.systemFlags |= kSystemFlag_WANLink;

    // The run's feed offers newer firmware to every dual-band device, the one with disks too.
    const bool offered = profile.product == SimProfile_Info(SimProfile::DualBand).product;
    if (offered) {
      // It reports an update's progress; one text more than the task reads:
      // the device waits for its restart command.
      config.features.push_back(MXPCode("afup"));
      config.firmwareProgress = {"0/0", "1048576/4194304", "2097152/4194304", "4194304/4194304", "4194304/4194304"};
    }
    NetworkWorld::Station& station = world.addStation(config);
    // The device reports its own password, a DHCP range and an Internet
    // address among its settings, so that the settings document's checks let
    // an update through.
    station.sim->setProperty(MXPCode("syPW"), *wb::MakeString(config.adminPassword));
    const std::string wanAddress = "10.77.1." + std::to_string(100 + number);
    for (const auto& [code, value] : {std::pair<const char*, std::string>{"dhBg", "10.0.1.2"},
                                      {"dhEn", "10.0.1.200"}, {"dhSN", "255.255.255.0"}, {"waIP", wanAddress},
                                      {"waSM", "255.255.255.0"}, {"waRA", "10.77.1.1"}}) {
      station.sim->setProperty(FourCCFromNSString(code), *wb::MakeString(value));
    }
    if (offered) {
      station.sim->setProperty(MXPCode("syVs"), *MakeString(kSimulatedFeed_RunningVersion));
      station.sim->setProperty(MXPCode("srcv"), *MakeString(kSimulatedFeed_RunningSourceVersion));
    }
    const MXPStatus status = topo_network::InstallOnSim(network, described, *station.sim);
    if (status != kMXPStatus_NoError) {
      WB_LOG(simulated_stations, kLogLevelError, "### %s cannot report its network: %#m\n", config.name.c_str(), status);
      return {};
    }
    if (role.password == PasswordSource::Keychain) {
      std::unique_ptr<KeychainWrapper> keychain = KeychainWrapper::keychainWrapperWithMACAddress(config.wanMAC.c_str());
      const MXPStatus stored = keychain ? keychain->addGenericPasswordWithLabelAndDescription(
                                              config.adminPassword, config.name, "base station password")
                                        : kMXPStatus_BadArgument;
      if (stored != kMXPStatus_NoError) {
        WB_LOG(simulated_stations, kLogLevelError, "### %s: password not stored in the keychain: %#m\n",
               config.name.c_str(), stored);
        return {};
      }
    }
    if (wifi && wifiNetwork.empty()) wifiNetwork = config.networkName;

    SimulatedStation shown;
    if (role.profile == SimProfile::Disks) {
      // Its disk erases and archives itself over two minutes on the program's clock, so that
      // the task's progress shows on its layer.
      SimDiskTaskPlan plan;
      plan.duration = std::chrono::seconds(120);
      plan.progressReports = 11;
      plan.erasePasses = 3;
      shown.diskTask = std::make_shared<SimDiskTask>(*station.sim, plan);
    }
    // A printer nearby joins by PIN ("12345670") or by its Wi-Fi button five seconds after the start.
    shown.wps = std::make_shared<SimWPS>(*station.sim);
    shown.name = config.name;
    shown.kind = profile.name;
    shown.reach = number == 1 ? "the router, wired"
                  : wifi      ? "by Wi-Fi below " + described.upstream
                              : "by Ethernet below " + described.upstream;
    shown.password = config.adminPassword;
    shown.sim = station.sim.get();
    shown.station = &station;
    shown.passwordSource = role.password == PasswordSource::Default    ? "the default device password"
                           : role.password == PasswordSource::Keychain ? "in the keychain"
                                                                       : "type it when asked";
    shown.productID = _ReportedProduct(*station.sim);
    shown.offeredFirmware = offered;
    stations.push_back(shown);
  }
  // The host is on the Wi-Fi stations' network as well as on the wired one.
  if (!wifiNetwork.empty()) {
    const MXPStatus joined = world.joinHost(wifiNetwork, "");
    if (joined != kMXPStatus_NoError) {
      WB_LOG(simulated_stations, kLogLevelError, "### the host cannot join %s: %#m\n", wifiNetwork.c_str(), joined);
      return {};
    }
  }
  return stations;
}

std::string SimulatedStations_Describe(const std::vector<SimulatedStation>& stations) {
  std::string text;
  for (const SimulatedStation& station : stations) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-18s %-11s %-30s password %s (%s)\n", station.name.c_str(),
                  station.kind.c_str(), station.reach.c_str(), station.password.c_str(),
                  station.passwordSource.c_str());
    text += line;
  }
  return text;
}

}  // namespace wb::testing
