// The configuration engine's read of a base station: the queued read
// request, and the read with retries that every task uses, which retries a
// failed connection within a budget set by how the device is reached and
// recovers a refused password from the keychain, then from the user.
#include "engines/configuration/bs_configuration_read.h"

#include "core/values/cf_typed_value.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_monitor.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

constexpr char kAsyncParam_PropertiesArray[] = "AsyncParam_PropertiesArray";

// A device reached only through a wide-area domain is further away and
// takes longer to come back after a restart: more attempts, longer pauses.
struct RetryBudget {
  int attempts;
  uint32_t pauseSecs;
};
constexpr RetryBudget kLocalBudget{3, 6};
constexpr RetryBudget kWideAreaBudget{18, 10};

// What a refused password leads to next.
enum class PasswordStep { Keychain, AskUser, GiveUp };

// The state of one read with retries; passwords it tries live only in the
// device model ("bsDP"), never here.
struct ReadAttempt {
  BSConfigurationContextRef context;
  AssistantContextRef assistant;
  const Dictionary* record;
  BSRef ref;
  const String* name = nullptr;
  bool askUser;
  bool keychainMissTurnsSavingOff;
  bool keychainAsked = false;
  bool userTyped = false;
};

MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// The password becomes the one the model logs in with.
MXPStatus _UseLoginPassword(BSRef ref, const String* password) {
  return BSSetPropertyCFByCode(ref, MXPCode("bsDP"), const_cast<String*>(password));
}

// The keychain's password for the device, tried once per read.
MXPStatus _TryKeychainPassword(ReadAttempt& read, PasswordStep* outNext) {
  read.keychainAsked = true;
  Ref<String> password;
  MXPStatus status =
      BSAssistant_CopyGetKeychainPassword(read.assistant, kBSAssistant_KeychainBaseStationType, read.record, &password);
  if (status == kMXPStatus_NoError) {
    if (!password) return _Fail("keychain password", kMXPStatus_NoMemory);
    *outNext = PasswordStep::Keychain;
    return _UseLoginPassword(read.ref, password.get());
  }
  if (status != kMXPStatus_NotFound) return _Fail("keychain password", status);
  WB_LOG(bs_config, kLogLevelInfo, "no keychain password for the device\n");
  if (read.keychainMissTurnsSavingOff) BSAssistant_SetSaveBasePasswordToKeychain(read.assistant, false);
  *outNext = read.askUser ? PasswordStep::AskUser : PasswordStep::GiveUp;
  return kMXPStatus_NoError;
}

MXPStatus _AskUserForPassword(ReadAttempt& read) {
  Ref<String> password;
  MXPStatus status =
      BSAssistant_CopyAskUserForPassword(read.assistant, kBSAssistant_KeychainBaseStationType, read.name, &password);
  if (status != kMXPStatus_NoError) return _Fail("asking for the device password", status);
  if (!password) return _Fail("asking for the device password", kMXPStatus_NoMemory);
  read.userTyped = true;
  return _UseLoginPassword(read.ref, password.get());
}

// After the device refused the password: the next password to try, or the
// read's end (-16, or the failure of a step).
MXPStatus _RecoverFromRefusedPassword(ReadAttempt& read) {
  PasswordStep next = read.askUser ? PasswordStep::AskUser : PasswordStep::GiveUp;
  if (!read.keychainAsked) {
    const MXPStatus status = _TryKeychainPassword(read, &next);
    if (status != kMXPStatus_NoError || next == PasswordStep::Keychain) return status;
  }
  if (next == PasswordStep::GiveUp) return kMXPStatus_AuthRequired;
  return _AskUserForPassword(read);
}

// Reads until the device answers, the budget of connection attempts is
// spent, or a password step ends the read.
MXPStatus _ReadWithRetries(ReadAttempt& read, const Array* properties) {
  const RetryBudget budget = BSUtilities_IsWideAreaOnly(read.record) ? kWideAreaBudget : kLocalBudget;
  int attempt = 1;
  for (;;) {
    MXPStatus status = BSReadConfiguration(read.ref, properties, true);
    if (status == kMXPStatus_ConnectionFailed) {
      if (attempt >= budget.attempts) return status;
      ++attempt;
      WB_LOG(bs_config, kLogLevelNotice, "## connection err, retries: %d of %d\n", attempt, budget.attempts);
      if (BSAssistant_SleepSecs(read.assistant, budget.pauseSecs) != kMXPStatus_NoError) return kMXPStatus_Cancelled;
      continue;
    }
    if (status != kMXPStatus_AuthRequired) return status;
    status = _RecoverFromRefusedPassword(read);
    if (status != kMXPStatus_NoError) return status;
  }
}

