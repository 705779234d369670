/*
 * Answers the questions that a setup engine puts while it works, by asking the user through a
 * delegate, by doing Wi-Fi work, or directly from the system. A question enters through the static
 * trampoline, which finds the controller by its number, and is then dispatched by selector.
 * Questions that need time occupy a single slot, m_callbackContext, until a delegate's reply or a
 * Wi-Fi notification leads to answerPending(); the others are answered on the spot. The slot is
 * emptied before the engine gets its answer, so a second reply finds nothing to answer. An engine
 * may withdraw its question at any time, so the code checks whether it is still pending before
 * using it after a wait.
 */
#include "setup/controllers/assistant_callback_controller.h"

#include "core/log/log.h"
#include "core/platform/config_change_logs.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/executor.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/assistant_callback_internal.h"

#include <map>
#include <mutex>

WB_LOG_CATEGORY_DEFINE(assistant_callback, "assistant_callback", kLogLevelNotice, 0);

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// The live controllers by their refcon number; numbers are never reused.
struct ControllerRegistry {
  // Guards just the registry, not the controllers themselves. It is not recursive, so it must not
  // be held while a controller is created, released or called.
  std::mutex lock;
  std::map<uint64_t, AssistantCallbackController*> controllers;  // guarded by lock
  uint64_t lastNumber = 0;                                        // guarded by lock
};

ControllerRegistry& _Registry() {
  static ControllerRegistry* registry = new ControllerRegistry;  // never freed: read until exit
  return *registry;
}

}  // namespace

// Turns the engine's plain pointer into a reference of our own, so the value stays valid after the
// call. On failure outValue is left as it was.
MXPStatus AssistantCallback_CopyParam(AssistantCallbackContextRef question, const char* key, wb::ValuePtr* outValue) {
  Value* value = nullptr;
  const MXPStatus status = BSAssistant_CallbackGetParam(question, key, &value);
  if (status == kMXPStatus_NoError) *outValue = wb::ValuePtr::retain(value);
  return status;
}

// A parameter that is there but is no string gives kMXPStatus_WrongKind, which callers can tell
// from kMXPStatus_NotFound for an absent one. That difference is what lets them treat a parameter
// as optional without accepting a malformed one.
MXPStatus AssistantCallback_CopyStringParam(AssistantCallbackContextRef question, const char* key,
                                            Ref<String>* outValue) {
  wb::ValuePtr value;
  const MXPStatus status = AssistantCallback_CopyParam(question, key, &value);
  if (status != kMXPStatus_NoError) return status;
  if (!value->asString()) return kMXPStatus_WrongKind;
  *outValue = Ref<String>::retain(value->asString());
  return kMXPStatus_NoError;
}

// The same contract as for strings: wrong kind and absence are separate errors, and outValue is
// set on success only.
MXPStatus AssistantCallback_CopyDictionaryParam(AssistantCallbackContextRef question, const char* key,
                                                Ref<Dictionary>* outValue) {
  wb::ValuePtr value;
  const MXPStatus status = AssistantCallback_CopyParam(question, key, &value);
  if (status != kMXPStatus_NoError) return status;
  if (!value->asDictionary()) return kMXPStatus_WrongKind;
  *outValue = Ref<Dictionary>::retain(value->asDictionary());
  return kMXPStatus_NoError;
}

void AssistantCallback_LogFailure(eAssistantCallback selector, MXPStatus status) {
  WB_LOG(assistant_callback, kLogLevelNotice, "### failing inSelector: %d err: %#m\n", static_cast<int>(selector),
         status);
}

// Controllers have to be owned by a shared_ptr. The trampoline and the keychain work both rely on
// weak_from_this(), which would be empty otherwise, and a join that waits for a stored password
// would then never continue.
std::shared_ptr<AssistantCallbackController> AssistantCallbackController::create() {
  return std::make_shared<AssistantCallbackController>();
}

AssistantCallbackController::AssistantCallbackController() {
  ControllerRegistry& registry = _Registry();
  std::lock_guard<std::mutex> lock(registry.lock);
  // Counting up before use makes the first number 1, so a refcon is never null and the trampoline
  // can reject null as a bad argument.
  m_refcon = ++registry.lastNumber;
  registry.controllers.emplace(m_refcon, this);
}

AssistantCallbackController::~AssistantCallbackController() {
  {
    // Leaving the registry comes first, so that a question arriving from now on is refused by the
    // trampoline instead of reaching a controller that is being destroyed. The inner block gives
    // the lock back before anything else is called.
    ControllerRegistry& registry = _Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.controllers.erase(m_refcon);
  }
  // The observers' callbacks hold a bare `this`, so they must be removed before the object is
  // gone.
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  center.removeObserver(m_joinObserver);
  center.removeObserver(m_directedScanObserver);
  center.removeObserver(m_scanObserver);
  // The engine is cancelled by its owner, which wakes its worker; the
  // question is withdrawn from the user but not answered here.
  if (m_uiDelegate && m_callbackContext) {
    WB_LOG(assistant_callback, kLogLevelTrace, "released with a question pending: withdrawing it\n");
    m_uiDelegate->callbackAskCancel();
  }
}

assistant_callback_t AssistantCallbackController::assistantCallback() { return assistantCallbackTrampoline; }

// The refcon is the registry number dressed as a pointer and must never be dereferenced. If
// controller 3 is released, a late question with refcon 3 finds no entry and is refused, even when
// a newer controller occupies the same memory.
void* AssistantCallbackController::assistantCallbackRefcon() const {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(m_refcon));
}

