#pragma once
// Overrides that a retired firmware's record forces on a device's settings
// before each write: which setting paths must take which values. Plain
// function over property-list values; any thread.
#include "host/values/value.h"

// Path -> "overrideValue" for every entry of the record's "mxpPropertyPaths"
// whose value differs from the one the device will have: the pending change,
// or without one (and only when "overrideAlways" is true) the value as read.
// Null when the record, the settings or "mxpPropertyPaths" is missing, or
// when nothing differs. `pending` may be null.
wb::Ref<wb::Dictionary> SettingsOverride_CopyChangedValues(const wb::Dictionary* retiredInfo,
                                                           const wb::Dictionary* original,
                                                           const wb::Dictionary* pending);

// Registers SettingsOverride_CopyChangedValues as the device model's override
// service (device/basestation/settings_override_service.h). Called once at
// start-up by the application shell.
void SettingsOverride_RegisterService();
