/*
 * Exercises the settings functions on handles whose models are loaded from a fixture, with the
 * host's time zone and country replaced by fixed values so that results don't depend on the
 * machine. Each test makes its own handle, but both replacements are process-wide and have to be
 * undone before another test runs. Values that a function sets are read back through the handle,
 * and a change already pending must survive each setter that takes its value from the host.
 */
#include "device/bsref/bs_settings.h"

#include "device/basestation/time_zone.h"
#include "device/bsref/bsref_internal.h"
#include "device/properties/property_info.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Releases the handle in the destructor, so a test that an ASSERT ends early still gives it up.
struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

// Returns void and fills a pointer because ASSERT macros can only be used in functions returning
// void. A failure here ends this helper, not the test that called it.
void DualBand(Handle* handle) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  ASSERT_EQ(
      wb::testing::LoadFixtureIntoModel("basestation_dualband", handle->ref->model, true, nullptr),
      kMXPStatus_NoError);
}

std::string Pending(BSRef ref, const char* path) {
  wb::ValuePtr value;
  if (BSCopyPropertyCFNew(ref, path, &value) != kMXPStatus_NoError || !value) return "<none>";
  if (const wb::String* text = value->asString()) return text->str();
  if (const wb::Number* number = value->asNumber()) return std::to_string(number->int64Value());
  return "<other>";
}

// Pins the host locale's country for one test.
struct InjectedCountry {
  explicit InjectedCountry(BSLocaleCountrySource source) {
    BSSettings_SetLocaleCountrySource(source);
  }
  // Null brings back the host's own locale, also when an ASSERT leaves the test early.
  ~InjectedCountry() { BSSettings_SetLocaleCountrySource(nullptr); }
};

TEST(BSRefSettings, DefaultNameAndDiskServerName) {
  Handle dual;
  DualBand(&dual);
  std::string name;
  ASSERT_TRUE(BSCopyDefaultName(dual.ref, &name));
  EXPECT_EQ(name, "Base Station 334441");

  struct Case {
    const char* deviceName;
    const char* server;
  };
  // The last three rows reach the default name by different ways: empty, null, and a name of which
  // no label character is left. In the default name the spaces become dashes.
  for (const Case& c : std::vector<Case>{{"Mary's Box!", "Marys-Box"},
                                         {"", "Base-Station-334441"},
                                         {nullptr, "Base-Station-334441"},
                                         {"***", "Base-Station-334441"}}) {
    std::string server;
    ASSERT_TRUE(BSSettings_CopyDiskPasswordServerName(dual.ref, c.deviceName, &server));
    EXPECT_EQ(server, c.server);
  }

  ASSERT_EQ(BSSetPropertyCF(dual.ref, "raMA", wb::MakeString("not a mac").get()),
            kMXPStatus_NoError);
  // A marker value, to show that a failed call leaves the caller's string alone.
  name = "kept";
  EXPECT_FALSE(BSCopyDefaultName(dual.ref, &name));
  EXPECT_EQ(name, "kept");
  std::string server;
  // The empty device name forces the fallback, which now fails because the address can't be
  // formatted. With a usable name the address would not be needed.
  EXPECT_FALSE(BSSettings_CopyDiskPasswordServerName(dual.ref, "", &server));
  EXPECT_FALSE(BSCopyDefaultName(nullptr, &name));
}

TEST(BSRefSettings, TimeZoneFromTheHost) {
  TimeZoneDatabase zones = TimeZone_HostDatabase();
  // Only the name lookup is replaced; the rest stays as the host's database provides it.
  zones.systemName = [] { return std::string("Europe/Berlin"); };
  TimeZone_SetDatabase(&zones);
  Handle dual;
  DualBand(&dual);
  ASSERT_EQ(BSSettings_SetTimeZoneFromSystem(dual.ref), kMXPStatus_NoError);
  EXPECT_EQ(Pending(dual.ref, "bsTZ"), "Europe/Berlin");

  // A pending change stays.
  ASSERT_EQ(BSSetPropertyCF(dual.ref, "bsTZ", wb::MakeString("Asia/Tokyo").get()),
            kMXPStatus_NoError);
  ASSERT_EQ(BSSettings_SetTimeZoneFromSystem(dual.ref), kMXPStatus_NoError);
  EXPECT_EQ(Pending(dual.ref, "bsTZ"), "Asia/Tokyo");

  // Without a clock nothing is set.
  Handle noClock;
  DualBand(&noClock);
  // The zone from the host is still available, so the missing feature alone explains why nothing
  // gets set. The call nevertheless reports success.
  noClock.ref->model->RemoveFeature(MXPCode("RTCl"));
  ASSERT_EQ(BSSettings_SetTimeZoneFromSystem(noClock.ref), kMXPStatus_NoError);
  EXPECT_EQ(Pending(noClock.ref, "bsTZ"), "<none>");
  EXPECT_EQ(BSSettings_SetTimeZoneFromSystem(nullptr), kMXPStatus_BadArgument);
  // Ends the replacement, which would otherwise reach into later tests.
  TimeZone_SetDatabase(nullptr);
}

