/*
 * Compares the values that a retired firmware's record forces with those a device is about to get,
 * and collects the ones that differ. Each path is looked up in the pending change first and, for
 * entries marked so, in the settings as read. The registration at the end hands this comparison to
 * the device model as a service.
 */
#include "update/settings_override.h"

#include "device/basestation/settings_override_service.h"

#include <string_view>

using wb::Dictionary;
using wb::Ref;
using wb::Value;

// The value at a key, or at a dotted path of nested dictionaries.
static const Value* _SettingsOverride_ValueAtPath(const Dictionary* settings, std::string_view path) {
  if (!settings) return nullptr;
  // A key that itself contains dots wins over the nested reading of the same text.
  if (const Value* direct = settings->get(path)) return direct;
  const Value* current = settings;
  while (current && current->asDictionary()) {
    size_t dot = path.find('.');
    current = current->asDictionary()->get(path.substr(0, dot));
    if (dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
  return nullptr;
}

Ref<Dictionary> SettingsOverride_CopyChangedValues(const Dictionary* retiredInfo, const Dictionary* original,
                                                   const Dictionary* pending) {
  if (!retiredInfo || !original) return nullptr;
  const Value* pathsValue = retiredInfo->get("mxpPropertyPaths");
  const Dictionary* paths = pathsValue ? pathsValue->asDictionary() : nullptr;
  if (!paths) return nullptr;
  Ref<Dictionary> changed = Dictionary::create();
  for (const Dictionary::Entry& entry : paths->entries()) {
    const wb::String* path = entry.key->asString();
    const Dictionary* override = entry.value->asDictionary();
    const Value* overrideValue = override ? override->get("overrideValue") : nullptr;
    if (!path || !overrideValue) continue;
    const Value* always = override->get("overrideAlways");
    bool overrideAlways = always && always->asBoolean() && always->asBoolean()->value();
    const Value* compared = _SettingsOverride_ValueAtPath(pending, path->view());
    if (!compared) {
      if (!overrideAlways) continue;
      // Without a pending value the device keeps what was read, so the override is compared with
      // that.
      compared = _SettingsOverride_ValueAtPath(original, path->view());
    }
    // A path found nowhere counts as different, so its override is entered.
    if (!compared || !compared->equals(*overrideValue)) {
      changed->set(entry.key, wb::ValuePtr::retain(const_cast<Value*>(overrideValue)));
    }
  }
  return changed->empty() ? nullptr : changed;
}

void SettingsOverride_RegisterService() {
  static const SettingsOverrideService service{SettingsOverride_CopyChangedValues};
  SettingsOverrideService_Register(&service);
}
