// Connection verification and the configuration prompts of a setup. Log
// lines carry question numbers, flags, problem codes and statuses only: the
// PPPoE credentials and the results dictionaries the interface answers with
// never reach one.
#include "engines/configuration/bs_configuration_verify.h"

#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_config_file.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/assistant/bs_assistant_waits.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_timer.h"

#include <chrono>
#include <initializer_list>

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// Eight polls with a one-second pause before each one but the first give at most seven seconds of
// sleeping, plus the time the device takes to answer each refresh.
constexpr int kDHCPOrPPPoEPolls = 8;
constexpr auto kInternetCheckInterval = std::chrono::seconds(1);

// Logs a failure and hands the status back unchanged, so a call can be wrapped in place. Paths
// that may carry kMXPStatus_NotHandled, the user's skip, mostly return it bare, because passing it
// through here would log a normal answer as an error.
MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// The question context of one step, released when the step ends.
class StepQuestion {
 public:
  StepQuestion() = default;
  ~StepQuestion() {
    if (m_question) BSAssistant_CallbackContextRelease(m_question);
  }
  // A copy would hold the same handle and release it a second time.
  StepQuestion(const StepQuestion&) = delete;
  StepQuestion& operator=(const StepQuestion&) = delete;
  // Meant to be called once per object: a second call would overwrite the handle without releasing
  // the first. The status is already logged on failure, so callers return it as it is.
  MXPStatus create(BSConfigurationContextRef context, const char* what) {
    return _Fail(what, BSAssistant_CallbackContextCreate(context->assistant, &m_question));
  }
  // The handle is borrowed. It must not be used after this object leaves scope, which matters for
  // the monitor and the timer that are given it.
  AssistantCallbackContextRef get() const { return m_question; }

 private:
  AssistantCallbackContextRef m_question;
};

// The system-flag monitor of one wait; its channel is closed and the monitor
// released when the wait ends.
class FlagMonitor {
 public:
  // Keeps the plain reference without retaining it, so the base must stay valid until stop() has
  // run.
  explicit FlagMonitor(BSRef ref) : m_ref(ref) {}
  ~FlagMonitor() { stop(); }
  FlagMonitor(const FlagMonitor&) = delete;
  FlagMonitor& operator=(const FlagMonitor&) = delete;
  MXPStatus start(AssistantCallbackContextRef question, uint32_t mask) {
    // The monitor answers the question itself when the flag turns true, so the question has to
    // outlive the monitor. Callers declare the question first or in an outer scope, and the
    // monitor is then destroyed before it.
    const MXPStatus status = BSAssistant_MonitorBaseForMXPSystemFlagTrue(question, m_ref, mask, &m_monitor);
    if (status != kMXPStatus_NoError) return _Fail("starting the flag monitor", status);
    // Success without a monitor counts as a failure; otherwise the caller would wait on a question
    // that nothing but the user could answer.
    return m_monitor ? kMXPStatus_NoError : _Fail("no flag monitor", kMXPStatus_NoMemory);
  }
  // May be called early and again from the destructor: clearing m_monitor turns the second call
  // into a no-op. Monitoring on the base ends before the context that serves it is released.
  void stop() {
    if (!m_monitor) return;
    BSStopMonitoring(m_ref);
    BSAssistant_AssistantMonitoringContext_Release(m_monitor);
    m_monitor = nullptr;
  }

 private:
  BSRef m_ref;
  AssistantMonitoringContextRef m_monitor = nullptr;
};

// "syFl" refreshed from the device.
MXPStatus _ReadSystemFlags(BSRef ref, uint32_t* outFlags) {
  // The refresh comes first because the getter alone would give the value already held. *outFlags
  // is written only when both calls succeed, so on failure the caller's variable keeps its old
  // value.
  MXPStatus status = BSRefreshPropertyByCode(ref, MXPCode("syFl"));
  int32_t flags = 0;
  if (status == kMXPStatus_NoError) status = BSGetPropertyIntByCode(ref, MXPCode("syFl"), &flags);
  if (status != kMXPStatus_NoError) return _Fail("reading the system flags", status);
  *outFlags = static_cast<uint32_t>(flags);
  return kMXPStatus_NoError;
}

// The "problems" of a status-like property ("sySt", "syIg"), borrowed from
// `holder`; null when there are none.
const wb::Array* _Problems(BSRef ref, MXPPropertyCode code, ValuePtr* holder) {
  // The array returned belongs to the value in *holder, so the caller must keep the holder alive
  // while it uses the array. A failed copy, a value that is no dictionary and a missing "problems"
  // entry give the same null.
  if (BSCopyPropertyCFByCode(ref, code, holder) != kMXPStatus_NoError || !*holder) return nullptr;
  const Dictionary* list = (*holder)->asDictionary();
  const Value* problems = list ? list->get("problems") : nullptr;
  return problems ? problems->asArray() : nullptr;
}

