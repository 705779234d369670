/*
 * Checks which firmware and program updates are offered for a given device or system, and which
 * firmware counts as retired. The availability tests write a feed straight into the cache with a
 * small age, so the queries answer from it without a download. Each query takes a dictionary
 * describing the device or the program; the two that pick a single update also write their choice
 * back into it, which is why the cases build a new one each time. The retired-firmware test needs
 * no feed and goes on to apply the matching record's overrides to a set of settings.
 */
#include "update/software_update_utilities.h"

#include "update/settings_override.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace update_test;
using wb::Dictionary;
using wb::Ref;

constexpr SUUFlags kFlags = 0x11;

// The feed is cached fresh, so nothing is downloaded.
class FirmwareAvailability : public ::testing::Test {
 protected:
  // Only the firmware list varies. The program part is fixed: "2.1" needs system 11.0 and "3.0"
  // needs 13.0, which the program update test relies on.
  void cache(std::initializer_list<wb::ValuePtr> firmware) {
    const double age = 10.0;
    m_world.writeCache(*Dict({{"firmwareUpdates", List(firmware)},
                              {"WaveboxUtility", Dict({{"version", Text("2.0")},
                                                       {"allVersions", List({Dict({{"version", Text("2.1")},
                                                                                  {"minimumOSVersion", Text("11.0")},
                                                                                  {"location", Text("https://a.test/2.1")}}),
                                                                             Dict({{"version", Text("3.0")},
                                                                                   {"minimumOSVersion", Text("13.0")}})})}})}}),
                       &age);
  }
  // A null source leaves the key out altogether, which is how a device without a source version
  // looks to the queries.
  static Ref<Dictionary> Device(int product, const char* version, const char* source) {
    Ref<Dictionary> info = Dict({{"productID", Int(product)}, {"currentVersion", Text(version)}});
    if (source) info->set("currentSourceVersion", Text(source));
    return info;
  }
  // Joins the versions in list order, so one string comparison checks both which versions are
  // offered and how they are sorted. Each entry must have a "version" text.
  static std::string Versions(const wb::Array& list) {
    std::string text;
    for (const wb::ValuePtr& entry : list.items()) {
      text += (text.empty() ? "" : " ") + entry->asDictionary()->get("version")->asString()->str();
    }
    return text;
  }

  FeedWorld m_world;
};