// The entry point for the engine. It looks the controller up under the lock but calls it after the
// lock is released, because handling a question may create or release controllers, and both take
// the same lock.
MXPStatus AssistantCallbackController::assistantCallbackTrampoline(AssistantCallbackContextRef question,
                                                                   eAssistantCallback selector, void* refcon) {
  if (!refcon) return kMXPStatus_BadArgument;
  AssistantCallbackController* controller = nullptr;
  {
    ControllerRegistry& registry = _Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.controllers.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(refcon)));
    if (found != registry.controllers.end()) controller = found->second;
  }
  // Here the engine learns of the failure by the return value alone. The question itself is not
  // answered, since no controller is left to do it.
  if (!controller) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### question %d for a released controller\n",
           static_cast<int>(selector));
    return kMXPStatus_BadArgument;
  }
  // Kept alive while it handles the question, also when a delegate it calls releases it.
  std::shared_ptr<AssistantCallbackController> keep = controller->weak_from_this().lock();
  // From here on, errors reach the engine as the answer to the question and not as this return
  // value.
  return controller->assistantCallbackWithSelector(question, selector);
}

// Without a handler for engine-specific questions the dispatcher fails them with this status. A
// handler that returns kMXPStatus_NoError takes over the duty to answer the question.
MXPStatus AssistantCallbackController::subclassAssistantCallback(AssistantCallbackContextRef) {
  return kMXPStatus_Unsupported;
}

// --- The slot and the answers ---

bool AssistantCallbackController::isPendingQuestion(AssistantCallbackContextRef question) const {
  // Compares with the slot only. Whether the engine still waits for the answer is a separate
  // matter, which BSAssistant_CallbackIsPending() tells.
  return question && m_callbackContext == question;
}

void AssistantCallbackController::dropWithdrawn(const char* why) {
  // The selector is read for the log before the slot is cleared. No answer is sent, for the engine
  // no longer waits for one. Stopping the Wi-Fi work keeps its completion from being taken as the
  // answer to whatever question comes next.
  WB_LOG(assistant_callback, kLogLevelNotice, "### pending question %d withdrawn by its engine: dropped (%s)\n",
         static_cast<int>(BSAssistant_CallbackGetSelector(m_callbackContext)), why);
  m_callbackContext = AssistantCallbackContextRef();
  stopWiFiWork();
}

// Gives the slot to a question, or refuses with kMXPStatus_InUse while another one is still
// waiting. Taking it again for the same question succeeds. When A holds the slot and B arrives,
// B's handler fails B through failQuestion(), and A keeps its place because only the holder's
// failure clears the slot.
MXPStatus AssistantCallbackController::takeSlot(AssistantCallbackContextRef question) {
  if (m_callbackContext && m_callbackContext != question) {
    if (BSAssistant_CallbackIsPending(m_callbackContext)) return kMXPStatus_InUse;
    // The old question was withdrawn by its engine, so it must not block the new one.
    dropWithdrawn("a new question came");
  }
  m_callbackContext = question;
  return kMXPStatus_NoError;
}

// The one place where an answer goes to the engine. It does not touch the slot: callers whose
// question holds it clear it first.
void AssistantCallbackController::answerQuestion(AssistantCallbackContextRef question, MXPStatus status) {
  // A withdrawn question is checked for here, so the callers don't have to guard each answer
  // themselves.
  if (!BSAssistant_CallbackIsPending(question)) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### answer %#m to a withdrawn question dropped\n", status);
    return;
  }
  // Copying and redacting the parameters is done only when the chatty level is on. What is logged
  // is the redacted copy, chosen by selector, as the parameters can hold passwords.
  if (WB_LOG_ENABLED(assistant_callback, kLogLevelChatty)) {
    const eAssistantCallback selector = BSAssistant_CallbackGetSelector(question);
    Ref<Dictionary> params = BSAssistant_CallbackCopyParams(question);
    wb::ValuePtr shown = AssistantRedaction_CopyForLog(params.get(), AssistantRedaction_OptionsForQuestion(selector));
    WB_LOG(assistant_callback, kLogLevelChatty, "answering inSelector: %d err: %#m params: %@\n",
           static_cast<int>(selector), status, shown.get());
  }
  // Parameters that belong to the answer must have been set on the question before this call.
  BSAssistant_CallbackWithFinalResult(question, status);
}

// Ends a question with an error, whether or not it got the slot. Clearing is tied to
// isPendingQuestion(), so that refusing a second question leaves the first one waiting
// undisturbed.
void AssistantCallbackController::failQuestion(AssistantCallbackContextRef question, eAssistantCallback selector,
                                               MXPStatus status) {
  AssistantCallback_LogFailure(selector, status);
  if (isPendingQuestion(question)) m_callbackContext = AssistantCallbackContextRef();
  answerQuestion(question, status);
}

// Ends the question in the slot with the given status. The slot is emptied before the engine is
// told, so a question that came in during the answer would find it free.
void AssistantCallbackController::answerPending(MXPStatus status) {
  const AssistantCallbackContextRef question = m_callbackContext;
  m_callbackContext = AssistantCallbackContextRef();
  // A second reply to the same question, or one that comes after a drop, ends here with a log line
  // and has no other effect.
  if (!question) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### answer %#m with no question pending\n", status);
    return;
  }
  answerQuestion(question, status);
}

