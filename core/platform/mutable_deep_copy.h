#pragma once
// A deep copy of a dictionary with mutable containers and mutable leaves, for
// callers that edit a copy of shared settings. Any thread may call, as long
// as no other thread changes the source meanwhile.
#include "host/values/value.h"

// The copy, or nullptr when `dictionary` is null or is not a valid XML
// property list (a dictionary key somewhere is not a string).
wb::Ref<wb::Dictionary> mutableCopyDeep(const wb::Dictionary* dictionary);
