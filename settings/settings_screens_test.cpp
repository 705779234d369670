/*
 * Checks the settings dictionaries built for small hand-written tables and for recorded device
 * fixtures. A test loads a table, gives some keys values through a delegate, optionally attaches a
 * target with features or a task state, and then asks for keys or for a build. Results are
 * flattened to short strings, so one comparison covers groups, order, nesting and omissions; a
 * failed build becomes "status" and its number, -6727 being kMXPStatus_NotFound. The last test
 * compares complete dictionaries with stored property lists instead.
 */
#include "settings/settings_screens.h"

#include "core/values/cf_build_format.h"
#include "device/bsref/bsref.h"
#include "host/syslog/system_log.h"
#include "host/values/xml_plist.h"
#include "settings/settings_decoration.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

// Answers every key it knows with its text; a key it does not know has no value.
struct ValueDelegate {
  // The status is stored beside the value so that a test can return a value together with a
  // failure.
  std::map<std::string, std::pair<MXPStatus, wb::ValuePtr>> answers;
  void set(const char* key, const char* text) { answers[key] = {kMXPStatus_NoError, wb::MakeString(text)}; }
  // The refcon is the fixture's ValueDelegate, registered in load(). The stored value is handed
  // out even when its status is a failure.
  static MXPStatus Callback(void* refcon, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
    auto* self = static_cast<ValueDelegate*>(refcon);
    auto found = self->answers.find(params->get(kSettingsCallbackParamKey_SettingKey)->asString()->str());
    if (found == self->answers.end()) return kMXPStatus_NotFound;
    *outValue = found->second.second;
    return found->second.first;
  }
};

// A missing or non-string value becomes "?", so it shows up in the compared text instead of
// crashing the test.
std::string Text(const wb::Value* value) { return value && value->asString() ? value->asString()->str() : "?"; }

// A settings dictionary in short: "level: group(section section) ...", a
// section "[h=header f=footer setting,setting]", a setting its key and, with
// more values, its nested sections in braces.
std::string Sections(const wb::Value* sections);
std::string Setting(const wb::Dictionary* setting) {
  std::string text = Text(setting->get(kSettingsSettingKey_SettingKey));
  // Calls back into Sections, which was declared above for this reason; nesting of any depth is
  // written out, for example "A{[B] [f=N C,A]}".
  if (const wb::Value* more = setting->get(kSettingsSettingKey_MoreValue_SectionsArray)) text += "{" + Sections(more) + "}";
  return text;
}
std::string Sections(const wb::Value* sections) {
  std::string text;
  for (const wb::ValuePtr& section : *sections->asArray()) {
    const wb::Dictionary* dict = section->asDictionary();
    text += text.empty() ? "[" : " [";
    if (dict->contains(kSettingsSectionKey_HeaderKey)) text += "h=" + Text(dict->get(kSettingsSectionKey_HeaderKey)) + " ";
    if (dict->contains(kSettingsSectionKey_FooterKey)) text += "f=" + Text(dict->get(kSettingsSectionKey_FooterKey)) + " ";
    std::string settings;
    for (const wb::ValuePtr& setting : *dict->get(kSettingsSectionKey_SettingsArray)->asArray())
      settings += (settings.empty() ? "" : ",") + Setting(setting->asDictionary());
    text += settings + "]";
  }
  return text;
}
// Groups appear by numeric id: in these tables general is 3, wifi 4, audio 6, disk 7 and other 12.
// The -1 defaults stay visible in the text if a number cannot be read exactly.
std::string Shape(const wb::Dictionary* settings) {
  int64_t level = -1;
  settings->get(kSettingsKey_Level)->asNumber()->exactInt64(&level);
  std::string text = std::to_string(level) + ":";
  for (const wb::ValuePtr& group : *settings->get(kSettingsKey_GroupsArray)->asArray()) {
    int64_t id = -1;
    group->asDictionary()->get(kSettingsGroupKey_Group)->asNumber()->exactInt64(&id);
    text += " " + std::to_string(id) + "(" + Sections(group->asDictionary()->get(kSettingsGroupKey_SectionsArray)) + ")";
  }
  return text;
}