// Called when the delegate returned an error from being asked. If the delegate had already replied
// during that call, answerPending() has emptied the slot, and failing the question again would
// answer it twice.
void AssistantCallbackController::askRefused(AssistantCallbackContextRef question, eAssistantCallback selector,
                                             MXPStatus status) {
  // The first answer wins: a delegate that answered before it refused has answered.
  if (!isPendingQuestion(question)) return;
  failQuestion(question, selector, status);
}

// --- Dispatch ---

MXPStatus AssistantCallbackController::assistantCallbackWithSelector(AssistantCallbackContextRef question,
                                                                     eAssistantCallback selector) {
  // Always returns kMXPStatus_NoError, because each failure below is delivered as the question's
  // answer. Returning the error as well would report it twice.
  WB_LOG(assistant_callback, kLogLevelTrace, "inSelector: %d\n", static_cast<int>(selector));
  if (WB_LOG_ENABLED(assistant_callback, kLogLevelChatty)) {
    Ref<Dictionary> params = BSAssistant_CallbackCopyParams(question);
    wb::ValuePtr shown = AssistantRedaction_CopyForLog(params.get(), AssistantRedaction_OptionsForQuestion(selector));
    WB_LOG(assistant_callback, kLogLevelChatty, "inSelector: %d params: %@\n", static_cast<int>(selector),
           shown.get());
  }
  // A withdrawn question in the slot refuses nothing.
  if (m_callbackContext && !BSAssistant_CallbackIsPending(m_callbackContext)) dropWithdrawn("a new question came");
  switch (selector) {
    // The slot is not taken here. A handler that answers later has to call takeSlot() itself if it
    // wants to use answerPending().
    case eAssistantCallback_EngineSpecific: {
      const MXPStatus status = subclassAssistantCallback(question);
      if (status != kMXPStatus_NoError) failQuestion(question, selector, status);
      break;
    }
    case eAssistantCallback_JoinNetwork: handleJoinNetwork(question); break;
    case eAssistantCallback_WarnUser: handleWarning(question); break;
    case eAssistantCallback_InterfaceOnly: handlePPPoECredsFailed(question); break;
    // Both selectors share a handler, which passes on to the delegate which of the two lists is
    // meant.
    case eAssistantCallback_ChooseFromList:
    case eAssistantCallback_ChooseFromOtherList: handleChooseFromList(question, selector); break;
    case eAssistantCallback_DirectedScan: handleDirectedScan(question); break;
    // Success here means just that the scan has started. The question stays in the slot until
    // scanForNetworksDone() answers it.
    case eAssistantCallback_Scan: {
      MXPStatus status = takeSlot(question);
      if (status == kMXPStatus_NoError) status = startScanForNetworks();
      if (status != kMXPStatus_NoError) failQuestion(question, selector, status);
      break;
    }
    case eAssistantCallback_CurrentAssociation: handleCurrentAssociation(question); break;
    // Both calls finish before they return, so these questions are answered directly and can be
    // served while another one holds the slot.
    case eAssistantCallback_Disassociate:
    case eAssistantCallback_ClearScanCache: {
      // With Wi-Fi off there is nothing to leave or clear.
      WiFiUtils* wifi = WiFiUtils::sharedInstance();
      MXPStatus status = kMXPStatus_NoError;
      if (wifi && wifi->waveboxIsOn()) {
        status = selector == eAssistantCallback_Disassociate ? wifi->dissassociateSync() : wifi->clearScanCacheSync();
      }
      answerQuestion(question, status);
      break;
    }
    case eAssistantCallback_ConfigChangeLogs: handleConfigChangeLogs(question); break;
    case eAssistantCallback_AskUserForPassword: handleAskUserForPassword(question); break;
    case eAssistantCallback_GetKeychainPassword: handleGetKeychainPassword(question); break;
    case eAssistantCallback_SetKeychainPassword: handleSetKeychainPassword(question); break;
    // An unknown selector is still answered, so the engine does not wait forever.
    default: failQuestion(question, selector, kMXPStatus_BadArgument); break;
  }
  return kMXPStatus_NoError;
}

// Checks the parameters, takes the slot, and then either asks the user whether the network may be
// switched or goes straight on as if the user had agreed. The joining itself starts in
// userResponseToJoinNetwork().
void AssistantCallbackController::handleJoinNetwork(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_JoinNetwork;
  Ref<Dictionary> record;
  MXPStatus status = AssistantCallback_CopyDictionaryParam(question, kBSAssistantCallback_ScanInfo, &record);
  // The flag is optional. True asks the user, false or absent joins without asking, and a value
  // that is not a boolean fails the question with kMXPStatus_WrongKind.
  bool ask = false;
  if (status == kMXPStatus_NoError) {
    wb::ValuePtr flag;
    const MXPStatus read = AssistantCallback_CopyParam(question, kBSAssistantCallback_Boolean, &flag);
    if (read == kMXPStatus_NoError) {
      ask = flag->asBoolean() && flag->asBoolean()->value();
      if (!flag->asBoolean()) status = kMXPStatus_WrongKind;
    } else if (read != kMXPStatus_NotFound) {
      status = read;
    }
  }
  // The slot is taken only once the parameters are known to be good, and before either path below,
  // since userResponseToJoinNetwork() works on the question in the slot.
  if (status == kMXPStatus_NoError) status = takeSlot(question);
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  // When no delegate can ask, the answer counts as yes.
  if (!ask || !m_uiDelegate || !m_uiDelegate->implements(AssistantCallbackUIDelegate::Operation::AskUserAQuestion)) {
    return userResponseToJoinNetwork(kMXPStatus_NoError);
  }
  WB_LOG(assistant_callback, kLogLevelTrace, "***Asking user if switching is OK\n");
  auto params = Dictionary::create();
  // A record without a name doesn't stop the question; the delegate then gets no SSID parameter.
  if (const String* name = WiFiUtils::scanInfoNetworkName(record.get())) {
    params->set(kAssistantCallbackAskUserParamKey_SwitchNetwork_SSID, Ref<String>::retain(const_cast<String*>(name)));
  }
  // The delegate may reply during this call or much later, through
  // callbackAskUserAQuestionResultResult(). Nothing after the call may therefore assume that the
  // question is still in the slot.
  status = m_uiDelegate->callbackAskUserAQuestionParamDictForController(kAssistantCallbackQuestion_SwitchNetwork,
                                                                        params.get(), this);
  if (status != kMXPStatus_NoError) askRefused(question, selector, status);
}

