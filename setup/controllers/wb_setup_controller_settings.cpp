// WBSetupController's settings surface: levels and editing over the
// settings context, values by setting key and by device property, problems,
// snapshots, the settings callback of the value and function delegates, the
// settings functions that need the device, and the refresh pipeline that
// copies the settings of the current level on a short-lived thread and
// hands them to the settings delegates on the main thread.
#include "setup/controllers/wb_setup_controller.h"

#include "core/platform/config_change_logs.h"
#include "core/platform/localized_strings.h"
#include "core/platform/named_thread.h"
#include "device/bsref/bsref_change_log.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_product_table.h"
#include "device/mxp/mxp_types.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "engines/configuration/bs_configuration_rpc.h"
#include "host/runtime/main_loop.h"
#include "settings/settings_changes.h"
#include "settings/settings_functions.h"
#include "settings/settings_possible_values.h"
#include "settings/settings_screens.h"
#include "settings/settings_table.h"
#include "settings/settings_values.h"
#include "setup/controllers/wb_setup_controller_internal.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

// --- Levels and editing ---

MXPStatus WBSetupController::setSettingsLevel(int32_t level) {
  // The setter and the edit calls report a missing settings context as kMXPStatus_NotInitialized,
  // while the getters below answer 0 or false. A level change posts no refresh here, so a caller
  // that wants the delegates to get the new level's settings asks for it with refreshSettings.
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  return SettingsContext_SetLevel(m_settingsContext, static_cast<uint32_t>(level));
}

// A result of 0 is also what a controller without a settings context gives, so it does not prove
// that a context exists.
int32_t WBSetupController::settingsLevel() const {
  return m_settingsContext ? static_cast<int32_t>(SettingsContext_GetLevel(m_settingsContext)) : 0;
}

bool WBSetupController::hasSettingsLevel(int32_t level) const {
  return m_settingsContext && SettingsContext_HasLevel(m_settingsContext, static_cast<uint32_t>(level));
}

bool WBSetupController::hasEditMode() const {
  return m_settingsContext && SettingsContext_HasEditMode(m_settingsContext);
}

bool WBSetupController::hasChanges() const {
  return m_settingsContext && SettingsContext_HasChanges(m_settingsContext);
}

bool WBSetupController::isEditing() const { return m_settingsContext && SettingsContext_IsEditing(m_settingsContext); }

// The refresh is posted only once the context has accepted editing, and it runs from the main
// loop, so the delegates hear of it after this call has returned.
MXPStatus WBSetupController::beginEdit() {
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  const MXPStatus status = SettingsContext_SetEditing(m_settingsContext, true);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelNotice, "### begin edit: %#m\n", status);
    return status;
  }
  refreshSettings();
  return kMXPStatus_NoError;
}

MXPStatus WBSetupController::endEdit(bool commit) {
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  // Read before editing is switched off, because the choice between writing, reverting and doing
  // nothing must rest on the state the edit ended with.
  const bool changes = SettingsContext_HasChanges(m_settingsContext);
  MXPStatus status = SettingsContext_SetEditing(m_settingsContext, false);
  if (status != kMXPStatus_NoError) return status;
  WB_LOG(setup_controller, kLogLevelTrace, "endEdit commit: %d changes: %d\n", commit ? 1 : 0, changes ? 1 : 0);
  // With no changes the commit flag has no effect: nothing is written, reverted or refreshed.
  if (!changes) return kMXPStatus_NoError;
  // The commit path posts no refresh of its own; the caller gets the status of starting the write,
  // not of its completion.
  if (commit) return updateSettingsAsync();
  // Discarding happens on the device handle. Editing has already ended by now, so an error from
  // here on means the revert failed, not that edit mode is still on.
  BSRef ref = bsRef();
  status = ref ? BSRevertChanges(ref) : kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return status;
  refreshSettings();
  return kMXPStatus_NoError;
}

// --- Values ---