// A base-station context whose table has levels 1 and 3 with the groups
// given in the value-building language, and whose values come from a
// delegate.
class SettingsScreensTest : public ::testing::Test {
 protected:
  // Without a second argument level 3 gets the same groups as level 1. The assertions here return
  // from load() only, not from the calling test.
  void load(const char* groups, const char* groups3 = nullptr) {
    wb::ValuePtr level1, level3, table;
    ASSERT_EQ(CFCreateWithFormat(&level1, groups), kMXPStatus_NoError) << groups;
    ASSERT_EQ(CFCreateWithFormat(&level3, groups3 ? groups3 : groups), kMXPStatus_NoError) << groups3;
    ASSERT_EQ(CFCreateWithFormat(&table, "{baseStation={levels=[{levelId=%igroups=%O}{levelId=%igroups=%O}]}}", 1,
                                 level1.get(), 3, level3.get()),
              kMXPStatus_NoError);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(PropertyList_WriteXML(*table, &bytes), kMXPStatus_NoError);
    m_folder.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The new table is already on disk when the protocol is restarted, and the context is made
    // after that. A test can therefore call load() repeatedly to start again with another table
    // and a context that has no target.
    SettingsProtocol_Finalize();
    SettingsProtocol_Initialize();
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(m_context);
    SettingsContext_SetValueDelegate(context(), ValueDelegate::Callback, &m_values);
  }
  // Each key's value is its own name, so a value that ends up under the wrong setting can be
  // recognised.
  void values(std::initializer_list<const char*> keys) {
    for (const char* key : keys) m_values.set(key, key);
  }
  SettingsContextRef context() const { return m_context.get(); }

  // On failure the array stays null and the list comes back empty, so a caller interested only in
  // the status can ignore the result.
  std::vector<std::string> keys(MXPStatus expected = kMXPStatus_NoError) {
    wb::Ref<wb::Array> array;
    EXPECT_EQ(SettingsContext_CopyAllSettingKeys(context(), &array), expected);
    std::vector<std::string> texts;
    if (array) for (const wb::ValuePtr& key : *array) texts.push_back(Text(key.get()));
    return texts;
  }
  // The shape of all settings, or the status of a failed build.
  std::string all() {
    wb::Ref<wb::Dictionary> settings;
    MXPStatus status = SettingsContext_CopyAllSettings(context(), &settings);
    return status == kMXPStatus_NoError ? Shape(settings.get()) : "status " + std::to_string(status);
  }
  // Skips the key collection and passes exactly these keys, which shows how the build behaves when
  // the stricter first pass would have failed.
  std::string forKeys(std::vector<const char*> keys) {
    wb::Ref<wb::Array> array = wb::Array::create();
    for (const char* key : keys) array->append(wb::MakeString(key));
    wb::Ref<wb::Dictionary> settings;
    MXPStatus status = SettingsContext_CopySettingsForKeys(context(), array.get(), &settings);
    return status == kMXPStatus_NoError ? Shape(settings.get()) : "status " + std::to_string(status);
  }
  // A target whose browse record lists the features, attached.
  void attachTarget(std::initializer_list<MXPPropertyCode> features = {}) {
    // The record and features are in place before the configuration is handed to the context.
    m_target.setRecord(BaseStationRecord(120).get());
    for (MXPPropertyCode feature : features) BSAddFeature(m_target.ref(), feature);
    SettingsContext_SetConfiguration(context(), m_target.configuration());
  }

  TableFolder m_folder;
  ContextPtr m_context;
  ValueDelegate m_values;
  Target m_target;
};

// No values are set, because collecting keys reads none. A's nested B and C precede A itself, and
// A comes out a second time from the wifi group.
TEST_F(SettingsScreensTest, KeysComeOutNestedFirstInTableOrderWithDuplicates) {
  load("[{group=general;sections=[{settings=[{setting=A;sections=[{settings=[B;C;]}]}D;]}]}"
       "{group=wifi;sections=[{settings=[E;A;]}{settings=[F;]}]}]");
  EXPECT_EQ(keys(), (std::vector<std::string>{"B", "C", "A", "D", "E", "A", "F"}));
}

