// The records the simulated network world hands out.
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

}  // namespace
