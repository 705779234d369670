// The settings table the program ships: its shape, the keys each screen
// reads from it, and the screens it gives on every device fixture.
#include "settings/settings_table.h"

#include "core/values/cf_build_format.h"
#include "core/values/property_list_file.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref.h"
#include "device/properties/property_info.h"
#include "settings/settings_decoration.h"
#include "settings/settings_flat.h"
#include "settings/settings_list_metadata.h"
#include "settings/settings_screens.h"
#include "settings/settings_shipped_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::kShippedBusyDualBand;
using wb::settings_testing::kShippedFixtures;
using wb::settings_testing::MakeContext;
using wb::settings_testing::ReadShippedTable;
using wb::settings_testing::ShippedDeviceState;
using wb::settings_testing::ShippedDeviceStateName;
using wb::settings_testing::ShippedFixture;
using wb::settings_testing::ShippedScreen;
using wb::settings_testing::Target;

// A null value, a value of another type and an empty string all come back as "", so callers can
// compare the result with a name without checking the type first.
std::string Text(const wb::Value* value) { return value && value->asString() ? value->asString()->str() : ""; }

// Calls `visit(key, entry, where)` for every setting entry of the sections,
// nested sections included; `entry` is the entry's dictionary (null for a
// plain key), `where` names it for failure messages.
template <class Visit>
void ForEachKey(const wb::Array* sections, const std::string& where, Visit&& visit) {
  // Null is the normal end of the recursion: callers pass it when an entry or a group has no
  // "sections" array.
  if (!sections) return;
  for (size_t s = 0; s < sections->count(); ++s) {
    const wb::Dictionary* section = sections->at(s)->asDictionary();
    const wb::Value* settings = section ? section->get("settings") : nullptr;
    // A section without a "settings" array is passed over in silence here; CheckSections is what
    // reports it, so the key tests lean on the schema test for the table's shape.
    if (!settings || !settings->asArray()) continue;
    for (size_t e = 0; e < settings->asArray()->count(); ++e) {
      const wb::Value* entry = settings->asArray()->at(e);
      // The indices are section then entry, and nesting adds another pair: "baseStation/1" and its
      // group name followed by "/0/2/1/0" is entry 0 of nested section 1, below entry 2 of section
      // 0.
      const std::string at = where + "/" + std::to_string(s) + "/" + std::to_string(e);
      if (const wb::Dictionary* dict = entry->asDictionary()) {
        const wb::Value* nested = dict->get("sections");
        // Nested entries are visited before the entry that holds them. The visitor is passed on as
        // an lvalue, so one object sees the whole walk and counters it captures by reference add
        // up across the nesting.
        ForEachKey(nested ? nested->asArray() : nullptr, at, visit);
        visit(Text(dict->get("setting")), dict, at);
      } else {
        visit(Text(entry), nullptr, at);
      }
    }
  }
}

// The level dictionaries of the table, by "<kind>/<level>".
std::map<std::string, const wb::Dictionary*> Levels(const wb::Dictionary* table) {
  // The map borrows its dictionaries from the table, so the caller has to hold its reference to
  // the table for as long as it uses the map.
  std::map<std::string, const wb::Dictionary*> levels;
  for (const SettingsDeviceKindName& kind : kSettingsDeviceKindNames) {
    // Levels are probed by number, and those that SettingsTable_FindLevel does not find are left
    // out. A level numbered above 4 would escape the walks built on this map; the schema test pins
    // the ids to 1 and 3.
    for (uint32_t level = 1; level <= 4; ++level) {
      if (const wb::Dictionary* dict = SettingsTable_FindLevel(table, kind.kind, level))
        levels[std::string(kind.name) + "/" + std::to_string(level)] = dict;
    }
  }
  return levels;
}

// ForEachKey over every group of every level of the table.
template <class Visit>
void ForEachTableKey(const wb::Dictionary* table, Visit&& visit) {
  for (const auto& [name, level] : Levels(table)) {
    // Takes for granted that a level has a "groups" array of dictionaries, which the schema test
    // checks; only "sections" may be absent here.
    for (const wb::ValuePtr& group : *level->get("groups")->asArray()) {
      const wb::Value* sections = group->asDictionary()->get("sections");
      ForEachKey(sections ? sections->asArray() : nullptr, name + "/" + Text(group->asDictionary()->get("group")), visit);
    }
  }
}

