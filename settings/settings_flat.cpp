/*
 * Collapses nested groups, sections and settings into one dictionary by walking them depth first.
 * Both entry points fill a private dictionary through the same recursive helper and pass it on
 * through a final step that turns an empty result into not found. Because later writes replace
 * earlier ones, the order of the walk decides which value a repeated key keeps.
 */
#include "settings/settings_flat.h"

#include "core/values/cf_typed_value.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

MXPStatus _ReadArray(const Value* container, const char* key, Array** outArray) {
  return CFDictionaryGetTypedValue(container, outArray, "%ks:CFArray", key);
}

// Adds the settings of the sections to `flat`, later entries replacing
// earlier ones; sections without settings add nothing.
MXPStatus _FlattenInto(const Array* sections, bool includeMoreValues, Dictionary* flat) {
  // The first failed read stops the walk at once; entries already added stay in `flat`, which is
  // why callers pass a dictionary of their own and drop it on failure.
  for (const wb::ValuePtr& section : sections->items()) {
    Array* settings = nullptr;
    MXPStatus status = _ReadArray(section.get(), kSettingsSectionKey_SettingsArray, &settings);
    if (status != kMXPStatus_NoError) return status;
    for (const wb::ValuePtr& setting : settings->items()) {
      Value* key = nullptr;
      Value* value = nullptr;
      status = CFDictionaryGetTypedValue(setting.get(), &key, "%ks:CFString", kSettingsSettingKey_SettingKey);
      if (status == kMXPStatus_NoError) status = CFDictionaryGetTypedValue(setting.get(), &value, "%ks", kSettingsSettingKey_Value);
      if (status != kMXPStatus_NoError) return status;
      // The setting is stored before its page is walked, so a page value for the same key wins:
      // "raCh" 1 at the top, then 36 on a later page, ends as 36.
      if (!flat->set(Ref<Value>::retain(key), Ref<Value>::retain(value))) return kMXPStatus_NoMemory;
      // The presence test keeps the page optional; reading it straight away would turn every
      // setting without a page into a failure.
      if (!includeMoreValues || !setting->asDictionary()->contains(kSettingsSettingKey_MoreValue_SectionsArray)) continue;
      Array* more = nullptr;
      status = _ReadArray(setting.get(), kSettingsSettingKey_MoreValue_SectionsArray, &more);
      if (status == kMXPStatus_NoError) status = _FlattenInto(more, includeMoreValues, flat);
      if (status != kMXPStatus_NoError) return status;
    }
  }
  return kMXPStatus_NoError;
}

// Takes over the caller's reference and touches `outFlat` only when there is at least one entry.
MXPStatus _Hand(Ref<Dictionary> flat, Ref<Dictionary>* outFlat) {
  if (flat->count() == 0) return kMXPStatus_NotFound;
  *outFlat = std::move(flat);
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus Settings_FlattenSections(const Array* sections, bool includeMoreValues, Ref<Dictionary>* outFlat) {
  if (!sections || !outFlat) return kMXPStatus_BadArgument;
  Ref<Dictionary> flat = Dictionary::create();
  if (!flat) return kMXPStatus_NoMemory;
  const MXPStatus status = _FlattenInto(sections, includeMoreValues, flat.get());
  return status != kMXPStatus_NoError ? status : _Hand(std::move(flat), outFlat);
}

MXPStatus Settings_CopyFlatSettingsDict(const Dictionary* settings, bool includeMoreValues, Ref<Dictionary>* outFlat) {
  if (!settings || !outFlat) return kMXPStatus_BadArgument;
  Ref<Dictionary> flat = Dictionary::create();
  if (!flat) return kMXPStatus_NoMemory;
  MXPStatus status = kMXPStatus_NoError;
  if (settings->contains(kSettingsKey_GroupsArray)) {
    Array* groups = nullptr;
    status = _ReadArray(settings, kSettingsKey_GroupsArray, &groups);
    // The status is tested before the count, so `groups` is not used after a failed read.
    for (size_t i = 0; status == kMXPStatus_NoError && i < groups->count(); ++i) {
      Array* sections = nullptr;
      status = _ReadArray(groups->at(i), kSettingsGroupKey_SectionsArray, &sections);
      if (status == kMXPStatus_NoError) status = _FlattenInto(sections, includeMoreValues, flat.get());
    }
  } else {
    // One setting: the flat form of its more-value page.
    Array* more = nullptr;
    // The setting's own key and value are not added. Its page is read even when
    // `includeMoreValues` is false; the flag then governs only pages nested below it.
    status = _ReadArray(settings, kSettingsSettingKey_MoreValue_SectionsArray, &more);
    if (status == kMXPStatus_NoError) status = _FlattenInto(more, includeMoreValues, flat.get());
  }
  return status != kMXPStatus_NoError ? status : _Hand(std::move(flat), outFlat);
}
