#pragma once
// The settings context's record, for the settings protocol's own files and
// their tests. The table and the device kind are set at creation and never
// change; every other field is read and written only under `lock`, through
// the accessors below, because a settings copy reads them on its own
// thread while the main thread changes them.
#include "core/log/log.h"
#include "settings/settings_context.h"

#include <mutex>

WB_LOG_CATEGORY_EXTERN(settings_protocol);

enum : uint32_t {
  kSettingsAutomaticMode_Unknown = 0,
  kSettingsAutomaticMode_Manual = 1,
  kSettingsAutomaticMode_Automatic = 2,
};

struct SettingsDelegate {
  settings_callback_t callback = nullptr;
  void* refcon = nullptr;  // not owned
};

struct SettingsContext {
  const wb::Ref<wb::Dictionary> table;  // retained at creation
  const uint32_t deviceKind;

  mutable std::mutex lock;
  wb::Ref<wb::Dictionary> scanGroupingCache;      // guarded by lock
  uint32_t level = 0;                             // guarded by lock
  const wb::Dictionary* levelDict = nullptr;      // guarded by lock; borrowed from table
  bool editing = false;                           // guarded by lock
  wb::Ref<wb::String> defaultGuestNetworkName;    // guarded by lock
  wb::Ref<wb::String> newestFirmwareVersion;      // guarded by lock; immutable
  uint32_t automaticModeState = kSettingsAutomaticMode_Unknown;       // guarded by lock
  uint32_t savedAutomaticModeState = kSettingsAutomaticMode_Unknown;  // guarded by lock
  SettingsDelegate valueDelegate;                 // guarded by lock
  SettingsDelegate functionDelegate;              // guarded by lock
  BSConfigurationContextRef configuration = nullptr;  // guarded by lock; not owned

  SettingsContext(wb::Ref<wb::Dictionary> settingsTable, uint32_t kind)
      : table(std::move(settingsTable)), deviceKind(kind) {}
};

// The current level's dictionary, borrowed from the context's table; null for none.
const wb::Dictionary* SettingsContext_GetLevelDict(SettingsContextRef context);
SettingsDelegate SettingsContext_GetValueDelegate(SettingsContextRef context);
SettingsDelegate SettingsContext_GetFunctionDelegate(SettingsContextRef context);
BSConfigurationContextRef SettingsContext_GetConfiguration(SettingsContextRef context);

// The configuration context's target handle, borrowed; null without one.
BSRef SettingsContext_GetTarget(SettingsContextRef context);
// A configuration context is attached and its task state is not 0.
bool SettingsContext_TaskRuns(SettingsContextRef context);
// The target's browse record, borrowed from the configuration context; null without one.
const wb::Dictionary* SettingsContext_GetTargetBrowseRecord(SettingsContextRef context);

// The device's product: the target's "syWV" once it counts as read, else
// the product of its browse record (0 without one). kMXPStatus_NotFound
// without a target; a failed read of "syWV" is returned.
MXPStatus SettingsContext_GetProductID(SettingsContextRef context, uint32_t* outProductID);

uint32_t SettingsContext_GetAutomaticModeState(SettingsContextRef context);
void SettingsContext_SetAutomaticModeState(SettingsContextRef context, uint32_t state);
wb::Ref<wb::String> SettingsContext_CopyCachedGuestNetworkName(SettingsContextRef context);
void SettingsContext_SetCachedGuestNetworkName(SettingsContextRef context, wb::Ref<wb::String> name);
