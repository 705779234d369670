#pragma once
// What the files of the base-station lifecycle share: reading device input
// (browse records, scan records, report dictionaries) with each value's
// type checked, and the anchor through which late callbacks find the
// lifecycle while it lives. Only topology/engine's lifecycle files include it.
#include "host/values/value.h"

#include <mutex>
#include <string>

class TopoDiscoveryEngine;
class TopoDiscoveryLifecycle;

// Cleared when the lifecycle ends; callbacks that may come later (probe
// completions) take the lock, then reach the lifecycle only while it is set.
struct TopoLifecycleAnchor {
  std::mutex lock;
  TopoDiscoveryLifecycle* lifecycle = nullptr;  // guarded by lock; not owned
  TopoDiscoveryEngine* engine = nullptr;        // guarded by lock; not owned
};

// A string value's text; empty for none and for a value of another type
// (device input: logged once per call, and skipped).
std::string TopoLifecycle_Text(const wb::Value* value);
// A record's "raMA" as received (its identity), and its "name".
std::string TopoLifecycle_RecordKey(const wb::Dictionary* record);
std::string TopoLifecycle_RecordName(const wb::Dictionary* record);
// A dictionary value of a report, or null (another type is logged and skipped).
const wb::Dictionary* TopoLifecycle_Dictionary(const wb::Dictionary* params, const char* key);
// An integer value of a report; `fallback` for none or another type.
int64_t TopoLifecycle_Integer(const wb::Dictionary* params, const char* key, int64_t fallback);
// A mutable copy of a record (containers mutable).
wb::Ref<wb::Dictionary> TopoLifecycle_MutableCopy(const wb::Dictionary* record);