BSRef WBSetupController::bsRef() const {
  // Every failure becomes nullptr, which suits callers that answer with a default. Methods that
  // return a status use _Target instead, so that the reason reaches their caller.
  BSRef ref = nullptr;
  if (!m_configContext || BSConfiguration_GetTargetBSRef(m_configContext, &ref) != kMXPStatus_NoError) return nullptr;
  return ref;
}

namespace {
// The device handle, or the status that explains its absence.
MXPStatus _Target(BSConfigurationContextRef context, BSRef* outRef) {
  // Without a context outRef is left untouched, so callers initialise their handle to nullptr and
  // use it only after kMXPStatus_NoError.
  if (!context) return kMXPStatus_NotInitialized;
  return BSConfiguration_GetTargetBSRef(context, outRef);
}
}  // namespace

// Success guarantees a value: a context that reports no error but hands back null is turned into
// kMXPStatus_NotFound. Once the arguments pass, the output is cleared first, so no failure leaves
// an old value in it.
MXPStatus WBSetupController::getValueForSettingKey(ValuePtr* outValue, const char* key) {
  if (!outValue || !key) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  ValuePtr value;
  const MXPStatus status = SettingsContext_CopyValueForSettingKey(m_settingsContext, key, &value);
  if (status != kMXPStatus_NoError) return status;
  if (!value) return kMXPStatus_NotFound;
  *outValue = std::move(value);
  return kMXPStatus_NoError;
}

// kMXPStatus_SettingsChanged is not a failure. It means that other settings may look different
// now, so a refresh is posted, and the caller still receives that status rather than
// kMXPStatus_NoError.
MXPStatus WBSetupController::setValueForSettingKey(const Value* value, const char* key) {
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  const MXPStatus status = SettingsContext_SetValueForSettingKey(m_settingsContext, key, value);
  if (status == kMXPStatus_SettingsChanged) refreshSettings();
  return status;
}

// This writes to the device handle directly, past the settings context, and posts no refresh. The
// calls by setting key go through the context instead.
MXPStatus WBSetupController::setValueForBSSetting(Value* value, MXPPropertyCode code) {
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  if (status != kMXPStatus_NoError) return status;
  return BSSetPropertyCFByCode(ref, code, value);
}

MXPStatus WBSetupController::copyValueForBSSetting(ValuePtr* outValue, MXPPropertyCode code) {
  if (!outValue) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  // Code 0 is refused only after the output has been cleared, so the caller finds null there and
  // not a value from an earlier call.
  if (code == 0) return kMXPStatus_BadArgument;
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  if (status != kMXPStatus_NoError) return status;
  return BSCopyPropertyCFByCode(ref, code, outValue);
}

MXPStatus WBSetupController::setValueForSettingPath(Value* value, const char* path) {
  if (!path) return kMXPStatus_BadArgument;
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  if (status != kMXPStatus_NoError) return status;
  return BSSetPropertyCF(ref, path, value);
}

namespace {
using PathCopy = MXPStatus (*)(BSRef, const char*, ValuePtr*);
// Shared body of the three copies by path. They differ only in the function passed as copy, so the
// argument checks, the clearing of the output and the order of errors stay the same: a bad
// argument is reported before a missing device.
MXPStatus _CopyAtPath(BSConfigurationContextRef context, PathCopy copy, ValuePtr* outValue, const char* path) {
  if (!outValue || !path) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  BSRef ref = nullptr;
  const MXPStatus status = _Target(context, &ref);
  if (status != kMXPStatus_NoError) return status;
  return copy(ref, path, outValue);
}
}  // namespace

MXPStatus WBSetupController::copyValueForSettingPath(ValuePtr* outValue, const char* path) {
  return _CopyAtPath(m_configContext, BSCopyPropertyCF, outValue, path);
}

MXPStatus WBSetupController::copyValueNewForSettingPath(ValuePtr* outValue, const char* path) {
  return _CopyAtPath(m_configContext, BSCopyPropertyCFNew, outValue, path);
}

MXPStatus WBSetupController::copyValueOrigForSettingPath(ValuePtr* outValue, const char* path) {
  return _CopyAtPath(m_configContext, BSCopyPropertyCFOrig, outValue, path);
}

