/*
 * Copies a dictionary's key and value pointers into one allocated block so the pairs can be walked
 * later without touching the dictionary. Create fills the block, Next hands out one pair per call
 * and moves the position stored in the header, and Free destroys the pointers and releases the
 * block. The position belongs to the snapshot, so each snapshot supports a single forward walk.
 */
#include "core/values/cf_dictionary_snapshot.h"

#include "core/log/log.h"

#include <memory>
#include <new>

WB_LOG_CATEGORY_DEFINE(cf_dictionary_snapshot, "CFDictionarySnapshot", kLogLevelOff, 0);

// One block: this header, then `count` keys, then `count` values.
struct CFDictionarySnapshot {
  // Index of the pair Next returns next; the walk is over when it reaches count.
  size_t position;
  size_t count;
  wb::ValuePtr* keys() { return reinterpret_cast<wb::ValuePtr*>(this + 1); }
  // With a count of 3, keys fill slots 0 to 2 and values slots 3 to 5.
  wb::ValuePtr* values() { return keys() + count; }
};

// The keys start right behind the header, so its size must keep them aligned.
static_assert(sizeof(CFDictionarySnapshot) % alignof(wb::ValuePtr) == 0);

MXPStatus CFDictionarySnapshot_Create(const wb::Value* value, CFDictionarySnapshotRef* outSnapshot) {
  if (!outSnapshot) {
    WB_LOG(cf_dictionary_snapshot, kLogLevelError, "### snapshot: no out-parameter\n");
    return kMXPStatus_BadArgument;
  }
  const wb::Dictionary* dictionary = value ? value->asDictionary() : nullptr;
  if (!dictionary) {
    WB_LOG(cf_dictionary_snapshot, kLogLevelError, "### snapshot: not a dictionary\n");
    return kMXPStatus_WrongKind;
  }
  const size_t count = dictionary->count();
  // An empty dictionary still gets a block holding just the header, which must be freed too.
  void* block = ::operator new(sizeof(CFDictionarySnapshot) + 2 * count * sizeof(wb::ValuePtr), std::nothrow);
  if (!block) {
    WB_LOG(cf_dictionary_snapshot, kLogLevelError, "### snapshot of %zu pairs: no memory\n", count);
    return kMXPStatus_NoMemory;
  }
  auto* snapshot = new (block) CFDictionarySnapshot{0, count};
  wb::ValuePtr* keys = snapshot->keys();
  wb::ValuePtr* values = snapshot->values();
  size_t i = 0;
  for (const wb::Dictionary::Entry& entry : *dictionary) {
    // The slots are raw memory, so the pointers are constructed in place; assigning would treat
    // leftover bytes as an existing pointer.
    new (&keys[i]) wb::ValuePtr(entry.key);
    new (&values[i]) wb::ValuePtr(entry.value);
    ++i;
  }
  *outSnapshot = snapshot;
  return kMXPStatus_NoError;
}

// The pointers handed out are borrowed from the snapshot. At the end it returns false and leaves
// both outputs alone; a null output is skipped, yet the pair still counts as visited.
bool CFDictionarySnapshot_Next(CFDictionarySnapshotRef snapshot, wb::Value** outKey, wb::Value** outValue) {
  if (!snapshot || snapshot->position >= snapshot->count) return false;
  const size_t i = snapshot->position++;
  if (outKey) *outKey = snapshot->keys()[i].get();
  if (outValue) *outValue = snapshot->values()[i].get();
  return true;
}

void CFDictionarySnapshot_Free(CFDictionarySnapshotRef snapshot) {
  if (!snapshot) return;
  wb::ValuePtr* pairs = snapshot->keys();
  // Keys and values lie back to back, so one loop over twice the count destroys both. It has to
  // run before the header that holds count goes away.
  for (size_t i = 0; i < 2 * snapshot->count; ++i) std::destroy_at(&pairs[i]);
  snapshot->~CFDictionarySnapshot();
  ::operator delete(snapshot);
}
