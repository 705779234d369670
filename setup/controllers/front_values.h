#pragma once
// Typed reads of the dictionaries the engine fronts receive (suggestions,
// completion and step dictionaries, records): the value under a key when it
// has that kind, borrowed from the dictionary; null (the empty text) for a
// missing dictionary, key or kind. Any thread.
#include "host/values/value.h"

#include <string>

inline const wb::Dictionary* FrontValue_Dictionary(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

inline const wb::String* FrontValue_String(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

inline std::string FrontValue_Text(const wb::Dictionary* dictionary, const char* key) {
  const wb::String* text = FrontValue_String(dictionary, key);
  return text ? text->str() : std::string();
}
