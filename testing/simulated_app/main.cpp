// wavebox-utility-simulated: the program (the same WBApplication_Run as
// wavebox-utility) over a simulated network world instead of the host's
// back ends: the in-process DNS-SD, keychain, Wi-Fi radio and network
// configuration store of testing/network_world, and N simulated base
// stations on ephemeral ports of 127.0.0.1. Nothing leaves loopback, and
// the user's keyring, Wi-Fi, preferences and saved topologies are never
// touched. A test peer, not a product option.
//   wavebox-utility-simulated --stations N [--probe FILE [--probe-rename NAME]
//                             [--probe-password]]
//                             [--probe-update FILE] [--probe-new-devices FILE]
//                             [--probe-configure FILE] [--probe-autoquit FILE]
//                             [--log-level LEVEL]
//                             [program arguments, such as --log-to-stderr]
// It prints each station's name, kind, place and password (throw-away ones,
// made for this run) before the window opens. With --probe-password the
// probe goes to the station whose password must be typed, through its
// password popover and sheet.
#include "app/shell/wb_application.h"
#include "core/log/log.h"
#include "core/values/cfl_binary.h"
#include "host/crypto/crypto_process.h"
#include "host/dnssd/dnssd_backend.h"
#include "testing/network_world/network_world.h"
#include "testing/simulated_app/run_isolation.h"
#include "testing/simulated_app/simulated_feed.h"
#include "testing/simulated_app/simulated_probe.h"
#include "testing/simulated_app/simulated_probe_update.h"
#include "testing/simulated_app/simulated_probe_newdevices.h"
#include "testing/simulated_app/simulated_probe_autoquit.h"
#include "testing/simulated_app/simulated_probe_configure.h"
#include "testing/simulated_app/simulated_stations.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWorldPollMs = 250;

struct Run {
  wb::testing::NetworkWorld* world = nullptr;
  std::vector<wb::testing::SimulatedStation> stations;
  std::string probeFile;
  std::string newNetworkName;  // --probe-rename
  bool probePassword = false;  // --probe-password
  std::string updateProbeFile;  // --probe-update
  std::string configureProbeFile;  // --probe-configure
  std::string logLevel;  // empty: the program's own levels
  std::string newDevicesProbeFile;  // --probe-new-devices
  std::string newDeviceMAC;         // the unconfigured station it adds
  std::string autoquitReport;  // --probe-autoquit; empty: no such scenario
  std::string autoquitURL;
};
Run gRun;  // set before the application object exists

// The network names of the station's radios, as its "WiFi" property holds them.
QStringList _RadioNetworkNames(const wb::testing::BaseStationSim* sim) {
  QStringList names;
  if (sim == nullptr) return names;
  const std::vector<uint8_t> bytes = sim->propertyBytes(MXPCode("WiFi"));
  wb::ValuePtr wifi;
  if (CFLBinary_CreateObject(bytes.data(), bytes.size(), &wifi) != kMXPStatus_NoError || !wifi) return names;
  const wb::Dictionary* root = wifi->asDictionary();
  const wb::Value* radios = root != nullptr ? root->get("radios") : nullptr;
  for (const wb::ValuePtr& radio : radios && radios->asArray() ? radios->asArray()->items()
                                                               : std::span<const wb::ValuePtr>()) {
    const wb::Value* name = radio && radio->asDictionary() ? radio->asDictionary()->get("raNm") : nullptr;
    names << (name && name->asString() ? QString::fromStdString(name->asString()->str()) : QString());
  }
  return names;
}

int Usage() {
  std::fprintf(stderr,
               "usage: wavebox-utility-simulated --stations N (1..%d) [--probe FILE [--probe-rename NAME] [--probe-password]]"
               " [--probe-update FILE] [--probe-new-devices FILE] [--probe-configure FILE]"
               " [--probe-autoquit FILE] [--log-level LEVEL]"
               " [program arguments]\n",
               wb::testing::kSimulatedStations_Max);
  return 2;
}