TEST_F(FirmwareAvailability, NewerBySourceVersionWhenBothHaveOneElseByVersion) {
  struct Case {
    const char* name;
    std::vector<Ref<Dictionary>> entries;
    const char* deviceVersion;
    const char* deviceSource;
    bool available;
    // Null when no update is expected, which also skips the checks on the written-back values.
    const char* chosen;
  } cases[] = {
      {"source decides", {FirmwareEntry(120, "7.7.1", "77200.7")}, "7.7.2", "77100.2", true, "7.7.1"},
      {"newer version with a smaller source", {FirmwareEntry(120, "7.8", "77000.1")}, "7.7.2", "77100.2", true, "7.8"},
      {"same", {FirmwareEntry(120, "7.7.2", "77100.2")}, "7.7.2", "77100.2", false, nullptr},
      {"other product", {FirmwareEntry(119, "9.0", "90000.1")}, "7.7.2", "77100.2", false, nullptr},
      {"device without source", {FirmwareEntry(120, "7.7.1", "77200.7")}, "7.7.2", nullptr, false, nullptr},
      // After an entry without a source version, later ones compare by version.
      {"then by version",
       {FirmwareEntry(120, "7.8", nullptr), FirmwareEntry(120, "7.7.9", "99999.9"), FirmwareEntry(120, "7.9", "1.0")},
       "7.7.2", "77100.2", true, "7.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wb::Ref<wb::Array> list = wb::Array::create();
    for (const Ref<Dictionary>& entry : c.entries) list->append(entry);
    const double age = 10.0;
    // Replaces the cached feed for each case, so entries do not carry over from the case before.
    m_world.writeCache(*Dict({{"firmwareUpdates", list}}), &age);
    Ref<Dictionary> device = Device(120, c.deviceVersion, c.deviceSource);
    EXPECT_EQ(SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(kFlags, device.get()), c.available);
    if (c.chosen) {
      // The query reports its choice by setting "version" and "location" in the device's own
      // dictionary.
      EXPECT_EQ(device->get("version")->asString()->str(), c.chosen);
      EXPECT_TRUE(device->get("location"));
    }
  }
  // No feed at all (nothing cached, nothing reachable) is no update.
  std::remove(m_world.cachePath().c_str());
  // Removing the cache file alone would still leave a server to ask, so the preference naming it
  // is cleared as well.
  FeedWorld::SetPreference(kSUU_PublicServerPreference, nullptr);
  Ref<Dictionary> device = Device(120, "7.0", "70000.1");
  EXPECT_FALSE(SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(kFlags, device.get()));
  // Without a feed the result is an empty array and not null, so callers can count it directly.
  EXPECT_EQ(SoftwareUpdateUtilities_CopyAllFirmwareVersions(kFlags, device.get())->count(), 0u);
}

// Offered versions: 7.3.1 final and later, at least "minROMSourceVersion"
// as plain numbers when set, newest first.
TEST_F(FirmwareAvailability, OfferedVersionsRespectTheThresholds) {
  // With no minimum, 7.3 and 7.3.1f2 fall below the final 7.3.1 and drop out, while the beta
  // 7.3.2b1 ranks above it and stays. The 7.9 entry belongs to product 119 and must not appear.
  // The entries are listed out of order so that the sorting is tested too.
  cache({FirmwareEntry(120, "7.3", "73000.1"), FirmwareEntry(120, "7.3.1f2", "73100.2"),
         FirmwareEntry(120, "7.3.1", "73100.1"), FirmwareEntry(120, "7.3.2b1", "73200.1"),
         FirmwareEntry(120, "7.8", nullptr), FirmwareEntry(120, "7.6", "76000.25"),
         FirmwareEntry(120, "7.6.1", "76100.3"), FirmwareEntry(120, "7.5", "76000.0.5"),
         FirmwareEntry(119, "7.9", "79000.1")});
  // The minimum is inclusive: "76100.3" still offers 7.6.1, whose source is exactly that.
  // "76000.3" drops 7.5 at 76000.0.5 but keeps 7.6 at 76000.25, and "80000.0" lies above every
  // source for product 120, so nothing is left.
  struct Case {
    const char* minimum;
    const char* offered;
  } cases[] = {
      {nullptr, "7.8 7.6.1 7.6 7.5 7.3.2b1 7.3.1"},
      // Plain numbers: 76000.0.5 (760000005) is above 76000 (760000000, a
      // multiple of 256), which the packed order would put after it. An entry
      // without a source version is never offered.
      {"76000", "7.6.1 7.6 7.5"},
      {"76000.3", "7.6.1 7.6"},
      {"76100.3", "7.6.1"},
      {"80000.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum ? c.minimum : "no minimum");
    // The device already runs 7.6, yet 7.6 and older versions are expected: this list is not
    // limited to what is newer than the device.
    Ref<Dictionary> device = Device(120, "7.6", "76000.1");
    if (c.minimum) device->set("minROMSourceVersion", Text(c.minimum));
    EXPECT_EQ(Versions(*SoftwareUpdateUtilities_CopyAllFirmwareVersions(kFlags, device.get())), c.offered);
  }
  Ref<Dictionary> unreadable = Device(120, "7.6", nullptr);
  // A minimum of "0" gives an empty list, unlike a missing minimum, which leaves the list
  // unfiltered.
  unreadable->set("minROMSourceVersion", Text("0"));
  EXPECT_EQ(SoftwareUpdateUtilities_CopyAllFirmwareVersions(kFlags, unreadable.get())->count(), 0u);
}

TEST_F(FirmwareAvailability, ProgramUpdateForThisSystem) {
  cache({});
  struct Case {
    const char* current;
    const char* system;
    const char* bundle;
    bool available;
  } cases[] = {{"2.0", "12.1", "com.vanto.wavebox.waveboxutility", true},
               {"2.1", "12.1", "com.vanto.wavebox.waveboxutility", false},
               {"2.0", "10.0", "com.vanto.wavebox.waveboxutility", false},
               {"2.0", "13.0", "com.vanto.wavebox.mobilewaveboxutility", true},
               {"2.0", "12.1", "com.example.other", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " on " + c.system);
    Ref<Dictionary> info = Dict({{"currentVersion", Text(c.current)}, {"currentOSVersion", Text(c.system)},
                                 {"bundleID", Text(c.bundle)}});
    EXPECT_EQ(SoftwareUpdateUtilities_CopyNewestAppUpdateInfo(kFlags, info.get()), c.available);
    if (c.available) EXPECT_TRUE(info->get("version"));
  }
  // Repeats the first case to look at the values: the choice comes from "allVersions", not from
  // the feed's own "version" of 2.0, and brings its location along.
  Ref<Dictionary> info = Dict({{"currentVersion", Text("2.0")}, {"currentOSVersion", Text("12.1")},
                               {"bundleID", Text("com.vanto.wavebox.waveboxutility")}});
  ASSERT_TRUE(SoftwareUpdateUtilities_CopyNewestAppUpdateInfo(kFlags, info.get()));
  EXPECT_EQ(info->get("version")->asString()->str(), "2.1");
  EXPECT_EQ(info->get("location")->asString()->str(), "https://a.test/2.1");
}

// Products 119 and 120 at a retired version with its exact source version
// match; the record's overrides empty the online accounts and turn "sttE" off.
TEST(RetiredFirmware, ExactVersionAndSourceMatchAndOverride) {
  // The misses differ from a match in one respect each: source 77100.3 in place of 77100.2, no
  // source at all, product 121, or version 7.7.3 in place of 7.7.2.
  struct Case {
    // Held as a value so that the product ID can be given as a number or as text; Text("120") has
    // to match as well.
    wb::ValuePtr product;
    const char* version;
    const char* source;
    bool retired;
  } cases[] = {{Int(119), "7.7.1", "77100.2", true},   {Int(120), "7.7.2", "77200.7", true},
               {Text("120"), "7.7", "77000.24", true}, {Int(119), "7.7.1", "77100.3", false},
               {Int(119), "7.7.1", nullptr, false},   {Int(121), "7.7.1", "77100.2", false},
               {Int(120), "7.7.3", "77200.7", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + (c.source ? c.source : "-"));
    Ref<Dictionary> device = Dict({{"productID", c.product}, {"currentVersion", Text(c.version)}});
    if (c.source) device->set("currentSourceVersion", Text(c.source));
    Ref<Dictionary> retired = SoftwareUpdateUtilities_CopyRetiredFirmwareUpdateInfo(0, device.get());
    EXPECT_EQ(bool(retired), c.retired);
  }
  Ref<Dictionary> device = Dict({{"productID", Int(119)}, {"currentVersion", Text("7.7.1")},
                                 {"currentSourceVersion", Text("77100.2")}});
  Ref<Dictionary> retired = SoftwareUpdateUtilities_CopyRetiredFirmwareUpdateInfo(0, device.get());
  ASSERT_TRUE(retired);
  Ref<Dictionary> accounts = Dict({{"users", List({Dict({{"name", Text("ann")}})})}});
  Ref<Dictionary> original = Dict({{"nMbr", accounts}, {"sttE", wb::Boolean::get(false)}});
  // The device already reads false, but this unsaved change would turn the setting on, so the
  // override still has to be part of the result.
  Ref<Dictionary> pending = Dict({{"sttE", wb::Boolean::get(true)}});
  Ref<Dictionary> changed = SettingsOverride_CopyChangedValues(retired.get(), original.get(), pending.get());
  ASSERT_TRUE(changed);
  // Both settings count as changed: the account list because it is not empty, and "sttE" because
  // of the pending value.
  EXPECT_EQ(changed->count(), 2u);
  EXPECT_FALSE(changed->get("sttE")->asBoolean()->value());
  EXPECT_EQ(changed->get("nMbr")->asDictionary()->get("users")->asArray()->count(), 0u);
  // Read values that already equal the overrides change nothing.
  Ref<Dictionary> clean = Dict({{"nMbr", Dict({{"users", List({})}})}, {"sttE", wb::Boolean::get(false)}});
  // Nothing differs from the overrides and there are no pending changes, so the result is null and
  // not an empty dictionary.
  EXPECT_FALSE(SettingsOverride_CopyChangedValues(retired.get(), clean.get(), nullptr));
}

}  // namespace
