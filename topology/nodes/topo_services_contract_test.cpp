// What the topology nodes rely on of the layers below them, checked where
// the nodes meet them: version parsing, signal bars, addresses, browse
// records, problem codes, the localized strings and the setup controller.
#include "core/platform/localized_strings.h"
#include "core/text/number_text.h"
#include "core/wifi/wifi_utils.h"
#include "device/basestation/basestation_converters.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_queries.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace topo_testing;

TEST(TopoServicesContract, VersionsPackAsTheFirmwareCheckCompares) {
  const struct {
    const char* text;
    MXPStatus status;
    NumVersion packed;
  } cases[] = {
      {"7.3.1", kMXPStatus_NoError, 0x07318000},  {"7.3.1d4", kMXPStatus_NoError, 0x07312004},
      {"7.3", kMXPStatus_NoError, 0x07308000},    {"7.2.9b3", kMXPStatus_NoError, 0x07296003},
      {"junk", kMXPStatus_Malformed, 0},          {"7.16", kMXPStatus_OutOfRange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NumVersion packed = 0;
    EXPECT_EQ(NumVersion_FromString(c.text, std::string_view(c.text).size(), &packed), c.status);
    if (c.status == kMXPStatus_NoError) {
      EXPECT_EQ(packed, c.packed);
    }
  }
}

TEST(TopoServicesContract, SignalBarsOfAnRSSI) {
  const struct {
    int rssi;
    int bars;
  } cases[] = {{-100, 0}, {-99, 1}, {-90, 1}, {-89, 2}, {-83, 2}, {-82, 3}, {-71, 3}, {-70, 4}, {-20, 4},
               // 0 or more is first reduced by 100; an absent rssi reaches it as 0.
               {0, 0}, {20, 3}, {static_cast<int32_t>(std::numeric_limits<int64_t>::min()), 0}};
  for (const auto& c : cases) EXPECT_EQ(WiFiUtils::barsForRSSI(c.rssi), c.bars) << c.rssi;
}

TEST(TopoServicesContract, AddressesAndBrowseRecords) {
  for (const char* valid : {"00:11:22:33:44:aa", "00:11:22:33:44:AA"}) {
    EXPECT_EQ(MACAddressString_Check(valid), kMXPStatus_NoError) << valid;
  }
  for (const char* invalid : {"not a mac", "00:11:22:33:44", ""}) {
    EXPECT_NE(MACAddressString_Check(invalid), kMXPStatus_NoError) << invalid;
  }
  EXPECT_EQ(Text(BSSettings_CopyIPv4String(0x0A000107).get()), "10.0.1.7");

  const Ref<Dictionary> record = BrowseRecord("Attic", "00:11:22:33:44:01", 102);
  EXPECT_TRUE(BSUtilities_IsBrowseRecord(record.get()));
  EXPECT_EQ(BSUtilities_GetProductIDFromBaseStation(record.get()), 102u);
  EXPECT_EQ(Text(BSUtilities_GetName(record.get())), "Attic");
  Ref<Dictionary> withoutTXT = Dictionary::create();
  withoutTXT->set("name", MakeString("Attic"));
  EXPECT_FALSE(BSUtilities_IsBrowseRecord(withoutTXT.get()));
  EXPECT_FALSE(BSUtilities_IsBrowseRecord(nullptr));
  EXPECT_EQ(BSUtilities_GetProductIDFromBaseStation(nullptr), 0u);
}

// The nodes call the owning module's name; the property queries answer the same.
TEST(TopoServicesContract, BothProblemCodeTablesNameTheSameFixingSetting) {
  const std::vector<MXPPropertyCode> codes = MXPProblemCode_CopyTableCodes();
  ASSERT_FALSE(codes.empty());
  size_t withSetting = 0;
  for (MXPPropertyCode code : codes) {
    EXPECT_EQ(ProblemCode_GetSettingCode(code), BSProblemCodeGetSettingCode(code)) << code;
    withSetting += ProblemCode_GetSettingCode(code) != 0;
  }
  EXPECT_GT(withSetting, 0u);
  EXPECT_EQ(ProblemCode_GetSettingCode(0), BSProblemCodeGetSettingCode(0));
}

TEST(TopoServicesContract, LocalizedStringsFallBackToTheKey) {
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  EXPECT_EQ(Text(LocString_FromTable("RadioSTAListOpmodeSTA", "WaveboxSettings").get()), "Client");
  EXPECT_EQ(Text(LocString_FromTable("802.11zz", "WaveboxSettings").get()), "802.11zz");
}

class SetupControllerContract : public NodesTest {};

// A base station's node holds its controller, targets it, is one of its
// setup delegates, and reads its problems before the device was read.
TEST_F(SetupControllerContract, AsABaseStationNodeUsesIt) {
  const std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
  ASSERT_TRUE(controller);
  EXPECT_FALSE(controller->hailnetRecord());
  const Ref<Dictionary> record = BrowseRecord("Attic", "00:11:22:33:44:01");
  controller->setHailnetRecord(record.get());
  ASSERT_TRUE(controller->hailnetRecord());
  EXPECT_TRUE(controller->hailnetRecord()->equals(*record));
  controller->setHailnetRecord(nullptr);
  EXPECT_FALSE(controller->hailnetRecord());

  // Delegates are held weakly: a node that is gone is no longer told.
  auto node = StationNode("Garage", "00:11:22:33:44:02");
  controller->setupDelegates().add(std::shared_ptr<SetupUIDelegate>(node, node.get()));
  EXPECT_EQ(controller->setupDelegates().size(), 1u);
  node.reset();
  EXPECT_TRUE(controller->setupDelegates().empty());

  EXPECT_EQ(controller->unignoredProblemCount(), 0);
  EXPECT_EQ(controller->taskState(), 0u);
  EXPECT_EQ(controller->setMonitorForChanges(false), kMXPStatus_NoError);
  controller->closeAllConnections();
  EXPECT_TRUE(controller->closed());
  EXPECT_EQ(controller->setMonitorForChanges(true), kMXPStatus_NotInitialized);
}

}  // namespace
