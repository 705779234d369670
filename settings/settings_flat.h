#pragma once
// The flat form of a settings dictionary: one dictionary from setting key to
// the setting's presentation value, for code that needs values and not the
// groups, sections and decoration the screens draw. A pure function of its
// input: any thread, no lock.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_decoration.h"
#include "settings/settings_screens.h"

// Every setting of the settings dictionary's groups, in order, its value
// taken by reference; with `includeMoreValues` a setting's more-value
// sections follow it. A key met again replaces the earlier value. A
// dictionary without a groups array is taken as one setting and gives the
// flat form of its more-value sections.
// kMXPStatus_BadArgument for a missing argument; kMXPStatus_NotFound when
// nothing is found (no groups, no setting, a single setting without
// more-value sections) or a required entry is missing; kMXPStatus_NoMemory;
// another failed read (an entry of the wrong kind) passes through. Nothing
// is returned on failure.
MXPStatus Settings_CopyFlatSettingsDict(const wb::Dictionary* settings, bool includeMoreValues,
                                        wb::Ref<wb::Dictionary>* outFlat);
// The same for one array of section dictionaries.
MXPStatus Settings_FlattenSections(const wb::Array* sections, bool includeMoreValues, wb::Ref<wb::Dictionary>* outFlat);