// Every key of a level, nested ones included.
std::set<std::string> LevelKeys(const wb::Dictionary* level) {
  // A key listed in several groups or at several depths collapses to one element, which is enough
  // for the membership checks made on the result.
  std::set<std::string> keys;
  for (const wb::ValuePtr& group : *level->get("groups")->asArray()) {
    const wb::Value* sections = group->asDictionary()->get("sections");
    ForEachKey(sections ? sections->asArray() : nullptr, "", [&](const std::string& key, const wb::Dictionary*, const std::string&) { keys.insert(key); });
  }
  return keys;
}

// The sections array at `where`: not empty, each section with a non-empty
// "settings" array, optional string "header" and "footer" and nothing else;
// each entry a string or a dictionary with a string "setting", optional
// nested sections of the same form and optional "subPropertyInfo".
void CheckSections(const wb::Value* value, const std::string& where) {
  const wb::Array* sections = value ? value->asArray() : nullptr;
  // A fatal assertion returns from this call only. A bad nested block therefore ends its own
  // check, while the caller goes on to its next entry or group and can report more failures in the
  // same run.
  ASSERT_TRUE(sections && !sections->empty()) << where << ": sections";
  for (size_t s = 0; s < sections->count(); ++s) {
    const std::string at = where + "/" + std::to_string(s);
    const wb::Dictionary* section = sections->at(s)->asDictionary();
    ASSERT_TRUE(section) << at;
    for (const auto& entry : *section) {
      const std::string name = Text(entry.key.get());
      // Unknown names fail, so a misspelt "footer" is reported instead of being ignored by code
      // that looks the right name up.
      EXPECT_TRUE(name == "settings" || name == "header" || name == "footer") << at << ": " << name;
      if (name != "settings") { EXPECT_TRUE(entry.value->asString() && !entry.value->asString()->empty()) << at << ": " << name; }
    }
    const wb::Value* settings = section->get("settings");
    ASSERT_TRUE(settings && settings->asArray() && !settings->asArray()->empty()) << at << ": settings";
    for (size_t e = 0; e < settings->asArray()->count(); ++e) {
      const std::string entryAt = at + "/" + std::to_string(e);
      const wb::Value* setting = settings->asArray()->at(e);
      // A plain key has no further structure to check; whether its text names something drawable
      // is left to the key test.
      if (setting->asString()) continue;
      const wb::Dictionary* dict = setting->asDictionary();
      ASSERT_TRUE(dict) << entryAt << ": neither a key nor a dictionary";
      EXPECT_TRUE(dict->get("setting") && dict->get("setting")->asString()) << entryAt << ": no \"setting\"";
      for (const auto& field : *dict) {
        const std::string name = Text(field.key.get());
        EXPECT_TRUE(name == "setting" || name == "sections" || name == "subPropertyInfo") << entryAt << ": " << name;
      }
      // Asks contains() rather than testing the value, so a "sections" entry that is present but
      // empty or of the wrong type fails in the nested call instead of passing as absent.
      if (dict->contains("sections")) CheckSections(dict->get("sections"), entryAt);
    }
  }
}