bool WBSetupController::hasMXPFeature(MXPPropertyCode code) const {
  BSRef ref = bsRef();
  return ref && BSHasFeature(ref, code);
}

// A device that is missing or cannot be asked counts as not dirty, so false does not prove that
// the device was reached.
bool WBSetupController::dirty() const {
  BSRef ref = bsRef();
  bool isDirty = false;
  return ref && BSIsDirty(ref, &isDirty) == kMXPStatus_NoError && isDirty;
}

// Null means that there is no context or that the look-up failed; the status itself is not passed
// on.
Ref<Array> WBSetupController::possibleValuesForSettingKeyAndMetadataKey(const char* key, const char* metadataKey,
                                                                       bool includeHiddenValues) {
  Ref<Array> values;
  if (!m_settingsContext ||
      SettingsContext_CopyPossibleValues(m_settingsContext, key, metadataKey, includeHiddenValues, &values) !=
          kMXPStatus_NoError) {
    return nullptr;
  }
  return values;
}

Ref<Array> WBSetupController::possibleValuesForSubproperty(const Dictionary* info, bool includeHiddenValues) {
  Ref<Array> rows;
  if (!m_settingsContext ||
      SettingsContext_CopyPossibleSubpropertyValues(m_settingsContext, info, includeHiddenValues, &rows) !=
          kMXPStatus_NoError) {
    return nullptr;
  }
  return rows;
}

namespace {
// Turns an empty list into null, so a result that is not null holds at least one error. Null
// covers both no errors and a validation that could not be carried out.
Ref<Array> _ErrorsOrNone(MXPStatus status, Ref<Array> errors) {
  if (status != kMXPStatus_NoError || !errors || errors->empty()) return nullptr;
  return errors;
}
}  // namespace

Ref<Array> WBSetupController::validateAllSettingsAndGetErrors() {
  BSRef ref = bsRef();
  if (!ref) return nullptr;
  Ref<Array> errors;
  const MXPStatus status = BSCopyAllValidationErrors(ref, &errors);
  return _ErrorsOrNone(status, std::move(errors));
}

Ref<Array> WBSetupController::validateSettingsAndGetErrors(const Array* codes) {
  BSRef ref = bsRef();
  if (!ref) return nullptr;
  Ref<Array> errors;
  const MXPStatus status = BSCopyValidationErrors(ref, codes, &errors);
  return _ErrorsOrNone(status, std::move(errors));
}

// --- Problems ---

int32_t WBSetupController::stateForProblem(MXPPropertyCode problem) const {
  // The result is 0 for no such problem, 1 for one that is ignored and 2 for one that is not.
  // unignoredProblemCount relies on the 2, so the values must change together.
  BSRef ref = bsRef();
  if (!ref || !BSHasFeature(ref, MXPCode("SySt"))) return 0;
  bool ignored = false;
  if (!BSHasProblem(ref, problem, &ignored)) return 0;
  return ignored ? 1 : 2;
}

int32_t WBSetupController::unignoredProblemCount() const {
  BSRef ref = bsRef();
  if (!ref) return 0;
  // Without this feature there is no problem list to count, only a flag in the discovery record,
  // so the answer can be no more than 1.
  if (!BSHasFeature(ref, MXPCode("SySt"))) return BSUtilities_HasProblemFlag(hailnetRecord()) ? 1 : 0;
  ValuePtr status;
  if (BSCopyPropertyCFByCode(ref, MXPCode("sySt"), &status) != kMXPStatus_NoError || !status) return 0;
  const Dictionary* dictionary = status->asDictionary();
  const Value* problems = dictionary ? dictionary->get("problems") : nullptr;
  int32_t count = 0;
  // A missing or mistyped list becomes an empty span, so the loop does not run. The status value
  // above owns the entries and must outlive the loop.
  for (const ValuePtr& entry : problems && problems->asArray() ? problems->asArray()->items()
                                                                 : std::span<const ValuePtr>()) {
    const Dictionary* problem = entry ? entry->asDictionary() : nullptr;
    const Value* code = problem ? problem->get("code") : nullptr;
    // Entries without a text code are skipped, not counted. Of three entries, one active, one
    // ignored and one without a code, the count is 1.
    if (!code || !code->asString()) continue;
    if (stateForProblem(ProblemCode_FromString(code->asString()->str().c_str())) == 2) ++count;
  }
  return count;
}