// Copies the string parameters named in `keys` into `params` under their
// dictionary keys: the required ones must be there (-6727), an absent
// optional one is left out, and any other read error is returned.
namespace {
// Pairs the engine's name for a parameter with the delegate's name for the same text.
struct ParamCopy {
  const char* questionKey;
  const char* dictionaryKey;
  bool required;
};

MXPStatus _CopyStrings(AssistantCallbackContextRef question, std::initializer_list<ParamCopy> keys,
                       Dictionary* params) {
  for (const ParamCopy& key : keys) {
    Ref<String> value;
    const MXPStatus status = AssistantCallback_CopyStringParam(question, key.questionKey, &value);
    // Only absence is forgiven, and only for an optional key. An optional parameter of the wrong
    // kind still fails the whole copy. On an error `params` can be partly filled, so callers must
    // discard it.
    if (status == kMXPStatus_NotFound && !key.required) continue;
    if (status != kMXPStatus_NoError) return status;
    params->set(key.dictionaryKey, value);
  }
  return kMXPStatus_NoError;
}
}  // namespace

// Takes the slot before reading the texts, so a missing text is reported by failQuestion(), which
// also frees the slot again.
void AssistantCallbackController::handleWarning(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_WarnUser;
  MXPStatus status = takeSlot(question);
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  // With nobody to warn, the warning counts as accepted. This comes before the texts are read, so
  // their absence doesn't matter in that case.
  if (!m_uiDelegate || !m_uiDelegate->implements(AssistantCallbackUIDelegate::Operation::AskUserAQuestion)) {
    return userResponseToWarning(kMXPStatus_NoError);
  }
  auto params = Dictionary::create();
  // Prompt and message are required. Their parameters and the button titles are optional, and the
  // delegate must cope with their absence.
  status = _CopyStrings(question,
                        {{kBSAssistantCallback_Warn_PromptKey, kAssistantCallbackAskUserParamKey_Warning_PromptKey, true},
                         {kBSAssistantCallback_Warn_MessageKey, kAssistantCallbackAskUserParamKey_Warning_MessageKey, true},
                         {kBSAssistantCallback_Warn_PromptParam1, kAssistantCallbackAskUserParamKey_Warning_PromptParam1, false},
                         {kBSAssistantCallback_Warn_PromptParam2, kAssistantCallbackAskUserParamKey_Warning_PromptParam2, false},
                         {kBSAssistantCallback_Warn_MessageParam1, kAssistantCallbackAskUserParamKey_Warning_MessageParam1, false},
                         {kBSAssistantCallback_Warn_MessageParam2, kAssistantCallbackAskUserParamKey_Warning_MessageParam2, false},
                         {kBSAssistantCallback_Warn_OkKey, kAssistantCallbackAskUserParamKey_OKKey, false},
                         {kBSAssistantCallback_Warn_CancelKey, kAssistantCallbackAskUserParamKey_CancelKey, false}},
                        params.get());
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  WB_LOG(assistant_callback, kLogLevelTrace, "***Warning user\n");
  status = m_uiDelegate->callbackAskUserAQuestionParamDictForController(kAssistantCallbackQuestion_Warning,
                                                                        params.get(), this);
  if (status != kMXPStatus_NoError) askRefused(question, selector, status);
}

// All three texts are required and are read before the delegate is looked at, so a missing one
// fails the question even when there is nobody to ask. That differs from handleWarning().
void AssistantCallbackController::handlePPPoECredsFailed(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_InterfaceOnly;
  auto params = Dictionary::create();
  MXPStatus status = _CopyStrings(question,
                                  {{kBSAssistantCallback_MessageKey, kAssistantCallbackAskUserParamKey_MessageKey, true},
                                   {kBSAssistantCallback_OkKey, kAssistantCallbackAskUserParamKey_OKKey, true},
                                   {kBSAssistantCallback_CancelKey, kAssistantCallbackAskUserParamKey_CancelKey, true}},
                                  params.get());
  if (status == kMXPStatus_NoError) status = takeSlot(question);
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  WB_LOG(assistant_callback, kLogLevelTrace, "***Asking User whether to Skip PPPoE Creds failed\n");
  // Without a delegate the answer is kMXPStatus_NoError, the same status that the user's consent
  // gives.
  if (!m_uiDelegate || !m_uiDelegate->implements(AssistantCallbackUIDelegate::Operation::AskUserAQuestion)) {
    return userResponseToPPPoECredsFailed(kMXPStatus_NoError);
  }
  status = m_uiDelegate->callbackAskUserAQuestionParamDictForController(kAssistantCallbackQuestion_PPPoECredentialsFailed,
                                                                        params.get(), this);
  if (status != kMXPStatus_NoError) askRefused(question, selector, status);
}

