// The records and stations the simulated network world hands out, and its run on the program's clock.
#include "testing/network_world/network_world.h"

#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"

#include <gtest/gtest.h>

namespace {

using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

// The record carries the version and product the station publishes, so a
// device handle can be made from it, as from a record the browse finds.
TEST(NetworkWorldBrowseRecord, CarriesThePublishedVersionAndProduct) {
  NetworkWorld world;
  ASSERT_EQ(world.setUp(), kMXPStatus_NoError);
  StationConfig config;
  config.productID = 108;
  const NetworkWorld::Station& station = world.addStation(config);
  wb::Ref<wb::Dictionary> record = world.browseRecord(station);
  ASSERT_TRUE(record);
  EXPECT_EQ(BSUtilities_GetProductIDFromBaseStation(record.get()), 108u);
  EXPECT_TRUE(BSUtilities_IsFirmware731OrLater(record.get()));
  BSRef device = nullptr;
  EXPECT_EQ(BSCreateWithRecord(&device, record.get()), kMXPStatus_NoError);
  BSRelease(device);
  world.tearDown();
}

// A bridged station is on the host's wired network whatever Wi-Fi the host
// is on, and its own network is in the scans.
TEST(NetworkWorldStations, ABridgedStationIsPublishedOnTheWiredNetworkWithItsNetworkInTheScans) {
  NetworkWorld world;
  ASSERT_EQ(world.setUp(), kMXPStatus_NoError);
  StationConfig config;
  config.networkName = "Bridged Net";
  config.reach = StationConfig::Reach::Bridged;
  const NetworkWorld::Station& station = world.addStation(config);
  EXPECT_TRUE(world.hostNetwork().empty());
  EXPECT_GE(station.serviceID, 0);
  EXPECT_TRUE(world.scanRecord("Bridged Net"));
  world.tearDown();
}

// On the program's clock nothing advances time: runDue runs what is due now
// and notices a restart the device made itself.
TEST(NetworkWorldProgramClock, RunDueRunsWhatIsDueAndTakesARestartedStationDown) {
  wb::testing::NetworkWorldOptions options;
  options.clock = wb::testing::NetworkWorldOptions::Clock::Program;
  NetworkWorld world(options);
  ASSERT_EQ(world.setUp(), kMXPStatus_NoError);
  StationConfig config;
  config.reach = StationConfig::Reach::Wired;
  NetworkWorld::Station& station = world.addStation(config);
  bool now = false, later = false;
  world.at(ClockDuration::zero(), [&] { now = true; });
  world.at(std::chrono::hours(1), [&] { later = true; });
  station.sim->restart();
  world.runDue();
  EXPECT_TRUE(now);
  EXPECT_FALSE(later);
  EXPECT_FALSE(station.up);
  EXPECT_LT(station.serviceID, 0);
  world.tearDown();
}

}  // namespace