bool _IsIgnored(BSRef ref, MXPPropertyCode problem) {
  ValuePtr ignored;
  // The holder is local, so the lookup finishes here and only the yes or no leaves the function.
  return BSProblems_IndexOf(_Problems(ref, MXPCode("syIg"), &ignored), problem) >= 0;
}

// The WAN port has no link and the user has not chosen to ignore that.
bool _WANLinkMissing(BSRef ref) {
  bool ignored = false;
  return BSHasProblem(ref, MXPCode("waNL"), &ignored) && !ignored;
}

// Joins the device's network when the host is elsewhere and finds it there;
// the record found, or none when the given one serves.
MXPStatus _FindDevice(BSConfigurationContextRef context, const Dictionary* record, Ref<Dictionary>* outRecord) {
  // Success with *outRecord left empty means that the caller's own record still serves. Callers
  // therefore test the record as well as the status.
  const MXPStatus status = BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(
      context->assistant, record, false, false, false, nullptr, outRecord);
  return _Fail("finding the device", status);
}

// Fills the question's slots in turn and stops at the first failure. A null connectionStatus or
// params writes nothing, and it does not clear what an earlier use of the same question stored
// there.
MXPStatus _SetQuestion(AssistantCallbackContextRef question, int32_t number, const MXPStatus* connectionStatus,
                       const Dictionary* params) {
  MXPStatus status = BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Configuration_UIConfigSelector, number);
  if (status == kMXPStatus_NoError && connectionStatus) {
    status = BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus,
                                             *connectionStatus);
  }
  if (status == kMXPStatus_NoError && params) {
    status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_Configuration_UIConfigParamDict,
                                          const_cast<Dictionary*>(params));
  }
  return status;
}

// Posts question 1 and waits: the wait's failure, else the answer's status
// (a failure to post is the result too).
MXPStatus _AskAndWait(AssistantCallbackContextRef question, MXPStatus* outWait) {
  // Posting and waiting are separate calls, so two statuses come back: how the wait ended in
  // *outWait, and what the question was answered with as the return value. Callers let a nonzero
  // answer win. With answer -6757 and wait 0 the result is -6757; with answer 0 and a failed wait
  // it is the wait's failure.
  MXPStatus status = BSAssistant_CallbackPerform(question, eAssistantCallback_EngineSpecific);
  if (status != kMXPStatus_NoError) {
    *outWait = status;
    return status;
  }
  *outWait = BSAssistant_Wait(question);
  return BSAssistant_CallbackGetFinalResult(question);
}

// Takes a reference of its own, so the dictionary can outlive the question it came from. A missing
// parameter, a null one and one that is no dictionary all give null.
Ref<Dictionary> _CopyResults(AssistantCallbackContextRef question) {
  Value* results = nullptr;
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_Configuration_UIConfigResultsDict, &results) !=
          kMXPStatus_NoError ||
      !results || !results->asDictionary())
    return nullptr;
  return Ref<Dictionary>::retain(results->asDictionary());
}

// Steps 3 to 5 of the cable checks: -6757 when the flag shows without the
// user, else the answer of the question that waits for it.
MXPStatus _WaitForCable(BSRef ref, AssistantCallbackContextRef question, uint32_t flag, int32_t number,
                        const Dictionary* params) {
  uint32_t flags = 0;
  MXPStatus status = _ReadSystemFlags(ref, &flags);
  if (status != kMXPStatus_NoError) return status;
  // The cable is already in place, so nothing is asked. The caller sees the same status as for a
  // user's skip and leaves its step early.
  if (flags & flag) {
    WB_LOG(bs_config, kLogLevelInfo, "First check was successful!... systemFlags: 0x%X  Skipping user interaction.\n",
           flags);
    return kMXPStatus_NotHandled;
  }
  FlagMonitor monitor(ref);
  status = monitor.start(question, flag);
  // Read again after the monitor has started: a cable plugged in between the first read and the
  // start is caught here instead of being left to the monitor to notice.
  if (status == kMXPStatus_NoError) status = _ReadSystemFlags(ref, &flags);
  if (status != kMXPStatus_NoError) return status;
  if (flags & flag) {
    WB_LOG(bs_config, kLogLevelInfo, "Second check was successful!... systemFlags: 0x%X Skipping user interaction.\n",
           flags);
    return kMXPStatus_NotHandled;
  }
  // Returns while the monitor is still in scope, so it is stopped only after the wait has ended,
  // whoever gave the answer.
  return _CopyAndWaitResultsDictFromConnectionStatusUpdate(question, number, kBSConfigurationConnectionStatus_Waiting,
                                                           params, nullptr);
}