void AssistantCallbackController::handleChooseFromList(AssistantCallbackContextRef question,
                                                       eAssistantCallback selector) {
  // The choices are the keys of a dictionary. The delegate gets those keys without their values,
  // and the key that was chosen goes back to the engine as the answer.
  Ref<Dictionary> choices;
  MXPStatus status = AssistantCallback_CopyDictionaryParam(question, kBSAssistantCallback_AskUserDictionary, &choices);
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  // The slot is needed only when the user is asked. The automatic choice further down is answered
  // at once and works even while another question is waiting.
  if (m_uiDelegate && m_uiDelegate->implements(AssistantCallbackUIDelegate::Operation::AskUserToChooseFromStringList)) {
    status = takeSlot(question);
    if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
    auto strings = Array::create();
    for (const Dictionary::Entry& entry : choices->entries()) strings->append(entry.key);
    // The context number tells the delegate which list is shown: 0 for ChooseFromList, 1 for
    // ChooseFromOtherList.
    status = m_uiDelegate->callbackAskUserToChooseFromStringListContextForController(
        strings.get(), selector == eAssistantCallback_ChooseFromList ? 0 : 1, this);
    if (status != kMXPStatus_NoError) askRefused(question, selector, status);
    return;
  }
  // Nobody to ask: the first entry is the choice; an empty list has none.
  if (choices->empty()) return failQuestion(question, selector, kMXPStatus_NotFound);
  // Uses the same parameter as a choice by the user, so the engine can't tell the two apart. With
  // entries "a" and "b" in that order, the answer is "a".
  status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, choices->entries().front().key.get());
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  answerQuestion(question, kMXPStatus_NoError);
}

// Name and Wi-Fi type are required, the number of retries is not. All errors, from a bad parameter
// to a scan that did not start, meet in the single failQuestion() at the end.
void AssistantCallbackController::handleDirectedScan(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_DirectedScan;
  Ref<String> name;
  int32_t wifiType = 0;
  int32_t retries = 1;
  MXPStatus status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_String, &name);
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_WiFiType, &wifiType);
  if (status == kMXPStatus_NoError) {
    // On kMXPStatus_NotFound this relies on `retries` still holding its initial 1. Other read
    // errors fail the question.
    const MXPStatus read = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_Number, &retries);
    if (read != kMXPStatus_NoError && read != kMXPStatus_NotFound) status = read;
  }
  if (status == kMXPStatus_NoError) status = takeSlot(question);
  // After a successful start nothing is answered here: directedScanDone() does that when the
  // notification comes.
  if (status == kMXPStatus_NoError) status = startDirectedScanWifiTypeRetries(name.get(), wifiType, retries);
  if (status != kMXPStatus_NoError) failQuestion(question, selector, status);
}

// Answered on the spot without the slot. Wi-Fi switched off, no association with an infrastructure
// network and missing details all lead to the same answer, kMXPStatus_NotFound.
void AssistantCallbackController::handleCurrentAssociation(AssistantCallbackContextRef question) {
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  Ref<Dictionary> info;
  if (wifi && wifi->waveboxIsOn() && wifi->isCurrentlyAssociatedToAnInfrastructureNetwork(nullptr)) {
    info = wifi->getCurrentAssociationInfo();
  }
  MXPStatus status = info ? BSAssistant_CallbackSetParam(question, kBSAssistantCallback_AssociationInfo, info.get())
                          : kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return failQuestion(question, eAssistantCallback_CurrentAssociation, status);
  answerQuestion(question, kMXPStatus_NoError);
}

// Both parameters are optional filters: the address limits the answer to one device's log, the
// list of keys is passed on to the lookup. Everything is done synchronously, so the slot stays
// untouched.
void AssistantCallbackController::handleConfigChangeLogs(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_ConfigChangeLogs;
  Ref<String> macAddress;
  MXPStatus status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_String, &macAddress);
  // No address means the logs of all devices. An address of the wrong kind remains an error.
  if (status == kMXPStatus_NotFound) status = kMXPStatus_NoError;
  wb::ValuePtr keys;
  if (status == kMXPStatus_NoError) {
    const MXPStatus read = AssistantCallback_CopyParam(question, kBSAssistantCallback_StringList, &keys);
    if (read == kMXPStatus_NoError && !keys->asArray()) status = kMXPStatus_WrongKind;
    else if (read != kMXPStatus_NoError && read != kMXPStatus_NotFound) status = read;
  }
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  Ref<Dictionary> files =
      ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(false, keys ? keys->asArray() : nullptr);
  auto logs = Array::create();
  if (files && macAddress) {
    // The files are keyed by the address in upper-case hex.
    Ref<String> key = MACAddressString_Normalize(macAddress->str().c_str(), true);
    // If the address can't be normalized, it is looked up just as it was given. A device without a
    // log leaves the array empty, which is answered below with kMXPStatus_NotFound instead of an
    // empty list.
    if (Value* log = files->get(key ? key->view() : macAddress->view())) logs->append(wb::ValuePtr::retain(log));
  } else if (files) {
    for (const Dictionary::Entry& entry : files->entries()) logs->append(entry.value);
  }
  if (logs->empty()) return failQuestion(question, selector, kMXPStatus_NotFound);
  status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_ConfigChangeLogs, logs.get());
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  answerQuestion(question, kMXPStatus_NoError);
}

