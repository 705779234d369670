#include "testing/simulated_app/simulated_probe_autoquit.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

constexpr uint32_t kProblemFlag = 0x20;
constexpr std::chrono::seconds kQuitBound(60);

}  // namespace

std::string SimulatedAutoquit_Prepare(wb::testing::NetworkWorld& world, const wb::testing::SimulatedStation& station,
                                      std::chrono::seconds clearAfter) {
  wb::testing::NetworkWorld::Station* target = station.station;
  if (target == nullptr) return {};
  const uint32_t flags = target->config.systemFlags;
  world.setSystemFlags(*target, flags | kProblemFlag);
  world.at(clearAfter, [&world, target, flags] {
    std::printf("wavebox-utility-simulated: the problem of %s clears\n", target->config.name.c_str());
    std::fflush(stdout);
    world.setSystemFlags(*target, flags);
  });
  return "wvconfig://assist?address=" + target->config.hostAddress + "&macaddr=" + target->config.wanMAC +
         "&wvid=" + std::to_string(target->config.productID) + "&flags=20";
}

void SimulatedAutoquit_StartWatchdog(std::chrono::seconds clearAfter) {
  QTimer::singleShot(clearAfter + kQuitBound, QCoreApplication::instance(), [] {
    std::fprintf(stderr, "wavebox-utility-simulated: the program did not quit by itself\n");
    QCoreApplication::exit(1);
  });
}
