// The configuration engine's short device operations: refreshes, remote
// browse, disk users, DHCP lease and WPS, each a queued request whose worker
// calls the device once and reports the outcome with report 26.
#include "engines/configuration/bs_configuration_rpc.h"

#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_radios.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_monitor.h"

#include <string>

using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

namespace {

// What one operation does on the device: its status, and the dictionary
// report 26 carries (may stay null).
using RPCBody = MXPStatus (*)(BSConfigurationContextRef context, BSRef target, const Dictionary* params,
                              Ref<Dictionary>* outResult);

// Ties one operation together: the number that report 26 carries, the worker name written to the
// log, whether a parameter dictionary is required, and the device work itself.
// _BSConfiguration_RunRPC reads everything it needs to know about an operation from here.
struct RPCOperation {
  eBSConfigurationRPC number;
  const char* worker;
  bool hasParams;  // false: the context itself is the request
  // Runs only between the running and idle states, with a non-null target, and with non-null
  // params when hasParams is true.
  RPCBody body;
};

// Gives back a reference of its own, so the dictionary outlives the value it came from. A null
// value or one of another kind yields a null reference, which the caller has to test.
Ref<Dictionary> _AsDictionary(const ValuePtr& value) {
  return Ref<Dictionary>::retain(value ? value->asDictionary() : nullptr);
}

// The common frame of every worker: checks, the running state around the
// device work, report 26.
void _BSConfiguration_RunRPC(__AsyncContextRef request, const RPCOperation& operation) {
  WB_LOG(bs_config, kLogLevelTrace, "%s\n", operation.worker);
  // Without a good request there is no context to reach an assistant through, so this is the one
  // exit that posts no report 26.
  if (!__AsyncContext_IsGood(request)) return;
  BSConfigurationContextRef context = request->context;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  Ref<Dictionary> result;
  MXPStatus status = kMXPStatus_NoError;
  // The argument check comes before the cancel check: a cancelled request that also lacks a target
  // reports the bad argument. Bodies with hasParams rely on this test and do not check the
  // dictionary again.
  if (!target || (operation.hasParams && !request->params)) {
    status = kMXPStatus_BadArgument;
  } else if (__AsyncContext_WasCancelled(request)) {
    // Cancellation is looked at once, before the device is touched; this frame does not ask again
    // while the body runs.
    status = kMXPStatus_Cancelled;
  } else {
    // The body runs only if the running state was reached. Idle follows whatever the body
    // returned, so a failing device call does not leave the assistant marked running; when running
    // was refused, idle is not set either.
    status = BSAssistant_SetToRunningState(context->assistant);
    if (status == kMXPStatus_NoError) {
      status = operation.body(context, target, request->params.get(), &result);
      BSAssistant_SetToIdleState(context->assistant);
    }
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### %s: %#m\n", operation.worker, status);
    // A body may have filled the result before failing. Dropping it keeps the rule that report 26
    // carries a dictionary only together with a status of no error.
    result.reset();
  }
  // Posted after the return to idle, and for failures and cancellations too, so that a report 25
  // whose worker ran with a good request gets its answer.
  BSAssistant_ProgressWithNumberAndDictionary(context->assistant, eBSConfigurationProgressSelector_RPCComplete,
                                              operation.number, status, result.get());
}

// The entry points' common part: the request is queued and report 25 posted.
MXPStatus _BSConfiguration_QueueRPC(BSConfigurationContextRef context, ValuePtr params, BSConfigurationWorker worker,
                                    const char* what) {
  WB_LOG(bs_config, kLogLevelTrace, "%s\n", what);
  // The queue and the group are tested here, before anything is created or posted, so a refused
  // call leaves no report 25 behind.
  if (!_BSConfiguration_IsGoodContext(context) || !context->serialQueue || !context->group) {
    WB_LOG(bs_config, kLogLevelError, "### %s: bad context\n", what);
    return kMXPStatus_BadArgument;
  }
  __AsyncContextRef request = nullptr;
  // Operations without parameters pass a null value, which becomes a null dictionary in the
  // request; that is why their hasParams must be false.
  MXPStatus status = __AsyncContext_Create(context, params ? params->asDictionary() : nullptr, &request);
  // A success that delivered no request counts as a failure, because the queueing below needs one.
  if (status == kMXPStatus_NoError && !request) status = kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### %s: no request: %#m\n", what, status);
    return status;
  }
  // Posted before the worker can run, so that 25 always comes before its 26.
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_RPCStart,
                                     kMXPStatus_NoError, nullptr);
  // The status returned to the caller tells only whether the work was queued. What the device
  // answered comes later, through report 26.
  return _BSConfiguration_QueueRequest(request, worker, what);
}