TEST(ShippedSettingsTable, KindsLevelsGroupsAndSectionsFollowTheSchema) {
  const wb::Ref<wb::Dictionary> table = ReadShippedTable();
  ASSERT_TRUE(table);
  // Contexts are made only for these kinds, each with a read-only level 1;
  // the base station's document edits level 3.
  const std::map<std::string, std::map<int64_t, bool>> expected = {
      {"baseStation", {{1, false}, {3, true}}}, {"internet", {{1, false}}}, {"connection", {{1, false}}}};
  std::set<std::string> kinds;
  for (const auto& entry : *table) kinds.insert(Text(entry.key.get()));
  // Compared as a whole set, so an additional kind fails just as a missing one does.
  EXPECT_EQ(kinds, (std::set<std::string>{"baseStation", "connection", "internet"}));

  for (const auto& [kind, levelsExpected] : expected) {
    const wb::Dictionary* kindDict = table->get(kind) ? table->get(kind)->asDictionary() : nullptr;
    ASSERT_TRUE(kindDict) << kind;
    const wb::Value* levelsValue = kindDict->get("levels");
    ASSERT_TRUE(levelsValue && levelsValue->asArray()) << kind;
    std::map<int64_t, bool> levels;
    for (const wb::ValuePtr& element : *levelsValue->asArray()) {
      const wb::Dictionary* level = element->asDictionary();
      ASSERT_TRUE(level) << kind;
      int64_t id = 0;
      ASSERT_TRUE(level->get("levelId") && level->get("levelId")->asNumber() &&
                  level->get("levelId")->asNumber()->exactInt64(&id))
          << kind;
      // SettingsTable_FindLevel returns the first entry with a matching id, so a second one with
      // the same id could never be reached.
      EXPECT_FALSE(levels.count(id)) << kind << ": level " << id << " twice";
      const wb::Value* editable = level->get("hasEditMode");
      if (editable) { EXPECT_TRUE(editable->asBoolean()) << kind << "/" << id << ": hasEditMode"; }
      // An absent "hasEditMode" counts as read-only. One of the wrong type fails above and is then
      // recorded as false, which keeps this line from dereferencing null.
      levels[id] = editable && editable->asBoolean() && editable->asBoolean()->value();

      const std::string where = kind + "/" + std::to_string(id);
      const wb::Value* groups = level->get("groups");
      ASSERT_TRUE(groups && groups->asArray() && !groups->asArray()->empty()) << where << ": groups";
      std::set<std::string> names;
      for (const wb::ValuePtr& group : *groups->asArray()) {
        const wb::Dictionary* dict = group->asDictionary();
        ASSERT_TRUE(dict) << where;
        const std::string name = Text(dict->get("group"));
        // The name has to match a row of kSettingsGroupNames exactly; a missing or non-text
        // "group" arrives here as "" through Text.
        EXPECT_TRUE(std::any_of(std::begin(kSettingsGroupNames), std::end(kSettingsGroupNames),
                                [&](const SettingsGroupName& row) { return name == row.name; }))
            << where << ": group \"" << name << "\"";
        EXPECT_TRUE(names.insert(name).second) << where << ": group " << name << " twice";
        CheckSections(dict->get("sections"), where + "/" + name);
      }
    }
    // The whole map is compared: for the base station, {1: false, 3: true} passes, while a level
    // 2, a missing level 3 or an editable level 1 each fail.
    EXPECT_EQ(levels, levelsExpected) << kind;
  }
}

TEST(ShippedSettingsTable, EveryKeyIsAPropertyCodeAKeyPathEndingInOneOrAVirtualKeyWithAControl) {
  const wb::Ref<wb::Dictionary> table = ReadShippedTable();
  ASSERT_TRUE(table);
  // The binary search below needs these keys in ascending order, so this test also depends on
  // Settings_CopyVirtualKeys returning them sorted.
  const std::vector<std::string_view> virtualKeys = Settings_CopyVirtualKeys();
  ASSERT_FALSE(virtualKeys.empty());
  ForEachTableKey(table.get(), [&](const std::string& key, const wb::Dictionary*, const std::string& at) {
    // A nonzero code sends the key to the property check and zero sends it to the virtual keys, so
    // a key that does resolve to a code must have property info even if a virtual key has the same
    // text.
    if (const MXPPropertyCode code = BSGetPropertyCodeFromString(key.c_str())) {
      EXPECT_TRUE(PropertyInfoMap_Get().find(code)) << at << ": \"" << key << "\" names no property";
    } else {
      EXPECT_TRUE(std::binary_search(virtualKeys.begin(), virtualKeys.end(), key))
          << at << ": \"" << key << "\" is no key the screens can draw";
    }
  });
}

// A container setting without nested sections never shows; a client list
// opens its rows through the client list's sub-property.
TEST(ShippedSettingsTable, ContainersCarryNestedSectionsAndClientListsTheirSubProperty) {
  const wb::Ref<wb::Dictionary> table = ReadShippedTable();
  ASSERT_TRUE(table);
  // Counted so that the test cannot pass merely because the walk met no such key.
  size_t containers = 0, clientLists = 0;
  ForEachTableKey(table.get(), [&](const std::string& key, const wb::Dictionary* entry, const std::string& at) {
    if (Settings_IsContainerSetting(key.c_str())) {
      ++containers;
      EXPECT_TRUE(entry && entry->get("sections")) << at << ": " << key << " has no nested sections";
    }
    if (key == "connectedClients" || key == "connectedClientsData") {
      ++clientLists;
      const wb::Value* info = entry ? entry->get("subPropertyInfo") : nullptr;
      // A plain key, a missing "subPropertyInfo" and one that is no dictionary all yield "" here,
      // so each fails the comparison rather than crashing.
      EXPECT_EQ(info && info->asDictionary() ? Text(info->asDictionary()->get("subPropID")) : "", "connectedClientList")
          << at << ": " << key;
    }
  });
  EXPECT_GT(containers, 0u);
  EXPECT_GT(clientLists, 0u);
}

