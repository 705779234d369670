/*
 * Checks which overrides the comparison lets through, first by calling it directly with one
 * setting for each rule, then through the device model once the service is registered. The second
 * test changes a registration that outlives it and therefore clears it again.
 */
#include "update/settings_override.h"

#include "device/basestation/basestation.h"
#include "device/basestation/settings_override_service.h"

#include <gtest/gtest.h>

namespace {

using wb::Boolean;
using wb::Dictionary;
using wb::Number;
using wb::Ref;

// A null argument leaves its key out, which is how the tests get entries without a value or
// without the mark. Any text other than "yes" stores false.
Ref<Dictionary> Override(wb::ValuePtr value, const char* always) {
  Ref<Dictionary> entry = Dictionary::create();
  if (value) entry->set("overrideValue", value);
  if (always) entry->set("overrideAlways", Boolean::get(std::string(always) == "yes"));
  return entry;
}

TEST(SettingsOverride, ComparesPendingOrOriginalByOverrideAlways) {
  Ref<Dictionary> paths = Dictionary::create();
  paths->set("sttE", Override(Boolean::get(false), "yes"));       // original true: overridden
  paths->set("raCh", Override(Number::create(6), nullptr));        // no pending change: skipped
  paths->set("raMd", Override(Number::create(2), "no"));           // pending 3: overridden
  paths->set("syNm", Override(nullptr, "yes"));                    // no value: skipped
  paths->set("WiFi.raSt", Override(Number::create(1), "yes"));     // nested original already 1: equal
  paths->set("acEn", Override(Number::create(0), "yes"));          // absent everywhere: unequal
  paths->set("raWM", Override(Number::create(5), "yes"));             // pending 5.0 equals 5
  Ref<Dictionary> info = Dictionary::create();
  info->set("mxpPropertyPaths", paths);

  Ref<Dictionary> wifi = Dictionary::create();
  wifi->set("raSt", Number::create(1));
  Ref<Dictionary> original = Dictionary::create();
  original->set("sttE", Boolean::get(true));
  original->set("raCh", Number::create(11));
  original->set("WiFi", wifi);
  Ref<Dictionary> pending = Dictionary::create();
  pending->set("raMd", Number::create(3));
  pending->set("raWM", Number::createReal(5.0));

  Ref<Dictionary> changed = SettingsOverride_CopyChangedValues(info.get(), original.get(), pending.get());
  ASSERT_TRUE(changed);
  // The three are sttE, raMd and acEn. The other four are skipped or already equal, among them
  // raWM, where a real 5.0 equals the integer 5.
  EXPECT_EQ(changed->count(), 3u);
  EXPECT_FALSE(changed->get("sttE")->asBoolean()->value());
  EXPECT_EQ(changed->get("raMd")->asNumber()->int64Value(), 2);
  EXPECT_EQ(changed->get("acEn")->asNumber()->int64Value(), 0);

  EXPECT_FALSE(SettingsOverride_CopyChangedValues(info.get(), nullptr, pending.get()));
  // A record without "mxpPropertyPaths" gives null, just like missing settings.
  EXPECT_FALSE(SettingsOverride_CopyChangedValues(Dictionary::create().get(), original.get(), nullptr));
  Ref<Dictionary> none = Dictionary::create();
  none->set("raCh", Override(Number::create(6), nullptr));
  Ref<Dictionary> noneInfo = Dictionary::create();
  noneInfo->set("mxpPropertyPaths", none);
  EXPECT_FALSE(SettingsOverride_CopyChangedValues(noneInfo.get(), original.get(), nullptr));  // nothing enters: null
}

}  // namespace

namespace {

// Registered, the overrides reach the device model's preparation for a write.
TEST(SettingsOverride, RegisteredForTheDeviceModel) {
  SettingsOverride_RegisterService();
  BaseStation model;
  // Only the original value is set. With no pending change, the override applies because it is
  // marked "yes".
  ASSERT_EQ(model.SetPropertyStringForCode(MXPCode("syNm"), "Office", eWhichValue_Original), 0);
  Ref<Dictionary> paths = Dictionary::create();
  paths->set("syNm", Override(wb::MakeString("Retired"), "yes"));
  Ref<Dictionary> info = Dictionary::create();
  info->set("mxpPropertyPaths", paths);
  model.SetRetiredFirmwareInfo(info.get());
  ASSERT_EQ(model.PrepareSettingsForWrite(), 0);
  // The registration is shared, so it is cleared before the remaining checks, where a failure
  // would leave the test early.
  SettingsOverrideService_Register(nullptr);
  std::string name;
  // The override shows up as the new value, the one meant for the write.
  ASSERT_EQ(model.GetPropertyStringForCode(MXPCode("syNm"), &name, eWhichValue_New), 0);
  EXPECT_EQ(name, "Retired");
}

}  // namespace
