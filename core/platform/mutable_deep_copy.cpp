/*
 * Copies a dictionary in two passes: a recursive walk first refuses sources with a non-string key
 * or excessive nesting, then the value layer makes the mutable copy. Refusals and copy failures
 * are logged and give null, while a null source gives null silently.
 */
#include "core/platform/mutable_deep_copy.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(mutable_deep_copy, "mutable_deep_copy", kLogLevelOff, 0);

// Deeper nesting than any property-list file may hold means a container that
// holds itself.
static constexpr int kMaxDepth = 512;

// XML property lists allow only string keys; the value model allows more.
static bool _HasOnlyStringKeys(const wb::Value* value, int depth) {
  // The root counts as depth 0, so this also ends the recursion for a container that holds itself.
  if (depth > kMaxDepth) return false;
  if (const wb::Dictionary* dictionary = value->asDictionary()) {
    for (const auto& entry : *dictionary) {
      if (!entry.key->isString() || !_HasOnlyStringKeys(entry.value.get(), depth + 1)) return false;
    }
  } else if (const wb::Array* array = value->asArray()) {
    for (const auto& item : *array) {
      if (!_HasOnlyStringKeys(item.get(), depth + 1)) return false;
    }
  }
  return true;
}

wb::Ref<wb::Dictionary> mutableCopyDeep(const wb::Dictionary* dictionary) {
  if (!dictionary) return nullptr;
  if (!_HasOnlyStringKeys(dictionary, 0)) {
    WB_LOG(mutable_deep_copy, kLogLevelError, "### deep copy: not a property list (a key is not a string, or too deep)\n");
    return nullptr;
  }
  wb::ValuePtr copy = wb::ValueDeepCopy(dictionary, wb::Mutability::MutableContainersAndLeaves);
  if (!copy || !copy->isDictionary()) {
    WB_LOG(mutable_deep_copy, kLogLevelError, "### deep copy failed\n");
    return nullptr;
  }
  // leak() gives up the pointer's reference and adopt() takes it over, so the count stays balanced
  // across the change of type.
  return wb::Ref<wb::Dictionary>::adopt(copy.leak()->asDictionary());
}