MXPStatus WBSetupController::ignoreProblemCode(MXPPropertyCode problem) {
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  return status == kMXPStatus_NoError ? BSIgnoreProblem(ref, problem) : status;
}

MXPStatus WBSetupController::unIgnoreProblemCode(MXPPropertyCode problem) {
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  return status == kMXPStatus_NoError ? BSUnignoreProblem(ref, problem) : status;
}

// --- Snapshots ---

MXPStatus WBSetupController::snapshotPush() {
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  SettingsContext_SnapshotPush(m_settingsContext);
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  return status == kMXPStatus_NoError ? BSSnapshotPush(ref) : status;
}

MXPStatus WBSetupController::snapshotPop(bool revert) {
  if (!m_settingsContext) return kMXPStatus_NotInitialized;
  const MXPStatus status = SettingsContext_SnapshotPop(m_settingsContext, revert);
  // Posted whatever the pop returned, so the delegates are shown the settings as they stand
  // afterwards.
  refreshSettings();
  return status;
}

bool WBSetupController::snapshotDirty() const {
  BSRef ref = bsRef();
  return ref && BSSnapshotIsDirty(ref);
}

Ref<Array> WBSetupController::snapshotChangedKeys() const {
  BSRef ref = bsRef();
  Ref<Array> keys;
  if (!ref || BSSnapshotCopyChangedKeys(ref, &keys) != kMXPStatus_NoError) return nullptr;
  return keys;
}

void WBSetupController::snapshotResetAll() {
  // The two resets are independent: a missing context does not keep the device's snapshots from
  // being reset, nor the other way round.
  if (m_settingsContext) SettingsContext_SnapshotResetAll(m_settingsContext);
  if (BSRef ref = bsRef()) BSSnapshotResetAll(ref);
}

// --- Delegates and functions ---

void WBSetupController::setSettingsValueDelegate(SettingsValueDelegate* delegate) {
  if (!m_settingsContext) return;
  if (!delegate) {
    // The context holds a raw pointer to the binding, so the callback is withdrawn before the
    // binding is freed.
    SettingsContext_SetValueDelegate(m_settingsContext, nullptr, nullptr);
    m_valueBinding.reset();
    return;
  }
  auto binding = std::make_unique<SettingsBinding>();
  binding->value = delegate;
  // The new binding is registered while the old one is still alive; the assignment below then
  // frees the old one. In the other order the context would briefly point at freed memory.
  SettingsContext_SetValueDelegate(m_settingsContext, setupControllerSettingsCallback, binding.get());
  m_valueBinding = std::move(binding);
}

void WBSetupController::setSettingsFunctionDelegate(SettingsFunctionDelegate* delegate) {
  if (!m_settingsContext) return;
  // Same order of steps as for the value delegate. The function delegate has a binding of its own,
  // so replacing or clearing one delegate leaves the other registered.
  if (!delegate) {
    SettingsContext_SetFunctionDelegate(m_settingsContext, nullptr, nullptr);
    m_functionBinding.reset();
    return;
  }
  auto binding = std::make_unique<SettingsBinding>();
  binding->function = delegate;
  SettingsContext_SetFunctionDelegate(m_settingsContext, setupControllerSettingsCallback, binding.get());
  m_functionBinding = std::move(binding);
}

