#pragma once
// Questions: a worker fills a question context with parameters, posts it to
// the main thread, where the registered question callback handles it, and
// blocks until the interface answers with BSAssistant_CallbackWithFinalResult.
// The waits for outside events use the same context without posting it and
// end the same way. At most two question contexts exist per assistant
// context, one per slot.
//
// Threads: the worker that owns a question context creates, fills, posts,
// waits on and releases it; the main thread runs the callback and every
// signal of an answer. The interface may answer or read parameters from the
// main thread while it holds a question. Every answer is checked against the
// context's current posting: the first answer of a posting wins, later ones
// and answers to released contexts are refused with one log line.
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant.h"
#include "host/values/value.h"

#include <cstdint>
#include <functional>

// Parameter and answer keys of the question selectors.
inline constexpr char kBSAssistantCallback_Configuration_UIConfigSelector[] =
    "kBSAssistantCallback_Configuration_UIConfigSelector";
inline constexpr char kBSAssistantCallback_Configuration_UIConfigParamDict[] =
    "kBSAssistantCallback_Configuration_UIConfigParamDict";
inline constexpr char kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus[] =
    "kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus";
inline constexpr char kBSAssistantCallback_Configuration_UIConfigResultsDict[] =
    "kBSAssistantCallback_Configuration_UIConfigResultsDict";
inline constexpr char kBSAssistantCallbackKey_SBS_SBSStep[] = "kBSAssistantCallbackKey_SBS_SBSStep";
inline constexpr char kBSAssistantCallbackKey_SBS_SBSParamDict[] = "kBSAssistantCallbackKey_SBS_SBSParamDict";
inline constexpr char kBSAssistantCallbackKey_SBS_SBSOptionsDict[] = "kBSAssistantCallbackKey_SBS_SBSOptionsDict";
inline constexpr char kBSAssistantCallback_ScanInfo[] = "BSAssistantCallback_ScanInfo";
inline constexpr char kBSAssistantCallback_ScanInfoPassword[] = "BSAssistantCallback_ScanInfoPassword";
inline constexpr char kBSAssistantCallback_Boolean[] = "BSAssistantCallback_Boolean";
inline constexpr char kBSAssistantCallback_JoinRememberChoice[] = "BSAssistantCallback_JoinRememberChoice";
inline constexpr char kBSAssistantCallback_Warn_PromptKey[] = "kBSAssistantCallback_Warn_PromptKey";
inline constexpr char kBSAssistantCallback_Warn_MessageKey[] = "kBSAssistantCallback_Warn_MessageKey";
inline constexpr char kBSAssistantCallback_Warn_PromptParam1[] = "kBSAssistantCallback_Warn_PromptParam1";
inline constexpr char kBSAssistantCallback_Warn_PromptParam2[] = "kBSAssistantCallback_Warn_PromptParam2";
inline constexpr char kBSAssistantCallback_Warn_MessageParam1[] = "kBSAssistantCallback_Warn_MessageParam1";
inline constexpr char kBSAssistantCallback_Warn_MessageParam2[] = "kBSAssistantCallback_Warn_MessageParam2";
inline constexpr char kBSAssistantCallback_Warn_OkKey[] = "kBSAssistantCallback_Warn_OkKey";
inline constexpr char kBSAssistantCallback_Warn_CancelKey[] = "kBSAssistantCallback_Warn_CancelKey";
// Question 4 (PPPoE credentials failed), which the interface asks itself.
inline constexpr char kBSAssistantCallback_MessageKey[] = "kBSAssistantCallback_MessageKey";
inline constexpr char kBSAssistantCallback_OkKey[] = "kBSAssistantCallback_OkKey";
inline constexpr char kBSAssistantCallback_CancelKey[] = "kBSAssistantCallback_CancelKey";
inline constexpr char kBSAssistantCallback_AskUserDictionary[] = "BSAssistantCallback_AskUserDictionary";
inline constexpr char kBSAssistantCallback_String[] = "BSAssistantCallback_String";
inline constexpr char kBSAssistantCallback_Number[] = "BSAssistantCallback_Number";
inline constexpr char kBSAssistantCallback_WiFiType[] = "BSAssistantCallback_WiFiType";
inline constexpr char kBSAssistantCallback_ScanInfoRecords[] = "BSAssistantCallback_ScanInfoRecords";
inline constexpr char kBSAssistantCallback_AssociationInfo[] = "BSAssistantCallback_AssociationInfo";
inline constexpr char kBSAssistantCallback_StringList[] = "BSAssistantCallback_StringList";
inline constexpr char kBSAssistantCallback_ConfigChangeLogs[] = "BSAssistantCallback_ConfigChangeLogs";
inline constexpr char kBSAssistantCallback_KeychainServiceType[] = "BSAssistantCallback_KeychainServiceType";
inline constexpr char kBSAssistantCallback_KeychainDeviceName[] = "BSAssistantCallback_KeychainDeviceName";
inline constexpr char kBSAssistantCallback_KeychainAccounts[] = "BSAssistantCallback_KeychainAccounts";
inline constexpr char kBSAssistantCallback_KeychainAccount[] = "BSAssistantCallback_KeychainAccount";
inline constexpr char kBSAssistantCallback_BrowseRecords[] = "BSAssistantCallback_BrowseRecords";
inline constexpr char kBSAssistantCallback_HailnetSeed[] = "BSAssistantCallback_HailnetSeed";