TEST_F(SettingsScreensTest, BuildsGroupsSectionsAndNestedSectionsInTableOrder) {
  // Wifi stands before general although its id is higher, so the expected text also shows that
  // groups follow the table and not their ids.
  load("[{group=wifi;sections=[{header=H;footer=F;settings=[{setting=A;subPropertyInfo={x=y;}"
       "sections=[{settings=[B;]}{settings=[Gone;]}{footer=N;settings=[C;A;]}]}D;]}{settings=[E;]}]}"
       "{group=general;sections=[{settings=[F;]}]}]");
  values({"A", "B", "C", "D", "E", "F"});
  // A has three nested sections, but the one with Gone has no value to show and vanishes, leaving
  // [B] and [f=N C,A]. A also appears as a plain string inside its own nested section, where it
  // carries no further nesting.
  EXPECT_EQ(all(), "1: 4([h=H f=F A{[B] [f=N C,A]},D] [E]) 3([F])");

  wb::Ref<wb::Dictionary> settings;
  ASSERT_EQ(SettingsContext_CopyAllSettings(context(), &settings), kMXPStatus_NoError);
  const wb::Dictionary* group = settings->get(kSettingsKey_GroupsArray)->asArray()->at(0)->asDictionary();
  // The two entries are the group id and the sections array.
  EXPECT_EQ(group->count(), 2u);
  const wb::Dictionary* section = group->get(kSettingsGroupKey_SectionsArray)->asArray()->at(1)->asDictionary();
  EXPECT_EQ(section->count(), 1u);  // no header, no footer: the settings only
  const wb::Dictionary* a = group->get(kSettingsGroupKey_SectionsArray)
                                ->asArray()->at(0)->asDictionary()
                                ->get(kSettingsSectionKey_SettingsArray)->asArray()->at(0)->asDictionary();
  EXPECT_EQ(Text(a->get(kSettingsSettingKey_Value)), "A");
  EXPECT_EQ(Text(a->get("subPropertyInfo")->asDictionary()->get("x")), "y");
  // These two keys are not written by the section builder itself; they show that the setting went
  // through decoration.
  EXPECT_TRUE(a->contains("kSettingsSettingKey_UIType"));
  EXPECT_TRUE(a->contains("kSettingsSettingKey_LabelKey"));

  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  EXPECT_EQ(all().substr(0, 2), "3:");
}

TEST_F(SettingsScreensTest, WhatHasNoValueIsLeftOut) {
  load("[{group=general;sections=[{settings=[A;Gone;]}{settings=[Gone;Failing;]}]}"
       "{group=wifi;sections=[{settings=[Gone;]}]}{group=other;sections=[{settings=[B;]}]}]");
  values({"A", "B"});
  // The delegate returns "stale" along with an error, and that value must not reach the screen.
  m_values.answers["Failing"] = {kMXPStatus_WrongKind, wb::MakeString("stale")};
  // Wifi had only Gone, so the group is left out entirely, and the second general section goes for
  // the same reason.
  EXPECT_EQ(all(), "1: 3([A]) 12([B])");
  // Only the given keys count, in any order.
  EXPECT_EQ(forKeys({"B", "Gone"}), "1: 12([B])");
  // None of the keys yields a value, which ends the call before any group is built; the empty list
  // below stops even earlier with the same status.
  EXPECT_EQ(forKeys({"Gone", "Failing"}), "status -6727");
  EXPECT_EQ(forKeys({}), "status -6727");
}

TEST_F(SettingsScreensTest, ContainerSettingsGoWithoutTheirMoreValues) {
  // Four cases: a container whose nested setting has no value, a container with one that has, an
  // ordinary setting whose nested setting has none, and an ordinary setting with an empty sections
  // array. Only the first is dropped.
  load("[{group=general;sections=[{settings=["
       "{setting=dhcpnat.label;sections=[{settings=[Gone;]}]}{setting=EditHostnameTitle;sections=[{settings=[A;]}]}"
       "{setting=B;sections=[{settings=[Gone;]}]}{setting=C;sections=[]}]}]}]");
  values({"dhcpnat.label", "EditHostnameTitle", "A", "B", "C"});
  EXPECT_EQ(all(), "1: 3([EditHostnameTitle{[A]},B,C])");
}

TEST_F(SettingsScreensTest, ALevelWhoseValuesAreAllHiddenHasAnEmptyGroupsArray) {
  load("[{group=audio;sections=[{settings=[A;]}]}{group=general;sections=[{settings=[Gone;]}]}]");
  values({"A"});
  EXPECT_EQ(keys(), (std::vector<std::string>{"Gone"}));
  // A does have a value, so the build goes ahead, but without a target audio is hidden and general
  // has only Gone. The result is a success with no groups, not kMXPStatus_NotFound.
  EXPECT_EQ(forKeys({"A"}), "1:");
}

