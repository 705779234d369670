#pragma once
// What the software-update layer (above this one) offers the device model:
// the overrides a retired firmware's record forces on the settings before a
// write. The update layer registers its implementation at start-up
// (SettingsOverride_RegisterService() in update/settings_override.h); until
// then, and in programs without it, nothing is overridden. Any thread.
#include "host/values/value.h"

struct SettingsOverrideService {
  // Key -> value to put into the pending changes; null when nothing differs.
  wb::Ref<wb::Dictionary> (*copyChangedValues)(const wb::Dictionary* retiredInfo, const wb::Dictionary* original,
                                               const wb::Dictionary* pending);
};

// `service` (may be null to unregister) must live until it is replaced.
void SettingsOverrideService_Register(const SettingsOverrideService* service);
// Null when nothing is registered.
wb::Ref<wb::Dictionary> SettingsOverrideService_CopyChangedValues(const wb::Dictionary* retiredInfo,
                                                                  const wb::Dictionary* original,
                                                                  const wb::Dictionary* pending);
