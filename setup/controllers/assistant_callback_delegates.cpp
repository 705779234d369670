/*
 * Default bodies for the delegate operations a class may leave out: the three asks return
 * kMXPStatus_Unsupported, which tells the controller that no question is shown and no answer will
 * follow.
 */
#include "setup/controllers/assistant_callback_delegates.h"

// A delegate without an optional operation says so through implements();
// should it be called anyway, it refuses.

MXPStatus AssistantCallbackUIDelegate::callbackAskUserForPasswordParamForController(int32_t, const wb::String*,
                                                                                    AssistantCallbackController*) {
  return kMXPStatus_Unsupported;
}

MXPStatus AssistantCallbackUIDelegate::callbackAskUserToChooseFromStringListContextForController(
    const wb::Array*, int32_t, AssistantCallbackController*) {
  return kMXPStatus_Unsupported;
}

MXPStatus AssistantCallbackUIDelegate::callbackAskUserAQuestionParamDictForController(int32_t, const wb::Dictionary*,
                                                                                      AssistantCallbackController*) {
  return kMXPStatus_Unsupported;
}

// Does nothing by default, because a result has no status to return; the controller asks
// implementsKeychainPassword() first and drops the result when it is false.
void AssistantCallbackKeychainResponse::assistantCallbackKeychainPasswordForBaseStation(const wb::KeychainSecret*,
                                                                                        const wb::Dictionary*) {}
