#include "device/bsref/bs_settings.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_device_services.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_device_services.h"

#include <gtest/gtest.h>

namespace {

using wb::Dictionary;
using wb::Ref;

Ref<wb::String> S(const char* text) { return wb::MakeString(text); }

TEST(BSSettings, MACTextsCompareAsSixBytes) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"02:11:22:33:44:55", "02-11-22-33-44-55", true},
               {"02:11:22:33:44:55", "2:11:22:33:44:55", true},
               {"0a:bb:cc:dd:ee:ff", "0A:BB:CC:DD:EE:FF", true},
               {"02:11:22:33:44:55", "02:11:22:33:44:56", false},
               {"02:11:22:33:44:55", "", false},
               {"zz", "zz", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(BSSettings_MACAddressStringsEqual(S(c.a).get(), S(c.b).get()), c.equal);
  }
  EXPECT_FALSE(BSSettings_MACAddressStringsEqual(nullptr, S("02:11:22:33:44:55").get()));
}

// Once registered, the Wi-Fi module applies the device layer's rules.
class DeviceServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { BSDeviceServices_Register(); }
  void TearDown() override {
    WiFiDeviceServices_Register(nullptr);
    LocalizedNamesServices_Register(nullptr);
  }
};

TEST_F(DeviceServicesTest, LocalizedNamesTakeFamiliesAndBrowseRecordsFromTheDeviceLayer) {
  struct {
    uint32_t productID;
    int32_t kind;
    const char* suffix;
  } cases[] = {{120, 1, ".WaveboxHub"}, {102, 1, ".WaveboxRoam"}, {119, 1, ".Vaultbox"},
               {118, 2, ".Sonacast"},   {999, 4, ".PaxAccessory"}, {999, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productID);
    EXPECT_STREQ(ProductName_GetKeySuffix(c.productID, c.kind), c.suffix);
  }

  auto record = [](uint32_t flags) {
    Ref<Dictionary> txt = Dictionary::create();
    txt->set("syWV", wb::Number::create(120));
    txt->set("syFl", wb::Number::create(flags));
    Ref<Dictionary> browse = Dictionary::create();
    browse->set("txt", txt);
    browse->set("syWV", wb::Number::create(120));
    browse->set("syFl", wb::Number::create(flags));
    browse->set("name", S("Office"));
    browse->set("services", wb::Array::create());
    return browse;
  };
  const Ref<Dictionary> unconfigured = record(0x40), configured = record(0);
  EXPECT_EQ(DisplayName_ForBrowseRecord(unconfigured.get(), true)->str(), "Wavebox Hub");
  EXPECT_EQ(DisplayName_ForBrowseRecord(unconfigured.get(), false)->str(), "Office");
  EXPECT_EQ(DisplayName_ForBrowseRecord(configured.get(), true)->str(), "Office");
  EXPECT_EQ(DisplayName_ForBrowseRecord(nullptr, true)->str(), "");
}

TEST_F(DeviceServicesTest, WiFiModuleComparesMACsAsSixBytes) {
  auto list = wb::Array::create();
  list->append(S("02-00-00-00-00-09"));
  list->append(S("02-00-00-00-00-01"));
  EXPECT_TRUE(WiFiUtils::stringArrayContainsBSSID(list.get(), S("02:00:00:00:00:01").get()));
  EXPECT_FALSE(WiFiUtils::stringArrayContainsBSSID(list.get(), S("02:00:00:00:00:02").get()));
}

TEST_F(DeviceServicesTest, WiFiModulePrefersOursThenNotOldProductsThenTwoPointFourGHz) {
  auto record = [](int product, int channel) {
    RecordSpec recordSpec;
    recordSpec.ie = Cat({IE(0, Text("Net")), product ? DeviceInfoIE(static_cast<uint8_t>(product), 0) : Bytes()});
    recordSpec.channel = channel;
    return MakeRecord(recordSpec);
  };
  struct Case {
    const char* name;
    Ref<Dictionary> a;
    Ref<Dictionary> b;
    bool preferA;
  } cases[] = {
      {"ours over foreign", record(120, 36), record(0, 6), true},
      {"foreign never", record(0, 6), record(120, 36), false},
      {"old product never", record(3, 6), record(120, 36), false},
      {"over an old product", record(120, 36), record(102, 6), true},
      {"5 GHz not over anything", record(120, 36), record(120, 6), false},
      {"2.4 GHz over 5 GHz", record(120, 6), record(120, 36), true},
      {"2.4 GHz not over 2.4 GHz", record(120, 6), record(120, 11), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WiFiDeviceServices_ShouldPreferScanRecord(c.a.get(), c.b.get()), c.preferA);
  }
}

}  // namespace
