/*
 * Decides which optional tabs a device gets. The disk and audio rules share one search through the
 * settings' groups array, while the network and summary rules need only the values passed in.
 */
#include "document/core/document_tabs.h"

#include "settings/settings_screens.h"
#include "settings/settings_table.h"

bool DocumentTabs_SettingsHaveGroup(const wb::Dictionary* settings, uint32_t group) {
  const wb::Value* value = settings != nullptr ? settings->get(kSettingsKey_GroupsArray) : nullptr;
  const wb::Array* groups = value != nullptr ? value->asArray() : nullptr;
  if (groups == nullptr) return false;
  for (const wb::ValuePtr& entry : *groups) {
    // An entry that is no dictionary, or has no group number, is skipped and does not end the
    // search.
    const wb::Dictionary* groupDict = entry->asDictionary();
    const wb::Value* number = groupDict != nullptr ? groupDict->get(kSettingsGroupKey_Group) : nullptr;
    if (number != nullptr && number->asNumber() != nullptr && number->asNumber()->int64Value() == group) return true;
  }
  return false;
}

bool DocumentTabs_ShouldShowDisks(const wb::Dictionary* settings) {
  return DocumentTabs_SettingsHaveGroup(settings, kSettingsGroup_Disk);
}

bool DocumentTabs_ShouldShowSonacast(const wb::Dictionary* settings) {
  return DocumentTabs_SettingsHaveGroup(settings, kSettingsGroup_Audio);
}

bool DocumentTabs_ShouldShowNetwork(int64_t networkMode, int32_t ethernetPortCount) {
  if (networkMode == kNetworkMode_Join) return false;
  // With the radios off only a count of exactly one hides the tab; mode 3 with two ports or none
  // still shows it.
  return !(networkMode == kNetworkMode_WirelessOff && ethernetPortCount == 1);
}

bool DocumentTabs_ShouldShowSummary(bool displayedAsASheet, bool isUnconfigured) {
  return !displayedAsASheet || isUnconfigured;
}