// Builds the parameter dictionary from a format. The arguments are handed on as they are, so each
// must already have the type its format item takes: callers cast to long long for %lli and turn a
// bool into 1 or 0 for %b.
template <class... Args>
MXPStatus _BuildParams(ValuePtr* outParams, const char* format, Args... args) {
  const MXPStatus status = CFCreateWithFormat(outParams, format, args...);
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### request not built: %#m\n", status);
  return status;
}

// A string of the request: the lookup's failure, -6728 for an empty one.
MXPStatus _CopyRequestString(const Dictionary* params, const char* key, std::string* outText) {
  // The text found belongs to the request's dictionary; the caller gets a copy in its own string.
  // On failure the caller's string is left as it was.
  const wb::String* text = nullptr;
  const MXPStatus status = CFDictionaryGetTypedValue(params, &text, "%ks:CFString", key);
  if (status != kMXPStatus_NoError) return status;
  if (!text || text->empty()) return kMXPStatus_NoMemory;
  *outText = text->str();
  return kMXPStatus_NoError;
}

// Reads the choice that the last WPS start stored in the context, not a parameter of the current
// request. A client admitted by PIN later thus gets the same lifetime as the WPS session. The
// acquire load pairs with the release store in _WPSStart.
int32_t _TicketLifetime(BSConfigurationContextRef context) {
  return context->wpsDayPass.load(std::memory_order_acquire) ? kBSConfiguration_WPSDayPassTTL
                                                             : kBSConfiguration_WPSUnlimitedTTL;
}

// The bodies, in the order of their numbers.

MXPStatus _RefreshClientListAndSystemInterfaces(BSConfigurationContextRef, BSRef target, const Dictionary*,
                                                Ref<Dictionary>* outResult) {
  // The client list is refreshed on the device handle first and is not part of the result; a
  // failure here ends the operation before the interfaces are asked for.
  MXPStatus status = BSRefreshPropertyByCode(target, MXPCode("raSL"));
  if (status != kMXPStatus_NoError) return status;
  ValuePtr outputs;
  status = BSCopySystemInterfaces(target, &outputs);
  if (status != kMXPStatus_NoError) return status;
  // The reply wraps the interfaces in an entry named "data". A reply that is no dictionary and one
  // without that entry both end as not found, while an entry of another kind ends as wrong kind.
  const Value* data = outputs && outputs->asDictionary() ? outputs->asDictionary()->get("data") : nullptr;
  if (!data) return kMXPStatus_NotFound;
  if (!data->asDictionary()) return kMXPStatus_WrongKind;
  *outResult = Ref<Dictionary>::retain(const_cast<Dictionary*>(data->asDictionary()));
  return kMXPStatus_NoError;
}

