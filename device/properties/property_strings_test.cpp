// The shipped string tables name what the device model can show: every
// property, every value its pop-up menus offer and every problem a device
// reports; the default names the setup proposes fit the devices' limits.
#include "core/platform/localized_strings.h"
#include "core/platform/user_contact_names.h"
#include "core/platform/user_contact_names_internal.h"
#include "device/basestation/basestation.h"
#include "device/bsref/bs_device_services.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_info.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

namespace {

std::string CodeText(MXPPropertyCode code) { return FourCCToNSString(code)->str(); }

bool HasText(const std::string& key) {
  return LocString_FromTable(key.c_str(), kStringTable_WaveboxSettings)->str() != key;
}

// Rows whose values the screens show by name: pop-up menus and choices, the
// product and connection kinds, and the DHCP lease times.
bool ShowsValueNames(const PropertyInfo& row) {
  if (!row.allowedValuesName) return false;
  return row.uiType == 6 || (row.uiType == 7 && row.code != MXPCode("bsP1") && row.code != MXPCode("bsP2")) ||
         row.code == MXPCode("dhLe");
}

constexpr const char* kFixtures[] = {"basestation_legacy", "basestation_wipl", "basestation_dualband"};

// Each key without an entry fails on its own line.
template <class Keys>
void ExpectNoneMissing(const Keys& missing) {
  for (const std::string& key : missing) ADD_FAILURE() << "no entry for " << key;
}

TEST(PropertyStrings, EveryPropertyHasALabel) {
  std::vector<std::string> missing;
  for (const PropertyInfo* row : PropertyInfoMap_Get().rows()) {
    const std::string code = CodeText(row->code);
    if (LocString_ForSettingCode(row->code)->str() == code) missing.push_back(code);
  }
  ExpectNoneMissing(missing);
}

// Every value an allowed-values builder gives on any fixture, hidden values included.
TEST(PropertyStrings, EveryOfferedValueHasAName) {
  std::set<std::string> missing;
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    auto model = wb::testing::ModelFromFixture(fixture);
    ASSERT_TRUE(model);
    const int radios = model->GetRadioCount();
    for (const PropertyInfo* row : PropertyInfoMap_Get().rows()) {
      if (!ShowsValueNames(*row)) continue;
      std::vector<std::string> paths;
      if (BaseStation::IsRadioSettingCode(row->code)) {
        for (int radio = 0; radio < radios; ++radio) {
          paths.push_back("WiFi.radios.[" + std::to_string(radio) + "]." + CodeText(row->code));
        }
      } else {
        paths.push_back(CodeText(row->code));
      }
      for (const std::string& path : paths) {
        wb::Ref<wb::Array> values;
        if (PropertyInfo_CopyAllowedValues(model.get(), path.c_str(), &values, true) != kMXPStatus_NoError || !values) {
          continue;  // not applicable to this device
        }
        for (const wb::ValuePtr& value : values->items()) {
          int64_t number = 0;
          if (!value->asNumber() || !value->asNumber()->exactInt64(&number) || number == 8888) continue;
          if (LocString_SettingValueNameForCode(row->code, static_cast<unsigned long>(number))->empty()) {
            missing.insert(CodeText(row->code) + "." + std::to_string(static_cast<unsigned long>(number)));
          }
        }
      }
    }
  }
  ExpectNoneMissing(missing);
}

// A problem a device reports is shown by its name and explained by "<code>.description".
TEST(PropertyStrings, EveryProblemHasANameAndADescription) {
  std::vector<std::string> missing;
  for (MXPPropertyCode problem : MXPProblemCode_CopyTableCodes()) {
    const std::string code = CodeText(problem);
    if (!HasText(code)) missing.push_back(code);
    if (!HasText(code + ".description")) missing.push_back(code + ".description");
  }
  ExpectNoneMissing(missing);
}

// A new firewall entry offers each predefined service by its name, "firewall.service.<type>".
TEST(PropertyStrings, EveryFirewallServiceHasAName) {
  std::vector<std::string> missing;
  const wb::Ref<wb::Array> services = BSSettings_CopySharedFirewallServices();
  ASSERT_TRUE(services && !services->empty());
  for (const wb::ValuePtr& service : services->items()) {
    const wb::Value* type = service->asDictionary() ? service->asDictionary()->get("type") : nullptr;
    ASSERT_TRUE(type && type->asString());
    const std::string key = "firewall.service." + type->asString()->str();
    if (!HasText(key)) missing.push_back(key);
  }
  ExpectNoneMissing(missing);
}

// Product names in the table are those of known products: a newer product
// takes its names from its data bundle, which an entry would hide.
TEST(PropertyStrings, ProductNamesOnlyForKnownProducts) {
  for (uint32_t id : MXPProduct_CopyTableProductIDs()) {
    EXPECT_FALSE(LocString_SettingValueName("syWV", id)->empty()) << id;
    EXPECT_FALSE(LocString_SettingValueName("bsSP", id)->empty()) << id;
  }
  for (uint32_t id = 1; id < 1000; ++id) {
    if (MXPProduct_IsKnownProductID(id)) continue;
    EXPECT_TRUE(LocString_SettingValueName("syWV", id)->empty()) << id;
    EXPECT_TRUE(LocString_SettingValueName("bsSP", id)->empty()) << id;
  }
}

class DefaultNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { BSDeviceServices_Register(); }
  void TearDown() override {
    LocalizedNamesServices_Register(nullptr);
    UserContactNames_Release();
    _UserContactNames_SetSourceForTesting(nullptr);
  }
};

// The default network names keep their owner's first name within the
// devices' name limits, even for a long first name.
TEST_F(DefaultNamesTest, NetworkNamesFitTheLimitsAfterTheOwnership) {
  const std::string givenName = "Maximiliane";  // 11 bytes
  _UserContactNames_SetSourceForTesting([givenName] { return UserContactCard{givenName, std::nullopt, std::nullopt}; });
  ASSERT_EQ(std::async(std::launch::async, UserContactNames_Load).get(), kMXPStatus_NoError);
  struct { wb::Ref<wb::String> name; MXPPropertyCode code; } cases[] = {
      {DefaultName_ForWiFiNetwork(), MXPCode("raNm")}, {DefaultName_ForGuestNetwork(), MXPCode("bsGN")}};
  for (const auto& c : cases) {
    const PropertyInfo* row = PropertyInfoMap_Get().find(c.code);
    ASSERT_TRUE(row);
    EXPECT_EQ(c.name->str().rfind(givenName, 0), 0u) << c.name->str();
    EXPECT_LE(c.name->size(), row->maximum) << c.name->str();
  }
}

}  // namespace
