/*
 * Drives AddConfigurationChangeLog on models built from a dual-band fixture and checks the log it
 * fills: the current record at the head, earlier records behind it, and no passwords in it. The
 * tests write settings as current or original values, pass in a log that stands for the device's
 * file, and walk the result with helpers that turn a missing step into null. The device clock must
 * be set before a log is requested, since the record's date comes from it. The time zone and
 * default profile name are process-wide and are set during static initialisation, before the tests
 * run.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "core/values/cflz.h"
#include "device/basestation/basestation_internal.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;

// The device clock is local time; the records' dates are read here in UTC.
const bool kUTC = (setenv("TZ", "UTC", 1), tzset(), true);
// Profiles are created under the process-wide default name.
const bool kDefaultProfileNamed = (BaseStation::SetDefaultProfileName("Profile 1"), true);

constexpr int64_t kClock = 86400 * 365 + 3600;  // 2002-01-01 01:00 on the device clock

// The clock is written as an original value, so it does not show up as a change of its own;
// EmptyLogGetsTheCurrentRecord counts exactly one changed setting. The checks are EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<BaseStation> DualBand() {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  EXPECT_TRUE(model);
  if (model) { EXPECT_EQ(model->SetPropertyForCode(MXPCode("ctim"), wb::MakeNumber(kClock).get(), eWhichValue_Original), 0); }
  return model;
}

// A format that cannot be parsed is reported with its text, and the test goes on with whatever
// value came out.
template <class... Args>
ValuePtr Build(const char* format, Args... args) {
  ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format, args...), 0) << format;
  return value;
}

// Turns a whole value tree into text, so that a test can search it for a substring at any depth or
// compare two trees.
std::string Xml(const wb::Value& value) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(wb::PropertyList_WriteXML(value, &bytes), 0);
  return std::string(bytes.begin(), bytes.end());
}

// Null input, a value that is not a dictionary and a missing key all give null, so calls can be
// nested and only the final result needs an assertion.
const Dictionary* Dict(const wb::Value* value, const char* key) {
  const Dictionary* dictionary = value ? value->asDictionary() : nullptr;
  const wb::Value* item = dictionary ? dictionary->get(key) : nullptr;
  return item ? item->asDictionary() : nullptr;
}

const wb::Array* Records(const Dictionary& log) {
  const wb::Value* records = log.get("Configurations");
  return records ? records->asArray() : nullptr;
}

// The marker keeps a missing or non-string value apart from an empty string.
std::string Text(const wb::Value* value) { return value && value->isString() ? value->asString()->str() : "<none>"; }

TEST(ConfigurationChangeLog, EmptyLogGetsTheCurrentRecord) {
  auto model = DualBand();
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "Renamed", eWhichValue_Current), 0);
  Ref<Dictionary> log = Dictionary::create();
  ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), 0);

  // The two keys are "Version" and "Configurations", merged into the empty log from the model's
  // own change log.
  ASSERT_EQ(log->count(), 2u);
  ASSERT_TRUE(log->get("Version") && log->get("Version")->isNumber());
  EXPECT_EQ(log->get("Version")->asNumber()->int64Value(), 2);
  const wb::Array* records = Records(*log);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->count(), 1u);
  const wb::Value* record = records->at(0);
  const Dictionary* context = Dict(record, "Context");
  ASSERT_TRUE(context);
  // CopyConfigurationChanges sets only the date and the two groups of settings; the context is
  // already in the model's record and has to survive the merge.
  EXPECT_TRUE(context->get("Environment")->asDictionary()->empty());
  EXPECT_TRUE(context->get("UIEvents")->asArray()->empty());
  const wb::Value* date = record->asDictionary()->get("Date");
  ASSERT_TRUE(date && date->isDate());
  // The date passes through mktime, which reads it as local time; it equals the device clock only
  // because the zone is UTC here.
  EXPECT_EQ(date->asDate()->secondsSince2001(), static_cast<double>(kClock));

  const Dictionary* changed = Dict(record, "Changed");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->count(), 1u);
  const Dictionary* name = Dict(changed, "syNm");
  ASSERT_TRUE(name);
  EXPECT_EQ(Text(name->get("Current")), "Renamed");
  EXPECT_EQ(Text(name->get("Previous")), "Dual Band");

  // Every other supported setting, in its device form.
  const Dictionary* unchanged = Dict(record, "Unchanged");
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->get("syNm"));
  // Text gives the marker for a number too: this line shows that the value is no string, the next
  // that it is present as a number.
  EXPECT_EQ(Text(unchanged->get("syWV")), "<none>");
  EXPECT_TRUE(unchanged->get("syWV") && unchanged->get("syWV")->isNumber());
  EXPECT_EQ(Text(unchanged->get("raMA")), "00:11:22:33:44:41");  // a radio setting: from the 2.4 GHz radio
  EXPECT_TRUE(Dict(unchanged, "WiFi"));
  // Codes that are not exportable, or whose value cannot be read, are skipped when the unchanged
  // settings are collected.
  for (const char* code : {"daSt", "deSt", "dmSt", "raSR", "syAR", "stat", "IDNm"}) EXPECT_FALSE(unchanged->get(code)) << code;
}

// No password reaches the log: a changed secure setting is an empty entry,
// an unchanged one is left out, and every "WiFi" value (current, previous
// and unchanged) comes without the radios' and the guest network's secrets.
TEST(ConfigurationChangeLog, NoPasswordInTheLog) {
  // The last two are set by this test; the others must not come through from the fixture's radios
  // and guest network.
  const char* secrets[] = {"radio-pass", "cmFkaW8tcGFzcw", "guest-pass", "Z3Vlc3QtcGFzcw", "device-pw-9", "ppp-pw-9"};
  // The two rounds take different paths: a changed "WiFi" is recorded as a current and a previous
  // value, an unchanged one by the pass over the supported codes.
  for (bool wifiChanged : {false, true}) {
    SCOPED_TRACE(wifiChanged ? "WiFi changed" : "WiFi unchanged");
    auto model = DualBand();
    // Written as current, this password is a change and gets an empty entry; the next one is
    // written as original, stays unchanged and must be missing altogether.
    ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syPW"), "device-pw-9", eWhichValue_Current), 0);
    ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("pePW"), "ppp-pw-9", eWhichValue_Original), 0);
    if (wifiChanged) { ASSERT_EQ(model->SetPropertyString("WiFi.radios.[0].raNm", "New 5", eWhichValue_Current), 0); }
    Ref<Dictionary> log = Dictionary::create();
    ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), 0);
    const wb::Value* record = Records(*log)->at(0);
    const Dictionary* changed = Dict(record, "Changed");
    const Dictionary* unchanged = Dict(record, "Unchanged");
    ASSERT_TRUE(Dict(changed, "syPW"));
    EXPECT_TRUE(Dict(changed, "syPW")->empty());
    EXPECT_FALSE(unchanged->get("syPW"));
    EXPECT_FALSE(unchanged->get("pePW"));
    const Dictionary* wifi = wifiChanged ? Dict(Dict(changed, "WiFi"), "Current") : Dict(unchanged, "WiFi");
    ASSERT_TRUE(wifi);
    // Stripping must leave the rest of the value alone: the second radio, which neither round
    // edits, still has its name.
    EXPECT_EQ(Text(wifi->get("radios")->asArray()->at(1)->asDictionary()->get("raNm")), "Dual Net");
    // Without a previous value in the record, the search below would say nothing about whether
    // that side is stripped.
    if (wifiChanged) { EXPECT_TRUE(Dict(Dict(changed, "WiFi"), "Previous")); }
    const std::string xml = Xml(*log);
    for (const char* secret : secrets) EXPECT_EQ(xml.find(secret), std::string::npos) << secret;
    // The model keeps its secrets.
    ValuePtr radioKey;
    // The secrets are removed from a deep copy. If the containers were shared with the model, this
    // key would be gone after logging.
    ASSERT_EQ(model->GetPropertyCF("WiFi.radios.[1].raCr", &radioKey, eWhichValue_Current), 0);
    EXPECT_TRUE(radioKey);
  }
}

// Profiles keep every setting of the device, its passwords among them: the
// log records that they changed, not what they hold.
TEST(ConfigurationChangeLog, ProfilesAreRecordedWithoutTheirContent) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband", false);
  ASSERT_TRUE(model);
  model->AddFeature(MXPCode("Prof"));
  model->AddFeature(MXPCode("rsPr"));
  ASSERT_EQ(model->Prepare(true), 0);
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("ctim"), wb::MakeNumber(kClock).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model->LoadProfiles(), 0);
  ASSERT_EQ(model->AddProfile("Away", nullptr), 0);
  ValuePtr blob;
  ASSERT_EQ(model->CopyPropertyForDevice(MXPCode("Prof"), &blob, eWhichValue_Current), 0);
  ASSERT_TRUE(blob && blob->isData());
  std::vector<uint8_t> profiles;  // what the log would hold otherwise: the radio passwords among the rest
  // Without "bpli" the blob is XML in a CFLZ block, so it has to be decompressed before its text
  // can be searched.
  ASSERT_EQ(CFLZ_Decompress(blob->asData()->bytes(), blob->asData()->size(), &profiles, nullptr), 0);
  // Shows that the profiles really do contain a radio password, so the empty entry below is a
  // meaningful result.
  ASSERT_NE(std::string(profiles.begin(), profiles.end()).find("cmFkaW8tcGFzcw"), std::string::npos);

  Ref<Dictionary> log = Dictionary::create();
  ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), 0);
  const wb::Value* record = Records(*log)->at(0);
  ASSERT_TRUE(Dict(Dict(record, "Changed"), "Prof"));
  EXPECT_TRUE(Dict(Dict(record, "Changed"), "Prof")->empty());
  EXPECT_FALSE(Dict(record, "Unchanged")->get("Prof"));
}

TEST(ConfigurationChangeLog, NewSettingHasAnEmptyPrevious) {
  auto model = DualBand();
  // A supported code the device did not report and that has no default.
  MXPPropertyCode added = 0;
  const Ref<Dictionary> original = model->CopyOriginalSettings();
  for (const BSSupportedCode& row : model->GetCapabilityList()) {
    // Secure codes are passed over because their entry is empty and would have neither a current
    // nor a previous value to check.
    if (row.type == 2 && !original->get(BSCodeText(row.code)) && !BaseStation::IsSecureProperty(row.code)) {
      added = row.code;
      break;
    }
  }
  // If the fixture comes to report every such code, the test fails here instead of passing without
  // checking anything.
  ASSERT_NE(added, 0u);
  ASSERT_EQ(model->SetPropertyStringForCode(added, "added", eWhichValue_Current), 0);
  Ref<Dictionary> log = Dictionary::create();
  ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), 0);
  const Dictionary* entry = Dict(Dict(Records(*log)->at(0), "Changed"), BSCodeText(added).c_str());
  ASSERT_TRUE(entry);
  EXPECT_EQ(Text(entry->get("Current")), "added");
  ASSERT_TRUE(Dict(entry, "Previous"));
  // The key is present with an empty dictionary, which tells a new setting from one whose earlier
  // value was lost.
  EXPECT_TRUE(Dict(entry, "Previous")->empty());
}

TEST(ConfigurationChangeLog, EarlierLogsFollowTheCurrentRecord) {
  const int64_t legacyClock = 86400 * 31;  // 2001-02-01
  // A log without "Version" counts as version 0 and, like version 1, is turned into one record
  // dated by its "ctim". Version 2 records are appended in their order. Version 3 is neither, so
  // its records are not carried over and only the current one remains.
  struct {
    const char* name;
    ValuePtr log;
    MXPStatus status;
    std::vector<std::string> after;  // "Changed" syNm "Current" of the records after the current one
  } cases[] = {
      {"version 2",
       Build("{Version=%iConfigurations=[{Changed={syNm={Current=A;}}}{Changed={syNm={Current=B;}}}"
             "{Changed={syNm={Current=C;}}}]}",
             2),
       0,
       {"A", "B", "C"}},
      {"legacy", Build("{Changed={syNm={Current=L;}ctim=%lli}Unchanged={}}", static_cast<long long>(legacyClock)), 0, {"L"}},
      {"legacy, clock among the unchanged",
       Build("{Version=%iChanged={syNm={Current=L;}}Unchanged={ctim=%lli}}", 1, static_cast<long long>(legacyClock)), 0, {"L"}},
      {"newer version", Build("{Version=%iConfigurations=[{Changed={syNm={Current=X;}}}]}", 3), 0, {}},
      {"version 2 without records", Build("{Version=%iConfigurations=[]}", 2), kMXPStatus_NotInitialized, {}},
      {"legacy without its clock", Build("{Changed={}Unchanged={}}"), kMXPStatus_NotFound, {}},
      {"legacy without unchanged values", Build("{Changed={ctim=%i}}", 1), kMXPStatus_NotFound, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = DualBand();
    ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), "Now", eWhichValue_Current), 0);
    Ref<Dictionary> log = Ref<Dictionary>::retain(c.log->asDictionary());
    ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), c.status);
    // After an error there is no merged log to inspect; the status is the whole result of such a
    // case.
    if (c.status != kMXPStatus_NoError) continue;
    const wb::Array* records = Records(*log);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->count(), 1 + c.after.size());
    EXPECT_EQ(Text(Dict(Dict(records->at(0), "Changed"), "syNm")->get("Current")), "Now");
    // Index 0 is the current record, so the earlier ones are shifted by one: for "version 2", A, B
    // and C are expected at 1, 2 and 3.
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(Text(Dict(Dict(records->at(i + 1), "Changed"), "syNm")->get("Current")), c.after[i]);
    }
    // Only the legacy cases that succeed get this far. Their record has no date in the input; it
    // must have been made from the clock.
    if (std::string(c.name).starts_with("legacy")) {
      const wb::Value* date = records->at(1)->asDictionary()->get("Date");
      ASSERT_TRUE(date && date->isDate());
      EXPECT_EQ(date->asDate()->secondsSince2001(), static_cast<double>(legacyClock));
      EXPECT_TRUE(Dict(records->at(1), "Unchanged"));
    }
  }
  auto model = DualBand();
  EXPECT_EQ(model->AddConfigurationChangeLog(nullptr), kMXPStatus_MissingOrWrongType);
}

// A restore from the log merges its newest "WiFi" into the device's radios:
// the names it holds come back, the passwords it leaves out stay as they are.
TEST(ConfigurationChangeLog, RestoreKeepsTheCurrentPasswords) {
  auto model = DualBand();
  ASSERT_EQ(model->SetPropertyString("WiFi.radios.[1].raNm", "Logged", eWhichValue_Current), 0);
  Ref<Dictionary> log = Dictionary::create();
  ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), 0);
  const Dictionary* logged = Dict(Dict(Dict(Records(*log)->at(0), "Changed"), "WiFi"), "Current");
  ASSERT_TRUE(logged);
  ValuePtr wifi;
  // What the log holds is in device form, so it has to be converted back before it can be merged
  // into a model.
  ASSERT_EQ(model->ConvertFromDevice(MXPCode("WiFi"), const_cast<Dictionary*>(logged), &wifi), 0);
  Ref<Dictionary> settings = Dictionary::create();
  settings->set("WiFi", wifi);

  // A second model from the same fixture has the original name and passwords, and so plays the
  // device being restored.
  auto target = DualBand();
  // Values of any kind are compared as XML text, before and after the merge.
  auto read = [&](const char* path) {
    ValuePtr value;
    EXPECT_EQ(target->GetPropertyCF(path, &value, eWhichValue_Current), 0) << path;
    return value ? Xml(*value) : std::string("<none>");
  };
  const std::string radioKey = read("WiFi.radios.[1].raCr"), guestPassword = read("WiFi.radios.[1].bsGP");
  const std::string guestKey = read("WiFi.radios.[1].vaps.[*].raCr");
  // Guards the comparisons further down: two missing passwords would also be equal.
  ASSERT_NE(guestPassword.find("guest-pass"), std::string::npos);
  ASSERT_NE(guestKey, "<none>");
  ASSERT_EQ(target->MergeRadiosArraySettings(settings.get(), settings.get(),
                                             wifi->asDictionary()->get("radios")->asArray()),
            0);
  EXPECT_NE(read("WiFi.radios.[1].raNm").find("Logged"), std::string::npos);
  EXPECT_EQ(read("WiFi.radios.[1].raCr"), radioKey);
  EXPECT_EQ(read("WiFi.radios.[1].bsGP"), guestPassword);
  EXPECT_EQ(read("WiFi.radios.[1].vaps.[*].raCr"), guestKey);
  ValuePtr sent;  // what a write sends
  ASSERT_EQ(target->CopyPropertyForDevice(MXPCode("WiFi"), &sent, eWhichValue_Current), 0);
  // The guest network is the second entry in the second radio's "vaps".
  const wb::Value* guest = sent->asDictionary()->get("radios")->asArray()->at(1)->asDictionary()->get("vaps")->asArray()->at(1);
  EXPECT_NE(Xml(*guest).find("Z3Vlc3QtcGFzcw=="), std::string::npos) << Xml(*guest);
  EXPECT_NE(read("WiFi.radios.[1].vaps.[*].raNm").find("Dual Guest"), std::string::npos);
}

// A model that writes three times adds its record to the file's log each
// time: the file lists each write once, newest first.
TEST(ConfigurationChangeLog, EachWriteOfOneModelIsListedOnce) {
  auto model = DualBand();
  Ref<Dictionary> file = Dictionary::create();
  for (const char* name : {"First", "Second", "Third"}) {
    ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syNm"), name, eWhichValue_Current), 0);
    // The deep copy keeps the log from sharing containers with the earlier result, as a file read
    // from the device would.
    Ref<Dictionary> log = Ref<Dictionary>::retain(
        wb::ValueDeepCopy(file.get(), wb::Mutability::MutableContainers)->asDictionary());  // as read back from the file
    // By the third write the model's own log is Second, First. It is cut to its head, the file's
    // Second and First are appended, and the head becomes Third. Without the cut the result would
    // be Third, First, Second, First.
    ASSERT_EQ(model->AddConfigurationChangeLog(log.get()), 0);
    ASSERT_EQ(model->CommitChanges(), 0);
    file = log;
  }
  const wb::Array* records = Records(*file);
  ASSERT_TRUE(records);
  std::vector<std::string> names;
  for (const ValuePtr& record : *records) names.push_back(Text(Dict(Dict(record.get(), "Changed"), "syNm")->get("Current")));
  EXPECT_EQ(names, (std::vector<std::string>{"Third", "Second", "First"}));
}

}  // namespace