MXPStatus WBSetupController::setupControllerSettingsCallback(void* refcon, uint32_t selector, const Dictionary* params,
                                                             ValuePtr* outValue) {
  // Both registrations share this callback, and refcon tells them apart: it is the binding made by
  // the setter, with just that setter's delegate filled in. A selector that the binding has no
  // delegate for gives kMXPStatus_Unsupported.
  auto* binding = static_cast<SettingsBinding*>(refcon);
  if (!binding || !params) return kMXPStatus_BadArgument;
  switch (selector) {
    case kSettingsCallback_Function:
      if (!binding->function) return kMXPStatus_Unsupported;
      return binding->function->callbackFunctionWithParamDict(params);
    case kSettingsCallback_Value: {
      if (!binding->value) return kMXPStatus_Unsupported;
      if (!outValue) return kMXPStatus_BadArgument;
      const Value* key = params->get(kSettingsCallbackParamKey_SettingKey);
      if (!key || !key->asString()) return kMXPStatus_BadArgument;
      // This key is answered here without asking the delegate, though one must be set to get this
      // far. When there is no default name the value is null and the status is still
      // kMXPStatus_NoError.
      if (key->asString()->view() == "defaultOwnerGuestWiFiName") {
        Ref<String> name = DefaultName_ForGuestNetwork();
        *outValue = name && !name->empty() ? ValuePtr(name) : nullptr;
        return kMXPStatus_NoError;
      }
      return binding->value->copyValueForSettingKey(outValue, key->asString()->str().c_str());
    }
    default: return kMXPStatus_Unsupported;
  }
}

namespace {
// A missing key and a value that is not a boolean both count as false. The caller must have
// checked params for null.
bool _Flag(const Dictionary* params, const char* key) {
  const Value* value = params->get(key);
  return value && value->asBoolean() && value->asBoolean()->value();
}
}  // namespace

MXPStatus WBSetupController::performFunctionWithParamDict(const Dictionary* params) {
  const Value* selectorValue = params ? params->get(kSettingsCallbackParamKey_FunctionSelector) : nullptr;
  if (!selectorValue || !selectorValue->asString()) return kMXPStatus_BadArgument;
  // The view points into params, which must therefore stay alive until the last comparison below.
  const std::string_view selector = selectorValue->asString()->view();
  WB_LOG(setup_controller, kLogLevelTrace, "perform function: %.*s\n", static_cast<int>(selector.size()),
         selector.data());
  MXPStatus status = kMXPStatus_NoError;
  if (selector == "restartBaseStation") {
    status = taskRestartAsync();
  } else if (selector == "restoreBaseToDefaults") {
    // Pending changes are reverted before the restore starts, and a failed revert or a missing
    // device ends the function, so defaults are not restored on top of unsaved edits.
    BSRef ref = nullptr;
    status = _Target(m_configContext, &ref);
    if (status == kMXPStatus_NoError) status = BSRevertChanges(ref);
    if (status != kMXPStatus_NoError) return status;
    status = taskRestoreDefaultsAsync(false);
  } else if (selector == "addClientWithWPS" || selector == "addClientWithWPS.Printer") {
    const Value* request = params->get(kSettingsCallbackParamKey_WPS);
    if (!request || !request->asString()) return kMXPStatus_BadArgument;
    const std::string_view what = request->asString()->view();
    if (what == kSettingsCallbackParamKey_WPS_Start) {
      // The default stands when the caller gives no timeout or gives one that is not a number.
      int64_t timeout = kBSConfiguration_WPSDefaultTimeoutSecs;
      const Value* given = params->get(kSettingsCallbackParamKey_WPS_Start_Timeout);
      if (given && given->asNumber()) given->asNumber()->exactInt64(&timeout);
      status = rpcWPSStartAsyncDayPassTimeout(_Flag(params, kSettingsCallbackParamKey_WPS_Start_UsePIN),
                                              _Flag(params, kSettingsCallbackParamKey_WPS_Start_DayPass),
                                              static_cast<uint32_t>(timeout));
    } else if (what == kSettingsCallbackParamKey_WPS_AllowClient) {
      const Value* pin = params->get(kSettingsCallbackParamKey_WPS_AllowClient_PIN);
      // A missing PIN, or one that is not text, is passed on as null and not refused here.
      status = rpcWPSAllowClientAsync(pin && pin->asString() ? pin->asString()->str().c_str() : nullptr);
    } else if (what == kSettingsCallbackParamKey_WPS_Stop) {
      status = rpcWPSStopAsync();
    }
  } else if (selector == "renewDHCPLease") {
    status = rpcRenewDHCPLeaseAsync();
  } else if (selector == "problemCode.launchSoftmart") {
    // Accepted without doing anything. The branch keeps this selector from reaching the settings
    // context through the last one.
    status = kMXPStatus_NoError;
  } else {
    // Only selectors not handled above need the settings context, so it is checked here and not at
    // the top; a restart, for example, does not depend on it.
    if (!m_settingsContext) return kMXPStatus_NotInitialized;
    status = SettingsContext_PerformFunction(m_settingsContext, params);
  }
  // This status is an instruction to this method and is not returned as it is. When the write
  // starts the caller gets kMXPStatus_SettingsChanged, otherwise the write's error. The early
  // return also skips the refresh below, which is meant for changes that need no write.
  if (status == kMXPStatus_SettingsMustBeWritten) {
    const MXPStatus write = updateSettingsAsync();
    return write != kMXPStatus_NoError ? write : kMXPStatus_SettingsChanged;
  }
  if (status == kMXPStatus_SettingsChanged) refreshSettings();
  return status;
}

