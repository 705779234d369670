/*
 * Builds the dictionary a settings screen is drawn from by joining the level's table entry with
 * the raw values of its settings. One walk over the visible groups is shared by two passes: the
 * first collects setting keys, the second builds groups from sections and sections from settings,
 * recursing where a setting has nested sections. Between the passes the raw values are read into
 * one dictionary, which the build then uses for lookups at every depth. Inside the build
 * kMXPStatus_NotFound means "leave this piece out", whereas from the group walk it fails the whole
 * call.
 */
#include "settings/settings_screens.h"

#include "device/bsref/bsref.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_decoration.h"
#include "settings/settings_presentation.h"
#include "settings/settings_values.h"

#include <cstring>

using namespace wb;

namespace {

// The setting keys that exist only to open their more-value sections.
constexpr const char* kContainerSettingKeys[] = {
    "dhcpnat.label", "wifisettings.label", "bsGN.summary", "MaSt.summary", "hardwareInfo.label", "EditHostnameTitle",
};

// Null when there is no level dictionary, no "groups" entry, or one that is not an array; the
// group count turns that into 0.
const Array* _Groups(SettingsContextRef context) {
  const Dictionary* levelDict = SettingsContext_GetLevelDict(context);
  const Value* groups = levelDict ? levelDict->get("groups") : nullptr;
  return groups ? groups->asArray() : nullptr;
}

const Dictionary* _GroupAtIndex(SettingsContextRef context, size_t index) {
  const Array* groups = _Groups(context);
  const Value* group = groups ? groups->at(index) : nullptr;
  return group ? group->asDictionary() : nullptr;
}

// A table value put into a built dictionary: the table is immutable and shared.
ValuePtr _Retained(const Value* value) { return ValuePtr::retain(const_cast<Value*>(value)); }

// The comparison is exact and case-sensitive, so "Wifi" does not match "wifi" and yields
// kSettingsGroup_None, as a missing or non-string name does.
SettingsGroupId _GroupIdOfName(const Value* name) {
  const String* string = name ? name->asString() : nullptr;
  if (!string) return kSettingsGroup_None;
  for (const SettingsGroupName& entry : kSettingsGroupNames) {
    if (string->str() == entry.name) return entry.group;
  }
  return kSettingsGroup_None;
}

}  // namespace

// With a count of 0 the group walk succeeds without calling its body, so it is left to the callers
// to decide what an empty result means.
static size_t SettingsContext_GetGroupCount(SettingsContextRef context) {
  const Array* groups = _Groups(context);
  return groups ? groups->count() : 0;
}

static SettingsGroupId SettingsContext_GetGroupIdAtIndex(SettingsContextRef context, size_t index) {
  const Dictionary* group = _GroupAtIndex(context, index);
  return group ? _GroupIdOfName(group->get("group")) : kSettingsGroup_None;
}

// Decided at every build: the device's state changes between builds.
static bool SettingsContext_IsGroupVisible(SettingsContextRef context, SettingsGroupId group) {
  BSRef target = SettingsContext_GetTarget(context);
  // A running task overrides the feature table. It also hides kSettingsGroup_None, so a group with
  // an unknown name cannot fail the walk during that time.
  if (target && SettingsContext_TaskRuns(context)) return group == kSettingsGroup_General;
  for (const SettingsGroupFeature& entry : kSettingsGroupFeatures) {
    // An entry with feature 0 sets no condition. The first entry for the group with a real feature
    // decides, and without a target such a group is hidden.
    if (entry.group != group || entry.feature == 0) continue;
    return target && BSHasFeature(target, entry.feature);
  }
  // Groups without a feature condition are shown even when no target is set. An unrecognised name
  // ends up here too: it counts as visible, finds no sections and so makes the walk return
  // kMXPStatus_NotFound.
  return true;
}

// The "sections" of the level's first group whose name maps to the id;
// null for id 0, an id no group has, or a group without the array.
static const Array* SettingsContext_GetSectionsOfGroup(SettingsContextRef context, SettingsGroupId id) {
  if (id == kSettingsGroup_None) return nullptr;
  for (size_t index = 0, count = SettingsContext_GetGroupCount(context); index < count; ++index) {
    const Dictionary* group = _GroupAtIndex(context, index);
    // The first group with the id decides: if its "sections" is missing or of another type, the
    // result is null and no later group is tried.
    if (!group || _GroupIdOfName(group->get("group")) != id) continue;
    const Value* sections = group->get("sections");
    return sections ? sections->asArray() : nullptr;
  }
  return nullptr;
}