TEST_F(SettingsScreensTest, AudioAndDiskFollowTheDeviceFeatures) {
  const char* table =
      "[{group=audio;sections=[{settings=[A;]}]}{group=disk;sections=[{settings=[D;]}]}"
      "{group=general;sections=[{settings=[G;]}]}]";
  struct Case {
    std::vector<MXPPropertyCode> features;
    const char* shape;
  };
  // Each case on a fresh context: the features stay on a target.
  for (const Case& test : std::vector<Case>{
           {{}, "1: 3([G])"}, {{MXPCode("sOnc")}, "1: 6([A]) 3([G])"}, {{MXPCode("MSto")}, "1: 7([D]) 3([G])"},
           {{MXPCode("MSto"), MXPCode("sOnc")}, "1: 6([A]) 7([D]) 3([G])"}}) {
    load(table);
    values({"A", "D", "G"});
    // With no target the device cannot report a feature, so both feature-bound groups stay hidden
    // while general needs none.
    EXPECT_EQ(all(), "1: 3([G])") << "without a configuration";
    Target target;
    target.setRecord(BaseStationRecord(120).get());
    for (MXPPropertyCode feature : test.features) BSAddFeature(target.ref(), feature);
    SettingsContext_SetConfiguration(context(), target.configuration());
    // Values for all three keys are supplied, so a group missing from the shape was hidden by its
    // feature and not for lack of a value.
    EXPECT_EQ(forKeys({"A", "D", "G"}), test.shape);
    // Detached here because the local target ends with this iteration while the fixture's context
    // lives on.
    SettingsContext_SetConfiguration(context(), nullptr);
  }
}

TEST_F(SettingsScreensTest, WhileATaskRunsOnlyGeneralShows) {
  load("[{group=wifi;sections=[{settings=[W;]}]}{group=general;sections=[{settings=[G;]}]}"
       "{group=audio;sections=[{settings=[A;]}]}]");
  values({"W", "G", "A"});
  // The feature makes audio visible at first, so its later absence can only come from the task.
  attachTarget({MXPCode("sOnc")});
  EXPECT_EQ(forKeys({"W", "G", "A"}), "1: 4([W]) 3([G]) 6([A])");
  // The context is not touched between the builds: changing the task state on the target is
  // enough, because visibility is decided anew in each one.
  m_target.setTaskState(1);
  EXPECT_EQ(keys(), (std::vector<std::string>{"G"}));
  EXPECT_EQ(forKeys({"W", "G", "A"}), "1: 3([G])");
  m_target.setTaskState(0);
  EXPECT_EQ(forKeys({"W", "G", "A"}), "1: 4([W]) 3([G]) 6([A])");
}

// The four bad groups have no sections, an empty array, a name that differs in case, and no name
// at all. The last two do have sections but map to no group id, so none are found for them.
TEST_F(SettingsScreensTest, AVisibleGroupWithoutSectionsFailsBothWalks) {
  for (const char* bad : {"{group=wifi;}", "{group=wifi;sections=[]}", "{group=Wifi;sections=[{settings=[W;]}]}",
                          "{sections=[{settings=[W;]}]}"}) {
    // The valid general group comes first, which shows that a later bad group discards what was
    // already built.
    std::string table = std::string("[{group=general;sections=[{settings=[G;]}]}") + bad + "]";
    load(table.c_str());
    values({"G", "W"});
    // Only the status is of interest; keys() checks it and the returned list is ignored.
    keys(kMXPStatus_NotFound);
    EXPECT_EQ(all(), "status -6727") << bad;
    EXPECT_EQ(forKeys({"G"}), "status -6727") << bad;
    // Hidden while a task runs, it fails nothing.
    Target target;
    target.setRecord(BaseStationRecord(120).get());
    target.setTaskState(1);
    SettingsContext_SetConfiguration(context(), target.configuration());
    // During a task everything except general is hidden before its sections are examined, so the
    // same table now builds.
    EXPECT_EQ(all(), "1: 3([G])") << bad;
    SettingsContext_SetConfiguration(context(), nullptr);
  }
}

// The header-only section has no "settings". The key pass returns kMXPStatus_NotFound for it,
// whereas the build drops that section and keeps the one with G.
TEST_F(SettingsScreensTest, ASectionWithoutSettingsFailsTheKeysButOnlyItselfInTheBuild) {
  load("[{group=general;sections=[{settings=[G;]}{header=H;}]}]");
  values({"G"});
  keys(kMXPStatus_NotFound);
  EXPECT_EQ(forKeys({"G"}), "1: 3([G])");
}

