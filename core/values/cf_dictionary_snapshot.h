#pragma once
// A fixed copy of a dictionary's pairs to walk while the dictionary may
// change: the snapshot holds its own references to the keys and values, so a
// change or release of the dictionary meanwhile leaves the walk intact. One
// thread walks a snapshot; its owner frees it.
#include "host/status.h"
#include "host/values/value.h"

#include <memory>

struct CFDictionarySnapshot;
using CFDictionarySnapshotRef = CFDictionarySnapshot*;

// *outSnapshot gets a new snapshot of the pairs in the dictionary's order,
// freed with CFDictionarySnapshot_Free. kMXPStatus_BadArgument for no
// outSnapshot, kMXPStatus_WrongKind for a value
// that is not a dictionary (or none), kMXPStatus_NoMemory.
MXPStatus CFDictionarySnapshot_Create(const wb::Value* dictionary, CFDictionarySnapshotRef* outSnapshot);

// The next pair (each out-parameter may be null), borrowed from the snapshot
// until it is freed, and true; false after the last.
bool CFDictionarySnapshot_Next(CFDictionarySnapshotRef snapshot, wb::Value** outKey, wb::Value** outValue);

// Frees the snapshot and its references; null is ignored.
void CFDictionarySnapshot_Free(CFDictionarySnapshotRef snapshot);

struct CFDictionarySnapshotDeleter {
  void operator()(CFDictionarySnapshot* snapshot) const { CFDictionarySnapshot_Free(snapshot); }
};
using CFDictionarySnapshotPtr = std::unique_ptr<CFDictionarySnapshot, CFDictionarySnapshotDeleter>;
