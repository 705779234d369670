/*
 * Loads the settings table from the resource folder into one slot per process and looks up the
 * dictionary of a device kind and level. SettingsProtocol_Initialize fills the slot,
 * SettingsProtocol_CopyTable shares it by reference and SettingsProtocol_Finalize empties it, all
 * under one mutex. Lookups take no lock: they read the immutable table they are given or the one
 * their context holds, so emptying the slot does not disturb them.
 */
#include "settings/settings_table.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "core/values/property_list_file.h"
#include "settings/settings_context_internal.h"

#include <mutex>
#include <string>
#include <string_view>

// Failures are shown by default: without its table every settings screen is empty.
WB_LOG_CATEGORY_DEFINE(settings_protocol, "settings_protocol", kLogLevelError, 0);

using wb::Dictionary;
using wb::Ref;

namespace {

struct ProcessTable {
  std::mutex mutex;
  Ref<Dictionary> table;  // guarded by mutex; immutable once loaded
};

ProcessTable& _ProcessTable() {
  static ProcessTable* table = new ProcessTable;  // never freed: contexts may be made until exit
  return *table;
}

Ref<Dictionary> _SettingsTable_Read(const std::string& path) {
  wb::ValuePtr value;
  MXPStatus status = CFPropertyListReadFromFile(path.c_str(), wb::Mutability::Immutable, &value);
  if (status == kMXPStatus_NoError && !(value && value->asDictionary())) status = kMXPStatus_WrongKind;
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelError, "### settings table %s unreadable: %d\n", path.c_str(), status);
    return nullptr;
  }
  // The CFB0 reader makes mutable containers; the table is shared between threads.
  if (value->isMutable()) value = wb::ValueDeepCopy(value.get(), wb::Mutability::Immutable);
  return Ref<Dictionary>::retain(value->asDictionary());
}

const char* _SettingsTable_KindName(uint32_t deviceKind) {
  for (const SettingsDeviceKindName& row : kSettingsDeviceKindNames) {
    if (row.kind == deviceKind) return row.name;
  }
  return nullptr;
}

}  // namespace

void SettingsProtocol_Initialize() {
  ProcessTable& process = _ProcessTable();
  std::lock_guard<std::mutex> lock(process.mutex);
  // Repeated calls keep the first table. A failed read leaves the slot null, so a later call tries
  // again.
  if (process.table) return;
  process.table = _SettingsTable_Read(LocString_CopyResourceFolder()->str() + "/" + kSettingsTable_ResourceFile);
}

void SettingsProtocol_Finalize() {
  // Declared before the lock and so destroyed after it: if this is the last reference, the table
  // is freed with the mutex already released.
  Ref<Dictionary> dropped;
  ProcessTable& process = _ProcessTable();
  std::lock_guard<std::mutex> lock(process.mutex);
  dropped.swap(process.table);
}

Ref<Dictionary> SettingsProtocol_CopyTable() {
  ProcessTable& process = _ProcessTable();
  std::lock_guard<std::mutex> lock(process.mutex);
  return process.table;
}

const Dictionary* SettingsTable_FindLevel(const Dictionary* table, uint32_t deviceKind, uint32_t level) {
  const char* kindName = _SettingsTable_KindName(deviceKind);
  if (!table || !kindName) return nullptr;
  const wb::Array* levels = nullptr;
  // For the kind name "baseStation" the path becomes "baseStation.levels".
  if (CFDictionaryGetTypedValue(table, &levels, "%ks.levels:CFArray", kindName) != kMXPStatus_NoError) return nullptr;
  for (const wb::ValuePtr& element : levels->items()) {
    const Dictionary* entry = element->asDictionary();
    const wb::Value* id = entry ? entry->get("levelId") : nullptr;
    int64_t levelId = 0;
    // An entry without a usable id ends the search, even if a later entry would match.
    if (!id || !id->asNumber() || !id->asNumber()->exactInt64(&levelId)) return nullptr;
    if (levelId == static_cast<int64_t>(level)) return entry;
  }
  return nullptr;
}

const Dictionary* SettingsTable_GetLevelDict(SettingsContextRef context, uint32_t level) {
  if (!context) return nullptr;
  return SettingsTable_FindLevel(context->table.get(), context->deviceKind, level);
}