MXPStatus _StartRemoteBrowse(BSConfigurationContextRef, BSRef target, const Dictionary* params,
                             Ref<Dictionary>* outResult) {
  std::string domain, service;
  MXPStatus status = _CopyRequestString(params, kAsyncParam_RemoteBrowse_Domain, &domain);
  // The second lookup runs only after the first succeeded, so the status reported is that of the
  // first string that failed.
  if (status == kMXPStatus_NoError) status = _CopyRequestString(params, kAsyncParam_RemoteBrowse_Service, &service);
  if (status != kMXPStatus_NoError) return status;
  ValuePtr outputs;
  status = BSRemoteBrowse(target, domain.c_str(), service.c_str(), &outputs);
  if (status != kMXPStatus_NoError) return status;
  *outResult = _AsDictionary(outputs);
  // A device call that succeeded but gave no dictionary is turned into an error, so a success
  // always carries a result.
  return *outResult ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

// Fetches one setting anew and returns its value. The code travels as a number in the request and
// is read back here as a property code.
MXPStatus _RefreshBSSetting(BSConfigurationContextRef, BSRef target, const Dictionary* params,
                            Ref<Dictionary>* outResult) {
  uint32_t code = 0;
  MXPStatus status = CFDictionaryGetTypedValue(params, &code, "%ks:code", kAsyncParam_Refresh_BSSetting);
  if (status != kMXPStatus_NoError) return status;
  if (code == 0) return kMXPStatus_NoMemory;
  // The refresh has to come before the copy, which reads from the same handle; the other way round
  // the report would carry the value held before the refresh.
  status = BSRefreshPropertyByCode(target, code);
  ValuePtr value;
  if (status == kMXPStatus_NoError) status = BSCopyPropertyCFByCode(target, code, &value);
  // A missing value becomes an error, so the dictionary built below never holds a null entry.
  if (status == kMXPStatus_NoError && !value) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return status;
  *outResult = Dictionary::create();
  (*outResult)->set(kBSConfigurationRefreshBSSettingKey_Value, value);
  return kMXPStatus_NoError;
}

// The message is optional. With no entry in the request the plain disconnect call is made; with
// one, the call that passes the text on. An entry that is not a string is refused before the
// device is called.
MXPStatus _DisconnectAllDiskUsers(BSConfigurationContextRef, BSRef target, const Dictionary* params,
                                  Ref<Dictionary>*) {
  const Value* message = params ? params->get(kAsyncParam_DisconnectMessage) : nullptr;
  if (!message) return BSCallRPC(target, "diskd.disconnectAll");
  if (!message->asString()) return kMXPStatus_WrongKind;
  return BSDisconnectAllDiskUsers(target, message->asString()->str().c_str());
}

// The status is the whole outcome: no dictionary is filled in, so report 26 carries none.
MXPStatus _RenewDHCPLease(BSConfigurationContextRef, BSRef target, const Dictionary*, Ref<Dictionary>*) {
  return BSRenewDHCPLease(target);
}

// Both flags must be in the request, and a failed lookup of either ends the operation before the
// device is called. The timeout may be absent.
MXPStatus _WPSStart(BSConfigurationContextRef context, BSRef target, const Dictionary* params, Ref<Dictionary>*) {
  bool usePIN = false;
  bool dayPass = false;
  MXPStatus status = CFDictionaryGetTypedValue(params, &usePIN, "%ks:bool", kAsyncParam_WPSStart_UsePIN);
  if (status == kMXPStatus_NoError)
    status = CFDictionaryGetTypedValue(params, &dayPass, "%ks:bool", kAsyncParam_WPSStart_DayPass);
  if (status != kMXPStatus_NoError) return status;
  int32_t timeout = 0;
  // A failed lookup is the normal case of a caller that gave 0 seconds, since the entry point then
  // leaves the key out. It selects the default and does not touch status.
  if (CFDictionaryGetTypedValue(params, &timeout, "%ks:int", kAsyncParam_WPSStart_Timeout) != kMXPStatus_NoError)
    timeout = static_cast<int32_t>(kBSConfiguration_WPSDefaultTimeoutSecs);
  // Must be stored before _TicketLifetime is called on the next line, which reads it back: with
  // dayPass true the device is given kBSConfiguration_WPSDayPassTTL, otherwise
  // kBSConfiguration_WPSUnlimitedTTL. The choice stays in the context for clients admitted
  // afterwards.
  context->wpsDayPass.store(dayPass, std::memory_order_release);
  return BSWPSStart(target, usePIN ? 1 : 0, _TicketLifetime(context), timeout);
}

// After WPS ends: a device with timed access on may have admitted a client
// into its timed access list; a changed list is reported (32).
MXPStatus _BSConfiguration_WPSUpdateTimedAccess(BSConfigurationContextRef context, BSRef target) {
  // The flag is refreshed first, so that the decision below rests on the device's present state
  // and not on what the handle held earlier.
  MXPStatus status = BSRefreshPropertyByCode(target, MXPCode("mxEn"));
  if (status != kMXPStatus_NoError) return status;
  char path[64];
  bool timedAccess = false;
  status = BSGetPropertyBool(target, BSBuildRadioKeyPath(path, sizeof(path), -1, MXPCode("mxEn")), &timedAccess);
  // Timed access being off is a success with nothing further to do: status is then no error, and
  // the access list is not looked at.
  if (status != kMXPStatus_NoError || !timedAccess) return status;
  return _BSConfiguration_HandleBSSettingChangedSyncNow(context, MXPCode("tACL"), true);
}

// The list is checked only once the device has accepted the stop. The status of that check becomes
// the status of the whole operation, so report 26 can carry an error although WPS was stopped.
MXPStatus _WPSStop(BSConfigurationContextRef context, BSRef target, const Dictionary*, Ref<Dictionary>*) {
  const MXPStatus status = BSWPSStop(target);
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_WPSUpdateTimedAccess(context, target);
}

// Admits a client by PIN, with the ticket lifetime chosen when WPS was started.
MXPStatus _WPSAllowClient(BSConfigurationContextRef context, BSRef target, const Dictionary* params,
                          Ref<Dictionary>*) {
  std::string pin;
  MXPStatus status = _CopyRequestString(params, kAsyncParam_WPSAllowClient_PIN, &pin);
  if (status != kMXPStatus_NoError) return status;
  static const uint8_t kAnyClient[6] = {0, 0, 0, 0, 0, 0};
  ValuePtr inputs;
  // The format has four items but takes five arguments, because %D uses up two of them, the
  // address bytes and their length. Adding or moving an item must keep that pairing.
  status = _BuildParams(&inputs, "{pin=%sttl=%imac=%Dname=%s}", pin.c_str(), _TicketLifetime(context), kAnyClient,
                        sizeof(kAnyClient), "(default)");
  if (status != kMXPStatus_NoError) return status;
  // The dictionary is borrowed from inputs, which stays alive until the call has returned.
  return BSWPSAuthorize(target, inputs->asDictionary());
}

// In each of these descriptions hasParams must agree with the entry point that queues the worker.
// Where the entry point passes null parameters it has to be false, or every request would end as a
// bad argument.
constexpr RPCOperation kRefreshClientList{eBSConfigurationRPC_RefreshClientListAndSystemInterfaces,
                                          "__BSConfiguration_RPCRefreshClientListAndSystemInterfacesSync", false,
                                          _RefreshClientListAndSystemInterfaces};
constexpr RPCOperation kStartRemoteBrowse{eBSConfigurationRPC_StartRemoteBrowse,
                                          "__BSConfiguration_RPCStartRemoteBrowseSync", true, _StartRemoteBrowse};
constexpr RPCOperation kRefreshBSSetting{eBSConfigurationRPC_RefreshBSSetting,
                                         "__BSConfiguration_RPCRefreshBSSettingSync", true, _RefreshBSSetting};
constexpr RPCOperation kDisconnectAllDiskUsers{eBSConfigurationRPC_DisconnectAllDiskUsers,
                                               "__BSConfiguration_RPCDisconnectAllDiskUsersWithMessageSync", true,
                                               _DisconnectAllDiskUsers};
constexpr RPCOperation kRenewDHCPLease{eBSConfigurationRPC_RenewDHCPLease, "__BSConfiguration_RPCRenewDHCPLeaseSync",
                                       false, _RenewDHCPLease};
constexpr RPCOperation kWPSStart{eBSConfigurationRPC_WPSStart, "__BSConfiguration_RPCWPSStartSync", true, _WPSStart};
constexpr RPCOperation kWPSStop{eBSConfigurationRPC_WPSStop, "__BSConfiguration_RPCWPSStopSync", false, _WPSStop};
constexpr RPCOperation kWPSAllowClient{eBSConfigurationRPC_WPSAllowClient, "__BSConfiguration_RPCWPSAllowClientSync",
                                       true, _WPSAllowClient};

// The queue takes a function whose only argument is the request, so each operation has a thin
// worker that adds its description and leaves the rest to the common frame.
void __BSConfiguration_RPCRefreshClientListAndSystemInterfacesSync(__AsyncContextRef request) {
  _BSConfiguration_RunRPC(request, kRefreshClientList);
}
void __BSConfiguration_RPCStartRemoteBrowseSync(__AsyncContextRef request) {
  _BSConfiguration_RunRPC(request, kStartRemoteBrowse);
}
void __BSConfiguration_RPCRefreshBSSettingSync(__AsyncContextRef request) {
  _BSConfiguration_RunRPC(request, kRefreshBSSetting);
}
void __BSConfiguration_RPCDisconnectAllDiskUsersWithMessageSync(__AsyncContextRef request) {
  _BSConfiguration_RunRPC(request, kDisconnectAllDiskUsers);
}
void __BSConfiguration_RPCRenewDHCPLeaseSync(__AsyncContextRef request) {
  _BSConfiguration_RunRPC(request, kRenewDHCPLease);
}
void __BSConfiguration_RPCWPSStartSync(__AsyncContextRef request) { _BSConfiguration_RunRPC(request, kWPSStart); }
void __BSConfiguration_RPCWPSStopSync(__AsyncContextRef request) { _BSConfiguration_RunRPC(request, kWPSStop); }
void __BSConfiguration_RPCWPSAllowClientSync(__AsyncContextRef request) {
  _BSConfiguration_RunRPC(request, kWPSAllowClient);
}

}  // namespace