// The key must not be null, since it goes straight to strcmp.
bool Settings_IsContainerSetting(const char* key) {
  for (const char* container : kContainerSettingKeys) {
    if (std::strcmp(key, container) == 0) return true;
  }
  return false;
}

namespace {

// A setting entry of the table: a key string, or a dictionary with the key
// under "setting".
MXPStatus _EntryKey(const Value* entry, const String** outKey) {
  // A null entry, a dictionary without "setting" and a key that is not a string all leave the out
  // pointer null and give kMXPStatus_WrongKind.
  const Dictionary* dict = entry ? entry->asDictionary() : nullptr;
  const Value* key = dict ? dict->get("setting") : entry;
  *outKey = key ? key->asString() : nullptr;
  return *outKey ? kMXPStatus_NoError : kMXPStatus_WrongKind;
}

// A missing array and one of the wrong type get different statuses because callers treat them
// differently: kMXPStatus_NotFound lets a nested section be skipped, while kMXPStatus_WrongKind
// also takes away the section around it.
MXPStatus _SectionSettings(const Dictionary* section, const Array** outSettings) {
  const Value* settings = section ? section->get("settings") : nullptr;
  if (!settings) return kMXPStatus_NotFound;
  *outSettings = settings->asArray();
  return *outSettings ? kMXPStatus_NoError : kMXPStatus_WrongKind;
}

// Calls `body` with the id and the sections of each visible group of the
// level, in table order; a visible group without sections ends the walk
// with kMXPStatus_NotFound, a failing body with its status.
template <class Body>
MXPStatus _ForEachVisibleGroup(SettingsContextRef context, Body body) {
  for (size_t index = 0, count = SettingsContext_GetGroupCount(context); index < count; ++index) {
    SettingsGroupId id = SettingsContext_GetGroupIdAtIndex(context, index);
    // Visibility is tested before the sections are looked at, so a hidden group may lack them
    // without failing the walk.
    if (!SettingsContext_IsGroupVisible(context, id)) continue;
    const Array* sections = SettingsContext_GetSectionsOfGroup(context, id);
    if (!sections || sections->empty()) return kMXPStatus_NotFound;
    MXPStatus status = body(id, *sections);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

}  // namespace

// Appends the keys of a table section, each setting's nested keys first.
static MXPStatus Settings_CollectSectionKeys(const Dictionary* section, Array* keys) {
  const Array* settings = nullptr;
  MXPStatus status = _SectionSettings(section, &settings);
  if (status != kMXPStatus_NoError) return status;
  for (const ValuePtr& entry : *settings) {
    const String* key = nullptr;
    // This check also rejects a null entry, which the dereference on the next line relies on.
    if ((status = _EntryKey(entry.get(), &key)) != kMXPStatus_NoError) return status;
    const Dictionary* dict = entry->asDictionary();
    const Value* nested = dict ? dict->get("sections") : nullptr;
    if (nested) {
      const Array* nestedSections = nested->asArray();
      if (!nestedSections) return kMXPStatus_WrongKind;
      // Recursing before the entry's own key is appended gives the nested-first order: an entry A
      // with nested B and C, followed by D, yields B, C, A, D. A nested section without settings
      // fails the whole collection.
      for (const ValuePtr& nestedSection : *nestedSections) {
        status = Settings_CollectSectionKeys(nestedSection->asDictionary(), keys);
        if (status != kMXPStatus_NoError) return status;
      }
    }
    if (!keys->append(_Retained(key))) return kMXPStatus_NoMemory;
  }
  return kMXPStatus_NoError;
}

// Declared ahead because the section and setting builders call each other: a section builds its
// settings, and a setting with nested sections builds those as sections again.
static MXPStatus SettingsContext_CopySectionDict(SettingsContextRef context, const Dictionary* values,
                                          const Dictionary* section, Ref<Dictionary>* outSection);

namespace {

// The more-value sections of a setting entry that yield settings, under
// the setting's key; a setting that only opens them is dropped
// (kMXPStatus_NotFound) when none does.
MXPStatus _AddMoreValueSections(SettingsContextRef context, const Dictionary* values, const Dictionary* entry,
                                const char* key, Dictionary* setting) {
  const Value* nested = entry->get("sections");
  const Array* nestedSections = nested ? nested->asArray() : nullptr;
  // A setting with no nested sections listed is kept as it is, even if its key is a container key;
  // the drop at the end applies only after sections were tried and came out empty.
  if (!nestedSections || nestedSections->empty()) return kMXPStatus_NoError;
  Ref<Array> built = Array::create();
  for (const ValuePtr& nestedSection : *nestedSections) {
    Ref<Dictionary> dict;
    MXPStatus status = SettingsContext_CopySectionDict(context, values, nestedSection->asDictionary(), &dict);
    if (status == kMXPStatus_NotFound) continue;
    // Any other failure is passed up and removes the outer section as well, not just the nested
    // one.
    if (status != kMXPStatus_NoError) return status;
    if (!built->append(dict)) return kMXPStatus_NoMemory;
  }
  // The key is written only for a non-empty array, so a reader that finds it has at least one
  // section to show.
  if (!built->empty()) {
    return setting->set(kSettingsSettingKey_MoreValue_SectionsArray, built) ? kMXPStatus_NoError : kMXPStatus_NoMemory;
  }
  // For example, "dhcpnat.label" whose nested settings all lack values is dropped, while an
  // ordinary setting in the same position stays, without the nested array.
  return Settings_IsContainerSetting(key) ? kMXPStatus_NotFound : kMXPStatus_NoError;
}

// The setting dictionary of one entry before its decoration;
// kMXPStatus_NotFound when it is not shown.
MXPStatus _CopySettingDict(SettingsContextRef context, const Dictionary* values, const Value* entry,
                           Ref<Dictionary>* outSetting) {
  const String* keyString = nullptr;
  MXPStatus status = _EntryKey(entry, &keyString);
  if (status != kMXPStatus_NoError) return status;
  const char* key = keyString->str().c_str();
  // The dictionary holds just the requested keys that had a value, so a key the caller did not ask
  // for is left out here in the same way as one without a value.
  const Value* raw = values->get(keyString->str());
  if (!raw) return kMXPStatus_NotFound;
  ValuePtr value;
  // The status matters to the caller: kMXPStatus_NotFound skips this setting, any other failure
  // drops the section it belongs to.
  if ((status = SettingsContext_CopyPresentationValue(context, key, raw, &value)) != kMXPStatus_NoError) return status;
  Ref<Dictionary> setting = Dictionary::create();
  if (!setting->set(kSettingsSettingKey_Value, value)) return kMXPStatus_NoMemory;
  if (const Dictionary* dict = entry->asDictionary()) {
    if (const Value* subPropertyInfo = dict->get("subPropertyInfo")) {
      if (!setting->set("subPropertyInfo", _Retained(subPropertyInfo))) return kMXPStatus_NoMemory;
    }
    if ((status = _AddMoreValueSections(context, values, dict, key, setting.get())) != kMXPStatus_NoError)
      return status;
  }
  // The section builder reads this key back without a null check, so it has to be set on every
  // successful return.
  if (!setting->set(kSettingsSettingKey_SettingKey, _Retained(keyString))) return kMXPStatus_NoMemory;
  *outSetting = std::move(setting);
  return kMXPStatus_NoError;
}

}  // namespace

static MXPStatus SettingsContext_CopySectionDict(SettingsContextRef context, const Dictionary* values,
                                          const Dictionary* section, Ref<Dictionary>* outSection) {
  const Array* entries = nullptr;
  MXPStatus status = _SectionSettings(section, &entries);
  if (status != kMXPStatus_NoError) return status;
  Ref<Array> settings = Array::create();
  for (const ValuePtr& entry : *entries) {
    Ref<Dictionary> setting;
    status = _CopySettingDict(context, values, entry.get(), &setting);
    if (status == kMXPStatus_NotFound) continue;
    if (status != kMXPStatus_NoError) return status;
    const char* key = setting->get(kSettingsSettingKey_SettingKey)->asString()->str().c_str();
    // Decoration comes last, when the value, the nested sections and the key are already in the
    // dictionary it receives.
    if ((status = SettingsContext_DecorateSettingDict(context, values, key, setting.get())) != kMXPStatus_NoError) {
      // The section goes with it: say which key took it away.
      WB_LOG(settings_protocol, kLogLevelError, "### decorating setting %s: %d\n", key, status);
      return status;
    }
    if (!settings->append(setting)) return kMXPStatus_NoMemory;
  }
  // An empty section reports kMXPStatus_NotFound, which is how emptiness travels upwards: a nested
  // section disappears from its setting, and a container setting may then disappear from its own
  // section.
  if (settings->empty()) return kMXPStatus_NotFound;
  Ref<Dictionary> dict = Dictionary::create();
  if (!dict->set(kSettingsSectionKey_SettingsArray, settings)) return kMXPStatus_NoMemory;
  // Header and footer are optional and are copied only when the table has them, so a section
  // without either holds just its settings array.
  for (auto [from, to] : {std::pair{"header", kSettingsSectionKey_HeaderKey}, {"footer", kSettingsSectionKey_FooterKey}}) {
    const Value* text = section->get(from);
    if (text && !dict->set(to, _Retained(text))) return kMXPStatus_NoMemory;
  }
  *outSection = std::move(dict);
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_CopyAllSettingKeys(SettingsContextRef context, Ref<Array>* outKeys) {
  if (!context || !outKeys) return kMXPStatus_BadArgument;
  Ref<Array> keys = Array::create();
  // This pass is strict: one malformed section at any depth fails the call, and the out argument
  // is left untouched.
  MXPStatus status = _ForEachVisibleGroup(context, [&](SettingsGroupId, const Array& sections) {
    for (const ValuePtr& section : sections) {
      MXPStatus collected = Settings_CollectSectionKeys(section->asDictionary(), keys.get());
      if (collected != kMXPStatus_NoError) return collected;
    }
    return kMXPStatus_NoError;
  });
  if (status != kMXPStatus_NoError) return status;
  if (keys->empty()) return kMXPStatus_NotFound;
  *outKeys = std::move(keys);
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_CopySettingsForKeys(SettingsContextRef context, const Array* keys,
                                              Ref<Dictionary>* outSettings) {
  if (!context || !keys || !outSettings) return kMXPStatus_BadArgument;
  if (keys->empty()) return kMXPStatus_NotFound;
  // Each key is read once; nested sections look their values up here too.
  Ref<Dictionary> values = Dictionary::create();
  for (const ValuePtr& key : *keys) {
    const String* string = key->asString();
    if (!string || values->contains(string->str())) continue;
    ValuePtr raw;
    // A failed read counts as no value, even if a value came back along with the status.
    if (SettingsContext_CopyRawValueForSettingKey(context, string->str().c_str(), &raw) != kMXPStatus_NoError || !raw)
      continue;
    if (!values->set(string->str(), raw)) return kMXPStatus_NoMemory;
  }
  if (values->empty()) return kMXPStatus_NotFound;

  Ref<Array> groups = Array::create();
  MXPStatus status = _ForEachVisibleGroup(context, [&](SettingsGroupId id, const Array& sections) {
    Ref<Array> built = Array::create();
    for (const ValuePtr& section : sections) {
      Ref<Dictionary> dict;
      // Unlike the key collection, the build drops a failing section whatever its status and goes
      // on with the next one.
      if (SettingsContext_CopySectionDict(context, values.get(), section->asDictionary(), &dict) != kMXPStatus_NoError)
        continue;
      if (!built->append(dict)) return kMXPStatus_NoMemory;
    }
    // A group whose sections all dropped out is omitted without ending the walk, which is why the
    // groups array can end up empty.
    if (built->empty()) return kMXPStatus_NoError;
    Ref<Dictionary> group = Dictionary::create();
    if (!group->set(kSettingsGroupKey_SectionsArray, built) || !group->set(kSettingsGroupKey_Group, MakeNumber(id)) ||
        !groups->append(group))
      return kMXPStatus_NoMemory;
    return kMXPStatus_NoError;
  });
  if (status != kMXPStatus_NoError) return status;
  Ref<Dictionary> settings = Dictionary::create();
  if (!settings->set(kSettingsKey_GroupsArray, groups) ||
      !settings->set(kSettingsKey_Level, MakeNumber(SettingsContext_GetLevel(context))))
    return kMXPStatus_NoMemory;
  *outSettings = std::move(settings);
  return kMXPStatus_NoError;
}

// Since the strict key pass runs first, a section without settings fails this call although the
// build alone would merely leave it out. A null out argument is caught by the second call, after
// the keys were collected.
MXPStatus SettingsContext_CopyAllSettings(SettingsContextRef context, Ref<Dictionary>* outSettings) {
  Ref<Array> keys;
  MXPStatus status = SettingsContext_CopyAllSettingKeys(context, &keys);
  if (status != kMXPStatus_NoError) return status;
  return SettingsContext_CopySettingsForKeys(context, keys.get(), outSettings);
}
