/*
 * Finds the tab for a setting or problem code by loading a property list from the resource folder
 * and looking the code up as text. Nothing is cached, so each look-up reads and parses the file
 * again. A failure ends in null or an empty string.
 */
#include "document/core/settings_to_tabs.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "host/values/xml_plist.h"

#include <fstream>
#include <iterator>
#include <vector>

WB_LOG_CATEGORY_DEFINE(settings_to_tabs, "settings_to_tabs", kLogLevelNotice, 0);

wb::Ref<wb::Dictionary> SettingsToTabs_Copy() {
  wb::Ref<wb::String> folder = LocString_CopyResourceFolder();
  // Without a folder the result is null and nothing is logged, unlike the two failures below.
  if (!folder) return nullptr;
  const std::string path = folder->str() + "/" + kSettingsToTabsResource;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    WB_LOG(settings_to_tabs, kLogLevelError, "### no settings-to-tabs table at %s", path.c_str());
    return nullptr;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  wb::ValuePtr table;
  const MXPStatus status = PropertyList_ReadXML(bytes, wb::Mutability::Immutable, &table);
  if (status != kMXPStatus_NoError || !table || !table->isDictionary()) {
    WB_LOG(settings_to_tabs, kLogLevelError, "### settings-to-tabs table unreadable: %d", status);
    return nullptr;
  }
  // Takes its own reference for the caller, since the local value lets go of the table on return.
  return wb::Ref<wb::Dictionary>::retain(table->asDictionary());
}

std::string SettingsToTabs_TabForCode(uint32_t code) {
  wb::Ref<wb::Dictionary> table = SettingsToTabs_Copy();
  wb::Ref<wb::String> key = FourCCToNSString(code);
  const wb::Value* entry = table && key ? table->get(key->view()) : nullptr;
  const wb::Dictionary* entryDict = entry != nullptr ? entry->asDictionary() : nullptr;
  const wb::Value* tab = entryDict != nullptr ? entryDict->get("tab") : nullptr;
  return tab != nullptr && tab->asString() != nullptr ? tab->asString()->str() : std::string();
}
