#pragma once
// AssistantCallbackController: the interface-side half of the engines'
// questions, and the base class of the engine controllers. A subclass
// registers assistantCallback() with assistantCallbackRefcon() through its
// engine's setter (BSConfiguration_SetAssistantCallback, ...) and so
// receives every question of that engine on the main thread. Each question
// is answered by asking the uiDelegate, by the controller's own work with
// the host's Wi-Fi, the keychain and the change logs, or, for question 1, by
// the subclass.
//
// At most one question is pending (the slot): questions 2 to 8, 13 and a
// question 1 the subclass keeps. A second one is refused with -6721 while
// the first is still pending; one the engine has withdrawn (cancelled,
// released) is dropped instead, never answered. Every answer is given only
// to a question that is still pending.
//
// Threads: everything runs on the main thread but the keychain and Wi-Fi
// password work, which runs on the shared concurrent queue and comes back to
// the main thread with its result. That work holds the controller weakly: a
// controller released meanwhile gets nothing, and the engine's own cancel
// wakes its worker. Make controllers with std::make_shared (create()).
//
// A released controller withdraws a question its delegate shows
// (callbackAskCancel) and answers nothing. Its owner forgets the engine's
// callbacks or cancels the engine before releasing it; the refcon is a
// number that names no controller afterwards (the trampoline then answers
// -6705).
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "host/keychain/keychain.h"
#include "host/notify/notification_center.h"
#include "host/status.h"
#include "host/values/value.h"
#include "setup/controllers/assistant_callback_delegates.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AssistantCallbackController : public AssistantCallbackUIDelegateResult,
                                    public std::enable_shared_from_this<AssistantCallbackController> {
 public:
  // Called on the main thread with a status.
  using Completion = std::function<void(MXPStatus status)>;

  static std::shared_ptr<AssistantCallbackController> create();
  AssistantCallbackController();
  ~AssistantCallbackController() override;
  AssistantCallbackController(const AssistantCallbackController&) = delete;
  AssistantCallbackController& operator=(const AssistantCallbackController&) = delete;

  // The question callback and its refcon, for the engine's setter.
  static assistant_callback_t assistantCallback();
  void* assistantCallbackRefcon() const;
  static MXPStatus assistantCallbackTrampoline(AssistantCallbackContextRef question, eAssistantCallback selector,
                                               void* refcon);

  // Answers or takes over one question; always 0: every outcome reaches the
  // engine as the question's answer.
  MXPStatus assistantCallbackWithSelector(AssistantCallbackContextRef question, eAssistantCallback selector);
  // Question 1. 0: the subclass answers later; any other status fails the
  // question with it. The base class gives -6735.
  virtual MXPStatus subclassAssistantCallback(AssistantCallbackContextRef question);

  AssistantCallbackUIDelegate* uiDelegate() const { return m_uiDelegate; }
  void setUiDelegate(AssistantCallbackUIDelegate* delegate) { m_uiDelegate = delegate; }
  // The pending question, or none.
  AssistantCallbackContextRef pendingQuestion() const { return m_callbackContext; }

  // AssistantCallbackUIDelegateResult.
  void callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const wb::String* password,
                                                        int32_t remember) override;
  void callbackAskUserToChooseFromStringListResultSelectedString(MXPStatus status,
                                                                 const wb::String* selected) override;
  void callbackAskUserAQuestionResultResult(int32_t kind, MXPStatus result) override;

  // Continuations of questions 2, 3 and 4 with the user's status.
  void userResponseToJoinNetwork(MXPStatus result);
  void userResponseToWarning(MXPStatus result);
  void userResponseToPPPoECredsFailed(MXPStatus result);

  // The Wi-Fi work of questions 2, 7 and 8; each completion answers the
  // pending question.
  MXPStatus startJoinNetworkPasswordRememberChoice(const wb::Dictionary* scanRecord, const wb::String* password,
                                                   int32_t rememberChoice);
  void joinNetworkDone(const wb::Notification& note);
  MXPStatus startDirectedScanWifiTypeRetries(const wb::String* name, int32_t wifiType, int32_t retries);
  void directedScanDone(const wb::Notification& note);
  MXPStatus startScanForNetworks();
  void scanForNetworksDone(const wb::Notification& note);

  // Keychain class operations. The look-ups and the synchronous forms block
  // on the keychain and refuse the main thread (-6703); the asynchronous
  // forms check their arguments at once (a non-zero status then means
  // nothing runs), work on the concurrent queue and report on the main
  // thread.
  //
  // The first password stored under the record's MAC addresses (waMA, raMA,
  // laMA, raM2), or none.
  static std::optional<wb::KeychainSecret> keychainPasswordForBaseStation(const wb::Dictionary* browseRecord);
  // The same off the main thread; the delegate hears of it on the main
  // thread, when it still lives and implements the operation. Nothing
  // without a record, a delegate or account keys.
  static void keychainPasswordForBaseStationDelegate(const wb::Dictionary* browseRecord,
                                                     std::weak_ptr<AssistantCallbackKeychainResponse> delegate);
  // Stores a base station's password under the MAC address (lower-case
  // colon-separated hex), labelled with the device name: -6705 when any is
  // missing or the address is empty or no MAC address; else the keychain's status.
  static MXPStatus updateKeychainBasePasswordForMACAddressWithBaseName(const wb::String* password,
                                                                      const wb::String* macAddress,
                                                                      const wb::String* baseName);
  static MXPStatus updateKeychainBasePasswordForMACAddressWithBaseNameAsync(const wb::String* password,
                                                                           const wb::String* macAddress,
                                                                           const wb::String* baseName,
                                                                           Completion completion);
  // Stores the Wi-Fi password of a network; a missing or empty password
  // deletes it. -6705 without a name; else the Wi-Fi password store's status.
  static MXPStatus updateKeychainNetworkPasswordForNetworkNamed(const wb::String* password,
                                                               const wb::String* networkName);
  static MXPStatus updateKeychainNetworkPasswordForNetworkNamedAsync(const wb::String* password,
                                                                    const wb::String* networkName,
                                                                    Completion completion);
  // Removes the base station's password under each of its MAC addresses:
  // -6705 without a record; the account keys' status when they cannot be
  // read (-6727 when there are none); else the first failing removal's
  // status, or 0.
  static MXPStatus removeKeychainPasswordForBaseStation(const wb::Dictionary* browseRecord);
  static MXPStatus removeKeychainPasswordForBaseStationAsync(const wb::Dictionary* browseRecord,
                                                            Completion completion);
  // How many of the Async keychain calls above are queued or running and
  // have not yet posted their completion.
  static size_t keychainWorkInFlight();

 protected:
  // The slot, for a subclass that keeps its question 1 pending: takeSlot
  // gives -6721 while another question is pending (a withdrawn one is
  // dropped); answerPending answers the pending question and empties the
  // slot (a line is logged when none is pending).
  MXPStatus takeSlot(AssistantCallbackContextRef question);
  void answerPending(MXPStatus status);
  // Empties the slot without answering (the engine has its answer already,
  // or is told anew).
  void forgetPendingQuestion() { m_callbackContext = AssistantCallbackContextRef(); }

 private:
  // Main thread helpers of the dispatcher (assistant_callback_controller.cpp).
  bool isPendingQuestion(AssistantCallbackContextRef question) const;
  void dropWithdrawn(const char* why);
  void failQuestion(AssistantCallbackContextRef question, eAssistantCallback selector, MXPStatus status);
  void answerQuestion(AssistantCallbackContextRef question, MXPStatus status);
  // After a non-zero return of a delegate's ask: fails the question unless
  // it was answered meanwhile.
  void askRefused(AssistantCallbackContextRef question, eAssistantCallback selector, MXPStatus status);
  void continueJoin(AssistantCallbackContextRef question, wb::Ref<wb::Dictionary> scanRecord,
                    wb::Ref<wb::String> password, int32_t rememberChoice);
  void stopObserving(wb::NotificationObserverToken* token);
  void stopWiFiWork();

  void handleJoinNetwork(AssistantCallbackContextRef question);
  void handleWarning(AssistantCallbackContextRef question);
  void handlePPPoECredsFailed(AssistantCallbackContextRef question);
  void handleChooseFromList(AssistantCallbackContextRef question, eAssistantCallback selector);
  void handleDirectedScan(AssistantCallbackContextRef question);
  void handleCurrentAssociation(AssistantCallbackContextRef question);
  void handleConfigChangeLogs(AssistantCallbackContextRef question);
  void handleAskUserForPassword(AssistantCallbackContextRef question);
  // Questions 14 and 15 (assistant_callback_keychain.cpp).
  void handleGetKeychainPassword(AssistantCallbackContextRef question);
  void handleSetKeychainPassword(AssistantCallbackContextRef question);
  // Answers a question that never held the slot, from background work.
  static void answerLater(std::weak_ptr<AssistantCallbackController> controller, AssistantCallbackContextRef question,
                          eAssistantCallback selector, MXPStatus status, wb::Ref<wb::String> answer);

  bool m_saveScanState = false;  // whether periodic scanning was on before question 8 switched it on
  AssistantCallbackUIDelegate* m_uiDelegate = nullptr;  // not owned
  AssistantCallbackContextRef m_callbackContext;         // the pending question, or none
  uint64_t m_refcon = 0;                                 // the registry number the trampoline looks up
  wb::NotificationObserverToken m_joinObserver = 0;
  wb::NotificationObserverToken m_directedScanObserver = 0;
  wb::NotificationObserverToken m_scanObserver = 0;
};
