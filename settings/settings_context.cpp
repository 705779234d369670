/*
 * Holds the state of one device's settings screens and answers questions about the device behind
 * them. Plain getters and setters copy a field in or out under the context's lock. Questions about
 * the device go in steps: the configuration pointer is read under the lock, the lock is released,
 * and the configuration context is then asked for its target, task state or browse record. The
 * level and edit mode checks build on those answers. The mutex is not recursive, so a function
 * that calls another accessor here must do so before it locks or after it unlocks.
 */
#include "settings/settings_context.h"

#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "settings/settings_context_internal.h"

#include <new>

using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

// Products before this one have no settings levels beyond the summary.
constexpr uint32_t kSettingsFirstProductWithLevels = 104;

using Lock = std::lock_guard<std::mutex>;

}  // namespace

// A bad argument leaves the out parameter untouched; the later failures leave it null.
MXPStatus SettingsContext_Create(SettingsContextRef* outContext, uint32_t deviceKind) {
  if (!outContext || deviceKind == 0) {
    WB_LOG(settings_protocol, kLogLevelError, "### settings context: no out or device kind 0\n");
    return kMXPStatus_BadArgument;
  }
  *outContext = nullptr;
  Ref<Dictionary> table = SettingsProtocol_CopyTable();
  if (!table) {
    WB_LOG(settings_protocol, kLogLevelError, "### settings context: the settings table is not loaded\n");
    return kMXPStatus_NotInitialized;
  }
  // The lookup comes before the table is moved into the context. The borrowed level stays valid
  // afterwards because the context then holds the reference to the same table.
  const Dictionary* firstLevel = SettingsTable_FindLevel(table.get(), deviceKind, 1);
  if (!firstLevel) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### settings context: device kind %u has no level 1\n", deviceKind);
    return kMXPStatus_NotFound;
  }
  Ref<Dictionary> scanGroupingCache = Dictionary::create();
  SettingsContext* context = new (std::nothrow) SettingsContext(std::move(table), deviceKind);
  // Either allocation may have failed. Deleting a null context does nothing, and the Ref releases
  // the cache if it was the context that failed.
  if (!context || !scanGroupingCache) {
    delete context;
    WB_LOG(settings_protocol, kLogLevelError, "### settings context: out of memory\n");
    return kMXPStatus_NoMemory;
  }
  // These fields are set without the lock because no other thread can know the context until it is
  // stored in the out parameter.
  context->scanGroupingCache = std::move(scanGroupingCache);
  context->level = 1;
  context->levelDict = firstLevel;
  *outContext = context;
  return kMXPStatus_NoError;
}

// Deleting the record drops its references to the table and the strings, while the configuration
// context and the refcons are borrowed and stay as they are. No lock is taken, so other threads
// must be done with the context first.
MXPStatus SettingsContext_Release(SettingsContextRef context) {
  if (!context) return kMXPStatus_BadArgument;
  delete context;
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SetConfiguration(SettingsContextRef context, BSConfigurationContextRef configuration) {
  if (!context) return kMXPStatus_BadArgument;
  Lock lock(context->lock);
  context->configuration = configuration;
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SetValueDelegate(SettingsContextRef context, settings_callback_t callback, void* refcon) {
  if (!context) return kMXPStatus_BadArgument;
  Lock lock(context->lock);
  // Callback and refcon are stored in one lock hold, so a reader cannot get a callback paired with
  // another delegate's refcon. Removing the callback drops its refcon too.
  context->valueDelegate = {callback, callback ? refcon : nullptr};
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SetFunctionDelegate(SettingsContextRef context, settings_callback_t callback, void* refcon) {
  if (!context) return kMXPStatus_BadArgument;
  Lock lock(context->lock);
  context->functionDelegate = {callback, callback ? refcon : nullptr};
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SetLevel(SettingsContextRef context, uint32_t level) {
  if (!context || !context->table) return kMXPStatus_BadArgument;
  const Dictionary* levelDict = SettingsTable_GetLevelDict(context, level);
  if (!levelDict) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### settings level %u: not in the table of kind %u\n", level,
           context->deviceKind);
    return kMXPStatus_NotFound;
  }
  Lock lock(context->lock);
  // Both fields change in one lock hold, so that the number and the dictionary agree whenever the
  // lock is free. An unknown level has returned before this point and changes neither.
  context->level = level;
  context->levelDict = levelDict;
  return kMXPStatus_NoError;
}

uint32_t SettingsContext_GetLevel(SettingsContextRef context) {
  if (!context) return 0;
  Lock lock(context->lock);
  return context->level;
}

bool SettingsContext_HasLevel(SettingsContextRef context, uint32_t level) {
  if (!context || !SettingsTable_GetLevelDict(context, level)) return false;
  if (!SettingsContext_TargetHasReadSettings(context) || SettingsContext_TaskRuns(context)) return false;
  uint32_t productID = 0;
  // The read check has already passed, so the number comes from the device's "syWV" and not from
  // its browse record: with 103 there the answer is false even if the record says 120.
  return SettingsContext_GetProductID(context, &productID) == kMXPStatus_NoError &&
         productID >= kSettingsFirstProductWithLevels;
}

bool SettingsContext_HasEditMode(SettingsContextRef context) {
  const Dictionary* levelDict = SettingsContext_GetLevelDict(context);
  const wb::Value* hasEditMode = levelDict ? levelDict->get("hasEditMode") : nullptr;
  // An absent key, a value that is not a boolean, and false all mean no edit mode. A null context
  // also ends here, since it yields no level dictionary.
  if (!hasEditMode || !hasEditMode->asBoolean() || !hasEditMode->asBoolean()->value()) return false;
  if (!SettingsContext_GetTarget(context)) return true;
  return SettingsContext_TargetHasReadSettings(context) && !SettingsContext_TaskRuns(context);
}

bool SettingsContext_IsEditing(SettingsContextRef context) {
  if (!context) return false;
  Lock lock(context->lock);
  return context->editing;
}

MXPStatus SettingsContext_SetEditing(SettingsContextRef context, bool editing) {
  if (!context) return kMXPStatus_BadArgument;
  // The check must run before the lock below, because it takes the same lock itself. Turning
  // editing off skips it, so editing can be left while a task runs.
  if (editing && !SettingsContext_HasEditMode(context)) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### settings editing: level %u has no edit mode now\n",
           SettingsContext_GetLevel(context));
    return kMXPStatus_EditModeUnavailable;
  }
  Lock lock(context->lock);
  context->editing = editing;
  return kMXPStatus_NoError;
}

