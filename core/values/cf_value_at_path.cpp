/*
 * Changes one value inside nested containers by walking a dotted path. CFSetValueAtPath checks its
 * arguments and turns allocation failures into a status; _SetValueAtPath then passes each segment
 * that ends in a dot to _Enter, which moves the current container one level down. What follows the
 * last dot goes to the dictionary or array setter, depending on the container reached. The latest
 * array index travels along, because a removal with an empty last segment needs it. Nothing is
 * rolled back when a later step fails.
 */
#include "core/values/cf_value_at_path.h"

#include "core/log/log.h"
#include "core/text/scanf_ext.h"
#include "host/values/utf8.h"

#include <cstring>
#include <new>
#include <string_view>

WB_LOG_CATEGORY_DEFINE(cf_value_at_path, "CFValueAtPath", kLogLevelOff, 0);

using wb::Value;

namespace {

// "[n]" exactly, n as "%i" reads it.
MXPStatus _ParseIndex(std::string_view segment, int* outIndex) {
  int index = 0;
  // Stays -1 unless the scan gets past the closing bracket, so "[1" is refused although its number
  // was read. For "[1]x" it becomes 3 against a size of 4.
  int consumed = -1;
  if (SNScanFExt(segment.data(), segment.size(), "[%i]%n", &index, &consumed) != 1 ||
      consumed != static_cast<int>(segment.size())) {
    return kMXPStatus_UnsupportedFormat;
  }
  *outIndex = index;
  return kMXPStatus_NoError;
}

MXPStatus _CheckIndex(const wb::Array& array, int index) {
  // Negative numbers pass the parser and are refused here. An empty array has no valid index.
  if (index < 0 || static_cast<size_t>(index) >= array.count()) return kMXPStatus_OutOfRange;
  return kMXPStatus_NoError;
}

// Moves one level down; on failure neither *current nor *lastIndex changes. A key step leaves
// *lastIndex alone, so it keeps the latest index from anywhere earlier in the path.
MXPStatus _Enter(Value** current, std::string_view segment, int* lastIndex) {
  if (segment.starts_with('[')) {
    wb::Array* array = (*current)->asArray();
    int index;
    if (MXPStatus status = _ParseIndex(segment, &index)) return status;
    // Tested after parsing, so a malformed index reports its syntax even when the container is no
    // array.
    if (!array) return kMXPStatus_WrongKind;
    if (MXPStatus status = _CheckIndex(*array, index)) return status;
    *lastIndex = index;
    *current = array->at(static_cast<size_t>(index));
    return kMXPStatus_NoError;
  }
  wb::Dictionary* dictionary = (*current)->asDictionary();
  if (!dictionary) return kMXPStatus_WrongKind;
  if (!UTF8_IsValid(segment)) return kMXPStatus_ConversionFailed;
  // An existing child is entered whatever its kind and is not replaced; if it is a number, the
  // next step fails with WrongKind.
  if (Value* child = dictionary->get(segment)) {
    *current = child;
    return kMXPStatus_NoError;
  }
  auto created = wb::Dictionary::create();
  // Taken before the move empties created; the dictionary's reference then keeps the new child
  // alive.
  Value* raw = created.get();
  if (!dictionary->set(segment, std::move(created))) return kMXPStatus_WrongKind;
  *current = raw;
  return kMXPStatus_NoError;
}

// A last segment such as "[0]" is an ordinary key here, unlike in _Enter.
MXPStatus _SetInDictionary(wb::Dictionary* dictionary, std::string_view key, Value* value) {
  if (key.empty()) return kMXPStatus_UnsupportedFormat;
  // The results of set and remove below are not looked at, so an immutable dictionary has to be
  // caught first.
  if (!dictionary->isMutable()) return kMXPStatus_WrongKind;
  if (!UTF8_IsValid(key)) return kMXPStatus_ConversionFailed;
  if (value) dictionary->set(key, wb::ValuePtr::retain(value));
  else dictionary->remove(key);
  return kMXPStatus_NoError;
}

MXPStatus _SetInArray(wb::Array* array, std::string_view segment, int lastIndex, Value* value) {
  if (!array->isMutable()) return kMXPStatus_WrongKind;
  if (segment.empty()) {
    if (value) {
      array->append(wb::ValuePtr::retain(value));
      return kMXPStatus_NoError;
    }
    // No index was passed on the way, as in "list.", so there is no element to name.
    if (lastIndex < 0) return kMXPStatus_UnsupportedFormat;
    if (MXPStatus status = _CheckIndex(*array, lastIndex)) return status;
    // Removes from the array the path ended in, not from its parent: for "list.[2]." it is element
    // 2 of the array found at list[2].
    array->remove(static_cast<size_t>(lastIndex));
    return kMXPStatus_NoError;
  }
  if (!segment.starts_with('[')) return kMXPStatus_UnsupportedFormat;
  int index;
  if (MXPStatus status = _ParseIndex(segment, &index)) return status;
  if (MXPStatus status = _CheckIndex(*array, index)) return status;
  if (value) array->set(static_cast<size_t>(index), wb::ValuePtr::retain(value));
  else array->remove(static_cast<size_t>(index));
  return kMXPStatus_NoError;
}

MXPStatus _SetValueAtPath(Value* root, std::string_view path, Value* value) {
  Value* current = root;
  int lastIndex = -1;
  size_t start = 0;
  // "list.[1].x" enters "list" and "[1]" and leaves "x" as the last segment. A path without dots
  // skips the loop.
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', start)) {
    if (MXPStatus status = _Enter(&current, path.substr(start, dot - start), &lastIndex)) return status;
    start = dot + 1;
  }
  // After a trailing dot, start equals the path's length, and substr then gives an empty segment.
  const std::string_view last = path.substr(start);
  if (wb::Dictionary* dictionary = current->asDictionary()) return _SetInDictionary(dictionary, last, value);
  if (wb::Array* array = current->asArray()) return _SetInArray(array, last, lastIndex, value);
  return kMXPStatus_WrongKind;
}

}  // namespace

MXPStatus CFSetValueAtPath(Value* root, const char* path, Value* value) {
  if (!root || !path) {
    WB_LOG(cf_value_at_path, kLogLevelError, "### set at path: no %s\n", root ? "path" : "root");
    return kMXPStatus_BadArgument;
  }
  MXPStatus status;
  try {
    status = _SetValueAtPath(root, path, value);
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status) WB_LOG(cf_value_at_path, kLogLevelError, "### set at path '%s': %d\n", path, status);
  return status;
}