// Without a delegate this fails with kMXPStatus_Unsupported, unlike the yes-or-no questions, since
// there is no password that could serve as a default answer.
void AssistantCallbackController::handleAskUserForPassword(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_AskUserForPassword;
  if (!m_uiDelegate || !m_uiDelegate->implements(AssistantCallbackUIDelegate::Operation::AskUserForPassword)) {
    return failQuestion(question, selector, kMXPStatus_Unsupported);
  }
  Ref<String> serviceType, deviceName;
  MXPStatus status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_KeychainServiceType, &serviceType);
  if (status == kMXPStatus_NoError)
    status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_KeychainDeviceName, &deviceName);
  if (status == kMXPStatus_NoError) status = takeSlot(question);
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  // Anything other than the base station type is presented to the user as a network password.
  const int32_t kind = serviceType->view() == kBSAssistant_KeychainBaseStationType
                           ? kAssistantCallbackPassword_BaseStation
                           : kAssistantCallbackPassword_Network;
  status = m_uiDelegate->callbackAskUserForPasswordParamForController(kind, deviceName.get(), this);
  if (status != kMXPStatus_NoError) askRefused(question, selector, status);
}

// --- Answers from the interface ---

void AssistantCallbackController::callbackAskUserForPasswordResultPasswordRemember(MXPStatus status,
                                                                                   const String* password,
                                                                                   int32_t remember) {
  // A reply with no question in the slot is ignored. That is normal after the question was ended
  // in some other way.
  if (!m_callbackContext) return;
  const AssistantCallbackContextRef question = m_callbackContext;
  // The engine gave up while the user was typing. The question is dropped before anything is
  // written to it.
  if (!BSAssistant_CallbackIsPending(question)) return dropWithdrawn("password given");
  WB_LOG(assistant_callback, kLogLevelTrace, "password result err: %#m remember: %d\n", status,
         static_cast<int>(remember));
  // Success with no password would leave the engine without the value it asked for, so it is
  // turned into an error.
  if (status == kMXPStatus_NoError && (!password || password->empty())) status = kMXPStatus_BadArgument;
  if (status == kMXPStatus_NoError) {
    status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, const_cast<String*>(password));
    // When the user was not offered the choice, the flag is left out altogether, which keeps "not
    // offered" distinct from "no".
    if (status == kMXPStatus_NoError && remember != kAssistantCallbackRemember_NotOffered) {
      status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_Boolean,
                                            wb::MakeBoolean(remember == kAssistantCallbackRemember_Yes).get());
    }
  }
  // An error from the delegate or from setting a parameter ends up here too, so the question is
  // answered on every path past the checks above.
  answerPending(status);
}

void AssistantCallbackController::callbackAskUserToChooseFromStringListResultSelectedString(MXPStatus status,
                                                                                           const String* selected) {
  // The same guards as for a password: no question means nothing to do, and a withdrawn one is
  // dropped unanswered.
  if (!m_callbackContext) return;
  const AssistantCallbackContextRef question = m_callbackContext;
  if (!BSAssistant_CallbackIsPending(question)) return dropWithdrawn("choice made");
  if (status == kMXPStatus_NoError) {
    status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, const_cast<String*>(selected));
  }
  answerPending(status);
}

// Routes a reply by the kind that was given to the delegate with the question. An unknown kind
// answers nothing, and the question stays in the slot.
void AssistantCallbackController::callbackAskUserAQuestionResultResult(int32_t kind, MXPStatus result) {
  switch (kind) {
    case kAssistantCallbackQuestion_SwitchNetwork: return userResponseToJoinNetwork(result);
    case kAssistantCallbackQuestion_Warning: return userResponseToWarning(result);
    case kAssistantCallbackQuestion_PPPoECredentialsFailed: return userResponseToPPPoECredsFailed(result);
    default: WB_LOG(assistant_callback, kLogLevelNotice, "### answer to question kind %d ignored\n", kind); break;
  }
}

void AssistantCallbackController::userResponseToWarning(MXPStatus result) {
  if (result == kMXPStatus_NoError) WB_LOG(assistant_callback, kLogLevelTrace, "***Done giving the user a warning\n");
  // With an empty slot answerPending() only writes a log line, so the bad argument status shows up
  // there and never reaches an engine.
  answerPending(m_callbackContext ? result : kMXPStatus_BadArgument);
}

// The user's result goes to the engine unchanged: success means going on despite the failed
// credentials, any other status is the refusal.
void AssistantCallbackController::userResponseToPPPoECredsFailed(MXPStatus result) {
  if (result == kMXPStatus_NoError) {
    WB_LOG(assistant_callback, kLogLevelTrace, "***Done asking user to skip bad PPPoE Credentials\n");
  }
  answerPending(m_callbackContext ? result : kMXPStatus_BadArgument);
}