bool SettingsContext_HasChanges(SettingsContextRef context) {
  // IsEditing is false for a null context, which keeps the kind from being read through a null
  // pointer. The kind is const and needs no lock.
  if (!SettingsContext_IsEditing(context) || context->deviceKind != kSettingsDeviceKind_BaseStation) return false;
  BSRef target = SettingsContext_GetTarget(context);
  bool dirty = false;
  return target && BSIsDirty(target, &dirty) == kMXPStatus_NoError && dirty;
}

bool SettingsContext_TargetHasReadSettings(SettingsContextRef context) {
  BSRef target = SettingsContext_GetTarget(context);
  bool read = false;
  // A failed query counts as not read, so callers treat the device as not ready.
  return target && BSHasReadSettings(target, &read) == kMXPStatus_NoError && read;
}

MXPStatus SettingsContext_SetNewestFirmwareVersion(SettingsContextRef context, const String* version) {
  if (!context) return kMXPStatus_BadArgument;
  // A string its owner may still change is stored as a copy, so that no
  // reader sees it change under the lock.
  Ref<String> stored = !version            ? nullptr
                       : version->isMutable() ? String::create(version->str())
                                              : Ref<String>::retain(const_cast<String*>(version));
  Lock lock(context->lock);
  // The swap leaves the previous string in the local, which was declared before the lock and is
  // therefore released after the unlock.
  context->newestFirmwareVersion.swap(stored);
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_CopyNewestFirmwareVersion(SettingsContextRef context, Ref<String>* outVersion) {
  if (!context) return kMXPStatus_NotInitialized;
  if (!outVersion) return kMXPStatus_BadArgument;
  Lock lock(context->lock);
  if (!context->newestFirmwareVersion) return kMXPStatus_NotFound;
  // The text is read under the lock because a setter could otherwise release the string meanwhile.
  // The out parameter is written only on success.
  Ref<String> copy = String::create(context->newestFirmwareVersion->str());
  if (!copy) return kMXPStatus_NoMemory;
  *outVersion = std::move(copy);
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SnapshotResetAll(SettingsContextRef context) {
  if (!context) return kMXPStatus_BadArgument;
  Lock lock(context->lock);
  // Clears the saved state alone; the current one stays until a restoring pop copies the cleared
  // value back.
  context->savedAutomaticModeState = kSettingsAutomaticMode_Unknown;
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SnapshotPush(SettingsContextRef context) {
  if (!context) return kMXPStatus_BadArgument;
  Lock lock(context->lock);
  // There is one saved slot, so a second push replaces the first. The target's snapshot is not
  // pushed here, although the pop below pops it; the caller pushes that on the device model.
  context->savedAutomaticModeState = context->automaticModeState;
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_SnapshotPop(SettingsContextRef context, bool restore) {
  if (!context) return kMXPStatus_BadArgument;
  {
    // The inner block releases the lock before SettingsContext_GetTarget takes it again. The mode
    // is settled first, so an error status from the target's pop does not undo it.
    Lock lock(context->lock);
    if (restore) context->automaticModeState = context->savedAutomaticModeState;
    context->savedAutomaticModeState = kSettingsAutomaticMode_Unknown;
  }
  BSRef target = SettingsContext_GetTarget(context);
  return target ? BSSnapshotPop(target, restore) : kMXPStatus_NoError;
}

const Dictionary* SettingsContext_GetLevelDict(SettingsContextRef context) {
  if (!context) return nullptr;
  Lock lock(context->lock);
  return context->levelDict;
}

SettingsDelegate SettingsContext_GetValueDelegate(SettingsContextRef context) {
  if (!context) return {};
  Lock lock(context->lock);
  return context->valueDelegate;
}

SettingsDelegate SettingsContext_GetFunctionDelegate(SettingsContextRef context) {
  if (!context) return {};
  Lock lock(context->lock);
  return context->functionDelegate;
}

BSConfigurationContextRef SettingsContext_GetConfiguration(SettingsContextRef context) {
  if (!context) return nullptr;
  Lock lock(context->lock);
  return context->configuration;
}

// Takes the lock through SettingsContext_GetConfiguration, so a caller must not hold it. A failed
// lookup is reported like an absent target.
BSRef SettingsContext_GetTarget(SettingsContextRef context) {
  BSConfigurationContextRef configuration = SettingsContext_GetConfiguration(context);
  BSRef target = nullptr;
  if (!configuration || BSConfiguration_GetTargetBSRef(configuration, &target) != kMXPStatus_NoError) return nullptr;
  return target;
}

bool SettingsContext_TaskRuns(SettingsContextRef context) {
  BSConfigurationContextRef configuration = SettingsContext_GetConfiguration(context);
  uint32_t taskState = 0;
  // A task state that cannot be read counts as no task.
  return configuration && BSConfiguration_GetTaskState(configuration, &taskState) == kMXPStatus_NoError &&
         taskState != 0;
}

const Dictionary* SettingsContext_GetTargetBrowseRecord(SettingsContextRef context) {
  BSConfigurationContextRef configuration = SettingsContext_GetConfiguration(context);
  const Dictionary* record = nullptr;
  if (!configuration || BSConfiguration_GetTargetBrowseRecord(configuration, &record) != kMXPStatus_NoError) {
    return nullptr;
  }
  return record;
}

MXPStatus SettingsContext_GetProductID(SettingsContextRef context, uint32_t* outProductID) {
  if (!context || !outProductID) return kMXPStatus_BadArgument;
  BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_NotFound;
  // Before the read, the number in the device model is ignored in favour of the browse record: a
  // model holding 108 beside a record of 103 gives 103 until the read is done.
  if (SettingsContext_TargetHasReadSettings(context)) {
    int32_t productID = 0;
    const MXPStatus status = BSGetPropertyIntByCode(target, MXPCode("syWV"), &productID);
    if (status != kMXPStatus_NoError) return status;
    *outProductID = static_cast<uint32_t>(productID);
    return kMXPStatus_NoError;
  }
  *outProductID = BSUtilities_GetProductIDFromBaseStation(SettingsContext_GetTargetBrowseRecord(context));
  return kMXPStatus_NoError;
}

uint32_t SettingsContext_GetAutomaticModeState(SettingsContextRef context) {
  if (!context) return kSettingsAutomaticMode_Unknown;
  Lock lock(context->lock);
  return context->automaticModeState;
}

void SettingsContext_SetAutomaticModeState(SettingsContextRef context, uint32_t state) {
  if (!context) return;
  Lock lock(context->lock);
  context->automaticModeState = state;
}

Ref<String> SettingsContext_CopyCachedGuestNetworkName(SettingsContextRef context) {
  if (!context) return nullptr;
  Lock lock(context->lock);
  // The returned reference is taken while the lock is still held, so a setter on another thread
  // cannot release the string first.
  return context->defaultGuestNetworkName;
}

void SettingsContext_SetCachedGuestNetworkName(SettingsContextRef context, Ref<String> name) {
  if (!context) return;
  Lock lock(context->lock);
  // The old name ends up in the parameter, which outlives the lock, so its release happens after
  // the unlock.
  context->defaultGuestNetworkName.swap(name);
}