// The cable steps between their reports: the target's name, the device
// found again, the wait for the flag and the all-clear.
MXPStatus _CableStep(BSConfigurationContextRef context, const char* what, uint32_t flag, int32_t number,
                     uint32_t startReport, uint32_t endReport, bool withSource) {
  WB_LOG(bs_config, kLogLevelTrace, "%s\n", what);
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail(what, kMXPStatus_BadArgument);
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  const Ref<Dictionary> source = _BSConfiguration_CopySourceBaseRecord(context);
  // The source base's record is required only by a step that shows it to the user; for the others
  // its absence is no error.
  if (!ref || !record || (withSource && !source)) return _Fail(what, kMXPStatus_BadArgument);
  // Retained because `record` may be replaced by the one found below, while the name is still
  // needed for the end report. Both reports thus carry the same name, even if the found record has
  // another.
  const Ref<String> name = Ref<String>::retain(const_cast<String*>(_BSConfiguration_RecordName(record.get())));
  if (!name) return _Fail(what, kMXPStatus_NotFound);
  BSAssistant_ProgressWithString(context->assistant, startReport, kMXPStatus_NoError, name.get());
  Ref<Dictionary> found;
  MXPStatus status = _FindDevice(context, record.get(), &found);
  // A device found in the search becomes the context's target, and its record replaces the old one
  // so that the question's parameters describe it. If adopting it fails, the step ends at the
  // status check below.
  if (status == kMXPStatus_NoError && found) {
    status = _Fail("adopting the device found", BSConfiguration_SetTargetBase(context, found.get()));
    record = found;
  }
  if (status != kMXPStatus_NoError) return status;
  StepQuestion question;
  status = question.create(context, what);
  if (status != kMXPStatus_NoError) return status;
  Ref<Dictionary> params = Dictionary::create();
  params->set(kBSConfigurationSwapCabling_TargetBase, record);
  if (withSource) params->set(kBSConfigurationSwapCabling_SourceBase, source);
  status = _WaitForCable(ref, question.get(), flag, number, params.get());
  // Leaves without the all-clear and the end report. That covers real failures, the user's skip
  // and the kMXPStatus_NotHandled of a cable that was already seen.
  if (status != kMXPStatus_NoError) return status;
  status = _SendAndNoWaitResultsDictFromConnectionStatusUpdate(question.get(), number);
  // Sent whether or not the all-clear went through; a failure of the all-clear still becomes the
  // step's result.
  BSAssistant_ProgressWithString(context->assistant, endReport, kMXPStatus_NoError, name.get());
  return _Fail(what, status);
}

// A prompt answered with results wanted; -6757 (skipped) passes through.
MXPStatus _Prompt(BSConfigurationContextRef context, int32_t number, const Dictionary* params,
                  Ref<Dictionary>* outResults) {
  // The question is released when this returns, but the results hold their own reference and stay
  // valid for the caller.
  StepQuestion question;
  MXPStatus status = question.create(context, "a configuration prompt");
  if (status == kMXPStatus_NoError) {
    status = _CopyAndWaitResultsDictFromUIConfigPrompt(question.get(), number, params, outResults);
  }
  return status;
}

// Collects the device and network names, asks, and applies the answer to the settings. A skip
// comes back as kMXPStatus_NotHandled, which _ShowAdditionalConfigurationUI turns into success.
MXPStatus _PromptForGuestNetwork(BSConfigurationContextRef context, BSRef ref, const Dictionary* record) {
  BSConfigurationPhase phase("Prompt for Guest Network config");
  if (!ref || !record) return _Fail("the guest network prompt", kMXPStatus_BadArgument);
  ValuePtr deviceName, networkName;
  char path[32];
  MXPStatus status = BSCopyPropertyCFByCode(ref, MXPCode("syNm"), &deviceName);
  if (status == kMXPStatus_NoError) {
    // The network name sits under a radio's key path, so the path is built in the local buffer and
    // read with the key path getter, unlike "syNm", which is read by its code.
    status = BSCopyPropertyCF(ref, BSBuildRadioKeyPath(path, sizeof path, -1, MXPCode("raNm")), &networkName);
  }
  // A getter that reports success but delivers no value is treated as a failure, since both names
  // go into the prompt's parameters.
  if (status == kMXPStatus_NoError && (!deviceName || !networkName)) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _Fail("the names for the guest network prompt", status);
  Ref<Dictionary> params = Dictionary::create();
  params->set(kBSConfigurationUIConfig_TargetBaseKey, Ref<Dictionary>::retain(const_cast<Dictionary*>(record)));
  params->set(kBSConfigurationUIConfig_BaseNameKey, deviceName);
  params->set(kBSConfigurationUIConfig_NetworkameKey, networkName);
  Ref<Dictionary> results;
  status = _Prompt(context, eBSConfigurationUIConfigSelector_GuestNetwork, params.get(), &results);
  // An answer without results is accepted and changes nothing. The diagnostics prompt differs:
  // there, missing results are an error.
  if (status == kMXPStatus_NoError && results) {
    status = _Fail("applying the guest network answer",
                   _BSConfiguration_UpdateSettingsWithGuestNetworkOptions(context, results.get()));
  }
  return status;
}