// --- The refresh pipeline ---

MXPStatus WBSetupController::refreshSettings() {
  // The posted task holds a weak reference, so a waiting refresh does not keep the controller
  // alive and does nothing once it is gone. The returned status says only that the refresh was
  // asked for.
  std::weak_ptr<WBSetupController> weak = sharedSelf();
  MainLoop_Post([weak] {
    if (std::shared_ptr<WBSetupController> self = weak.lock()) self->handleSettingsUpdate(kMXPStatus_NoError);
  });
  return kMXPStatus_NoError;
}

void WBSetupController::handleSettingsUpdate(MXPStatus status) {
  if (m_settingsDelegates.empty() || !m_settingsContext) return;
  // copyAllSettings copies only under kMXPStatus_NoError. Clearing these two lets the delegates
  // still get the current settings, and without an error, after a refused or cancelled operation.
  if (status == kMXPStatus_AuthRequired || status == kMXPStatus_Cancelled) status = kMXPStatus_NoError;
  std::shared_ptr<WBSetupController> self = sharedSelf();
  if (!self) return;
  // Numbered when the copy starts, not when it ends, so handleRefreshDelegates can tell which of
  // two overlapping copies is the newer.
  const uint64_t sequence = ++m_refreshesStarted;
  // The thread owns a strong reference, so the controller outlives the copy. That reference is
  // given up on the main thread, because it may be the last one and the controller must not be
  // destroyed on the copy thread. The lambda is mutable so that it can move self out.
  const MXPStatus started = NamedThread_Detach("SettingsCopy", [self, sequence, status]() mutable {
    self->copyAllSettings(sequence, status);
    releaseOnMainThread(std::move(self));
  });
  if (started != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelError, "### settings copy thread: %#m\n", started);
  }
}

// On the copy thread.
void WBSetupController::copyAllSettings(uint64_t sequence, MXPStatus status) {
  Ref<Dictionary> settings;
  {
    // Held across both the check and the copy, so that teardown cannot take the context away
    // between them. It is released before the result is posted.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_settingsContext) return;  // torn down meanwhile: nothing to deliver
    // For any other status no copy is made, and the delegates are given null settings together
    // with that status.
    if (status == kMXPStatus_NoError) {
      const MXPStatus built = SettingsContext_CopyAllSettings(m_settingsContext, &settings);
      if (built != kMXPStatus_NoError) {
        WB_LOG(setup_controller, kLogLevelNotice, "### settings copy at level %u: %#m\n",
               SettingsContext_GetLevel(m_settingsContext), built);
      }
    }
  }
  // Weak again: the thread's own reference lasts only until it ends, and a result still waiting in
  // the main loop must not prolong the controller's life.
  std::weak_ptr<WBSetupController> weak = sharedSelf();
  MainLoop_Post([weak, sequence, settings, status] {
    if (std::shared_ptr<WBSetupController> self = weak.lock()) self->handleRefreshDelegates(sequence, settings, status);
  });
}