// Without a target the label of "bs6A" cannot be decided, so its decoration fails.
TEST_F(SettingsScreensTest, AFailingDecorationDropsItsSectionAndIsLogged) {
  // H is fine by itself but shares a section with bs6A and goes with it. In the third section the
  // failure starts in J's nested section and removes the outer one too, leaving G alone.
  load("[{group=general;sections=[{settings=[G;]}{settings=[H;bs6A;]}{settings=[{setting=J;sections=[{settings=[bs6A;]}]}]}]}]");
  values({"G", "H", "bs6A", "J"});
  SystemLogCapture log;
  EXPECT_EQ(all(), "1: 3([G])");
  std::vector<SystemLogCapture::Line> errors;
  for (const SystemLogCapture::Line& line : log.lines())
    if (line.text.find("bs6A") != std::string::npos) errors.push_back(line);
  // One line for each place bs6A occurs: the nested failure is logged where decoration fails and
  // is then passed up without a second message.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].type, SystemLogType::Error);
  EXPECT_NE(errors[0].text.find(std::to_string(kMXPStatus_BadArgument)), std::string::npos) << errors[0].text;
}

TEST_F(SettingsScreensTest, MissingArguments) {
  load("[{group=general;sections=[{settings=[G;]}]}]");
  wb::Ref<wb::Array> keys;
  wb::Ref<wb::Dictionary> settings;
  // An empty array would by itself give kMXPStatus_NotFound, so using it shows that the arguments
  // are checked first.
  wb::Ref<wb::Array> none = wb::Array::create();
  EXPECT_EQ(SettingsContext_CopyAllSettingKeys(nullptr, &keys), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyAllSettingKeys(context(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopySettingsForKeys(nullptr, none.get(), &settings), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopySettingsForKeys(context(), nullptr, &settings), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopySettingsForKeys(context(), none.get(), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyAllSettings(nullptr, &settings), kMXPStatus_BadArgument);
  // The key pass succeeds here, since G is in the table, and the missing out argument is reported
  // by the build that follows.
  EXPECT_EQ(SettingsContext_CopyAllSettings(context(), nullptr), kMXPStatus_BadArgument);
}

// The settings of the fixture table's levels 1 and 3 (editing) on each
// device fixture, as XML property lists in testdata/screens_<fixture>_level<n>.plist.
// WB_UPDATE_GOLDEN=1 rewrites the files instead.
TEST(SettingsScreensGoldenTest, FixtureTableOnEachFixture) {
  TableFolder folder;
  folder.load("table_screens");
  for (const char* fixture : {"basestation_dualband", "basestation_wipl", "basestation_legacy"}) {
    ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(context);
    Target target;
    target.setRecord(BaseStationRecord(120, std::string(fixture) != "basestation_wipl").get());
    target.load(fixture);
    target.markRead();
    SettingsContext_SetConfiguration(context.get(), target.configuration());
    // Both levels run on the same context, so the editing flag is set explicitly each time: off
    // for level 1, on for level 3.
    for (uint32_t level : {1u, 3u}) {
      ASSERT_EQ(SettingsContext_SetLevel(context.get(), level), kMXPStatus_NoError);
      ASSERT_EQ(SettingsContext_SetEditing(context.get(), level == 3), kMXPStatus_NoError);
      wb::Ref<wb::Dictionary> settings;
      ASSERT_EQ(SettingsContext_CopyAllSettings(context.get(), &settings), kMXPStatus_NoError) << fixture;
      std::vector<uint8_t> bytes;
      ASSERT_EQ(PropertyList_WriteXML(*settings, &bytes), kMXPStatus_NoError);
      const std::string made(bytes.begin(), bytes.end());
      // Adding 12 skips the prefix "basestation_", so "basestation_dualband" at level 1 is
      // compared with screens_dualband_level1.plist.
      const std::string path =
          std::string(WB_TEST_DATA_DIR) + "/screens_" + (fixture + 12) + "_level" + std::to_string(level) + ".plist";
      // The temporary stream is closed at the end of this statement, so the read below sees the
      // new file and the comparison holds in an updating run. Binary mode on both sides keeps line
      // endings unchanged.
      if (std::getenv("WB_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << made;
      std::ifstream in(path, std::ios::binary);
      ASSERT_TRUE(in) << path;
      EXPECT_EQ(made, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())) << path;
    }
  }
}

}  // namespace