// Asks for the user's choice and stores it on the target under "sttE". Unlike the guest network
// answer, a successful one must carry both a results dictionary and that key.
MXPStatus _PromptForDiagnostics(BSConfigurationContextRef context, BSRef ref, const Dictionary* record) {
  BSConfigurationPhase phase("Prompt Send Diags & Usage");
  if (!ref || !record) return _Fail("the diagnostics prompt", kMXPStatus_BadArgument);
  const String* name = _BSConfiguration_RecordName(record);
  if (!name) return _Fail("the diagnostics prompt", kMXPStatus_NotFound);
  Ref<Dictionary> params = Dictionary::create();
  params->set(kBSConfigurationConnectionStatus_DeviceName, Ref<String>::retain(const_cast<String*>(name)));
  Ref<Dictionary> results;
  MXPStatus status = _Prompt(context, eBSConfigurationUIConfigSelector_DiagnosticsAndUsage, params.get(), &results);
  if (status != kMXPStatus_NoError) return status;
  if (!results) return _Fail("a diagnostics answer without results", kMXPStatus_NoMemory);
  Value* send = results->get("sttE");
  if (!send) return _Fail("a diagnostics answer without \"sttE\"", kMXPStatus_NotFound);
  // `send` is borrowed from `results`, which stays alive until this call has returned. The value
  // is passed on as the interface gave it, without a check of its type.
  return _Fail("storing the diagnostics choice", BSSetPropertyCFByCode(ref, MXPCode("sttE"), send));
}

}  // namespace

// Asks a question that carries a connection status and blocks until it is answered by the user, a
// flag monitor or the Internet timer. The return value is the answer if that is nonzero, else the
// outcome of the wait.
MXPStatus _CopyAndWaitResultsDictFromConnectionStatusUpdate(AssistantCallbackContextRef question, int32_t number,
                                                            MXPStatus connectionStatus, const Dictionary* params,
                                                            Ref<Dictionary>* outResults) {
  WB_LOG(bs_config, kLogLevelTrace, "_CopyAndWaitResultsDictFromConnectionStatusUpdate: %d status: %#m\n", number,
         connectionStatus);
  if (outResults) outResults->reset();
  MXPStatus status = _SetQuestion(question, number, &connectionStatus, params);
  if (status != kMXPStatus_NoError) return _Fail("asking a connection question", status);
  MXPStatus wait = kMXPStatus_NoError;
  const MXPStatus answer = _AskAndWait(question, &wait);
  // Copied whatever the status is, because _VerifyPPPoEConnection also imports the results that
  // come with a skip. The configuration prompt below copies them only on success.
  if (outResults) *outResults = _CopyResults(question);
  status = answer != kMXPStatus_NoError ? answer : wait;
  WB_LOG(bs_config, kLogLevelInfo, "connection question %d answered: %#m\n", number, status);
  return status;
}

// Reuses the question with a connection status of 0 to tell the interface that the condition is
// met. It performs the callback synchronously and reads no answer, so any wait on the same
// question must be over before this is called.
MXPStatus _SendAndNoWaitResultsDictFromConnectionStatusUpdate(AssistantCallbackContextRef question, int32_t number) {
  WB_LOG(bs_config, kLogLevelTrace, "_SendAndNoWaitResultsDictFromConnectionStatusUpdate: %d\n", number);
  const MXPStatus allClear = kMXPStatus_NoError;
  MXPStatus status = _SetQuestion(question, number, &allClear, nullptr);
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackPerformSync(question, eAssistantCallback_EngineSpecific);
  return _Fail("sending the all-clear", status);
}

// Same exchange as the connection question, but without a connection status, and *outResults stays
// null unless the answer and the wait both gave 0.
MXPStatus _CopyAndWaitResultsDictFromUIConfigPrompt(AssistantCallbackContextRef question, int32_t number,
                                                    const Dictionary* params, Ref<Dictionary>* outResults) {
  WB_LOG(bs_config, kLogLevelTrace, "_CopyAndWaitResultsDictFromUIConfigPrompt: %d\n", number);
  if (outResults) outResults->reset();
  MXPStatus status = _SetQuestion(question, number, nullptr, params);
  if (status != kMXPStatus_NoError) return _Fail("asking a configuration prompt", status);
  MXPStatus wait = kMXPStatus_NoError;
  const MXPStatus answer = _AskAndWait(question, &wait);
  status = answer != kMXPStatus_NoError ? answer : wait;
  WB_LOG(bs_config, kLogLevelInfo, "configuration prompt %d answered: %#m\n", number, status);
  if (status == kMXPStatus_NoError && outResults) *outResults = _CopyResults(question);
  return status;
}

