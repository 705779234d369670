/*
 * Converts plain C values into property-list values and stores them in a dictionary, or copies one
 * dictionary's pairs into another. Each function that stores first passes its destination through
 * _CheckDestination, then checks its own input, and only then calls set, so a refused call leaves
 * the dictionary as it was. Failures are logged with the key and returned as a status.
 */
#include "core/values/cf_dictionary_set.h"

#include "core/log/log.h"
#include "host/values/utf8.h"

#include <cstring>

WB_LOG_CATEGORY_DEFINE(cf_dictionary_set, "CFDictionarySet", kLogLevelOff, 0);

// Success is zero, which lets callers return early with a single if. The key is logged with an
// explicit length because a string_view need not end in a NUL.
static MXPStatus _CheckDestination(const wb::Dictionary* dictionary, std::string_view key) {
  if (!dictionary) {
    WB_LOG(cf_dictionary_set, kLogLevelError, "### set '%.*s': no dictionary\n", (int)key.size(), key.data());
    return kMXPStatus_BadArgument;
  }
  if (!dictionary->isMutable()) {
    WB_LOG(cf_dictionary_set, kLogLevelError, "### set '%.*s': immutable dictionary\n", (int)key.size(), key.data());
    return kMXPStatus_WrongKind;
  }
  return kMXPStatus_NoError;
}

MXPStatus CFDictionarySetCString(wb::Dictionary* dictionary, std::string_view key, const char* utf8,
                                 ptrdiff_t length) {
  if (MXPStatus status = _CheckDestination(dictionary, key)) return status;
  // Null text is refused even with length 0, unlike null bytes in CFDictionarySetData. Of the
  // negative lengths only -1 has a meaning.
  if (!utf8 || length < -1) {
    WB_LOG(cf_dictionary_set, kLogLevelError, "### set '%.*s': no text\n", (int)key.size(), key.data());
    return kMXPStatus_ConversionFailed;
  }
  const size_t size = length == -1 ? std::strlen(utf8) : static_cast<size_t>(length);
  // Only the first size bytes are checked, so a length that cuts a multi-byte character in half is
  // refused.
  if (!UTF8_IsValid(utf8, size)) {
    WB_LOG(cf_dictionary_set, kLogLevelError, "### set '%.*s': text is not UTF-8\n", (int)key.size(), key.data());
    return kMXPStatus_ConversionFailed;
  }
  dictionary->set(key, wb::String::create(std::string_view(utf8, size)));
  return kMXPStatus_NoError;
}

MXPStatus CFDictionarySetData(wb::Dictionary* dictionary, std::string_view key, const void* bytes, size_t length) {
  if (MXPStatus status = _CheckDestination(dictionary, key)) return status;
  // Null with length 0 passes and stores empty data.
  if (!bytes && length) {
    WB_LOG(cf_dictionary_set, kLogLevelError, "### set '%.*s': no bytes\n", (int)key.size(), key.data());
    return kMXPStatus_ConversionFailed;
  }
  dictionary->set(key, wb::Data::create(bytes, length));
  return kMXPStatus_NoError;
}

MXPStatus CFDictionarySetInt64(wb::Dictionary* dictionary, std::string_view key, int64_t value) {
  if (MXPStatus status = _CheckDestination(dictionary, key)) return status;
  dictionary->set(key, CFNumberCreateInt64(value));
  return kMXPStatus_NoError;
}

wb::Ref<wb::Number> CFNumberCreateInt64(int64_t value) { return wb::Number::create(value); }

MXPStatus CFDictionaryMergeDictionary(wb::Dictionary* destination, const wb::Dictionary* source) {
  if (MXPStatus status = _CheckDestination(destination, "(merge)")) return status;
  // A dictionary merged into itself is unchanged, and its entries must not be
  // walked while they are replaced.
  if (!source || source == destination) return kMXPStatus_NoError;
  // The sum is an upper bound, as shared keys are replaced rather than added: {a,b} merged with
  // {b,c} reserves 4 and ends with 3.
  destination->reserve(destination->count() + source->count());
  for (const wb::Dictionary::Entry& entry : *source) destination->set(entry.key, entry.value);
  return kMXPStatus_NoError;
}
