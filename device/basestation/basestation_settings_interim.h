#pragma once
// Interim copies of two small settings helpers over plain values, for the
// device model's snapshot keys and problem lists. The settings functions that
// take no handle (device/bsref/bs_settings.h: BSSettings_CopyChangedKeys and
// the BSProblems_* functions of the same names without "_interim") replace
// them; until then they follow the same contracts.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// The keys of `a` whose value is missing from `b` or differs, in walk order;
// null when there is none or `a` is empty or missing.
wb::Ref<wb::Array> BSSettings_CopyChangedKeys_interim(const wb::Dictionary* a, const wb::Dictionary* b);

// Problem lists: arrays of {"code" = four-character text}.
// The index of the first entry with the code, -1 when absent (the walk stops
// at an entry without a readable code).
int32_t BSProblems_IndexOf_interim(const wb::Array* problems, uint32_t code);
// Appends {"code" = code} unless present; -4 for missing arguments.
MXPStatus BSProblems_Add_interim(wb::Array* problems, uint32_t code);
// Removes the first entry with the code; 0 also when absent; -4 for missing arguments.
MXPStatus BSProblems_Remove_interim(wb::Array* problems, uint32_t code);
