#pragma once
// The interfaces between AssistantCallbackController and the interface side:
// the delegate that shows a question to the user, the result operations
// through which the interface answers, and the receiver of an asynchronous
// keychain look-up. Operations a delegate may leave out say so, and
// `implements` tells whether it has them. Main thread only.
#include "host/keychain/keychain.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

class AssistantCallbackController;

// Keys of the dictionaries the controller builds for
// callbackAskUserAQuestionParamDictForController (values are strings; an
// optional value the question lacks is left out).
inline constexpr char kAssistantCallbackAskUserParamKey_SwitchNetwork_SSID[] =
    "kAssistantCallbackAskUserParamKey_SwitchNetwork_SSID";
inline constexpr char kAssistantCallbackAskUserParamKey_Warning_PromptKey[] =
    "kAssistantCallbackAskUserParamKey_Warning_PromptKey";
inline constexpr char kAssistantCallbackAskUserParamKey_Warning_PromptParam1[] =
    "kAssistantCallbackAskUserParamKey_Warning_PromptParam1";
inline constexpr char kAssistantCallbackAskUserParamKey_Warning_PromptParam2[] =
    "kAssistantCallbackAskUserParamKey_Warning_PromptParam2";
inline constexpr char kAssistantCallbackAskUserParamKey_Warning_MessageKey[] =
    "kAssistantCallbackAskUserParamKey_Warning_MessageKey";
inline constexpr char kAssistantCallbackAskUserParamKey_Warning_MessageParam1[] =
    "kAssistantCallbackAskUserParamKey_Warning_MessageParam1";
inline constexpr char kAssistantCallbackAskUserParamKey_Warning_MessageParam2[] =
    "kAssistantCallbackAskUserParamKey_Warning_MessageParam2";
inline constexpr char kAssistantCallbackAskUserParamKey_MessageKey[] = "kAssistantCallbackAskUserParamKey_MessageKey";
inline constexpr char kAssistantCallbackAskUserParamKey_OKKey[] = "kAssistantCallbackAskUserParamKey_OKKey";
inline constexpr char kAssistantCallbackAskUserParamKey_CancelKey[] = "kAssistantCallbackAskUserParamKey_CancelKey";

// Kinds of callbackAskUserAQuestionParamDictForController.
enum : int32_t {
  kAssistantCallbackQuestion_SwitchNetwork = 2,
  kAssistantCallbackQuestion_Warning = 3,
  kAssistantCallbackQuestion_PPPoECredentialsFailed = 4,
};
// Kinds of callbackAskUserForPasswordParamForController.
enum : int32_t {
  kAssistantCallbackPassword_BaseStation = 0,
  kAssistantCallbackPassword_Network = 1,
};
// Remember choices of callbackAskUserForPasswordResultPasswordRemember.
enum : int32_t {
  kAssistantCallbackRemember_No = 0,
  kAssistantCallbackRemember_Yes = 1,
  kAssistantCallbackRemember_NotOffered = 2,
};

// Shows questions to the user (the topology view, the settings document and
// the assistant's view controller implement it). Every ask returns 0 when the
// question is shown and an answer will follow through the asking
// controller's result operations; any other status refuses the question.
// The controller does not own its delegate.
class AssistantCallbackUIDelegate {
 public:
  enum class Operation { AskUserForPassword, AskUserToChooseFromStringList, AskUserAQuestion };

  virtual ~AssistantCallbackUIDelegate() = default;

  // Withdraws whatever question is shown. Required.
  virtual MXPStatus callbackAskCancel() = 0;

  // Whether the delegate has the optional operation.
  virtual bool implements(Operation operation) const = 0;
  // Optional. `kind`: kAssistantCallbackPassword_*; `name`: the name to show.
  virtual MXPStatus callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                                 AssistantCallbackController* controller);
  // Optional. `context`: 0 for question 5, 1 for question 6.
  virtual MXPStatus callbackAskUserToChooseFromStringListContextForController(const wb::Array* strings, int32_t context,
                                                                            AssistantCallbackController* controller);
  // Optional. `kind`: kAssistantCallbackQuestion_*; the dictionary's keys above.
  virtual MXPStatus callbackAskUserAQuestionParamDictForController(int32_t kind, const wb::Dictionary* params,
                                                                   AssistantCallbackController* controller);
};

// The interface's answers, on the main thread (AssistantCallbackController
// implements it).
class AssistantCallbackUIDelegateResult {
 public:
  virtual ~AssistantCallbackUIDelegateResult() = default;
  // `status` 0: the user gave `password`; `remember`: kAssistantCallbackRemember_*.
  virtual void callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const wb::String* password,
                                                                int32_t remember) = 0;
  virtual void callbackAskUserToChooseFromStringListResultSelectedString(MXPStatus status,
                                                                         const wb::String* selected) = 0;
  // `kind`: kAssistantCallbackQuestion_*; `result` 0: go on.
  virtual void callbackAskUserAQuestionResultResult(int32_t kind, MXPStatus result) = 0;
};

// Receives the answer of AssistantCallbackController's asynchronous keychain
// look-up, on the main thread.
class AssistantCallbackKeychainResponse {
 public:
  virtual ~AssistantCallbackKeychainResponse() = default;
  virtual bool implementsKeychainPassword() const = 0;
  // Optional. `password` null when none is stored; `record` the browse record asked about.
  virtual void assistantCallbackKeychainPasswordForBaseStation(const wb::KeychainSecret* password,
                                                               const wb::Dictionary* record);
};
