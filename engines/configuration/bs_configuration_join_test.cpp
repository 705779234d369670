#include "engines/configuration/bs_configuration_read.h"

#include "core/platform/product_data_service.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "core/log/log.h"
#include "host/runtime/dispatch_queue.h"
#include "host/syslog/system_log.h"
#include "update/wb_data_cache.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr uint8_t kUnknownProduct = 200;

std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// Joins of the network a device was found on.
class ConfigurationJoinTest : public ConfigurationWorldTest {
 protected:
  // Queues the join (or join and browse) of the station's network and runs
  // the clock until the context's queue has done it.
  void join(const NetworkWorld::Station& station, bool browse) {
    Ref<Dictionary> network = m_world.scanRecord(station.config.networkName);
    ASSERT_TRUE(network);
    ASSERT_EQ(BSConfiguration_SetTargetNetwork(m_context, network.get()), kMXPStatus_NoError);
    ASSERT_EQ(browse ? BSConfiguration_JoinAndBrowseAsync(m_context) : BSConfiguration_JoinAsync(m_context),
              kMXPStatus_NoError);
    std::atomic<bool> done{false};
    DispatchQueue_Async(m_context->serialQueue, [&] { done.store(true); });
    ASSERT_TRUE(advanceUntil([&] { return done.load(); }));
    ASSERT_TRUE(DrainMainLoop());
  }
  size_t browses() {
    const auto history = m_world.dnssd().history();
    return static_cast<size_t>(std::count_if(history.begin(), history.end(), [](const std::string& line) {
      return line.rfind("request browse", 0) == 0;
    }));
  }
};

TEST_F(ConfigurationJoinTest, NothingHappensWhenTheHostIsOnTheNetworkAlready) {
  const NetworkWorld::Station& station = m_world.addStation(StationConfig());
  ASSERT_EQ(m_world.joinHost(station.config.networkName, ""), 0);
  for (bool browse : {false, true}) {
    SCOPED_TRACE(browse);
    newContext();
    join(station, browse);
    EXPECT_EQ(m_world.joinCount(), 0);
    EXPECT_EQ(reports(eBSConfigurationProgressSelector_JoinStart).size(), 0u);
    EXPECT_EQ(browses(), 0u);
    const Dictionary* record = nullptr;
    EXPECT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NotFound);
  }
}

// The join alone reports only the join's own start and end, within its
// phase lines; join and browse for a product without a name of its own
// joins the same way and does not search.
TEST_F(ConfigurationJoinTest, JoiningWithoutSearching) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString("bs_config:level=trace");
  struct Case {
    const char* name;
    uint8_t product;
    bool browse;
  } cases[] = {{"join, known product", 120, false}, {"join and browse, unknown product", kUnknownProduct, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationConfig config;
    config.productID = c.product;
    config.networkName = std::string(c.name) + " Net";
    config.radioMAC = c.browse ? "02:10:00:00:01:01" : "02:10:00:00:02:01";
    const NetworkWorld::Station& station = m_world.addStation(config);
    newContext();
    m_world.wifi().radio->defaultInterface()->disassociate();
    const int joinsBefore = m_world.joinCount();
    const size_t reportsBefore = m_script.reportCount();
    log.clear();
    join(station, c.browse);
    EXPECT_EQ(m_world.joinCount() - joinsBefore, 1);
    EXPECT_EQ(m_world.hostNetwork(), config.networkName);
    EXPECT_EQ(browses(), 0u);
    std::vector<uint32_t> selectors;
    for (const auto& report : m_script.reports()) selectors.push_back(report.selector);
    EXPECT_EQ(std::vector<uint32_t>(selectors.begin() + static_cast<ptrdiff_t>(reportsBefore), selectors.end()),
              (std::vector<uint32_t>{eBSConfigurationProgressSelector_JoinStart,
                                     eBSConfigurationProgressSelector_JoinComplete}));
    const Dictionary* record = nullptr;
    EXPECT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NotFound);
    const std::vector<std::string> lines = log.texts();
    for (const char* rule :
         {"++++++++++ Config phase: \"Joining Network\"", "---------- Config phase: \"Joining Network\""}) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.find(rule) != std::string::npos; }))
          << rule;
    }
  }
  LogUtils_ApplyConfigString(".*:level=notice");
}