void WBSetupController::handleRefreshDelegates(uint64_t sequence, Ref<Dictionary> settings, MXPStatus status) {
  // Copies run on separate threads and may finish out of order. If refreshes 4 and 5 overlap and 5
  // arrives first, the last delivered number is 5, and 4 is dropped because 4 < 5; otherwise older
  // settings would replace newer ones.
  if (sequence < m_lastRefreshDelivered) {
    WB_LOG(setup_controller, kLogLevelTrace, "settings of refresh %llu dropped: %llu delivered\n",
           static_cast<unsigned long long>(sequence), static_cast<unsigned long long>(m_lastRefreshDelivered));
    return;
  }
  m_lastRefreshDelivered = sequence;
  // Only the shape: the settings hold the network passwords.
  WB_LOG(setup_controller, kLogLevelTrace, "settingsChanged refresh: %llu settings: %d err: %#m\n",
         static_cast<unsigned long long>(sequence), settings ? 1 : 0, status);
  for (const std::weak_ptr<SettingsUIDelegate>& member : m_settingsDelegates.snapshot()) {
    // The strong reference keeps the delegate alive through its call; one that has gone since it
    // was added is skipped.
    std::shared_ptr<SettingsUIDelegate> delegate = member.lock();
    if (!delegate || !delegate->implements(SettingsUIDelegate::Operation::SettingsChanged)) continue;
    // Taken for each delegate in turn, so other threads can get the lock between calls. It is
    // recursive, so a delegate may call back into methods that take it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    delegate->settingsChangedStatus(settings.get(), status);
  }
}

void WBSetupController::handleSettingRefresh(const Dictionary* change, MXPStatus status) {
  if (status != kMXPStatus_NoError || !change || m_settingsDelegates.empty() || !m_settingsContext) return;
  const Value* code = change->get(kBSConfigurationRefreshBSSettingKey_BSSetting);
  if (!code || !code->asString()) return;
  const std::string_view text = code->asString()->view();
  // Only these two properties lead to a refresh; a change of "syNm", for example, ends here.
  if (text != "raSL" && text != "dhSL") return;
  Ref<Array> keys;
  // The refresh is worth its cost only if the context's keys include the connected clients, so the
  // key list is searched first.
  if (SettingsContext_CopyAllSettingKeys(m_settingsContext, &keys) != kMXPStatus_NoError || !keys) return;
  for (const ValuePtr& key : keys->items()) {
    if (key && key->asString() && key->asString()->view() == kWBSetupController_ConnectedClientsKey) {
      // One match is enough: it starts a copy of all the settings, and the return keeps a second
      // from being started. The call is made directly, without the main loop step of
      // refreshSettings.
      handleSettingsUpdate(kMXPStatus_NoError);
      return;
    }
  }
}

// Under the controller's lock, from teardown.
void WBSetupController::handleSettingsDelegatesClosed() {
  // The closing notice is delivered at once and not through the refresh pipeline, whose copy step
  // gives up as soon as the context is gone. It takes no sequence number and so cannot be dropped
  // as out of date.
  if (!m_settingsContext || m_settingsDelegates.empty()) return;
  auto keys = Array::create();
  // The delegates get a dictionary for this one key, not the whole level, so they must not treat
  // it as a full refresh; kMXPStatus_ControllerClosing marks the difference.
  keys->append(wb::MakeString("syNm"));
  Ref<Dictionary> settings;
  if (SettingsContext_CopySettingsForKeys(m_settingsContext, keys.get(), &settings) != kMXPStatus_NoError ||
      !settings) {
    return;
  }
  for (const std::weak_ptr<SettingsUIDelegate>& member : m_settingsDelegates.snapshot()) {
    std::shared_ptr<SettingsUIDelegate> delegate = member.lock();
    if (delegate && delegate->implements(SettingsUIDelegate::Operation::SettingsChanged)) {
      delegate->settingsChangedStatus(settings.get(), kMXPStatus_ControllerClosing);
    }
  }
}