MXPStatus BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync(BSConfigurationContextRef context) {
  return _BSConfiguration_QueueRPC(context, nullptr, __BSConfiguration_RPCRefreshClientListAndSystemInterfacesSync,
                                   "BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync");
}

// Null texts are refused here, at once and without any report. Empty ones are caught only in the
// worker, so their failure arrives through report 26.
MXPStatus BSConfiguration_RPCStartRemoteBrowseAsync(BSConfigurationContextRef context, const char* domain,
                                                    const char* service) {
  if (!domain || !service) {
    WB_LOG(bs_config, kLogLevelError, "### remote browse without a domain or service type\n");
    return kMXPStatus_BadArgument;
  }
  ValuePtr params;
  const MXPStatus status = _BuildParams(&params, "{%ks=%s%ks=%s}", kAsyncParam_RemoteBrowse_Domain, domain,
                                        kAsyncParam_RemoteBrowse_Service, service);
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRPC(context, params, __BSConfiguration_RPCStartRemoteBrowseSync,
                                   "BSConfiguration_RPCStartRemoteBrowseAsync");
}

// A code of 0 names no setting and is refused before anything is queued; the worker tests for it
// again after reading the request.
MXPStatus BSConfiguration_RPCRefreshBSSettingAsync(BSConfigurationContextRef context, MXPPropertyCode setting) {
  if (setting == 0) {
    WB_LOG(bs_config, kLogLevelError, "### setting refresh without a setting\n");
    return kMXPStatus_BadArgument;
  }
  ValuePtr params;
  const MXPStatus status =
      _BuildParams(&params, "{%ks=%lli}", kAsyncParam_Refresh_BSSetting, static_cast<long long>(setting));
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRPC(context, params, __BSConfiguration_RPCRefreshBSSettingSync,
                                   "BSConfiguration_RPCRefreshBSSettingAsync");
}