// A known product is found on the joined network and becomes the target:
// a handle is made for it, or the one there already is pointed at it, so
// that the next read reaches the device found rather than a stale address.
TEST_F(ConfigurationJoinTest, AKnownProductIsFoundAndBecomesTheTarget) {
  for (bool staleTarget : {false, true}) {
    SCOPED_TRACE(staleTarget);
    StationConfig config;
    config.networkName = staleTarget ? "Loft Net" : "Attic Net";
    config.radioMAC = staleTarget ? "02:10:00:00:03:01" : "02:10:00:00:04:01";
    config.fixture = "basestation_dualband";
    const NetworkWorld::Station& station = m_world.addStation(config);
    newContext();
    m_world.wifi().radio->defaultInterface()->disassociate();
    BSRef before = nullptr;
    if (staleTarget) {
      Ref<Dictionary> stale = m_world.browseRecord(station);  // remembered: its address is no longer served
      stale->set("syVs", wb::MakeString("7.9.1"));
      stale->set("syWV", wb::MakeNumber(120));
      ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, stale.get()), kMXPStatus_NoError);
      ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &before), kMXPStatus_NoError);
    }
    join(station, true);
    EXPECT_EQ(browses(), 1u + (staleTarget ? 1u : 0u));
    const Dictionary* record = nullptr;
    ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NoError);
    EXPECT_EQ(Text(record->get("raMA")), station.config.radioMAC);
    BSRef ref = nullptr;
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &ref), kMXPStatus_NoError);
    if (staleTarget) { EXPECT_EQ(ref, before); }
    ASSERT_EQ(BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(station.config.adminPassword).get()), kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> end = readRequest();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
  }
}

// The host joined another device's network: it switches straight to the
// target network, as a host does (its link drops and comes back on the new
// network, at the same address), and finds the device there.
TEST_F(ConfigurationJoinTest, TheHostSwitchesStraightFromAnotherNetworkAndFindsTheDevice) {
  StationConfig porch;
  porch.name = "Porch";
  porch.networkName = "Porch Net";
  porch.radioMAC = "02:10:00:00:05:01";
  porch.wanMAC = "02:10:00:00:05:00";
  StationConfig study = porch;
  study.name = "Study";
  study.networkName = "Study Net";
  study.radioMAC = "02:10:00:00:06:01";
  study.wanMAC = "02:10:00:00:06:00";
  const NetworkWorld::Station& first = m_world.addStation(porch);
  const NetworkWorld::Station& station = m_world.addStation(study);
  join(first, false);
  ASSERT_EQ(m_world.hostNetwork(), porch.networkName);
  newContext();
  join(station, true);
  EXPECT_EQ(m_world.hostNetwork(), study.networkName);
  EXPECT_EQ(m_world.joinCount(), 2);
  const Dictionary* record = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NoError);
  EXPECT_EQ(Text(record->get("raMA")), study.radioMAC);
}

// A product has a name of its own when the product table knows it or its
// cached data bundle names it; the generic name of unknown products does not count.
TEST(ProductOwnName, FromTheTableOrTheDataBundle) {
  static const ProductDataService kBundles = {
      [](uint32_t productID, const char* key) -> Ref<wb::String> {
        if (std::string_view(key) != "shortProductName") return nullptr;
        if (productID == 201) return wb::MakeString("Wavebox Mini");
        if (productID == 202) return wb::MakeString(key);  // a bundle without the string answers its key
        return nullptr;
      },
      [](uint32_t) -> Ref<Dictionary> { return nullptr; }};
  ProductDataService_Register(&kBundles);
  struct Case {
    uint32_t product;
    bool named;
  } cases[] = {{120, true}, {kUnknownProduct, false}, {201, true}, {202, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    EXPECT_EQ(_BSConfiguration_ProductHasOwnName(c.product), c.named);
  }
  WBDataCache_RegisterProductDataService();
}

}  // namespace