// Reading the whole table would not show these: a key without a value on
// a fixture is never decorated.
TEST(ShippedSettingsTable, ListsNoKeyWhoseListEditorHasNoTemplate) {
  const wb::Ref<wb::Dictionary> table = ReadShippedTable();
  ASSERT_TRUE(table);
  // SettingsProtocol_Initialize keeps a table that is already loaded, so one left by an earlier
  // test has to be dropped first for the resource file to be read afresh.
  SettingsProtocol_Finalize();
  SettingsProtocol_Initialize();
  ContextPtr context = MakeContext(kSettingsDeviceKind_BaseStation);
  ASSERT_TRUE(context);
  Target target;
  target.setRecord(BaseStationRecord(108).get());
  target.load("basestation_dualband");
  target.markRead();
  // Handed over last, once the record, the fixture's data and the read mark are in the target.
  SettingsContext_SetConfiguration(context.get(), target.configuration());
  for (const auto& [name, level] : Levels(table.get())) {
    for (const std::string& key : LevelKeys(level)) {
      // Virtual keys have no property code and are skipped before the UI type is asked for.
      if (!BSGetPropertyCodeFromString(key.c_str())) continue;
      if (SettingsContext_GetUIType(context.get(), key.c_str(), nullptr) != eSettingsUIType_ListEditor) continue;
      wb::Ref<wb::Dictionary> metadata;
      // Only kMXPStatus_NotFound means a missing template here. Other statuses pass, because this
      // one fixture need not hold a value for each key of the table.
      EXPECT_NE(SettingsContext_CopyListMetaData(context.get(), key.c_str(), &metadata), kMXPStatus_NotFound)
          << name << ": \"" << key << "\" is a list without a template";
    }
  }
  SettingsProtocol_Finalize();
}

// Each file of testdata/table_consumers/ lists, per consumer (a screen, a
// sheet or a model), the keys it reads at a kind and level.
TEST(ShippedSettingsTable, EveryGatheredKeyIsInItsConsumersKindAndLevel) {
  const wb::Ref<wb::Dictionary> table = ReadShippedTable();
  ASSERT_TRUE(table);
  const std::map<std::string, const wb::Dictionary*> levels = Levels(table.get());
  std::map<std::string, std::set<std::string>> keysOfLevel;
  // Flattened once per level, so that each gathered key below costs a lookup instead of another
  // walk through the table.
  for (const auto& [name, level] : levels) keysOfLevel[name] = LevelKeys(level);

  size_t files = 0, gathered = 0;
  // Gaps are collected rather than asserted one by one, so a single run names them all. Their
  // order follows the directory iteration, which is unspecified.
  std::vector<std::string> missing;
  for (const auto& file : std::filesystem::directory_iterator(WB_TEST_DATA_DIR "/table_consumers")) {
    if (file.path().extension() != ".plist") continue;
    ++files;
    const std::string fileName = file.path().filename().string();
    wb::ValuePtr value;
    ASSERT_EQ(CFPropertyListReadFromFile(file.path().c_str(), wb::Mutability::Immutable, &value), kMXPStatus_NoError)
        << fileName;
    ASSERT_TRUE(value && value->asArray() && !value->asArray()->empty()) << fileName;
    for (const wb::ValuePtr& element : *value->asArray()) {
      const wb::Dictionary* entry = element->asDictionary();
      ASSERT_TRUE(entry) << fileName;
      const std::string consumer = Text(entry->get("consumer"));
      const std::string kind = Text(entry->get("kind"));
      int64_t level = 0;
      ASSERT_FALSE(consumer.empty()) << fileName;
      ASSERT_TRUE(kind == "baseStation" || kind == "internet" || kind == "connection") << fileName << ": " << consumer;
      // Levels 1 and 3 are the only ones the shipped table may hold, so another number is a
      // mistake in the data file, not a gap in the table.
      ASSERT_TRUE(entry->get("level") && entry->get("level")->asNumber() &&
                  entry->get("level")->asNumber()->exactInt64(&level) && (level == 1 || level == 3))
          << fileName << ": " << consumer;
      const wb::Value* keys = entry->get("keys");
      ASSERT_TRUE(keys && keys->asArray() && !keys->asArray()->empty()) << fileName << ": " << consumer;
      const std::string levelName = kind + "/" + std::to_string(level);
      for (const wb::ValuePtr& key : *keys->asArray()) {
        ++gathered;
        ASSERT_TRUE(key->asString()) << fileName << ": " << consumer;
        // operator[] gives an empty set for a kind and level the table lacks. An entry for
        // "internet" at level 3 passes the checks above, finds no "internet/3" and has its keys
        // reported as missing.
        if (!keysOfLevel[levelName].count(key->asString()->str()))
          missing.push_back(fileName + ": " + consumer + " (" + levelName + "): " + key->asString()->str());
      }
    }
  }
  // An empty or misplaced data directory would otherwise leave nothing missing and let the test
  // pass.
  EXPECT_GT(files, 0u);
  EXPECT_GT(gathered, 0u);
  std::string list;
  for (const std::string& line : missing) list += "\n  " + line;
  EXPECT_TRUE(missing.empty()) << missing.size() << " gathered keys are not in the table:" << list;
}