void __BSConfiguration_ReadPropertiesSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_ReadPropertiesSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  BSConfigurationContextRef context = request->context;
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  const BSRef ref = _BSConfiguration_GetTargetRef(context);
  if (!record || !ref) {
    WB_LOG(bs_config, kLogLevelNotice, "read request: no target record or handle, nothing read\n");
    return;
  }
  if (__AsyncContext_WasCancelled(request)) {
    BSAssistant_ProgressWithString(context->assistant, eBSConfigurationProgressSelector_ReadComplete,
                                   kMXPStatus_Cancelled, _BSConfiguration_RecordName(record.get()));
    WB_LOG(bs_config, kLogLevelNotice, "read request cancelled before it started\n");
    return;
  }
  Value* properties = nullptr;
  MXPStatus status = CFDictionaryGetTypedValue(request->params.get(), &properties, "%ks:CFArray",
                                               kAsyncParam_PropertiesArray);
  if (status == kMXPStatus_NotFound) status = kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) {
    _Fail("read request: its properties", status);
    return;
  }
  // After a cancelled task the model may still hold the login of the device
  // as it was; the device's own password is the one to log in with now.
  if (BSAssistant_IsCancelled(context->assistant)) {
    status = _BSConfiguration_UpdateTargetBaseAfterRestart(context, record.get());
    if (status != kMXPStatus_NoError) {
      _Fail("read request: adopting the target again", status);
      return;
    }
  }
  status = _BSConfiguration_ReadPropertiesForBase(context, properties ? properties->asArray() : nullptr,
                                                  record.get(), ref, true, true, false);
  if (status != kMXPStatus_NoError) return;
  status = _BSConfiguration_CheckMonitoringStateSync(context);
  if (status != kMXPStatus_NoError) {
    _Fail("read request: bringing monitoring in line", status);
    return;
  }
  _BSConfiguration_CheckForProperTaskState(context);
}

}  // namespace

MXPStatus BSConfiguration_ReadPropertiesAsync(BSConfigurationContextRef context, const Array* properties) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_ReadPropertiesAsync\n");
  Ref<Dictionary> params;
  if (properties) {
    params = Dictionary::create();
    params->set(kAsyncParam_PropertiesArray, Ref<Array>::retain(const_cast<Array*>(properties)));
  }
  return _BSConfiguration_QueueWorker(context, params.get(), __BSConfiguration_ReadPropertiesSync,
                                      "BSConfiguration_ReadPropertiesAsync");
}

MXPStatus _BSConfiguration_ReadPropertiesForBase(BSConfigurationContextRef context, const Array* properties,
                                                 const wb::Dictionary* record, BSRef ref, bool askUser,
                                                 bool markRunning, bool keychainMissTurnsSavingOff) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_ReadPropertiesForBase\n");
  AssistantContextRef assistant = BSConfiguration_GetAssistantContext(context);
  if (!record || !ref) {
    BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_ReadComplete, kMXPStatus_BadArgument,
                                   nullptr);
    return _Fail("read: no browse record or device handle", kMXPStatus_BadArgument);
  }
  if (markRunning) {
    const MXPStatus status = BSAssistant_SetToRunningState(assistant);
    if (status != kMXPStatus_NoError) {
      BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_ReadComplete, status, nullptr);
      return _Fail("read: not running", status);
    }
  }
  ReadAttempt read{context, assistant, record, ref};
  read.askUser = askUser;
  read.keychainMissTurnsSavingOff = keychainMissTurnsSavingOff;
  read.name = _BSConfiguration_RecordName(record);
  MXPStatus status = kMXPStatus_NotFound;
  if (!read.name) WB_LOG(bs_config, kLogLevelError, "### read: the browse record has no name\n");
  if (read.name) {
    BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_ReadStart, kMXPStatus_NoError,
                                   read.name);
    status = _ReadWithRetries(read, properties);
  }
  bool save = false;
  if (status == kMXPStatus_NoError && read.userTyped &&
      BSAssistant_GetSaveBasePasswordToKeychain(assistant, &save) == kMXPStatus_NoError && save) {
    _BSConfiguration_SaveBasePasswordToKeychain(context, record, ref);
  }
  if (markRunning) BSAssistant_SetToIdleState(assistant);
  // A device that does not know the login it was asked for refused the password as far as the user can tell.
  if (status == kMXPStatus_Unsupported) status = kMXPStatus_AuthRequired;
  BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_ReadComplete, status, read.name);
  return _Fail("read", status);
}