TEST(BSRefSettings, RegionFromAnInjectedLocale) {
  InjectedCountry us([] { return std::string("US"); });
  ASSERT_EQ(BSSettings_CopyLocaleCountryCode(), "US");
  // The first two cases below match this index with 50 and 0, so they hold only if "US" is at
  // index 0.
  const int32_t index = BSSettings_LookupCountry(BSSettings_CopyLocaleCountryCode());
  auto allowed = [](std::vector<int64_t> values) {
    auto array = wb::Array::create();
    for (int64_t value : values) array->append(wb::MakeNumber(value));
    return array;
  };
  // 50 stands for the first table row, 51 for the second.
  struct Case {
    std::vector<int64_t> allowed;
    int32_t tableIndex;
    bool found;
    int32_t region;
  };
  // The order of the allowed values matters: {0, 50} gives 0 because it comes first. For index 1,
  // 50 maps to 0 and is passed over, then 51 maps to 1 and is returned as 51.
  for (const Case& c : std::vector<Case>{{{8888, 16, 50, 51}, index, true, 50},
                                         {{0, 50}, index, true, 0},
                                         {{50, 51}, 1, true, 51},
                                         {{16, 8888, 7}, 7, true, 7},
                                         {{16, 7}, 0, false, -99},
                                         {{}, 0, false, -99}}) {
    // -99 is in none of the lists, so finding it afterwards proves that a failed match wrote
    // nothing.
    int32_t region = -99;
    EXPECT_EQ(BSSettings_MatchAllowedRegion(allowed(c.allowed).get(), c.tableIndex, &region),
              c.found);
    EXPECT_EQ(region, c.region);
  }
  auto broken = wb::Array::create();
  // The text "50" is not a number, so it must not match index 0 the way the number 50 does.
  broken->append(wb::MakeString("50"));
  int32_t region = -99;
  EXPECT_FALSE(BSSettings_MatchAllowedRegion(broken.get(), 0, &region));

  // On a device: its allowed regions decide; "US" gives 50 when it allows 50.
  Handle dual;
  DualBand(&dual);
  wb::Ref<wb::Array> deviceRegions;
  ASSERT_EQ(PropertyInfo_CopyAllowedValues(dual.ref->model, "syRe", &deviceRegions, false),
            kMXPStatus_NoError);
  int32_t expected = -1;
  // The expected region is worked out from the device's own list, so the test doesn't fix what the
  // fixture allows. No list or no match gives -1, the value the function returns for a country
  // without an allowed region.
  if (!deviceRegions || !BSSettings_MatchAllowedRegion(deviceRegions.get(), index, &expected)) expected = -1;
  EXPECT_EQ(BSSettings_GetRegionFromLocale(dual.ref), expected);
  if (deviceRegions) {
    bool allows50 = false;
    for (const wb::ValuePtr& value : *deviceRegions) {
      int64_t number = 0;
      if (value->asNumber() && value->asNumber()->exactInt64(&number) && number == 50) allows50 = true;
    }
    // An independent check on the expected value, which was computed with the same matching
    // function the code under test uses.
    if (allows50) { EXPECT_EQ(expected, 50); }
  }
  ASSERT_EQ(BSSettings_SetRegionFromLocale(dual.ref, true), kMXPStatus_NoError);
  int32_t current = -1;
  ASSERT_EQ(BSGetPropertyIntByCode(dual.ref, MXPCode("syRe"), &current), kMXPStatus_NoError);
  // With the fallback requested, -1 turns into region 0 instead of an error.
  EXPECT_EQ(current, expected < 0 ? 0 : expected);
}

TEST(BSRefSettings, RegionWithoutLocaleOrHandle) {
  InjectedCountry none([] { return std::string(); });
  Handle dual;
  DualBand(&dual);
  // An unknown country gives 0, not the -1 of a known country that isn't allowed.
  EXPECT_EQ(BSSettings_GetRegionFromLocale(dual.ref), 0);
  EXPECT_EQ(BSSettings_GetRegionFromLocale(nullptr), 0);
  EXPECT_EQ(BSSettings_SetRegionFromLocale(nullptr, true), kMXPStatus_BadArgument);
  // A pending region stays.
  ASSERT_EQ(BSSetPropertyIntByCode(dual.ref, MXPCode("syRe"), 16), kMXPStatus_NoError);
  // Compared with what was read before, not with a literal. If the pending 16 were ignored, the
  // empty country would lead to region 0 and the texts would differ.
  const std::string before = Pending(dual.ref, "syRe");
  ASSERT_EQ(BSSettings_SetRegionFromLocale(dual.ref, true), kMXPStatus_NoError);
  EXPECT_EQ(Pending(dual.ref, "syRe"), before);
}

}  // namespace