// Finds the password for the join in steps: none for open and enterprise networks, then the one
// the question carries, then the stored one. The record is read from the question again, so
// nothing has to be kept while the user decides.
void AssistantCallbackController::userResponseToJoinNetwork(MXPStatus result) {
  const AssistantCallbackContextRef question = m_callbackContext;
  // Any result other than success, such as a refusal by the user, goes to the engine and no join
  // is tried.
  if (!question || result != kMXPStatus_NoError) return answerPending(question ? result : kMXPStatus_BadArgument);
  WB_LOG(assistant_callback, kLogLevelTrace, "***Done asking user if switching is OK\n");
  Ref<Dictionary> record;
  int32_t remember = 0;
  MXPStatus status = AssistantCallback_CopyDictionaryParam(question, kBSAssistantCallback_ScanInfo, &record);
  // The remember choice is required here, so a question without it fails at this point, after the
  // user has agreed.
  if (status == kMXPStatus_NoError)
    status = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_JoinRememberChoice, &remember);
  if (status != kMXPStatus_NoError) return answerPending(status);
  bool enterprise = false;
  if (!WiFiUtils::networkIsSecureSecModeIsEnterprise(record.get(), nullptr, &enterprise) || enterprise) {
    return continueJoin(question, record, nullptr, remember);  // joins without a password
  }
  Ref<String> password;
  status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_ScanInfoPassword, &password);
  if (status == kMXPStatus_NoError) return continueJoin(question, record, password, remember);
  // Only a password that is absent leads on to the stored one. One that is there but malformed
  // fails the question.
  if (status != kMXPStatus_NotFound) return answerPending(status);
  // The stored password is read off the main thread.
  std::weak_ptr<AssistantCallbackController> weak = weak_from_this();
  // The work holds the controller weakly, so waiting for the keychain doesn't keep it alive, and
  // the question and the record are captured for the way back. The result returns through the main
  // loop, where continueJoin() checks again that the same question is still in the slot.
  status = AssistantCallback_RunKeychainWork([weak, question, record, remember] {
    Ref<String> stored = WiFiUtils::getNetworkPassword(record.get());
    MainLoop_Post([weak, question, record, stored, remember] {
      if (std::shared_ptr<AssistantCallbackController> self = weak.lock()) {
        self->continueJoin(question, record, stored, remember);
      }
    });
  });
  // If the work could not be started, no callback will come, so the question has to be answered
  // now.
  if (status != kMXPStatus_NoError) answerPending(status);
}

// Reached either directly or after the keychain was read. In the second case the question may have
// been answered, replaced or withdrawn in between, and the first two checks are there for that.
void AssistantCallbackController::continueJoin(AssistantCallbackContextRef question, Ref<Dictionary> record,
                                               Ref<String> password, int32_t rememberChoice) {
  if (!isPendingQuestion(question)) return;  // dropped meanwhile
  if (!BSAssistant_CallbackIsPending(question)) return dropWithdrawn("join");
  bool enterprise = false;
  // Mirrors the test in userResponseToJoinNetwork(). A secured network that is not enterprise and
  // has no password, neither given nor stored, is answered with kMXPStatus_AuthRequired; an open
  // one goes on with a null password.
  const bool needsPassword =
      WiFiUtils::networkIsSecureSecModeIsEnterprise(record.get(), nullptr, &enterprise) && !enterprise;
  if (needsPassword && !password) return answerPending(kMXPStatus_AuthRequired);
  const MXPStatus status = startJoinNetworkPasswordRememberChoice(record.get(), password.get(), rememberChoice);
  // Only a failed start is answered here. After a good start the answer comes from
  // joinNetworkDone(), and answering now would empty the slot too early.
  if (status != kMXPStatus_NoError) answerPending(status);
}

// --- Wi-Fi work ---

void AssistantCallbackController::stopObserving(wb::NotificationObserverToken* token) {
  // A token of 0 means "not observing". Since the token is reset after removal, this may be called
  // any number of times.
  if (*token == 0) return;
  wb::NotificationCenter::Default().removeObserver(*token);
  *token = 0;
}

// Stops listening for completions. It does not cancel a join or a directed scan that is already
// running in WiFiUtils.
void AssistantCallbackController::stopWiFiWork() {
  stopObserving(&m_joinObserver);
  stopObserving(&m_directedScanObserver);
  // A live scan observer means that startScanForNetworks() changed the scanning state and it was
  // not yet restored. Without this test an outdated m_saveScanState could be applied.
  if (m_scanObserver != 0) {
    stopObserving(&m_scanObserver);
    if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) wifi->activateScanning(m_saveScanState);
  }
}

MXPStatus AssistantCallbackController::startJoinNetworkPasswordRememberChoice(const Dictionary* scanRecord,
                                                                              const String* password,
                                                                              int32_t rememberChoice) {
  if (!scanRecord) return kMXPStatus_BadArgument;
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  if (!wifi) return kMXPStatus_NotInitialized;
  // Observed first: the completion comes through the main loop, after this returns.
  stopObserving(&m_joinObserver);
  // The bare `this` in the callback is tolerable because the destructor removes the observer. The
  // callback is delivered on the main thread, where the slot is used.
  m_joinObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_JoinCompleteNotification, nullptr, MainThreadExecutor(),
      [this](const wb::Notification& note) { joinNetworkDone(note); });
  const MXPStatus status = wifi->joinNetworkWithScanInfoAsyncPasswordRememberChoice(scanRecord, password, rememberChoice);
  // No completion follows a failed start, so the observer must not stay behind and pick up the
  // notification of some other join.
  if (status != kMXPStatus_NoError) stopObserving(&m_joinObserver);
  return status;
}

