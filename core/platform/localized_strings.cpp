#include "core/platform/localized_strings.h"

#include "core/log/log.h"
#include "core/platform/product_data_service.h"
#include "core/values/property_list_file.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

WB_LOG_CATEGORY_DEFINE(localized_strings, "localized_strings", kLogLevelOff, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

struct StringTables {
  std::mutex mutex;
  std::string folder = WB_DEFAULT_RESOURCE_FOLDER;        // guarded by mutex
  std::map<std::string, Ref<Dictionary>> tables;          // guarded by mutex; null for a table that cannot be read
};

StringTables& _StringTables() {
  static StringTables* tables = new StringTables;  // never freed: any thread may read until exit
  return *tables;
}

Ref<Dictionary> _StringTables_Get(const std::string& name) {
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  auto found = tables.tables.find(name);
  if (found != tables.tables.end()) return found->second;
  std::string path = tables.folder + "/strings/" + name + ".plist";
  wb::ValuePtr value;
  MXPStatus status = CFPropertyListReadFromFile(path.c_str(), wb::Mutability::Immutable, &value);
  Ref<Dictionary> table;
  if (status == kMXPStatus_NoError && value && value->asDictionary()) {
    table = Ref<Dictionary>::retain(value->asDictionary());
  } else {
    WB_LOG(localized_strings, kLogLevelWarning, "### string table %s unreadable: %d\n", name.c_str(), status);
  }
  tables.tables.emplace(name, table);
  return table;
}

// The table's text, or null.
Ref<String> _StringTables_Lookup(const char* key, const char* table) {
  if (!key || !table) return nullptr;
  Ref<Dictionary> strings = _StringTables_Get(table);
  const wb::Value* value = strings ? strings->get(key) : nullptr;
  return value && value->asString() ? Ref<String>::retain(const_cast<String*>(value->asString())) : nullptr;
}

}  // namespace

void LocString_SetResourceFolder(const char* path) {
  if (!path) return;
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.folder = path;
  tables.tables.clear();
}

Ref<String> LocString_FromTable(const char* key, const char* table) {
  if (Ref<String> text = _StringTables_Lookup(key, table)) return text;
  return String::create(key ? key : "");
}

Ref<String> LocString_SettingValueName(const char* settingKey, unsigned long value) {
  if (!settingKey) return String::create("");
  char key[64];
  snprintf(key, sizeof(key), "%s.%lu", settingKey, value);
  if (Ref<String> text = _StringTables_Lookup(key, "WaveboxSettings")) return text;
  if (Ref<String> text = _StringTables_Lookup(key, "GuestNetwork")) return text;
  return String::create("");
}

Ref<String> ProductName_CopyLocalized(uint32_t productID, int32_t deviceKind, bool isLong) {
  const char* code = isLong ? "syWV" : "bsSP";
  Ref<String> name;
  if (deviceKind != 3 && deviceKind != 4) name = LocString_SettingValueName(code, productID);
  if (!name || name->empty()) {
    const char* bundleKey = isLong ? "longProductName" : "shortProductName";
    name = ProductDataService_CopyBundleString(productID, bundleKey);
    if (name && name->view() == bundleKey) name.reset();
  }
  if (name && !name->empty()) return name;
  if (deviceKind == 2) {
    return LocString_FromTable(isLong ? "longGenericSonacastDeviceName" : "shortGenericSonacastDeviceName",
                               "WaveboxSettings");
  }
  return LocString_SettingValueName(code, 0);
}

Ref<String> ProductName_CopyLong(uint32_t productID, int32_t deviceKind) {
  return ProductName_CopyLocalized(productID, deviceKind, true);
}
