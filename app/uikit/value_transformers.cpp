/*
 * Keeps a process-wide map from names to shared transformers, where storing a null one erases the
 * name.
 */
#include "app/uikit/value_transformers.h"

#include <map>

namespace {
std::map<QString, WBValueTransformerRef>& _Registry() {
  // Allocated once and never freed, so it outlives static objects destroyed at exit.
  static auto* registry = new std::map<QString, WBValueTransformerRef>();
  return *registry;
}
}  // namespace

void ValueTransformer_SetForName(const QString& name, WBValueTransformerRef transformer) {
  if (transformer) {
    _Registry()[name] = std::move(transformer);
  } else {
    _Registry().erase(name);
  }
}

WBValueTransformerRef ValueTransformer_ForName(const QString& name) {
  auto found = _Registry().find(name);
  return found == _Registry().end() ? nullptr : found->second;
}