// Polls first, asks only if the flag stays away, and ends with the all-clear in both cases. For
// the WAN link that means one read and then the question; for DHCP or PPPoE it means up to eight
// reads. A skip or failure returns before the all-clear.
MXPStatus _VerifyConnectionWithSystemFlags(BSConfigurationContextRef context, BSRef ref, uint32_t mask) {
  WB_LOG(bs_config, kLogLevelTrace, "_VerifyConnectionWithSystemFlags: 0x%X\n", mask);
  if (!_BSConfiguration_IsGoodContext(context) || !ref) return _Fail("waiting for a flag", kMXPStatus_BadArgument);
  // Exact comparison: a mask that merely contains the WAN link bit among others would get the DHCP
  // or PPPoE question and the longer polling.
  const bool wanLink = mask == kBSSystemFlag_WANLink;
  const int32_t number = wanLink ? eBSConfigurationUIConfigSelector_PlugInEthernetCable
                                 : eBSConfigurationUIConfigSelector_DHCPOrPPPoESeen;
  const long polls = wanLink ? 1 : kDHCPOrPPPoEPolls;
  StepQuestion question;
  MXPStatus status = question.create(context, "waiting for a flag");
  if (status != kMXPStatus_NoError) return status;
  uint32_t flags = 0;
  bool seen = false;
  for (long poll = 1; poll <= polls && !seen; ++poll) {
    if (poll > 1) {
      // The pause goes through the assistant, so its failure ends the polling with that status. It
      // precedes polls 2 to 8, so a flag seen on the first poll costs no delay.
      status = BSAssistant_SleepSecs(context->assistant, 1);
      if (status != kMXPStatus_NoError) return _Fail("pausing between polls", status);
    }
    status = _ReadSystemFlags(ref, &flags);
    if (status != kMXPStatus_NoError) return status;
    WB_LOG(bs_config, kLogLevelInfo, "systemFlags: 0x%X retries: %ld of %ld \n", flags, poll, polls);
    // One matching bit is enough. If a mask were 0x6, flags of 0x2 would already end the loop.
    seen = (flags & mask) != 0;
  }
  if (!seen) {
    FlagMonitor monitor(ref);
    status = monitor.start(question.get(), mask);
    // The monitor is running by now, so this read closes the gap between the last poll and its
    // start. A flag found here makes the question unnecessary.
    if (status == kMXPStatus_NoError) status = _ReadSystemFlags(ref, &flags);
    if (status != kMXPStatus_NoError) return status;
    if (flags & mask) {
      WB_LOG(bs_config, kLogLevelInfo, "Second check was successful!... systemFlags: 0x%X \n", flags);
    } else {
      // The monitor answers 0 once the flag is set; the user may answer otherwise.
      status = _CopyAndWaitResultsDictFromConnectionStatusUpdate(question.get(), number,
                                                                 kBSConfigurationConnectionStatus_Waiting, nullptr,
                                                                 nullptr);
    }
    // Stopped by hand, before the question is used again for the all-clear, so that the monitor is
    // no longer attached to it by then. The destructor's later call does nothing.
    monitor.stop();
    if (status != kMXPStatus_NoError) return status;
  }
  return _SendAndNoWaitResultsDictFromConnectionStatusUpdate(question.get(), number);
}

