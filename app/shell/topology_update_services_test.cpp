// Topology's firmware checks answered by the software-update layer: the
// version builders read the simulated base stations and the feed is the
// program's cached update feed.
#include "app/shell/topology_update_services.h"

#include "host/runtime/clock.h"
#include "topology/engine/topo_discovery_lifecycle_test_support.h"
#include "update/software_update_feed.h"

namespace {

using namespace topo_testing;

constexpr char kPassword[] = "feed-pw-3t7q";

Ref<Dictionary> FirmwareEntry(int64_t product, const char* version, const char* sourceVersion) {
  return Params({{"productID", MakeNumber(product)},
                 {"version", MakeString(version)},
                 {"sourceVersion", MakeString(sourceVersion)},
                 {"location", MakeString("https://images.test/firmware.basebinary")}});
}

class TopologyUpdateServicesTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    TopologyUpdateServices_Register();
  }
  void TearDown() override {
    TopologyUpdateServices_Unregister();
    LifecycleTest::TearDown();
  }
  // Today's feed in the cache of the feed the settings choose, as the
  // feed's own writer leaves it after a refresh.
  void cacheFeed(Ref<wb::Array> firmware) {
    Ref<Dictionary> feed = Params({{"firmwareUpdates", firmware}});
    feed->set("plistTimestamp", wb::Date::create(Clock_WallSecondsSince2001()));
    ASSERT_EQ(SoftwareUpdateUtilities_WriteCachedPlist(SoftwareUpdateUtilities_GetFeedFlags(false), feed.get()),
              kMXPStatus_NoError);
  }
  std::shared_ptr<TopoWaveboxDeviceNode> readStation(const char* name, const char* radioMAC, const char* wanMAC,
                                                     int64_t product, const char* version, const char* source) {
    SimStation& station = addStation(name, radioMAC, wanMAC, kPassword, 0, product);
    station.sim->setProperty(MXPCode("syWV"), *MakeNumber(product));
    station.sim->setProperty(MXPCode("syVs"), *MakeString(version));
    station.sim->setProperty(MXPCode("srcv"), *MakeString(source));
    setKeychainPassword(radioMAC, kPassword);
    return enter(station, kTopoConfigRead_OK);
  }
};

TEST_F(TopologyUpdateServicesTest, OlderFirmwareLearnsTheNewestAndRetiredFirmwareTellsTheDelegate) {
  Ref<wb::Array> firmware = wb::Array::create();
  firmware->append(FirmwareEntry(120, "7.8", "78000.3"));
  firmware->append(FirmwareEntry(120, "7.6.1", "76100.3"));
  cacheFeed(firmware);
  struct Case {
    const char* name;
    const char* radioMAC;
    const char* wanMAC;
    int64_t product;
    const char* version;
    const char* source;
    const char* newest;  // null: nothing newer
    size_t required;     // the delegate's calls so far: one for each retired station
  } cases[] = {
      {"Older", "02:A0:00:00:00:01", "02:A0:00:00:00:00", 120, "7.6.1", "76100.3", "7.8", 0},
      {"Current", "02:A1:00:00:00:01", "02:A1:00:00:00:00", 120, "7.8", "78000.3", nullptr, 0},
      // A retired version of a product the feed offers nothing for.
      {"Retired", "02:A2:00:00:00:01", "02:A2:00:00:00:00", 119, "7.7.1", "77100.2", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = readStation(c.name, c.radioMAC, c.wanMAC, c.product, c.version, c.source);
    ASSERT_TRUE(box);  // its read ends with the firmware check
    const Ref<wb::String> newest = box->config()->newestFirmwareVersion();
    EXPECT_EQ(newest ? newest->str() : std::string("<none>"), c.newest ? c.newest : "<none>");
    EXPECT_EQ(m_delegate.count("requiredFirmwareUpdate"), c.required);
    EXPECT_EQ(box->config()->retiredFWInfo() != nullptr, c.required == 1);
  }
}

}  // namespace