// The status of a completion's user info; -6705 without one.
static MXPStatus _NoteStatus(const wb::Notification& note) {
  const Value* value = note.userInfo ? note.userInfo->get(kWiFiUtils_OSStatusKey) : nullptr;
  int64_t status = 0;
  if (!value || !value->asNumber() || !value->asNumber()->exactInt64(&status)) return kMXPStatus_BadArgument;
  return static_cast<MXPStatus>(status);
}

void AssistantCallbackController::joinNetworkDone(const wb::Notification& note) {
  // Each start serves one completion, so the observer goes first. A further notification then
  // can't answer a later question.
  stopObserving(&m_joinObserver);
  const MXPStatus status = _NoteStatus(note);
  WB_LOG(assistant_callback, kLogLevelTrace, "join err: %#m\n", status);
  answerPending(m_callbackContext ? status : kMXPStatus_BadArgument);
}

// Follows the same pattern as the join: replace any old observer, register, start, and take the
// observer away again if the start failed. The caller is responsible for answering on an error.
MXPStatus AssistantCallbackController::startDirectedScanWifiTypeRetries(const String* name, int32_t wifiType,
                                                                        int32_t retries) {
  if (!name) return kMXPStatus_BadArgument;
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  if (!wifi) return kMXPStatus_NotInitialized;
  stopObserving(&m_directedScanObserver);
  m_directedScanObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_DirectedScanCompleteNotification, nullptr, MainThreadExecutor(),
      [this](const wb::Notification& note) { directedScanDone(note); });
  const MXPStatus status =
      wifi->scanInfoViaDirectedScanAsyncWifiTypeRetries(name, static_cast<WiFiType>(wifiType), retries);
  // The failure is returned and not answered here, since handleDirectedScan() passes it to
  // failQuestion().
  if (status != kMXPStatus_NoError) stopObserving(&m_directedScanObserver);
  return status;
}

void AssistantCallbackController::directedScanDone(const wb::Notification& note) {
  stopObserving(&m_directedScanObserver);
  MXPStatus status = _NoteStatus(note);
  WB_LOG(assistant_callback, kLogLevelTrace, "directed scan err: %#m\n", status);
  const AssistantCallbackContextRef question = m_callbackContext;
  // The question was ended while the scan ran. The call only leaves a log entry.
  if (!question) return answerPending(kMXPStatus_BadArgument);
  // This test also protects the access to userInfo below: without user info _NoteStatus() gives
  // kMXPStatus_BadArgument, so the block is skipped.
  if (status != kMXPStatus_BadArgument && status != kMXPStatus_NotFound) {
    // Any other status counts as done: the records decide.
    const Value* records = note.userInfo->get(kWiFiUtils_ScanInfoKey);
    const Array* list = records ? records->asArray() : nullptr;
    // An empty list counts as not found, so a successful answer carries at least one record.
    status = list && !list->empty()
                 ? BSAssistant_CallbackSetParam(question, kBSAssistantCallback_ScanInfoRecords, const_cast<Array*>(list))
                 : kMXPStatus_NotFound;
  }
  answerPending(status);
}

// Switches scanning on and waits for the next scan to complete. It needs Wi-Fi to be on, and
// otherwise reports kMXPStatus_NotFound without having changed anything.
MXPStatus AssistantCallbackController::startScanForNetworks() {
  WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
  if (!wifi || !wifi->waveboxIsOn()) return kMXPStatus_NotFound;
  stopObserving(&m_scanObserver);
  // Has to be read before scanning is switched on below, or the earlier state would be lost. If
  // scanning was off, it is switched off again after the scan; if it was on, it stays on.
  m_saveScanState = wifi->isScanningActive();
  m_scanObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_ScanCompleteNotification, nullptr, MainThreadExecutor(),
      [this](const wb::Notification& note) { scanForNetworksDone(note); });
  wifi->activateScanning(true);
  return kMXPStatus_NoError;
}

void AssistantCallbackController::scanForNetworksDone(const wb::Notification&) {
  // Observer and scanning state are put back before the question is looked at, so the early return
  // below can't leave scanning switched on.
  stopObserving(&m_scanObserver);
  WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
  if (wifi) wifi->activateScanning(m_saveScanState);
  const AssistantCallbackContextRef question = m_callbackContext;
  if (!question) return answerPending(kMXPStatus_BadArgument);
  wb::ValuePtr merged;
  // The flag chooses between merged and unmerged records and is required here, unlike the flag of
  // a join question. It is read only now, so a missing or malformed flag shows up as an error
  // after the scan has already run.
  MXPStatus status = AssistantCallback_CopyParam(question, kBSAssistantCallback_Boolean, &merged);
  if (status == kMXPStatus_NoError && !merged->asBoolean()) status = kMXPStatus_WrongKind;
  Ref<Array> records;
  if (status == kMXPStatus_NoError && wifi) {
    records = merged->asBoolean()->value() ? wifi->mergedScanInfoArray() : wifi->unmergedScanInfoArray();
  }
  if (status == kMXPStatus_NoError) {
    // Only a missing array gives kMXPStatus_NotFound. An array without records is passed on as a
    // success, which differs from a directed scan.
    status = records ? BSAssistant_CallbackSetParam(question, kBSAssistantCallback_ScanInfoRecords, records.get())
                     : kMXPStatus_NotFound;
  }
  WB_LOG(assistant_callback, kLogLevelTrace, "scan err: %#m\n", status);
  answerPending(status);
}