// Checks in order: WAN link, DHCP or PPPoE, then either the PPPoE credentials or the Internet
// connection. A skip at one of them ends the whole run as success with the complete report; other
// failures return their status without that report. *outRecord is set only when the search found a
// new record.
MXPStatus _VerifyConnections(BSConfigurationContextRef context, BSRef ref, const Dictionary* record,
                             Ref<Dictionary>* outRecord) {
  WB_LOG(bs_config, kLogLevelTrace, "_VerifyConnections\n");
  if (outRecord) outRecord->reset();
  if (!_BSConfiguration_IsGoodContext(context) || !ref || !record || !outRecord)
    return _Fail("verifying the connections", kMXPStatus_BadArgument);
  // These are feature codes; "SySt" is spelled differently from the property "sySt" read further
  // down.
  if (!BSHasFeature(ref, MXPCode("SySt")) || !BSHasFeature(ref, MXPCode("AMon")))
    return _Fail("verifying the connections", kMXPStatus_Unsupported);
  const bool wanLinkMissing = _WANLinkMissing(ref);
  const bool internetIgnored = _IsIgnored(ref, MXPCode("waNI"));
  // Decided on the state already held, before the device is searched for and before the start
  // report, so this path sends no reports and leaves *outRecord null.
  if (!wanLinkMissing && internetIgnored) {
    WB_LOG(bs_config, kLogLevelInfo, "WAN link up and no Internet ignored: nothing to verify\n");
    return kMXPStatus_NoError;
  }
  Ref<Dictionary> found;
  MXPStatus status = _FindDevice(context, record, &found);
  if (status != kMXPStatus_NoError) return status;
  if (found) {
    *outRecord = found;
    // From here on the pointer refers to the found record, which the local `found` keeps alive.
    // Without one, the caller's record stays in use.
    record = found.get();
  }
  const String* nameText = _BSConfiguration_RecordName(record);
  if (!nameText) return _Fail("the device's name", kMXPStatus_NotFound);
  // Held for the whole function, since the finish lambda captures it by reference and may use it
  // after each of the waits below.
  const Ref<String> name = Ref<String>::retain(const_cast<String*>(nameText));
  AssistantContextRef assistant = context->assistant;
  BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_VerifyConnectionStart, kMXPStatus_NoError,
                                 name.get());
  // The end, report 21 and 0, also after a skip (its line logged).
  auto finish = [&](const char* skipLine) {
    if (skipLine) WB_LOG(bs_config, kLogLevelInfo, "%s", skipLine);
    BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_VerifyConnectionComplete,
                                   kMXPStatus_NoError, name.get());
    return kMXPStatus_NoError;
  };

  bool checkWAN = wanLinkMissing;
  // A link held as missing is enough to ask about the cable. A link held as present may be out of
  // date, so the status is refreshed and tested again before the cable check is left out.
  if (!checkWAN) {
    status = _Fail("reading the device's status", BSRefreshPropertyByCode(ref, MXPCode("sySt")));
    if (status != kMXPStatus_NoError) return status;
    checkWAN = _WANLinkMissing(ref);
  }
  if (checkWAN) {
    WB_LOG(bs_config, kLogLevelInfo, "\n\t****Is WAN plugged in?\n");
    status = _VerifyConnectionWithSystemFlags(context, ref, kBSSystemFlag_WANLink);
    // The skip ends everything, not just this check: without a WAN link the DHCP, PPPoE and
    // Internet checks are not attempted.
    if (status == kMXPStatus_NotHandled) return finish("User skipped WAN connection\n");
    if (status != kMXPStatus_NoError) return status;
  }

  WB_LOG(bs_config, kLogLevelInfo, "\n\t****Is DHCP or PPPoE?\n");
  status = _VerifyConnectionWithSystemFlags(context, ref, kBSSystemFlag_DHCPOrPPPoE);
  if (status == kMXPStatus_NotHandled) return finish("User skipped DHCP/PPPoE connection\n");
  if (status != kMXPStatus_NoError) return status;

  int32_t flags = 0;
  // Read without a refresh, so this relies on the value held after the check just made.
  status = BSGetPropertyIntByCode(ref, MXPCode("syFl"), &flags);
  if (status != kMXPStatus_NoError) return _Fail("the system flags", status);
  // The check above accepts either kind of connection, so the offer bit decides the branch. With
  // it set, the bridge mode and Internet steps below are not reached; without it, a DHCP lease is
  // assumed.
  if (static_cast<uint32_t>(flags) & kBSSystemFlag_PPPoEOffer) {
    WB_LOG(bs_config, kLogLevelInfo, "Got PPPoE offer\n");
    WB_LOG(bs_config, kLogLevelInfo, "\n\t****Setting up PPPoE\n");
    status = _VerifyPPPoEConnection(context, ref, name.get());
    if (status == kMXPStatus_NotHandled) return finish("User skipped PPPoE connection\n");
    if (status != kMXPStatus_NoError) return status;
    return finish(nullptr);
  }

  WB_LOG(bs_config, kLogLevelInfo, "Got DHCP lease\n");
  status = _Fail("reading the device's status", BSRefreshPropertyByCode(ref, MXPCode("sySt")));
  if (status != kMXPStatus_NoError) return status;
  ValuePtr holder;
  const wb::Array* problems = _Problems(ref, MXPCode("sySt"), &holder);
  // The list itself must exist even if it has no entries; a status without one stops the
  // verification.
  if (!problems) return _Fail("the device's problems", kMXPStatus_NoMemory);
  // Either problem is enough. The value is set before the Internet check, so that check runs with
  // the property already changed.
  if (BSProblems_IndexOf(problems, MXPCode("DubN")) >= 0 || BSProblems_IndexOf(problems, MXPCode("waRj")) >= 0) {
    WB_LOG(bs_config, kLogLevelInfo, "Setting bridge mode. problems: %@\n", problems);
    status = BSSetPropertyIntByCode(ref, MXPCode("bsRM"), 3);
    if (status != kMXPStatus_NoError) return _Fail("setting bridge mode", status);
  }
  // Still the choice read at the start. It can be true here when the WAN link was missing, in
  // which case the cable and DHCP checks ran but the Internet check is left out.
  if (!internetIgnored) {
    WB_LOG(bs_config, kLogLevelInfo, "\n\t****Is Internet connected?\n");
    status = _VerifyInternetConnection(context, ref);
    if (status == kMXPStatus_NotHandled) return finish("User skipped Internet connection\n");
    if (status != kMXPStatus_NoError) return status;
  }
  return finish(nullptr);
}