// Answers the keys the device model does not hold as the document's and the
// topology nodes' value delegates do: the clients, and, when the document
// shows them, its password prompt and its missing-device view.
struct ScreenDelegate {
  // Both flags are read at each callback, so a test can flip them between two builds of the same
  // screen.
  bool passwordNeeded = false;
  bool deviceNotFound = false;
  static MXPStatus Callback(void* refcon, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
    // The refcon is the test's own ScreenDelegate. It has to outlive the screen, which is why the
    // tests declare it before the screen: locals are destroyed in reverse order.
    const auto* self = static_cast<const ScreenDelegate*>(refcon);
    const std::string key = Text(params->get(kSettingsCallbackParamKey_SettingKey));
    // Answered whatever the flags and the device state are, with two clients keyed by address,
    // each a dictionary holding a name.
    if (key == "connectedClients") {
      return CFCreateWithFormat(outValue, "{00:11:22:33:44:a1={name=one;}00:11:22:33:44:a2={name=two;}}");
    }
    if (key == "enterBasePassword" && self->passwordNeeded) {
      *outValue = wb::MakeString("");
      return kMXPStatus_NoError;
    }
    if (key == "deviceNotFound" && self->deviceNotFound) {
      *outValue = wb::MakeString("Recorded Name");
      return kMXPStatus_NoError;
    }
    // Also the answer for the two document keys while their flags are off, which is how the tests
    // get a screen without them.
    return kMXPStatus_NotFound;
  }
};

// Lists each enumerator of ShippedDeviceState; a new state has to be added here by hand to be
// covered.
constexpr ShippedDeviceState kDeviceStates[] = {ShippedDeviceState::NotRead, ShippedDeviceState::Read,
                                                ShippedDeviceState::WritingSettings, ShippedDeviceState::DiskTask};

// Works on built settings, where a group is identified by a number, unlike the table, where it is
// identified by a name.
std::set<int64_t> GroupIds(const wb::Dictionary* settings) {
  std::set<int64_t> ids;
  for (const wb::ValuePtr& group : *settings->get(kSettingsKey_GroupsArray)->asArray()) {
    int64_t id = 0;
    group->asDictionary()->get(kSettingsGroupKey_Group)->asNumber()->exactInt64(&id);
    ids.insert(id);
  }
  return ids;
}

wb::Ref<wb::Dictionary> Flat(const wb::Dictionary* settings) {
  wb::Ref<wb::Dictionary> flat;
  EXPECT_EQ(Settings_CopyFlatSettingsDict(settings, true, &flat), kMXPStatus_NoError);
  // On failure the expectation above has already failed the test; the empty dictionary only lets
  // callers go on calling contains() without a null check.
  return flat ? flat : wb::Dictionary::create();
}

