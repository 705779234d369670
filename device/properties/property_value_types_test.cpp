// Radio values set inside "WiFi" are held to their properties' types as a
// top-level value is: an edit that would store one a typed read refuses is
// refused whole, and leaves nothing pending.
#include "device/basestation/basestation.h"
#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/fixtures/device_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

wb::ValuePtr WiFiCopy(BaseStation& model, int which = eWhichValue_Current) {
  wb::ValuePtr wifi;
  EXPECT_EQ(model.GetPropertyCF("WiFi", &wifi, which), kMXPStatus_NoError);
  return wb::ValueDeepCopy(wifi.get(), wb::Mutability::MutableContainers);
}

wb::Dictionary* Radio(const wb::ValuePtr& wifi, size_t index) {
  return wifi->asDictionary()->get("radios")->asArray()->at(index)->asDictionary();
}

TEST(RadioValueTypes, AWrongTypedValueInsideWiFiIsRefusedAtTheSet) {
  struct {
    const char* name;
    const char* path;  // set at this path, the part of the edited copy it names
    std::function<void(const wb::ValuePtr& wifi)> edit;
    MXPStatus status;
  } cases[] = {
      {"channel as text", "WiFi", [](const wb::ValuePtr& wifi) { Radio(wifi, 0)->set("raCh", wb::MakeString("x")); },
       kMXPStatus_MissingOrWrongType},
      {"name as number", "WiFi", [](const wb::ValuePtr& wifi) { Radio(wifi, 1)->set("raNm", wb::MakeNumber(5)); },
       kMXPStatus_MissingOrWrongType},
      {"guest security as text", "WiFi",
       [](const wb::ValuePtr& wifi) {
         Radio(wifi, 1)->get("vaps")->asArray()->at(0)->asDictionary()->set("raWM", wb::MakeString("x"));
       },
       kMXPStatus_MissingOrWrongType},
      {"automatic channel as number in the radio list", "WiFi.radios",
       [](const wb::ValuePtr& wifi) { Radio(wifi, 0)->set("raCA", wb::MakeNumber(5)); },
       kMXPStatus_MissingOrWrongType},
      {"a channel of the right type", "WiFi",
       [](const wb::ValuePtr& wifi) { Radio(wifi, 0)->set("raCh", wb::MakeNumber(11)); }, kMXPStatus_NoError},
      {"a key the table does not know", "WiFi",
       [](const wb::ValuePtr& wifi) { Radio(wifi, 0)->set("phymodes", wb::MakeString("x")); }, kMXPStatus_NoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = wb::testing::ModelFromFixture("basestation_dualband");
    ASSERT_TRUE(model);
    ASSERT_FALSE(model->HasChanges());
    wb::ValuePtr wifi = WiFiCopy(*model);
    c.edit(wifi);
    wb::Value* part = std::string(c.path) == "WiFi" ? wifi.get() : wifi->asDictionary()->get("radios");
    EXPECT_EQ(model->SetPropertyCF(c.path, part, eWhichValue_Current), c.status);
    if (c.status != kMXPStatus_NoError) {
      EXPECT_FALSE(model->HasChanges());
      int32_t channel = 0;
      EXPECT_EQ(model->GetPropertyInt("WiFi.radios.[0].raCh", &channel, eWhichValue_Current), kMXPStatus_NoError);
    }
  }
  // The one radio of a radio key path is checked as well.
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  wb::ValuePtr wifi = WiFiCopy(*model);
  Radio(wifi, 0)->set("raCh", wb::MakeString("x"));
  EXPECT_EQ(model->SetPropertyCF("WiFi.radios.[0]", Radio(wifi, 0), eWhichValue_Current),
            kMXPStatus_MissingOrWrongType);
  EXPECT_FALSE(model->HasChanges());
}

// What the device reports is taken as it comes: only edits are held to the
// types, and an edit leaves the values it does not change in the form they
// came in (the radios' own hardware addresses as data, here).
TEST(RadioValueTypes, TheDevicesOwnValuesAreTakenAsReported) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  wb::Ref<wb::Dictionary> device = wb::testing::LoadDeviceFixture("basestation_dualband");
  ASSERT_TRUE(device && device->get("WiFi"));
  wb::ValuePtr wifi = wb::ValueDeepCopy(device->get("WiFi"), wb::Mutability::MutableContainers);
  ASSERT_TRUE(Radio(wifi, 0)->get("raMA")->isData());
  Radio(wifi, 1)->set("raCh", wb::MakeString("x"));
  EXPECT_EQ(model->SetPropertyCF("WiFi", wifi.get(), eWhichValue_Original), kMXPStatus_NoError);

  wifi = WiFiCopy(*model);
  Radio(wifi, 0)->set("raCh", wb::MakeNumber(11));
  EXPECT_EQ(model->SetPropertyCF("WiFi", wifi.get(), eWhichValue_Current), kMXPStatus_NoError);
  int32_t channel = 0;
  EXPECT_EQ(model->GetPropertyInt("WiFi.radios.[0].raCh", &channel, eWhichValue_Current), kMXPStatus_NoError);
  EXPECT_EQ(channel, 11);
}

}  // namespace
