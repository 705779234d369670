/*
 * Reads loosely typed report and record values without failing on a missing or mistyped one. The
 * readers return an empty or fallback result, and a value of the wrong type is also logged, so
 * callers need no type checks of their own.
 */
#include "topology/engine/topo_discovery_lifecycle_internal.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_EXTERN(topo_misc);

std::string TopoLifecycle_Text(const wb::Value* value) {
  if (!value) return std::string();
  if (const wb::String* text = value->asString()) return text->str();
  WB_LOG(topo_misc, kLogLevelWarning, "### device value of another type where text belongs, skipped\n");
  return std::string();
}

// Looks at the top level only; an raMA inside the TXT data is not found.
std::string TopoLifecycle_RecordKey(const wb::Dictionary* record) {
  return record ? TopoLifecycle_Text(record->get("raMA")) : std::string();
}

std::string TopoLifecycle_RecordName(const wb::Dictionary* record) {
  return record ? TopoLifecycle_Text(record->get("name")) : std::string();
}

// The result points into params and holds no reference, so params must outlive its use.
const wb::Dictionary* TopoLifecycle_Dictionary(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  if (!value) return nullptr;
  if (const wb::Dictionary* dictionary = value->asDictionary()) return dictionary;
  WB_LOG(topo_misc, kLogLevelWarning, "### report value '%s' is no dictionary, skipped\n", key);
  return nullptr;
}

// A number stored as text isn't parsed: with fallback 5, the text "7" gives 5 and a warning.
int64_t TopoLifecycle_Integer(const wb::Dictionary* params, const char* key, int64_t fallback) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  if (!value) return fallback;
  if (const wb::Number* number = value->asNumber()) return number->int64Value();
  WB_LOG(topo_misc, kLogLevelWarning, "### report value '%s' is no number, skipped\n", key);
  return fallback;
}

// The copy is deep, so changes to nested dictionaries don't reach the original either.
wb::Ref<wb::Dictionary> TopoLifecycle_MutableCopy(const wb::Dictionary* record) {
  if (!record) return nullptr;
  wb::ValuePtr copy = wb::ValueDeepCopy(record, wb::Mutability::MutableContainers);
  // Takes its own reference before the local copy gives up its one on return.
  return wb::Ref<wb::Dictionary>::retain(copy->asDictionary());
}
