/*
 * Gives one station a temporary problem flag, builds the URL that reports it, and bounds how long
 * the program may run afterwards. The world's script restores the flags, while a separate timer on
 * the application's loop ends the run with 1.
 */
#include "testing/simulated_app/simulated_probe_autoquit.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

constexpr uint32_t kProblemFlag = 0x20;
constexpr std::chrono::seconds kClearAfter(3);
constexpr std::chrono::seconds kQuitBound(60);

void _Report(const std::string& path, const char* mode, const std::string& line) {
  if (FILE* report = std::fopen(path.c_str(), mode)) {
    std::fprintf(report, "%s\n", line.c_str());
    std::fclose(report);
  }
}

}  // namespace

std::string SimulatedAutoquit_Prepare(wb::testing::NetworkWorld& world, const wb::testing::SimulatedStation& station,
                                      const std::string& reportPath) {
  wb::testing::NetworkWorld::Station* target = station.station;
  if (target == nullptr) return {};
  const uint32_t flags = target->config.systemFlags;
  world.setSystemFlags(*target, flags | kProblemFlag);
  // Puts back the whole flag word read before the change, so a bit that was already set stays set.
  world.at(kClearAfter, [&world, target, flags, reportPath] {
    world.setSystemFlags(*target, flags);
    _Report(reportPath, "a", "cleared: " + target->config.name);
  });
  // The flags value is kProblemFlag in hexadecimal without a prefix; change both together.
  const std::string url = "wvconfig://assist?address=" + target->config.hostAddress +
                          "&macaddr=" + target->config.wanMAC + "&wvid=" + std::to_string(target->config.productID) +
                          "&flags=20";
  _Report(reportPath, "w", "url: " + url);
  return url;
}

void SimulatedAutoquit_StartWatchdog() {
  // 3 + 60 = 63 seconds, counted from this call.
  QTimer::singleShot(kClearAfter + kQuitBound, QCoreApplication::instance(), [] {
    std::fprintf(stderr, "wavebox-utility-simulated: the program did not quit by itself\n");
    QCoreApplication::exit(1);
  });
}
