#pragma once
// What the two source files of AssistantCallbackController share: typed
// reads of a question's parameters and the failure line. Main thread.
#include "core/log/log.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "host/values/value.h"

#include <functional>

WB_LOG_CATEGORY_EXTERN(assistant_callback);

// The parameter, retained: the look-up's status (-6727 when absent).
MXPStatus AssistantCallback_CopyParam(AssistantCallbackContextRef question, const char* key, wb::ValuePtr* outValue);
// The same, -6756 for a value of another kind.
MXPStatus AssistantCallback_CopyStringParam(AssistantCallbackContextRef question, const char* key,
                                            wb::Ref<wb::String>* outValue);
MXPStatus AssistantCallback_CopyDictionaryParam(AssistantCallbackContextRef question, const char* key,
                                                wb::Ref<wb::Dictionary>* outValue);
// Runs keychain work (a look-up or a store, and the post of its result) on
// the concurrent queue, counted in AssistantCallbackController::keychainWorkInFlight.
MXPStatus AssistantCallback_RunKeychainWork(std::function<void()> work);
// "failing inSelector: %d err: %#m".
void AssistantCallback_LogFailure(eAssistantCallback selector, MXPStatus status);