// --- The rest ---

Ref<String> WBSetupController::newestFirmwareVersion() const {
  Ref<String> version;
  if (!m_settingsContext || SettingsContext_CopyNewestFirmwareVersion(m_settingsContext, &version) != kMXPStatus_NoError) {
    return nullptr;
  }
  return version;
}

void WBSetupController::setNewestFirmwareVersion(const String* version) {
  if (m_settingsContext) SettingsContext_SetNewestFirmwareVersion(m_settingsContext, version);
}

Ref<Dictionary> WBSetupController::retiredFWInfo() const {
  BSRef ref = bsRef();
  // Null covers a missing device as well as a device handle without such information; the setter
  // below does nothing when there is no device.
  return ref ? BSCopyRetiredFirmwareInfo(ref) : nullptr;
}

void WBSetupController::setRetiredFWInfo(const Dictionary* info) {
  if (BSRef ref = bsRef()) BSSetRetiredFirmwareInfo(ref, info);
}

Ref<Dictionary> WBSetupController::retiredOverrides() const {
  BSRef ref = bsRef();
  return ref ? BSCopyRetiredFirmwareOverrides(ref) : nullptr;
}

int32_t WBSetupController::ethernetPortCount() const {
  BSRef ref = bsRef();
  int32_t product = 0;
  // The port count comes from the product table, looked up by the product number the device
  // reports. Without a device or a number the answer is 0.
  if (!ref || BSGetPropertyIntByCode(ref, MXPCode("syWV"), &product) != kMXPStatus_NoError) return 0;
  return MXPProduct_GetEthernetPortCount(static_cast<uint32_t>(product));
}

Ref<String> WBSetupController::nimbraKitClientString() const {
  const Ref<String> model = stringProperty(MXPCode("syAM"));
  const Ref<String> firmware = stringProperty(MXPCode("syVs"));
  const Ref<String> source = stringProperty(MXPCode("srcv"));
  // A property that cannot be read becomes the text "(null)", so the fields keep their places.
  // Model "A", firmware "1.2" and no source give "<A> <1.2;(null)>".
  auto text = [](const Ref<String>& value) { return value ? value->str() : std::string("(null)"); };
  // A constant format; the device's values are its arguments only.
  return wb::MakeString("<" + text(model) + "> <" + text(firmware) + ";" + text(source) + ">");
}

MXPStatus WBSetupController::logChangesToCCL() {
  BSRef ref = nullptr;
  const MXPStatus status = _Target(m_configContext, &ref);
  if (status != kMXPStatus_NoError) return status;
  // The adapter lives on the stack, so the pointer passed below is good only for the length of
  // that call.
  const BSConfigChangeLogDevice device(ref);
  return ConfigChangeLogs::writeConfigChangeLog(&device);
}

void WBSetupController::settingsProtocolInitialize() { SettingsProtocol_Initialize(); }

void WBSetupController::settingsProtocolFinalize() { SettingsProtocol_Finalize(); }

Ref<String> WBSetupController::stringProperty(MXPPropertyCode code) const {
  // Null stands for no device and for a failed read alike; callers such as nimbraKitClientString
  // supply their own replacement text.
  BSRef ref = bsRef();
  ValuePtr value;
  if (!ref || BSCopyPropertyCFByCode(ref, code, &value) != kMXPStatus_NoError) return nullptr;
  return WBSetupController_StringOf(value);
}

Ref<String> WBSetupController::stringAtPath(const char* path) const {
  BSRef ref = bsRef();
  ValuePtr value;
  // Same contract as stringProperty, with a null path also giving null.
  if (!ref || !path || BSCopyPropertyCF(ref, path, &value) != kMXPStatus_NoError) return nullptr;
  return WBSetupController_StringOf(value);
}