// -6718 for a bad assistant context; -6705 without outQuestion; -6709 when
// both slots are taken. The new context takes the first free slot.
MXPStatus BSAssistant_CallbackContextCreate(AssistantContextRef context, AssistantCallbackContextRef* outQuestion);
// -6718 for a released or unknown handle; else frees the parameters, empties
// its slot in the owner and forgets the handle. Waits stop their timers first.
MXPStatus BSAssistant_CallbackContextRelease(AssistantCallbackContextRef question);

// Posts the question to the main thread. -6718 bad handle; -6705 without
// parameters, without a good owner with a question callback, or for selector
// 0; -6723 when the owner is cancelled. Failures found on the main thread
// become the answer, so a waiting worker always wakes.
MXPStatus BSAssistant_CallbackPerform(AssistantCallbackContextRef question, eAssistantCallback selector);
// As BSAssistant_CallbackPerform, and blocks until the main thread has run
// the callback or the owner is cancelled (-6723). Workers only: -6703 on the
// main thread.
MXPStatus BSAssistant_CallbackPerformSync(AssistantCallbackContextRef question, eAssistantCallback selector);
// Blocks the worker until the question is answered or the owner cancelled.
// -6718; -6705 without a good owner; -6703 on the main thread; -6723 when the
// owner is cancelled (at once, or on waking); else 0, and the answer's status
// is BSAssistant_CallbackGetFinalResult.
MXPStatus BSAssistant_Wait(AssistantCallbackContextRef question);

// The interface's answer (and the end of a wait): stores the status and
// signals the worker from the main thread in a later pass. -6718 for a
// released or unknown handle and -6720 for a second answer to one posting,
// each logged and changing nothing; else 0.
MXPStatus BSAssistant_CallbackWithFinalResult(AssistantCallbackContextRef question, MXPStatus status);
// Whether the question was posted and neither answered, woken by a
// cancellation nor released: what an interface that holds a question asks
// before it answers.
bool BSAssistant_CallbackIsPending(AssistantCallbackContextRef question);
// The answer's status; -6718 for a bad handle.
MXPStatus BSAssistant_CallbackGetFinalResult(AssistantCallbackContextRef question);
// The posted selector (0 before posting or for a bad handle).
eAssistantCallback BSAssistant_CallbackGetSelector(AssistantCallbackContextRef question);

// -6718; -6705 for a null key or out; the look-up's status (-6727 missing).
// The value is borrowed from the parameters while the context lives.
MXPStatus BSAssistant_CallbackGetParam(AssistantCallbackContextRef question, const char* key, wb::Value** outValue);
MXPStatus BSAssistant_CallbackGetParamInt(AssistantCallbackContextRef question, const char* key, int32_t* outValue);
bool BSAssistant_CallbackHasParam(AssistantCallbackContextRef question, const char* key);
// -6718; -6705 for a null key or value.
MXPStatus BSAssistant_CallbackSetParam(AssistantCallbackContextRef question, const char* key, wb::Value* value);
MXPStatus BSAssistant_CallbackSetParamInt(AssistantCallbackContextRef question, const char* key, int32_t value);
// A deep copy of the parameters (what the interface records); null for a bad handle.
wb::Ref<wb::Dictionary> BSAssistant_CallbackCopyParams(AssistantCallbackContextRef question);

// The device slot and lock of a context that a step hands to a timer's
// handler: the step stores the device, the handler works with it under the
// lock, and the step takes the lock once more before it releases the
// context, so that no handler is still at work.
// -6718 for a released or unknown handle.
MXPStatus BSAssistant_CallbackSetDevice(AssistantCallbackContextRef question, BSRef device);
// Runs `work` with the slot's device under the lock: -6718 for a released
// or unknown handle (also when it was released while the lock was awaited),
// -6728 without a device; `work` then does not run.
MXPStatus BSAssistant_CallbackWithDeviceLocked(AssistantCallbackContextRef question,
                                               const std::function<void(BSRef device)>& work);
// Takes the lock and gives it back at once: 0 when it was free (or, with
// `wait`, once it is), -6709 while a handler holds it, -6718.
MXPStatus BSAssistant_CallbackTakeLock(AssistantCallbackContextRef question, bool wait);