MXPStatus _VerifyPPPoEConnection(BSConfigurationContextRef context, BSRef ref, const String* deviceName) {
  WB_LOG(bs_config, kLogLevelTrace, "_VerifyPPPoEConnection\n");
  if (!_BSConfiguration_IsGoodContext(context) || !ref) return _Fail("PPPoE", kMXPStatus_BadArgument);
  StepQuestion question;
  MXPStatus status = question.create(context, "PPPoE");
  if (status != kMXPStatus_NoError) return status;
  status = _VerifyPPPoECredentials(context);
  // Any other status ends the step here. With a good context the credentials check reports
  // kMXPStatus_Unsupported, so the normal path goes on to ask the user.
  if (status != kMXPStatus_Unsupported) return status;
  WB_LOG(bs_config, kLogLevelInfo, "Base station doesn't support verifying PPPoE Credentials\n");
  Ref<Dictionary> params = Dictionary::create();
  if (deviceName) params->set(kBSConfigurationConnectionStatus_DeviceName, Ref<String>::retain(const_cast<String*>(deviceName)));
  Ref<Dictionary> results;
  status = _CopyAndWaitResultsDictFromConnectionStatusUpdate(question.get(), eBSConfigurationUIConfigSelector_PPPoECredentials,
                                                             kBSConfigurationConnectionStatus_NeedsCredentials,
                                                             params.get(), &results);
  // A skip can still bring results, and these are imported too. The import returns nothing: its
  // failures are logged and do not change the step's status.
  if (results && (status == kMXPStatus_NoError || status == kMXPStatus_NotHandled)) _ImportPPPoESettings(ref, results.get());
  // No all-clear after a skip: kMXPStatus_NotHandled goes back to _VerifyConnections, which then
  // finishes the whole run.
  if (status == kMXPStatus_NoError) {
    status = _SendAndNoWaitResultsDictFromConnectionStatusUpdate(question.get(),
                                                                 eBSConfigurationUIConfigSelector_PPPoECredentials);
  }
  return status;
}

// Makes no contact with the device. kMXPStatus_Unsupported is the signal for
// _VerifyPPPoEConnection to ask for the credentials itself.
MXPStatus _VerifyPPPoECredentials(BSConfigurationContextRef context) {
  return _BSConfiguration_IsGoodContext(context) ? kMXPStatus_Unsupported : kMXPStatus_BadArgument;
}

void _ImportPPPoESettings(BSRef ref, const Dictionary* results) {
  WB_LOG(bs_config, kLogLevelTrace, "_ImportPPPoESettings\n");
  // An empty answer leaves the settings untouched, including the mark set at the end.
  if (!ref || !results || results->empty()) return;
  Ref<Dictionary> settings;
  if (_Fail("copying the settings for the PPPoE import", BSCopySettingsDictionary(ref, &settings)) != kMXPStatus_NoError ||
      !settings)
    return;
  if (_Fail("importing the PPPoE settings", BSImportFromDictionary(ref, settings.get(), results, 0)) != kMXPStatus_NoError)
    return;
  // Set only after the import succeeded, so a failed copy or import does not leave the mark
  // behind.
  _Fail("marking the PPPoE settings", BSSetPropertyIntByCode(ref, MXPCode("bsIC"), 2));
}

// Checks once directly. On success it goes straight to the all-clear; on failure it asks the user
// while a timer repeats the check each second, and whichever answers first ends the wait.
MXPStatus _VerifyInternetConnection(BSConfigurationContextRef context, BSRef ref) {
  WB_LOG(bs_config, kLogLevelTrace, "_VerifyInternetConnection\n");
  if (!_BSConfiguration_IsGoodContext(context) || !ref) return _Fail("the Internet check", kMXPStatus_BadArgument);
  StepQuestion question;
  MXPStatus status = question.create(context, "the Internet check");
  if (status != kMXPStatus_NoError) return status;
  const int32_t number = eBSConfigurationUIConfigSelector_InternetCheckFailed;
  status = BSCheckConnection(ref);
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelInfo, "Internet check failed: %#m\n", status);
    // The timer's handler gets the base from the question's device slot, so the slot must be
    // filled before the timer is created.
    status = _Fail("the Internet check's device slot", BSAssistant_CallbackSetDevice(question.get(), ref));
    if (status != kMXPStatus_NoError) return status;
    const AssistantCallbackContextRef handle = question.get();
    // The first tick comes one second after the start, since the direct check has just failed. The
    // handler runs on a concurrent queue and holds only the plain handle, so the timer must be
    // cancelled and its last handler finished before the question is released.
    DispatchTimerRef timer = DispatchTimer_Create(QueueExecutor(DispatchQueue_GetConcurrent()), kInternetCheckInterval,
                                                  kInternetCheckInterval,
                                                  [handle] { __InternetCheckTimerFiredCallback(handle); });
    if (!timer) return _Fail("the Internet check's timer", kMXPStatus_NoMemory);
    status = _CopyAndWaitResultsDictFromConnectionStatusUpdate(handle, number, kBSConfigurationConnectionStatus_Waiting,
                                                               nullptr, nullptr);
    // After the cancel no handler runs; the lock taken once more shows it,
    // also when the engine was cancelled meanwhile.
    DispatchTimer_Cancel(timer);
    for (;;) {
      const MXPStatus taken = BSAssistant_CallbackTakeLock(handle, false);
      WB_LOG(bs_config, kLogLevelTrace, "Waiting for __InternetCheckTimerFiredCallback mutexlock: %d\n", taken);
      // Busy means that a handler still has the lock, so the loop sleeps a second and tries again;
      // any other status ends it.
      if (taken != kMXPStatus_Busy) break;
      const MXPStatus pause = BSAssistant_SleepSecs(context->assistant, 1);
      if (pause != kMXPStatus_NoError) {
        // A failed pause replaces the answer as the result. The lock is then requested with true
        // instead of false before leaving, because returning releases the question the handler may
        // still be using.
        status = pause;
        BSAssistant_CallbackTakeLock(handle, true);
        break;
      }
    }
    if (status != kMXPStatus_NoError) return status;
  }
  return _SendAndNoWaitResultsDictFromConnectionStatusUpdate(question.get(), number);
}