// Runs from the application object's constructor, before the program's
// start-up: the run's log levels, the world's pump and the probe.
void StartWithTheApplication() {
  if (!gRun.logLevel.empty()) {
    // Every module of the "Logging" table at the level, so that start-up keeps them there.
    wb::Ref<wb::Dictionary> logging = wb::Dictionary::create();
    for (size_t i = 0; i < kWBApplication_LogModuleCount; ++i)
      logging->set(kWBApplication_LogModules[i], wb::MakeString(gRun.logLevel));
    wb::Preferences::Standard().setValue("Logging", logging.get());
  }
  auto* pump = new QTimer(QCoreApplication::instance());
  QObject::connect(pump, &QTimer::timeout, [] { gRun.world->runDue(); });
  pump->start(kWorldPollMs);
  if (!gRun.autoquitReport.empty()) SimulatedAutoquit_StartWatchdog();
  if (!gRun.probeFile.empty()) {
    SimulatedProbeOptions probe;
    probe.reportPath = QString::fromStdString(gRun.probeFile);
    for (const auto& station : gRun.stations) probe.stations << QString::fromStdString(station.name);
    // The router, the wired station and the Wi-Fi one; the later kinds may never be read.
    while (probe.stations.size() > 3) probe.stations.removeLast();
    probe.newNetworkName = QString::fromStdString(gRun.newNetworkName);
    size_t renamed = 0;
    const auto typed = std::find_if(gRun.stations.begin(), gRun.stations.end(),
                                    [](const wb::testing::SimulatedStation& s) { return s.passwordSource.find("type") == 0; });
    if (gRun.probePassword && typed != gRun.stations.end()) {
      // The station whose password the user types goes first.
      renamed = static_cast<size_t>(typed - gRun.stations.begin());
      probe.stations.move(static_cast<qsizetype>(renamed), 0);
      probe.stationPassword = QString::fromStdString(typed->password);
    } else if (!gRun.newNetworkName.empty() && gRun.stations.size() > 1) {
      // Station 1 keeps the default password, which an update must change
      // first: the rename goes to station 2, whose own password is in the keychain.
      renamed = 1;
      probe.stations.move(1, 0);
    }
    // Only looked at, station 1 opens in a window of its own (Alt-Edit).
    probe.editInOwnWindow = gRun.newNetworkName.empty() && probe.stationPassword.isEmpty();
    const wb::testing::BaseStationSim* sim = gRun.stations[renamed].sim;
    probe.stationNetworkNames = [sim] { return _RadioNetworkNames(sim); };
    QTimer::singleShot(0, [probe] { SimulatedProbe_Start(probe); });
  }
  if (!gRun.updateProbeFile.empty()) {
    const auto offered = std::find_if(gRun.stations.begin(), gRun.stations.end(),
                                      [](const wb::testing::SimulatedStation& s) { return s.offeredFirmware; });
    SimulatedUpdateProbeOptions probe;
    probe.reportPath = QString::fromStdString(gRun.updateProbeFile);
    probe.station = QString::fromStdString(offered->name);
    probe.offeredVersion = QString::fromLatin1(wb::testing::kSimulatedFeed_OfferedVersion);
    const wb::testing::BaseStationSim* sim = offered->sim;
    probe.stationVersion = [sim] {
      const std::vector<uint8_t> bytes = sim->propertyBytes(MXPCode("syVs"));
      return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    };
    QTimer::singleShot(0, [probe] { SimulatedUpdateProbe_Start(probe); });
  }
  if (!gRun.newDevicesProbeFile.empty()) {
    SimulatedProbeNewDevicesOptions probe;
    probe.reportPath = QString::fromStdString(gRun.newDevicesProbeFile);
    probe.stationMAC = gRun.newDeviceMAC;
    QTimer::singleShot(0, [probe] { SimulatedProbeNewDevices_Start(probe); });
  }
  if (!gRun.configureProbeFile.empty()) {
    // Station 2, whose own password the user types, else the only one.
    const wb::testing::SimulatedStation& station = gRun.stations[gRun.stations.size() > 1 ? 1 : 0];
    SimulatedConfigureProbeOptions probe;
    probe.reportPath = QString::fromStdString(gRun.configureProbeFile);
    probe.address = QString::fromStdString(station.sim->address());
    probe.password = QString::fromStdString(station.password);
    QTimer::singleShot(0, [probe] { SimulatedConfigureProbe_Start(probe); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  CryptoProcess_KeepStateUntilExit();
  int count = 0;
  std::vector<char*> programArgs = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--stations") == 0 && hasValue) {
      const std::string text = argv[++i];
      count = text.size() == 1 && text[0] >= '1' && text[0] <= '8' ? text[0] - '0' : 0;
      if (count == 0) return Usage();
    } else if (std::strcmp(argv[i], "--probe") == 0 && hasValue) {
      gRun.probeFile = argv[++i];
    } else if (std::strcmp(argv[i], "--probe-rename") == 0 && hasValue) {
      gRun.newNetworkName = argv[++i];
    } else if (std::strcmp(argv[i], "--probe-configure") == 0 && hasValue) {
      gRun.configureProbeFile = argv[++i];
    } else if (std::strcmp(argv[i], "--probe-password") == 0) {
      gRun.probePassword = true;
    } else if (std::strcmp(argv[i], "--probe-update") == 0 && hasValue) {
      gRun.updateProbeFile = argv[++i];
    } else if (std::strcmp(argv[i], "--probe-new-devices") == 0 && hasValue) {
      gRun.newDevicesProbeFile = argv[++i];
    } else if (std::strcmp(argv[i], "--probe-autoquit") == 0 && hasValue) {
      gRun.autoquitReport = argv[++i];
    } else if (std::strcmp(argv[i], "--log-level") == 0 && hasValue) {
      gRun.logLevel = argv[++i];
      if (!LogUtils_IsValidLevelString(gRun.logLevel.c_str())) return Usage();
    } else {
      programArgs.push_back(argv[i]);
    }
  }
  if (count == 0) return Usage();

  wb::testing::SimulatedRunIsolation isolation;
  if (isolation.begin() != kMXPStatus_NoError) return 1;
  // Every category, not only the "Logging" table's, at the run's level.
  if (!gRun.logLevel.empty()) LogUtils_ApplyConfigString((".*:level=" + gRun.logLevel).c_str());

  wb::testing::NetworkWorldOptions options;
  options.clock = wb::testing::NetworkWorldOptions::Clock::Program;
  options.programRegisters = true;
  wb::testing::NetworkWorld world(options);
  gRun.world = &world;
  if (world.setUp() != kMXPStatus_NoError) {
    std::fprintf(stderr, "wavebox-utility-simulated: the simulated network cannot be set up\n");
    return 1;
  }
  gRun.stations = wb::testing::SimulatedStations_Add(world, count);
  if (gRun.stations.empty()) {
    std::fprintf(stderr, "wavebox-utility-simulated: the simulated base stations cannot be started\n");
    return 1;
  }
  if (!gRun.newDevicesProbeFile.empty()) gRun.newDeviceMAC = SimulatedProbeNewDevices_AddStation(world);
  if (!gRun.autoquitReport.empty()) {
    gRun.autoquitURL = SimulatedAutoquit_Prepare(world, gRun.stations.front(), gRun.autoquitReport);
    programArgs.push_back(gRun.autoquitURL.data());
  }
  // The loopback feed offers the dual-band product newer firmware.
  wb::testing::SimulatedFeed feed;
  const auto offered = std::find_if(gRun.stations.begin(), gRun.stations.end(),
                                    [](const wb::testing::SimulatedStation& s) { return s.offeredFirmware; });
  if (offered != gRun.stations.end() && feed.start(offered->productID) != kMXPStatus_NoError) {
    std::fprintf(stderr, "wavebox-utility-simulated: the update feed cannot be started\n");
    return 1;
  }
  std::printf("wavebox-utility-simulated: %d simulated base station%s on 127.0.0.1 (run folder %s):\n%s%s", count,
              count == 1 ? "" : "s", isolation.folder().c_str(),
              wb::testing::SimulatedStations_Describe(gRun.stations).c_str(),
              offered != gRun.stations.end() ? feed.describe().c_str() : "");
  std::fflush(stdout);

  WBApplicationBackEnds backEnds;
  backEnds.wifi = world.wifi().radio;
  backEnds.netConfig = world.wifi().store;
  backEnds.dnssd = DNSSDBackend_Get();  // the world's fake, installed when the world was made
  backEnds.keychain = &world.keychain();
  qAddPreRoutine(&StartWithTheApplication);
  int programArgc = static_cast<int>(programArgs.size());
  programArgs.push_back(nullptr);
  const int result = WBApplication_Run(programArgc, programArgs.data(), [&backEnds] { return backEnds; });
  gRun.stations.clear();  // their disk tasks go before the simulated devices
  world.tearDown();
  return result;
}