MXPStatus BSConfiguration_RPCDisconnectAllDiskUsersWithMessageAsync(BSConfigurationContextRef context,
                                                                   const char* message) {
  ValuePtr params;
  // Without a message the dictionary is empty rather than null. The worker's frame demands
  // parameters for this operation, and the missing key is what tells the body to use the plain
  // disconnect.
  const MXPStatus status = message ? _BuildParams(&params, "{%ks=%s}", kAsyncParam_DisconnectMessage, message)
                                   : _BuildParams(&params, "{}");
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRPC(context, params, __BSConfiguration_RPCDisconnectAllDiskUsersWithMessageSync,
                                   "BSConfiguration_RPCDisconnectAllDiskUsersWithMessageAsync");
}

MXPStatus BSConfiguration_RPCRenewDHCPLeaseAsync(BSConfigurationContextRef context) {
  return _BSConfiguration_QueueRPC(context, nullptr, __BSConfiguration_RPCRenewDHCPLeaseSync,
                                   "BSConfiguration_RPCRenewDHCPLeaseAsync");
}

// A timeout of 0 means the default. For 90 the request holds three entries and the worker passes
// 90 to the device; for 0 it holds only the two flags, and the worker puts in
// kBSConfiguration_WPSDefaultTimeoutSecs.
MXPStatus BSConfiguration_RPCWPSStartAsync(BSConfigurationContextRef context, bool usePIN, bool dayPass,
                                           uint32_t timeoutSecs) {
  ValuePtr params;
  const MXPStatus status =
      timeoutSecs ? _BuildParams(&params, "{%ks=%b%ks=%b%ks=%lli}", kAsyncParam_WPSStart_UsePIN, usePIN ? 1 : 0,
                                 kAsyncParam_WPSStart_DayPass, dayPass ? 1 : 0, kAsyncParam_WPSStart_Timeout,
                                 static_cast<long long>(timeoutSecs))
                  : _BuildParams(&params, "{%ks=%b%ks=%b}", kAsyncParam_WPSStart_UsePIN, usePIN ? 1 : 0,
                                 kAsyncParam_WPSStart_DayPass, dayPass ? 1 : 0);
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRPC(context, params, __BSConfiguration_RPCWPSStartSync,
                                   "BSConfiguration_RPCWPSStartAsync");
}

// Needs no parameters: the worker takes the target from the context, and stopping also brings the
// timed access list up to date where that is in use.
MXPStatus BSConfiguration_RPCWPSStopAsync(BSConfigurationContextRef context) {
  return _BSConfiguration_QueueRPC(context, nullptr, __BSConfiguration_RPCWPSStopSync,
                                   "BSConfiguration_RPCWPSStopAsync");
}

// Carries only the PIN. The lifetime is read from the context when the worker runs, so a WPS start
// queued earlier on the same serial queue has already set it, provided its body got that far.
MXPStatus BSConfiguration_RPCWPSAllowClientAsync(BSConfigurationContextRef context, const char* pin) {
  if (!pin) {
    WB_LOG(bs_config, kLogLevelError, "### WPS admit-client without a PIN\n");
    return kMXPStatus_BadArgument;
  }
  ValuePtr params;
  const MXPStatus status = _BuildParams(&params, "{%ks=%s}", kAsyncParam_WPSAllowClient_PIN, pin);
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRPC(context, params, __BSConfiguration_RPCWPSAllowClientSync,
                                   "BSConfiguration_RPCWPSAllowClientAsync");
}
