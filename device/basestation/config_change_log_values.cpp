/*
 * Picks one record of a change log and flattens it into a plain key and value dictionary. The
 * "Unchanged" values go in first, then the header key, then the "Current" values, so a later step
 * overwrites an earlier one on the same key. Null parents and values of another kind pass through
 * _DictionaryAt as null, so the record choice needs no checks of its own.
 */
#include "device/basestation/config_change_log_values.h"

#include "core/values/cf_dictionary_set.h"
#include "core/values/cf_typed_value.h"

namespace {

const wb::Dictionary* _DictionaryAt(const wb::Dictionary* parent, const char* key) {
  const wb::Value* value = parent ? parent->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

}  // namespace

wb::Ref<wb::Dictionary> ConfigChangeLog_CopyCurrentValues(const wb::Dictionary& log) {
  wb::Ref<wb::Dictionary> result = wb::Dictionary::create();
  if (!result) return nullptr;
  int64_t version = 0;
  // A missing or unreadable version counts as 0, the legacy layout.
  if (CFGetInt64(log.get("Version"), &version) != kMXPStatus_NoError) version = 0;
  const wb::Dictionary* record = &log;
  // Even below version 2, a log lacking either top-level dictionary falls back to the first of its
  // "Configurations".
  if (version >= 2 || !_DictionaryAt(record, "Changed") || !_DictionaryAt(record, "Unchanged")) {
    const wb::Value* list = log.get("Configurations");
    const wb::Array* configurations = list ? list->asArray() : nullptr;
    const wb::Value* first = configurations ? configurations->at(0) : nullptr;
    record = first ? first->asDictionary() : nullptr;
  }
  const wb::Dictionary* changed = _DictionaryAt(record, "Changed");
  const wb::Dictionary* unchanged = _DictionaryAt(record, "Unchanged");
  if (!changed || !unchanged) return result;
  if (CFDictionaryMergeDictionary(result.get(), unchanged) != kMXPStatus_NoError) return result;
  if (!result->set("VANTO-CONFIG", wb::MakeString(""))) return nullptr;
  for (const wb::Dictionary::Entry& entry : *changed) {
    const wb::Dictionary* change = entry.value->asDictionary();
    // An entry that is no dictionary, or has no "Current", adds nothing.
    const wb::Value* current = change ? change->get("Current") : nullptr;
    if (current && !result->set(entry.key, wb::ValuePtr::retain(const_cast<wb::Value*>(current)))) return nullptr;
  }
  return result;
}
