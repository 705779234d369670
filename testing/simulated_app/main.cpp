// wavebox-utility-simulated: the program (the same WBApplication_Run as
// wavebox-utility) over a simulated network world instead of the host's
// back ends: the in-process DNS-SD, keychain, Wi-Fi radio and network
// configuration store of testing/network_world, and N simulated base
// stations on ephemeral ports of 127.0.0.1. Nothing leaves loopback, and
// the user's keyring, Wi-Fi, preferences and saved topologies are never
// touched. A test peer, not a product option.
//   wavebox-utility-simulated --stations N [--probe FILE [--probe-update]] [--log-level LEVEL]
//                             [program arguments, such as --log-to-stderr]
// It prints each station's name, kind, place and password (throw-away ones,
// made for this run) before the window opens.
#include "app/shell/wb_application.h"
#include "core/log/log.h"
#include "host/dnssd/dnssd_backend.h"
#include "testing/network_world/network_world.h"
#include "testing/simulated_app/run_isolation.h"
#include "testing/simulated_app/simulated_feed.h"
#include "testing/simulated_app/simulated_probe.h"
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
  bool probeUpdate = false;  // the probe also updates station 1's firmware
  std::string logLevel;  // empty: the program's own levels
};
Run gRun;  // set before the application object exists

int Usage() {
  std::fprintf(stderr,
               "usage: wavebox-utility-simulated --stations N (1..%d) [--probe FILE [--probe-update]] [--log-level LEVEL]"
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
  if (!gRun.probeFile.empty()) {
    SimulatedProbeOptions probe;
    probe.reportPath = QString::fromStdString(gRun.probeFile);
    probe.updateFirmware = gRun.probeUpdate;
    if (gRun.probeUpdate) probe.timeout = std::chrono::milliseconds(240000);
    for (const auto& station : gRun.stations) probe.stations << QString::fromStdString(station.name);
    // The router, the wired station and the Wi-Fi one; the later kinds may never be read.
    while (probe.stations.size() > 3) probe.stations.removeLast();
    QTimer::singleShot(0, [probe] { SimulatedProbe_Start(probe); });
  }
}

}  // namespace

int main(int argc, char** argv) {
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
    } else if (std::strcmp(argv[i], "--probe-update") == 0) {
      gRun.probeUpdate = true;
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
  world.tearDown();
  return result;
}
