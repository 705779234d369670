/*
 * Checks the flattening of settings dictionaries at three levels: small trees built by hand, a
 * real build made from a table, and stored settings compared with stored results. The helpers
 * mirror the nesting of the input, from setting to section to group to settings, and add a few
 * entries that must not show up in the flat form. The hand-built cases cover order, replacement,
 * shared values and failures, while the later ones check that the walk also fits what the settings
 * context produces.
 */
#include "settings/settings_flat.h"

#include "core/values/cf_build_format.h"
#include "core/values/property_list_file.h"
#include "host/values/xml_plist.h"
#include "settings/settings_test_support.h"
#include "settings/settings_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>

using wb::Array;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;

namespace {

// Settings dictionaries of the shape the screens' build gives, by hand.
Ref<Array> List(std::initializer_list<ValuePtr> items) {
  Ref<Array> array = Array::create();
  for (const ValuePtr& item : items) array->append(item);
  return array;
}

// Without `moreSections` the page entry is left out altogether, which is a different case from a
// page with an empty array.
Ref<Dictionary> Setting(const char* key, ValuePtr value, Ref<Array> moreSections = nullptr) {
  Ref<Dictionary> setting = Dictionary::create();
  setting->set(kSettingsSettingKey_SettingKey, MakeString(key));
  setting->set(kSettingsSettingKey_Value, value);
  setting->set(kSettingsSettingKey_UIType, MakeNumber(1));  // decoration the flat form leaves out
  if (moreSections) setting->set(kSettingsSettingKey_MoreValue_SectionsArray, moreSections);
  return setting;
}

// The header entry is extra decoration: a flat result that contained it would fail the exact
// comparisons below.
Ref<Dictionary> Section(std::initializer_list<ValuePtr> settings) {
  Ref<Dictionary> section = Dictionary::create();
  section->set(kSettingsSectionKey_SettingsArray, List(settings));
  section->set("kSettingsSectionKey_HeaderKey", MakeString("Header"));
  return section;
}

Ref<Dictionary> Group(int64_t id, std::initializer_list<ValuePtr> sections) {
  Ref<Dictionary> group = Dictionary::create();
  group->set("kSettingsGroupKey_Group", MakeNumber(id));
  group->set(kSettingsGroupKey_SectionsArray, List(sections));
  return group;
}

Ref<Dictionary> Settings(std::initializer_list<ValuePtr> groups) {
  Ref<Dictionary> settings = Dictionary::create();
  settings->set(kSettingsKey_GroupsArray, List(groups));
  settings->set("kSettingsKey_Level", MakeNumber(3));
  return settings;
}

// Makes results comparable whatever order the dictionary keeps. Every value must be a number, so
// it serves only for trees built with numeric values.
std::map<std::string, int64_t> Numbers(const Dictionary* flat) {
  std::map<std::string, int64_t> numbers;
  for (const auto& entry : *flat) numbers[entry.key->asString()->str()] = entry.value->asNumber()->int64Value();
  return numbers;
}

// Two groups; "raNm" opens a page with "raCh" (also at the top of the first
// group) and a page below it with "raWM".
Ref<Dictionary> TwoGroups() {
  // Built from the inside out, because each setting takes its finished page as an argument. The
  // walk then meets raCh 1, syNm 2, raNm 3, raCh 36, page 7, raWM 5 and syNm 20, in that order.
  Ref<Dictionary> deepest = Section({Setting("raWM", MakeNumber(5))});
  Ref<Dictionary> page = Section({Setting("raCh", MakeNumber(36)), Setting("page", MakeNumber(7), List({deepest}))});
  return Settings({
      Group(3, {Section({Setting("raCh", MakeNumber(1)), Setting("syNm", MakeNumber(2))}),
                Section({Setting("raNm", MakeNumber(3), List({page}))})}),
      Group(4, {Section({Setting("syNm", MakeNumber(20))})}),
  });
}

TEST(FlatSettings, MoreValuesFollowTheirSettingWhenIncluded) {
  Ref<Dictionary> flat;
  ASSERT_EQ(Settings_CopyFlatSettingsDict(TwoGroups().get(), true, &flat), kMXPStatus_NoError);
  // "raCh" of the page follows the top-level one; "syNm" of the later group wins.
  EXPECT_EQ(Numbers(flat.get()), (std::map<std::string, int64_t>{
                                     {"raCh", 36}, {"syNm", 20}, {"raNm", 3}, {"page", 7}, {"raWM", 5}}));

  // `flat` still holds the first result here. Getting "raCh" back as 1, with no "page" or "raWM",
  // shows that the call replaces the dictionary and does not add to it.
  ASSERT_EQ(Settings_CopyFlatSettingsDict(TwoGroups().get(), false, &flat), kMXPStatus_NoError);
  EXPECT_EQ(Numbers(flat.get()), (std::map<std::string, int64_t>{{"raCh", 1}, {"syNm", 20}, {"raNm", 3}}));
}

TEST(FlatSettings, ValuesAreTheSettingsOwn) {
  Ref<Dictionary> value = Dictionary::create();
  Ref<Dictionary> flat;
  ASSERT_EQ(Settings_CopyFlatSettingsDict(Settings({Group(3, {Section({Setting("sySt", value)})})}).get(), true, &flat),
            kMXPStatus_NoError);
  // Compares pointers, not contents: an equal copy of the dictionary would fail here.
  EXPECT_EQ(flat->get("sySt"), value.get());
}

TEST(FlatSettings, ASingleSettingGivesItsMoreValuePage) {
  Ref<Dictionary> inner = Section({Setting("dhBg", MakeNumber(1)), Setting("dhEn", MakeNumber(2))});
  Ref<Dictionary> setting = Setting("dhcpnat.label", MakeNumber(0), List({inner}));
  Ref<Dictionary> flat;
  // Passing false still gives both entries, because the page of a single setting is the input
  // itself and not an extra. The setting's own "dhcpnat.label" is absent from the result.
  ASSERT_EQ(Settings_CopyFlatSettingsDict(setting.get(), false, &flat), kMXPStatus_NoError);
  EXPECT_EQ(Numbers(flat.get()), (std::map<std::string, int64_t>{{"dhBg", 1}, {"dhEn", 2}}));

  // Two ways to find nothing: here the page entry is missing and its read fails, while in the next
  // check the page is there but has no sections, so the empty result is refused at the end.
  EXPECT_EQ(Settings_CopyFlatSettingsDict(Setting("syNm", MakeNumber(1)).get(), true, &flat), kMXPStatus_NotFound);
  EXPECT_EQ(Settings_CopyFlatSettingsDict(Setting("empty", MakeNumber(1), List({})).get(), true, &flat),
            kMXPStatus_NotFound);
}

TEST(FlatSettings, SectionsArray) {
  Ref<Dictionary> flat;
  // A setting whose more-value page has no setting adds nothing to its own entry.
  Ref<Array> sections = List({Section({Setting("syNm", MakeNumber(1), List({Section({})}))})});
  // The inner section holds an empty settings array, which is valid and adds nothing, so the walk
  // succeeds with the one outer entry.
  ASSERT_EQ(Settings_FlattenSections(sections.get(), true, &flat), kMXPStatus_NoError);
  EXPECT_EQ(Numbers(flat.get()), (std::map<std::string, int64_t>{{"syNm", 1}}));
  // With no outer setting the same empty section leaves the result without entries, and that
  // counts as not found, just like an array without sections.
  EXPECT_EQ(Settings_FlattenSections(List({Section({})}).get(), true, &flat), kMXPStatus_NotFound);
  EXPECT_EQ(Settings_FlattenSections(List({}).get(), true, &flat), kMXPStatus_NotFound);
}

// Each broken dictionary starts from a valid one and has a single entry removed or given the wrong
// kind, so the expected status can be traced to that entry.
TEST(FlatSettings, FailuresReturnNothing) {
  Ref<Dictionary> noKey = Setting("syNm", MakeNumber(1));
  noKey->remove(kSettingsSettingKey_SettingKey);
  Ref<Dictionary> noValue = Setting("syNm", MakeNumber(1));
  noValue->remove(kSettingsSettingKey_Value);
  Ref<Dictionary> noSettings = Section({});
  noSettings->remove(kSettingsSectionKey_SettingsArray);
  Ref<Dictionary> noSections = Group(3, {});
  noSections->remove(kSettingsGroupKey_SectionsArray);
  Ref<Dictionary> numberKey = Setting("syNm", MakeNumber(1));
  numberKey->set(kSettingsSettingKey_SettingKey, MakeNumber(7));
  Ref<Dictionary> groupsText = Dictionary::create();
  groupsText->set(kSettingsKey_GroupsArray, MakeString("groups"));
  // Placed ahead of several broken entries so that something has already been collected when the
  // failure comes. Not found then stems from the failed read and not from an empty result, and the
  // partial dictionary must still be withheld.
  const ValuePtr good = Setting("raNm", MakeNumber(1));

  const struct {
    const char* name;
    Ref<Dictionary> settings;
    MXPStatus status;
  } cases[] = {
      {"empty groups array", Settings({}), kMXPStatus_NotFound},
      {"groups without settings", Settings({Group(3, {}), Group(4, {Section({})})}), kMXPStatus_NotFound},
      {"setting without key", Settings({Group(3, {Section({good, noKey})})}), kMXPStatus_NotFound},
      {"setting without value", Settings({Group(3, {Section({good, noValue})})}), kMXPStatus_NotFound},
      {"section without settings", Settings({Group(3, {Section({good}), noSettings})}), kMXPStatus_NotFound},
      {"group without sections", Settings({Group(3, {Section({good})}), noSections}), kMXPStatus_NotFound},
      {"nested setting without value", Settings({Group(3, {Section({Setting("x", MakeNumber(1), List({Section({noValue})}))})})}),
       kMXPStatus_NotFound},
      {"key not a string", Settings({Group(3, {Section({numberKey})})}), kMXPStatus_WrongKind},
      {"groups not an array", groupsText, kMXPStatus_WrongKind},
      {"group not a dictionary", Settings({MakeString("group")}), kMXPStatus_WrongKind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh, empty reference for each case, so the check that it is still empty proves that the
    // failed call stored nothing.
    Ref<Dictionary> flat;
    EXPECT_EQ(Settings_CopyFlatSettingsDict(c.settings.get(), true, &flat), c.status);
    EXPECT_FALSE(flat);
  }

  Ref<Dictionary> flat;
  EXPECT_EQ(Settings_CopyFlatSettingsDict(nullptr, true, &flat), kMXPStatus_BadArgument);
  // An empty groups array would give not found, so this status also shows that the missing output
  // is noticed before any walk.
  EXPECT_EQ(Settings_CopyFlatSettingsDict(Settings({}).get(), true, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(Settings_FlattenSections(nullptr, true, &flat), kMXPStatus_BadArgument);
}

// The flat form of a build of the dual-band fixture: every value the build
// read, the values of the Wi-Fi page only with more values included.
TEST(FlatSettings, OfABuildHoldTheSettingsValues) {
  wb::settings_testing::TableFolder folder;
  ValuePtr table;
  // One level with two groups and six setting keys. Only "raNm" and "raNm.summary" sit on the page
  // of "wifisettings.label"; the other four, including that label, are at the top.
  ASSERT_EQ(CFCreateWithFormat(&table,
                               "{baseStation={levels=[{levelId=%igroups=[{group=general;sections=[{settings=[syNm;"
                               "{setting=wifisettings.label;sections=[{settings=[raNm;raNm.summary;]}]}syVs;]}]}"
                               "{group=internet;sections=[{settings=[waIP;]}]}]}]}}",
                               1),
            kMXPStatus_NoError);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(PropertyList_WriteXML(*table, &bytes), kMXPStatus_NoError);
  // The length is passed explicitly because the byte vector has no terminator.
  folder.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  SettingsProtocol_Initialize();
  wb::settings_testing::Target target;
  target.setRecord(wb::settings_testing::BaseStationRecord(120).get());
  target.load("basestation_dualband");
  target.markRead();
  wb::settings_testing::ContextPtr context = wb::settings_testing::MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(context);
  SettingsContext_SetConfiguration(context.get(), target.configuration());

  Ref<Dictionary> settings;
  ASSERT_EQ(SettingsContext_CopyAllSettings(context.get(), &settings), kMXPStatus_NoError);
  Ref<Dictionary> flat, topLevel;
  ASSERT_EQ(Settings_CopyFlatSettingsDict(settings.get(), true, &flat), kMXPStatus_NoError);
  ASSERT_EQ(Settings_CopyFlatSettingsDict(settings.get(), false, &topLevel), kMXPStatus_NoError);
  // Each value is fetched a second time by its key directly from the context, so the flat form is
  // checked against a route that does not pass through the flattening code.
  for (const char* key : {"syNm", "wifisettings.label", "raNm", "raNm.summary", "syVs", "waIP"}) {
    SCOPED_TRACE(key);
    ValuePtr value;
    ASSERT_EQ(SettingsContext_CopyValueForSettingKey(context.get(), key, &value), kMXPStatus_NoError);
    ASSERT_TRUE(flat->contains(key));
    EXPECT_TRUE(flat->get(key)->equals(*value));
    // Expects the four top-level keys in the result without more values and the two page keys to
    // be missing from it.
    EXPECT_EQ(topLevel->contains(key), std::string_view(key) != "raNm" && std::string_view(key) != "raNm.summary");
  }
  // The loop proves that the six keys are present; the count rules out any further ones.
  EXPECT_EQ(flat->count(), 6u);
}

// The flat forms, more values included, of the golden settings of the
// fixture table at levels 1 and 3 on each device fixture, as XML property
// lists in testdata/flat_<fixture>_level<n>.plist. WB_UPDATE_GOLDEN=1
// rewrites the files instead.
TEST(FlatSettings, OfTheGoldenSettingsOfEachFixture) {
  // Three fixtures at two levels give six pairs of files, each read from a "screens_" list and
  // compared with the "flat_" list of the same name.
  for (const char* fixture : {"dualband", "wipl", "legacy"}) {
    for (const char* level : {"1", "3"}) {
      const std::string name = std::string(fixture) + "_level" + level + ".plist";
      SCOPED_TRACE(name);
      ValuePtr settings;
      ASSERT_EQ(CFPropertyListReadFromFile((WB_TEST_DATA_DIR "/screens_" + name).c_str(), wb::Mutability::Immutable,
                                           &settings),
                kMXPStatus_NoError);
      ASSERT_TRUE(settings && settings->asDictionary());
      Ref<Dictionary> flat;
      ASSERT_EQ(Settings_CopyFlatSettingsDict(settings->asDictionary(), true, &flat), kMXPStatus_NoError);
      std::vector<uint8_t> bytes;
      ASSERT_EQ(PropertyList_WriteXML(*flat, &bytes), kMXPStatus_NoError);
      const std::string made(bytes.begin(), bytes.end());
      const std::string path = WB_TEST_DATA_DIR "/flat_" + name;
      // The mere presence of the variable triggers the rewrite, whatever its value. The temporary
      // stream closes at the end of the statement, so the new content is on file before it is read
      // back, and the comparison then sees the text just made.
      if (std::getenv("WB_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << made;
      // Binary mode on both sides prevents line-end conversion, which matters because the
      // comparison is byte for byte.
      std::ifstream in(path, std::ios::binary);
      ASSERT_TRUE(in) << path;
      EXPECT_EQ(made, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
}

}  // namespace