void __InternetCheckTimerFiredCallback(AssistantCallbackContextRef question) {
  // One answer per question: once it has one (or was released or woken by a
  // cancellation), the ticks that follow leave the device alone.
  if (!BSAssistant_CallbackIsPending(question)) return;
  BSAssistant_CallbackWithDeviceLocked(question, [question](BSRef device) {
    // Tested again because the question may have been answered while this tick was waiting for the
    // device. Without it, a late tick would check the connection for nothing and answer a second
    // time.
    if (!BSAssistant_CallbackIsPending(question)) return;
    // A failed check leaves the question open, and the next tick tries again.
    if (BSCheckConnection(device) != kMXPStatus_NoError) {
      WB_LOG(bs_config, kLogLevelInfo, "BAD internet result \n");
      return;
    }
    WB_LOG(bs_config, kLogLevelInfo, "Good internet result \n");
    // Ends the wait in _VerifyInternetConnection with 0, which then cancels the timer and sends
    // the all-clear.
    BSAssistant_CallbackWithFinalResult(question, kMXPStatus_NoError);
  });
}

// Needs a source base as well as a target, because the question shows both. It waits for the WAN
// link flag and uses the same pair of reports as _VerifyConnections.
MXPStatus _SwapConnections(BSConfigurationContextRef context) {
  return _CableStep(context, "_SwapConnections", kBSSystemFlag_WANLink, eBSConfigurationUIConfigSelector_SwapCabling,
                    eBSConfigurationProgressSelector_VerifyConnectionStart,
                    eBSConfigurationProgressSelector_VerifyConnectionComplete, true);
}

// Needs only the target, and has a flag, a question and a pair of reports of its own.
MXPStatus _PluginAudioCabling(BSConfigurationContextRef context) {
  return _CableStep(context, "_PluginAudioCabling", kBSSystemFlag_AudioCable,
                    eBSConfigurationUIConfigSelector_PlugInAudioCable,
                    eBSConfigurationProgressSelector_PluginConnectionStart,
                    eBSConfigurationProgressSelector_PluginConnectionComplete, false);
}

// Runs up to two prompts in a fixed order, guest network and then diagnostics. Skipping the first
// still leads to the second, while a real failure in the first stops the function.
MXPStatus _ShowAdditionalConfigurationUI(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_ShowAdditionalConfigurationUI\n");
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("the additional configuration", kMXPStatus_BadArgument);
  BSConfigurationPhase phase("Show Additional Configuration UI As Needed");
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  MXPStatus status = kMXPStatus_NoError;
  if (!context->settingsModeIsAutomatic.load(std::memory_order_acquire) &&
      context->settingsMode.load(std::memory_order_acquire) == eBSConfigurationSettingsMode_CreateNetwork &&
      BSHasFeature(ref, MXPCode("GstN"))) {
    bool nat = false;
    status = BSGetPropertyBoolByCode(ref, MXPCode("raNA"), &nat);
    if (status != kMXPStatus_NoError) return _Fail("reading NAT", status);
    WB_LOG(bs_config, kLogLevelInfo, "NAT: %s \n", nat ? "On" : "Off");
    // With NAT off, the status is still 0 from the read above, so the guest prompt is passed over
    // and diagnostics follows.
    if (nat) status = _PromptForGuestNetwork(context, ref, record.get());
    if (status == kMXPStatus_NotHandled) status = kMXPStatus_NoError;
    if (status != kMXPStatus_NoError) return status;
  }
  // Depends on the feature alone: the settings mode that limits the guest prompt plays no part
  // here.
  if (BSHasFeature(ref, MXPCode("AnSt"))) {
    status = _PromptForDiagnostics(context, ref, record.get());
    // The user may decline to answer without failing the setup; other errors are returned.
    if (status == kMXPStatus_NotHandled) status = kMXPStatus_NoError;
  }
  return status;
}
