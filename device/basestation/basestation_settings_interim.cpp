/*
 * Compares settings snapshots and edits problem lists in place; adding and removing both look the
 * code up with the same search first, so a code that the search finds is not appended twice, and a
 * removal takes out one entry per call.
 */
#include "device/basestation/basestation_settings_interim.h"

#include "device/basestation/basestation_internal.h"

wb::Ref<wb::Array> BSSettings_CopyChangedKeys_interim(const wb::Dictionary* a, const wb::Dictionary* b) {
  if (!a || a->empty()) return nullptr;
  wb::Ref<wb::Array> keys = wb::Array::create();
  for (const wb::Dictionary::Entry& entry : *a) {
    // With no `b`, each key of `a` counts as changed, since there is no value to compare with. An
    // empty result becomes null below, so callers need no check for an empty array.
    const wb::Value* other = b ? b->get(*entry.key) : nullptr;
    if (!other || !other->equals(*entry.value)) keys->append(entry.key);
  }
  if (keys->empty()) return nullptr;
  return keys;
}

int32_t BSProblems_IndexOf_interim(const wb::Array* problems, uint32_t code) {
  if (!problems) return -1;
  for (size_t i = 0; i < problems->count(); ++i) {
    const wb::Dictionary* entry = problems->at(i) ? problems->at(i)->asDictionary() : nullptr;
    const wb::Value* text = entry ? entry->get("code") : nullptr;
    if (!text || !text->asString()) return -1;
    if (BSCodeFromText(text->asString()->str()) == code) return static_cast<int32_t>(i);
  }
  return -1;
}

MXPStatus BSProblems_Add_interim(wb::Array* problems, uint32_t code) {
  if (!problems || !code) return kMXPStatus_MissingOrWrongType;
  if (BSProblems_IndexOf_interim(problems, code) >= 0) return kMXPStatus_NoError;
  wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
  if (!entry->set("code", wb::MakeString(BSCodeText(code))) || !problems->append(entry)) {
    return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

MXPStatus BSProblems_Remove_interim(wb::Array* problems, uint32_t code) {
  if (!problems || !code) return kMXPStatus_MissingOrWrongType;
  const int32_t index = BSProblems_IndexOf_interim(problems, code);
  // The sign is tested before the cast: -1 turned into size_t would be a huge index.
  if (index >= 0 && !problems->remove(static_cast<size_t>(index))) return kMXPStatus_DeviceNoMemory;
  return kMXPStatus_NoError;
}
