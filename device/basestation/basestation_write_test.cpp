/*
 * Drives PrepareSettingsForWrite and its helpers on models built from a fixture and looks at which
 * changes end up pending. Device-side values are planted with eWhichValue_Original, so that
 * whatever Pending returns afterwards comes from the code under test or from an edit to the
 * current settings. Clock, process time zone and host zone are pinned where a result depends on
 * them. PinnedZones and the override service change state outside the model, so they must be put
 * back before the next test.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/settings_override_service.h"
#include "device/basestation/time_zone.h"
#include "host/runtime/clock.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using wb::ValuePtr;

// The comma expression exists for its side effect: the default profile name is set during static
// initialisation, before the tests run. The constant itself just holds true.
const bool kDefaultProfileNamed = (BaseStation::SetDefaultProfileName("Profile 1"), true);

constexpr int64_t kUnixAt2026 = 1781000000;  // 2026-06-09 UTC
constexpr int64_t kUnixAt2005 = 1120000000;  // 2005-06-29 UTC

// The host's zone database with the host's own zone pinned, and the process
// time zone pinned for the local-time device clock.
class PinnedZones {
 public:
  explicit PinnedZones(const char* processZone) {
    // Copied into a string at once, since setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) m_oldTZ = old;
    setenv("TZ", processZone, 1);
    // The C library has to reread TZ after it changes, here and again in the destructor.
    tzset();
    m_database = TimeZone_HostDatabase();
    // Keeps the host's real zone data and replaces the lookup of its own zone, so the expected
    // fallback is the same on every machine.
    m_database.systemName = [] { return std::string("Europe/Berlin"); };
    // The address of a member is registered, so this object has to stay alive for as long as the
    // database is in use.
    TimeZone_SetDatabase(&m_database);
  }
  ~PinnedZones() {
    // Comes first, so that the registration is gone before m_database is destroyed.
    TimeZone_SetDatabase(nullptr);
    // An empty m_oldTZ means TZ was not set before, which is different from being set to an empty
    // text.
    if (m_oldTZ) setenv("TZ", m_oldTZ->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  TimeZoneDatabase m_database;
  std::optional<std::string> m_oldTZ;
};

std::chrono::system_clock::time_point At(int64_t unixSeconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
}

std::unique_ptr<BaseStation> DualBand() {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  EXPECT_TRUE(model);
  return model;
}

// The static reference keeps the copied dictionary alive after the return. The next call replaces
// it, so don't hold a result across another call. Null means that the code has no pending change.
const wb::Value* Pending(BaseStation& model, const char* code) {
  static wb::Ref<wb::Dictionary> changes;
  changes = model.CopyChangedSettings();
  return changes->get(code);
}

void SetZone(BaseStation& model, const char* format) {
  ValuePtr zone;
  ASSERT_EQ(CFCreateWithFormat(&zone, format), 0);
  // Planted as the device's own value, so it does not show up as pending.
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("timz"), zone.get(), eWhichValue_Original), 0);
}

TEST(BaseStationWrite, TimeZoneForTheWrite) {
  PinnedZones zones("UTC");
  ManualClock clock(At(kUnixAt2026));
  const std::string host = TimeZone_CopyDataVersion();
  struct Case {
    const char* timz;
    const char* written;  // nullptr: "timz" stays as read
  } cases[] = {
      {"{zoneName=US/Pacific;zoneVersion=9999z;}", "America/Los_Angeles"},  // legacy name
      {"{zoneName=Asia/Tokyo;zoneVersion=2001a;}", "Asia/Tokyo"},           // older device data
      {"{zoneName=Asia/Tokyo;zoneVersion=9999z;}", nullptr},
      {"{zoneVersion=2001a;}", nullptr},
      {"{}", "Europe/Berlin"},  // none: the host's zone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timz);
    // A new model per case, so a pending zone from one case can't satisfy the next.
    auto model = DualBand();
    SetZone(*model, c.timz);
    ASSERT_EQ(model->PrepareSettingsForWrite(), 0);
    // The code sets "bsTZ", but the change appears under "timz", because the setter expands the
    // name into a dictionary with the host's version and zone file.
    const wb::Value* written = Pending(*model, "timz");
    if (!c.written) {
      EXPECT_FALSE(written);
      continue;
    }
    ASSERT_TRUE(written && written->asDictionary());
    const wb::Dictionary* zone = written->asDictionary();
    EXPECT_EQ(zone->get("zoneName")->asString()->str(), c.written);
    EXPECT_EQ(zone->get("zoneVersion")->asString()->str(), host);
    EXPECT_TRUE(zone->get("zoneFile")->isData());
    std::string name;
    ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("bsTZ"), &name, eWhichValue_Current), 0);
    EXPECT_EQ(name, c.written);
  }
}

TEST(BaseStationWrite, ZoneSetting) {
  auto model = DualBand();
  SetZone(*model, "{zoneName=;}");
  std::string name;
  ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("bsTZ"), &name, eWhichValue_Current), 0);
  EXPECT_EQ(name, "GMT");
  EXPECT_EQ(model->SetPropertyStringForCode(MXPCode("bsTZ"), "../../etc/passwd", eWhichValue_Current),
            kMXPStatus_NotFound);
  EXPECT_EQ(model->SetPropertyStringForCode(MXPCode("bsTZ"), "", eWhichValue_Current), kMXPStatus_BadArgument);
  // Neither reading the "GMT" default nor the two refused names may leave a change behind.
  EXPECT_FALSE(Pending(*model, "timz"));
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("bsTZ"), "Asia/Tokyo", eWhichValue_Current), 0);
  ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("bsTZ"), &name, eWhichValue_Current), 0);
  EXPECT_EQ(name, "Asia/Tokyo");
}

TEST(BaseStationWrite, ClocksAndWriterIdentity) {
  PinnedZones zones("Asia/Tokyo");
  // The two instants lie on either side of 2006, the first year in which "time" is written.
  for (const int64_t now : {kUnixAt2026, kUnixAt2005}) {
    SCOPED_TRACE(now);
    ManualClock clock(At(now));
    auto model = DualBand();
    // The snapshot exists so that the failing PopSnapshot below proves that preparing a write
    // discards it.
    ASSERT_EQ(model->PushSnapshot(), 0);
    ASSERT_EQ(model->PrepareSettingsForWrite(), 0);
    EXPECT_EQ(model->PopSnapshot(true), kMXPStatus_NotFound);
    // The device clock counts local time: nine hours ahead in Tokyo.
    const wb::Value* deviceClock = Pending(*model, "ctim");
    ASSERT_TRUE(deviceClock);
    // 978307200 is 2001-01-01 00:00 UTC in Unix time. The two instants give 802725200 and
    // 141725200.
    if (now >= 978307200) { EXPECT_EQ(deviceClock->asNumber()->int64Value(), now + 9 * 3600 - 978307200); }
    const wb::Value* unixClock = Pending(*model, "time");
    if (now == kUnixAt2026) {
      ASSERT_TRUE(unixClock);
      EXPECT_EQ(unixClock->asNumber()->int64Value(), now);
    } else {
      // 2005 gives a tm_year of 105, one below the limit, yet "ctim" is still set because it has
      // no such check.
      EXPECT_FALSE(unixClock);
    }
    EXPECT_EQ(Pending(*model, "WBVs")->asString()->str(), "0.1-DskWB");
    EXPECT_EQ(Pending(*model, "lcVr")->asNumber()->int64Value(), 33554432);
  }
}

TEST(BaseStationWrite, MissingZoneStopsIt) {
  ManualClock clock(At(kUnixAt2026));
  auto model = DualBand();
  // An array in place of the dictionary: the read succeeds, but there is no zone to work with.
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("timz"), wb::Array::create().get(), eWhichValue_Original), 0);
  EXPECT_EQ(model->PrepareSettingsForWrite(), kMXPStatus_NotFound);
  // The zone step comes before the clocks and the version, so neither may be pending after the
  // stop.
  EXPECT_FALSE(Pending(*model, "WBVs"));
  EXPECT_FALSE(Pending(*model, "ctim"));
}

wb::Ref<wb::Dictionary> ForcedName(const wb::Dictionary* info, const wb::Dictionary* original,
                                   const wb::Dictionary* pending) {
  EXPECT_TRUE(info && info->contains("mxpPropertyPaths"));
  EXPECT_TRUE(original && pending);
  // Equal to the original value: still written.
  wb::Ref<wb::Dictionary> overrides = wb::Dictionary::create();
  // Returns the device's own name unchanged, a value that a plain comparison with the original
  // would drop.
  overrides->set("syNm", wb::ValuePtr::retain(original->get("syNm")));
  return overrides;
}

TEST(BaseStationWrite, RetiredFirmwareOverrides) {
  ManualClock clock(At(kUnixAt2026));
  // Static because the service is registered by address and must stay valid until it is
  // unregistered at the end.
  static const SettingsOverrideService service{ForcedName};
  SettingsOverrideService_Register(&service);
  auto model = DualBand();
  ASSERT_EQ(model->PrepareSettingsForWrite(), 0);
  // The service is registered but not consulted until the model has a retired-firmware record.
  EXPECT_FALSE(Pending(*model, "syNm"));  // no retired-firmware record
  ValuePtr info;
  ASSERT_EQ(CFCreateWithFormat(&info, "{mxpPropertyPaths={}}"), 0);
  model->SetRetiredFirmwareInfo(info->asDictionary());
  ASSERT_EQ(model->PrepareSettingsForWrite(), 0);
  std::string original;
  ASSERT_EQ(model->GetPropertyStringForCode(MXPCode("syNm"), &original, eWhichValue_Original), 0);
  ASSERT_TRUE(Pending(*model, "syNm"));
  EXPECT_EQ(Pending(*model, "syNm")->asString()->str(), original);
  // The registration is shared by the whole process; left in place, it would affect tests that run
  // later.
  SettingsOverrideService_Register(nullptr);
}

TEST(BaseStationWrite, ProfilesBeforeTheWrite) {
  ManualClock clock(At(kUnixAt2026));
  auto model = wb::testing::ModelFromFixture("basestation_dualband", false);
  ASSERT_TRUE(model);
  // The features and the stored profiles are put in place first, and Prepare runs after them.
  model->AddFeature(MXPCode("Prof"));
  model->AddFeature(MXPCode("rsPr"));
  ValuePtr stored;
  ASSERT_EQ(CFCreateWithFormat(&stored, "{profiles=[{name=Home;}]currentProfile=%i}", 0), 0);
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("Prof"), stored.get(), eWhichValue_Original), 0);
  ASSERT_EQ(model->Prepare(true), 0);
  // Sets the baseline: after this check, pending changes can come only from the new name and from
  // preparing the write.
  ASSERT_TRUE(model->CopyChangedSettings()->empty());
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "Before write", eWhichValue_Current), 0);

  ASSERT_EQ(model->PrepareSettingsForWrite(), 0);
  // The current profile takes the settings, and the restore profile is a
  // pending change: the device's value is untouched and a revert drops it.
  const wb::Dictionary* profiles = Pending(*model, "Prof")->asDictionary();
  ASSERT_TRUE(profiles);
  const wb::Dictionary* current = profiles->get("profiles")->asArray()->at(0)->asDictionary();
  EXPECT_EQ(current->get("name")->asString()->str(), "Home");
  EXPECT_EQ(current->get("syNm")->asString()->str(), "Before write");
  ASSERT_TRUE(profiles->get("restoreProfile"));
  EXPECT_EQ(profiles->get("restoreProfile")->asDictionary()->get("name")->asString()->str(), "restoreProfile");
  // Shows that the restore profile went into a copy. Had the device's dictionary been edited in
  // place, it would appear here and outlive the revert below.
  EXPECT_FALSE(model->CopyOriginalSettings()->get("Prof")->asDictionary()->contains("restoreProfile"));
  EXPECT_TRUE(model->HasRestoreProfile());
  ASSERT_EQ(model->ClearChanges(), 0);
  EXPECT_FALSE(model->HasRestoreProfile());
}

TEST(BaseStationWrite, BridgeModeTakesAutomaticWAN) {
  auto model = DualBand();
  model->AddFeature(MXPCode("SDuW"));
  // 0x21 & 0xF is 1, not the automatic setting, so "raNA" alone decides whether it is reset: kept
  // while true, set to 0 once false.
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("waSD"), 0x21, eWhichValue_Original), 0);
  ASSERT_EQ(model->SetPropertyBoolForCode(MXPCode("raNA"), true, eWhichValue_Original), 0);
  ASSERT_EQ(model->FixUpSettingsAfterConfig(), 0);
  EXPECT_FALSE(Pending(*model, "waSD"));
  ASSERT_EQ(model->SetPropertyBoolForCode(MXPCode("raNA"), false, eWhichValue_Current), 0);
  ASSERT_EQ(model->FixUpSettingsAfterConfig(), 0);
  ASSERT_TRUE(Pending(*model, "waSD"));
  EXPECT_EQ(Pending(*model, "waSD")->asNumber()->int64Value(), 0);
}

}  // namespace