TEST(ShippedSettingsScreens, EveryFixtureLevelEditingStateAndTaskBuildsWithoutLosingASection) {
  struct LevelCase {
    uint32_t level;
    bool editing;
  };
  // Five fixtures, four states and three level cases make 60 builds. One screen serves the three
  // cases of a state, since build() sets both the level and the editing flag anew each time.
  for (const ShippedFixture& fixture : kShippedFixtures) {
    for (ShippedDeviceState state : kDeviceStates) {
      ScreenDelegate delegate;
      ShippedScreen screen(fixture, state, ScreenDelegate::Callback, &delegate);
      ASSERT_TRUE(screen.context());
      const bool taskRuns = state == ShippedDeviceState::WritingSettings || state == ShippedDeviceState::DiskTask;
      // Level 1 is built without editing only, in line with the table, which gives an edit mode to
      // level 3 alone.
      for (const LevelCase& c : {LevelCase{1, false}, LevelCase{3, false}, LevelCase{3, true}}) {
        SCOPED_TRACE(std::string(fixture.label) + ", " + ShippedDeviceStateName(state) + ", level " + std::to_string(c.level) +
                     (c.editing ? ", editing" : ""));
        std::vector<std::string> failures;
        const wb::Ref<wb::Dictionary> settings = screen.build(c.level, c.editing, &failures);
        ASSERT_TRUE(settings);
        std::string lines;
        for (const std::string& line : failures) lines += "\n  " + line;
        EXPECT_TRUE(failures.empty()) << lines;

        const std::set<int64_t> groups = GroupIds(settings.get());
        EXPECT_FALSE(groups.empty());
        // Compared as an exact set: while a task runs, any group beside the general one is a
        // failure.
        if (taskRuns) { EXPECT_EQ(groups, std::set<int64_t>{kSettingsGroup_General}); }
        // Level 3 has a pane for each feature; level 1 need not.
        for (auto [group, feature] : {std::pair{kSettingsGroup_Audio, MXPCode("sOnc")}, std::pair{kSettingsGroup_Disk, MXPCode("MSto")}}) {
          // The busy dual band fixture in state Read must show both groups at level 3; in DiskTask
          // the same device has the features but must show neither.
          const bool shown = state == ShippedDeviceState::Read && screen.hasFeature(feature);
          // Only the positive case is skipped. When the group should be hidden, level 1 is still
          // held to a count of 0.
          if (shown && c.level == 1) continue;
          EXPECT_EQ(groups.count(group), shown ? 1u : 0u) << "group " << group;
        }
        // Required in each combination, NotRead included, where the target has a record but no
        // fixture data was loaded.
        EXPECT_TRUE(Flat(settings.get())->contains("syNm"));
      }
    }
  }
}

// The document tests the flat settings for its password prompt and its
// missing-device view before anything is read.
TEST(ShippedSettingsScreens, TheDocumentFindsItsPromptAndMissingDeviceInTheFlatSettings) {
  for (const ShippedFixture& fixture : kShippedFixtures) {
    for (bool editing : {false, true}) {
      SCOPED_TRACE(std::string(fixture.label) + (editing ? ", editing" : ""));
      ScreenDelegate delegate;
      ShippedScreen screen(fixture, ShippedDeviceState::NotRead, ScreenDelegate::Callback, &delegate);
      ASSERT_TRUE(screen.context());
      std::vector<std::string> failures;
      // The build with both flags off comes first, to show that the key is absent until the
      // delegate answers for it.
      EXPECT_FALSE(Flat(screen.build(3, editing, &failures).get())->contains("enterBasePassword"));
      delegate.passwordNeeded = true;
      EXPECT_TRUE(Flat(screen.build(3, editing, &failures).get())->contains("enterBasePassword"));
      // Switched off again so that the missing-device view is tested without the prompt beside it.
      delegate.passwordNeeded = false;
      delegate.deviceNotFound = true;
      EXPECT_TRUE(Flat(screen.build(3, editing, &failures).get())->contains("deviceNotFound"));
      // The three builds append to the same vector, so this covers a section lost in any of them.
      EXPECT_TRUE(failures.empty());
    }
  }
}

// A monitored change refreshes the screens only when the level's keys
// (of the groups shown now) hold its key; while a disk task runs only the
// general group is shown, and it must still follow the task's status.
TEST(ShippedSettingsScreens, WhileADiskTaskRunsTheLevelsKeepTheKeysItsChangesRefresh) {
  ScreenDelegate delegate;
  ShippedScreen screen(kShippedBusyDualBand, ShippedDeviceState::DiskTask, ScreenDelegate::Callback, &delegate);
  ASSERT_TRUE(screen.context());
  struct {
    uint32_t level;
    std::vector<std::string> keys;
  } cases[] = {
      {1, {"syNm", "connectedClientsNew"}},
      {3, {"syNm", "deSt", "daSt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The level has to be set before the keys are copied, as the copy takes no level and works on
    // the context's current one.
    ASSERT_EQ(SettingsContext_SetLevel(screen.context(), c.level), kMXPStatus_NoError);
    wb::Ref<wb::Array> array;
    ASSERT_EQ(SettingsContext_CopyAllSettingKeys(screen.context(), &array), kMXPStatus_NoError);
    std::set<std::string> keys;
    for (const wb::ValuePtr& key : *array) keys.insert(Text(key.get()));
    // Checks for presence only: the listed keys must be there, and further keys in the level do
    // not fail the test.
    for (const std::string& key : c.keys) EXPECT_TRUE(keys.count(key)) << key;
  }
}

}  // namespace
