/*
 * Puts questions to the host (scans, joins, passwords, warnings) and searches for base stations,
 * blocking the calling thread until an answer, a timeout or a cancel. A plain question runs one
 * path: a QuestionScope gets its parameters, a selector is performed, the thread waits, and the
 * answer is read from the same question. Link changes and browses use a scope as a wait instead,
 * which is started before the thread blocks on it and stopped before the scope ends. The join and
 * browse functions build on these steps and repeat them, with pauses that a cancel cuts short.
 */
#include "engines/assistant/bs_assistant_requests.h"

#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_shim.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_waits.h"
#include "host/byte_order.h"
#include "host/wifi/wifi_service.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <string_view>
#include <utility>

MXPStatus BSAssistant_SleepSecs(AssistantContextRef context, uint32_t seconds) {
  // Zero seconds returns before the run state is looked at, so such a sleep does not notice a
  // cancel.
  if (seconds == 0) return kMXPStatus_NoError;
  const MonotonicTime end = Clock_DeadlineAfter(std::chrono::seconds(seconds));
  const AssistantLivenessMarkRef mark = BSAssistant_CopyLivenessMark(context);
  // No mark means there is no live context to wait on, which counts as cancelled.
  bool cancelled = !mark;
  if (mark) {
    // A cancel or a release of the context wakes the sleep at once.
    std::unique_lock<std::mutex> lock(mark->lock);
    // The wait returns what the predicate says at its end: true for a cancel or a release, false
    // when the deadline passed first. The predicate goes through mark->context under the mark's
    // lock and not through the context argument, which may be released during the sleep. The null
    // test must come first for the same reason.
    cancelled = mark->wake.waitUntil(lock, end, [&] {
      return !mark->context || mark->context->runState.load(std::memory_order_acquire) == kAssistantRunState_Cancelled;
    });
  }
  if (cancelled) {
    WB_LOG(assistant_private, kLogLevelNotice, "sleep of %u s cancelled\n", seconds);
    return kMXPStatus_Cancelled;
  }
  return kMXPStatus_NoError;
}

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

// Limits the wait for a link change, and also the browse that follows a join in
// BSAssistant_JoinNetworkAndBrowseForTheBaseStation.
constexpr int32_t kLinkWaitSeconds = 60;
constexpr uint32_t kJoinRetryPauseSeconds = 6;
// 21 attempts have 20 pauses of 6 s between them, so the pauses alone give a network 120 s to
// appear. The 3 attempts of the other case pause for 12 s in all.
constexpr int kJoinAttemptsWaitingForNetwork = 21;
constexpr int kJoinAttempts = 3;
constexpr uint32_t kBrowseRoundPauseSeconds = 5;
// Counts rounds that ended in kMXPStatus_DuplicateSeed. After the fifth, the browse goes on
// without the seed.
constexpr int kDuplicateRoundsBeforeSeedDropped = 5;
constexpr int kScanUntilGoneRounds = 21;

// Declared without a general body: a type without its own specialization below does not build.
// Each specialization passes null through, so a look-up's result can be handed in unchecked.
template <class T>
const T* _As(const Value* value);
template <>
const Dictionary* _As<Dictionary>(const Value* value) { return value ? value->asDictionary() : nullptr; }
template <>
const Array* _As<Array>(const Value* value) { return value ? value->asArray() : nullptr; }
template <>
const String* _As<String>(const Value* value) { return value ? value->asString() : nullptr; }

// A question context that is released when it goes out of scope; its wait,
// if one runs, is stopped first by its owner.
class QuestionScope {
 public:
  QuestionScope() = default;
  ~QuestionScope() {
    if (m_question) BSAssistant_CallbackContextRelease(m_question);
  }
  // A copy would release the same question a second time.
  QuestionScope(const QuestionScope&) = delete;
  QuestionScope& operator=(const QuestionScope&) = delete;
  MXPStatus create(AssistantContextRef context) { return BSAssistant_CallbackContextCreate(context, &m_question); }
  AssistantCallbackContextRef get() const { return m_question; }
  MXPStatus set(const char* key, const Value* value) const {
    // A null value is skipped and counts as success. Callers can thus pass optional parameters
    // straight through, and the host finds the key absent.
    return value ? BSAssistant_CallbackSetParam(m_question, key, const_cast<Value*>(value)) : kMXPStatus_NoError;
  }
  MXPStatus setInt(const char* key, int32_t value) const {
    return BSAssistant_CallbackSetParamInt(m_question, key, value);
  }
  // The answer's value under `key`, retained; null when absent.
  template <class T>
  Ref<T> copy(const char* key) const {
    Ref<T> value;
    // A value of another kind gives null here too. A caller that must tell the two cases apart
    // uses get.
    return get(key, &value) == kMXPStatus_NoError ? value : nullptr;
  }
  // The same with the look-up's status: -6727 absent, -6756 of another kind.
  template <class T>
  MXPStatus get(const char* key, Ref<T>* outValue) const {
    Value* value = nullptr;
    // The question owns the value it returns. The retain below gives the caller a reference of its
    // own, which stays good after the scope has released the question.
    const MXPStatus status = BSAssistant_CallbackGetParam(m_question, key, &value);
    if (status != kMXPStatus_NoError) return status;
    const T* typed = _As<T>(value);
    if (!typed) return kMXPStatus_WrongKind;
    *outValue = Ref<T>::retain(const_cast<T*>(typed));
    return kMXPStatus_NoError;
  }

 private:
  AssistantCallbackContextRef m_question;
};

// Steps 3 to 5 of the calling protocol: post, wait; the wait's failure, else
// the answer's status (in *outAnswer, too, when given).
MXPStatus _BSAssistant_PostAndWait(const QuestionScope& question, eAssistantCallback selector,
                                   MXPStatus* outAnswer = nullptr) {
  MXPStatus status = BSAssistant_CallbackPerform(question.get(), selector);
  if (status == kMXPStatus_NoError) status = BSAssistant_Wait(question.get());
  if (status != kMXPStatus_NoError) return status;
  // The question has two statuses: the wait's says whether an answer came at all, and this one
  // says what the answer was. It is read only after a good wait, so outAnswer stays untouched when
  // performing or waiting failed.
  const MXPStatus answer = BSAssistant_CallbackGetFinalResult(question.get());
  if (outAnswer) *outAnswer = answer;
  return answer;
}

// A fresh question context of a good context; -6718 for a bad one.
MXPStatus _BSAssistant_Create(AssistantContextRef context, QuestionScope* question, const char* what) {
  WB_LOG(assistant_private, kLogLevelTrace, "%s\n", what);
  // Checked before a question is made, so that a bad context gives kMXPStatus_NotInitialized
  // whatever the function asks for.
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### %s: bad context\n", what);
    return kMXPStatus_NotInitialized;
  }
  const MXPStatus status = question->create(context);
  if (status != kMXPStatus_NoError) WB_LOG(assistant_private, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// Logs a failure and hands the status back, so it can close a function in one return. Success
// passes through without a log line.
MXPStatus _BSAssistant_Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(assistant_private, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// Null for a null dictionary, an absent key or a value that is not a string. The text is borrowed
// from the dictionary, so a caller that keeps it has to retain it.
const String* _Text(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

// A pause between attempts: logged, cancellable.
MXPStatus _BSAssistant_Pause(AssistantContextRef context, const char* format, MXPStatus lastError, uint32_t seconds,
                             int duplicates = -1) {
  // The format must match the choice made here: three conversions when a duplicate count is given,
  // two when it is left at -1.
  if (duplicates >= 0) {
    WB_LOG(assistant_private, kLogLevelTrace, format, lastError, static_cast<int>(seconds), duplicates);
  } else {
    WB_LOG(assistant_private, kLogLevelTrace, format, lastError, static_cast<int>(seconds));
  }
  return BSAssistant_SleepSecs(context, seconds);
}

}  // namespace

MXPStatus BSAssistant_CopyConfigurationChangeLogs(AssistantContextRef context, const String* macAddress,
                                                  const Array* keys, Ref<Array>* outLogs) {
  const char* what = "BSAssistant_CopyConfigurationChangeLogs";
  if (!outLogs) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  // Both macAddress and keys may be null; set then leaves the entry out of the question.
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_String, macAddress);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_StringList, keys);
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_ConfigChangeLogs);
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  Ref<Array> logs = question.copy<Array>(kBSAssistantCallback_ConfigChangeLogs);
  // The host answered with success but without an array under the key, which is reported as
  // kMXPStatus_NoMemory. The same status marks a missing value in several functions below.
  if (!logs) return _BSAssistant_Fail(what, kMXPStatus_NoMemory);
  *outLogs = logs;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CopyCurrentNetworkAssociationInfo(AssistantContextRef context, Ref<String>* outName,
                                                        Ref<String>* outBSSID) {
  const char* what = "BSAssistant_CopyCurrentNetworkAssociationInfo";
  if (!outName && !outBSSID) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_CurrentAssociation);
  if (status != kMXPStatus_NoError) return status;  // -6727: on no network; not a failure to log
  Ref<Dictionary> info = question.copy<Dictionary>(kBSAssistantCallback_AssociationInfo);
  if (!info) return _BSAssistant_Fail(what, kMXPStatus_NoMemory);
  const String* name = _Text(info.get(), "SSID_STR");
  const String* bssid = _Text(info.get(), "BSSID");
  // Both texts are checked before either output is written, so a failure leaves the caller's
  // variables as they were. A text the caller did not ask for may be missing.
  if ((outName && !name) || (outBSSID && !bssid)) return _BSAssistant_Fail(what, kMXPStatus_NotFound);
  if (outName) *outName = Ref<String>::retain(const_cast<String*>(name));
  if (outBSSID) *outBSSID = Ref<String>::retain(const_cast<String*>(bssid));
  return kMXPStatus_NoError;
}

bool BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(AssistantContextRef context, const String* name,
                                                                    Ref<String>* outCurrentName) {
  // False covers a null name, a failed query and a different network alike. Only the last of these
  // sets outCurrentName, so a caller can tell from it that the host is on some other network.
  if (!name) return false;
  Ref<String> current;
  if (BSAssistant_CopyCurrentNetworkAssociationInfo(context, &current, nullptr) != kMXPStatus_NoError) return false;
  const bool same = current && current->str() == name->str();
  if (outCurrentName) *outCurrentName = current;
  return same;
}

MXPStatus _DisassociateNetwork(AssistantContextRef context) {
  const char* what = "_DisassociateNetwork";
  // Only there because the association query below refuses a call without an output. Its text is
  // not read.
  Ref<String> bssid;
  QuestionScope wait;
  MXPStatus status = _BSAssistant_Create(context, &wait, what);
  if (status == kMXPStatus_NoError) status = wait.setInt(kBSAssistantCallback_Number, kLinkWaitSeconds);
  // The link wait starts before the host is asked to leave the network. Started afterwards, it
  // could miss a change that came at once and would then sit out its 60 s.
  if (status == kMXPStatus_NoError) status = __BSAssistant_LinkChangeCallbackStart(wait.get());
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  {
    // The inner block releases this question before the longer wait for the link begins.
    QuestionScope question;
    status = question.create(context);
    if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_Disassociate);
  }
  // A host that was on no network any more (its network went down first)
  // sees no link change: it is done without one.
  if (status == kMXPStatus_NoError &&
      BSAssistant_CopyCurrentNetworkAssociationInfo(context, nullptr, &bssid) == kMXPStatus_NotFound) {
    // The wait was started, so this early return has to stop it before its scope releases it.
    _BSAssistant_LinkChangeCallbackStopWithResult(wait.get(), kMXPStatus_Cancelled);
    return kMXPStatus_NoError;
  }
  if (status == kMXPStatus_NoError) status = BSAssistant_Wait(wait.get());
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackGetFinalResult(wait.get());
  // Reached after success and failure alike, because a running wait must be stopped before its
  // scope ends. The status was read beforehand, so the kMXPStatus_Cancelled given here does not
  // change the result.
  _BSAssistant_LinkChangeCallbackStopWithResult(wait.get(), kMXPStatus_Cancelled);
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_ClearScanCache(AssistantContextRef context) {
  const char* what = "BSAssistant_ClearScanCache";
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_ClearScanCache);
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_CopyScanForNetworks(AssistantContextRef context, bool flag, Ref<Array>* outRecords) {
  const char* what = "BSAssistant_CopyScanForNetworks";
  if (!outRecords) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_Boolean, wb::MakeBoolean(flag).get());
  // Performing and waiting are separate here, unlike in _BSAssistant_PostAndWait, so that the
  // start report goes out only once the question has been posted. A failed wait returns without
  // the complete report.
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackPerform(question.get(), eAssistantCallback_Scan);
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_ScanStart, 0, nullptr);
  status = BSAssistant_Wait(question.get());
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_ScanComplete, 0, nullptr);
  // The records alone decide, not the answer's status.
  Ref<Array> records;
  status = question.get(kBSAssistantCallback_ScanInfoRecords, &records);
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  // An empty list counts as not found, so on success the caller gets at least one record.
  if (records->empty()) return _BSAssistant_Fail(what, kMXPStatus_NotFound);
  *outRecords = records;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CopyDirectedScanForNetwork(AssistantContextRef context, const String* name,
                                                 const Dictionary* browseRecord, int32_t retries, int32_t band,
                                                 Ref<Dictionary>* outRecord) {
  const char* what = "BSAssistant_CopyDirectedScanForNetwork";
  // A band of 0 is refused, since without a browse record the band takes part in choosing the
  // result.
  if (!name || !outRecord || band == 0) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_String, name);
  if (status == kMXPStatus_NoError) status = question.setInt(kBSAssistantCallback_Number, retries);
  if (status == kMXPStatus_NoError) status = question.setInt(kBSAssistantCallback_WiFiType, band);
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackPerform(question.get(), eAssistantCallback_DirectedScan);
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  BSAssistant_ProgressWithString(context, eBSConfigurationProgressSelector_DirectedScanStart, 0, name);
  status = BSAssistant_Wait(question.get());
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_DirectedScanComplete, 0, nullptr);
  Ref<Array> records = question.copy<Array>(kBSAssistantCallback_ScanInfoRecords);
  // With a browse record the match is made against that record, and name and band only shape the
  // question to the host. Without one, name and band pick the record. The index is -1 when nothing
  // matches or no list came back.
  const int32_t index = !records ? -1
                        : browseRecord
                            ? BSUtilities_IndexOfScanRecordForBaseStation(browseRecord, records.get())
                            : BSUtilities_IndexOfScanRecordWithSSIDForBand(name->str().c_str(),
                                                                           static_cast<uint32_t>(band), records.get());
  const Dictionary* found = index >= 0 ? records->at(static_cast<size_t>(index))->asDictionary() : nullptr;
  // Not finding the network is an ordinary outcome for the callers that poll, so it is logged as a
  // notice and not as an error.
  if (!found) {
    WB_LOG(assistant_private, kLogLevelNotice, "directed scan found no %@\n", name);
    return kMXPStatus_NotFound;
  }
  *outRecord = Ref<Dictionary>::retain(const_cast<Dictionary*>(found));
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CopyGetKeychainPassword(AssistantContextRef context, const char* kind, const Dictionary* item,
                                              Ref<String>* outPassword) {
  const char* what = "BSAssistant_CopyGetKeychainPassword";
  if (!kind || !item || !outPassword) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainServiceType, wb::MakeString(kind).get());
  if (status == kMXPStatus_NoError) {
    // The two kinds are described to the host differently: a base station by the list of account
    // keys drawn from its record, anything else by the record itself. string_view makes this a
    // comparison of text and not of pointers.
    if (std::string_view(kind) == kBSAssistant_KeychainBaseStationType) {
      Ref<Array> accounts;
      status = BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(item, &accounts);
      if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainAccounts, accounts.get());
    } else {
      status = question.set(kBSAssistantCallback_ScanInfo, item);
    }
  }
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_GetKeychainPassword);
  if (status != kMXPStatus_NoError) return status;  // -6727: nothing stored
  Ref<String> password = question.copy<String>(kBSAssistantCallback_String);
  if (!password) return _BSAssistant_Fail(what, kMXPStatus_NoMemory);
  *outPassword = password;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_SetKeychainPassword(AssistantContextRef context, const char* kind, const String* account,
                                          const String* deviceName, const String* password) {
  const char* what = "BSAssistant_SetKeychainPassword";
  if (!kind || !account || !password) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainServiceType, wb::MakeString(kind).get());
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainAccount, account);
  // deviceName is optional. The join code passes null for it, and the entry is then left out.
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainDeviceName, deviceName);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_String, password);
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_SetKeychainPassword);
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_CopyAskUserForPassword(AssistantContextRef context, const char* kind, const String* deviceName,
                                             Ref<String>* outPassword) {
  const char* what = "BSAssistant_CopyAskUserForPassword";
  if (!kind || !deviceName || !outPassword) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainServiceType, wb::MakeString(kind).get());
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_KeychainDeviceName, deviceName);
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_AskUserForPassword);
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  Ref<String> password = question.copy<String>(kBSAssistantCallback_String);
  if (!password) return _BSAssistant_Fail(what, kMXPStatus_NoMemory);
  Value* remember = nullptr;
  bool save = false;
  // The answer to whether to save is optional. When it is absent or cannot be read as a bool, the
  // saved preference stays as it is, and the password is still returned. The preference is set
  // before returning, so a caller that reads it next, as the join loop does, sees this answer.
  if (BSAssistant_CallbackGetParam(question.get(), kBSAssistantCallback_Boolean, &remember) == kMXPStatus_NoError &&
      CFDictionaryGetTypedValue(remember, &save, ":bool") == kMXPStatus_NoError) {
    if (std::string_view(kind) == kBSAssistant_KeychainBaseStationType) {
      BSAssistant_SetSaveBasePasswordToKeychain(context, save);
    } else if (std::string_view(kind) == kBSAssistant_KeychainNetworkType) {
      BSAssistant_SetSaveWiFiPasswordToKeychain(context, save);
    }
  }
  *outPassword = password;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_WarnUser(AssistantContextRef context, const String* promptKey, const String* promptParam1,
                               const String* promptParam2, const String* messageKey, const String* messageParam1,
                               const String* messageParam2, const String* okKey, const String* cancelKey) {
  const char* what = "BSAssistant_WarnUser";
  if (!promptKey || !messageKey) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  // Only the two keys are required. A null parameter or button key is skipped by set, so the host
  // sees just the entries that were given.
  const std::pair<const char*, const String*> entries[] = {
      {kBSAssistantCallback_Warn_PromptKey, promptKey},       {kBSAssistantCallback_Warn_MessageKey, messageKey},
      {kBSAssistantCallback_Warn_PromptParam1, promptParam1}, {kBSAssistantCallback_Warn_PromptParam2, promptParam2},
      {kBSAssistantCallback_Warn_MessageParam1, messageParam1},
      {kBSAssistantCallback_Warn_MessageParam2, messageParam2},
      {kBSAssistantCallback_Warn_OkKey, okKey},               {kBSAssistantCallback_Warn_CancelKey, cancelKey},
  };
  for (const auto& [key, value] : entries) {
    if (status == kMXPStatus_NoError) status = question.set(key, value);
  }
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_WarnUser);
  // Returned without an error line, since the status also carries the user's answer to the
  // warning.
  return status;
}

MXPStatus _JoinNetwork(AssistantContextRef context, const Dictionary* scanRecord, const String* password,
                       int32_t rememberChoice) {
  const char* what = "_JoinNetwork";
  QuestionScope question;
  MXPStatus status = _BSAssistant_Create(context, &question, what);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_ScanInfo, scanRecord);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_ScanInfoPassword, password);
  if (status == kMXPStatus_NoError) status = question.set(kBSAssistantCallback_Boolean, wb::MakeBoolean(false).get());
  if (status == kMXPStatus_NoError) status = question.setInt(kBSAssistantCallback_JoinRememberChoice, rememberChoice);
  // Covers only the host's answer to the join request. Whether the link then comes up is for
  // _JoinNetworkAndWait to find out.
  if (status == kMXPStatus_NoError) status = _BSAssistant_PostAndWait(question, eAssistantCallback_JoinNetwork);
  return status;
}

namespace {

// One join and the wait for its link: 0 once the host is on the network (and
// an IPv6 address is usable, or 10 s passed), -6722 after 60 s.
MXPStatus _JoinNetworkAndWait(AssistantContextRef context, const Dictionary* scanRecord, const String* name,
                              const String* password, int32_t rememberChoice) {
  WB_LOG(assistant_private, kLogLevelTrace, "_JoinNetworkAndWait networkName: %@\n", name);
  QuestionScope wait;
  MXPStatus status = wait.create(context);
  if (status == kMXPStatus_NoError) status = wait.set(kBSAssistantCallback_String, name);
  if (status == kMXPStatus_NoError) status = wait.setInt(kBSAssistantCallback_Number, kLinkWaitSeconds);
  // As in _DisassociateNetwork, the wait is running before the request goes out, so a link that
  // comes up during the join is not missed. The 60 s therefore include the time the join request
  // takes.
  if (status == kMXPStatus_NoError) status = __BSAssistant_LinkChangeCallbackStart(wait.get());
  if (status != kMXPStatus_NoError) return status;
  status = _JoinNetwork(context, scanRecord, password, rememberChoice);
  if (status == kMXPStatus_NoError) status = BSAssistant_Wait(wait.get());
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackGetFinalResult(wait.get());
  // Also runs when the join itself failed and the wait was never entered, because the wait has
  // been started by then.
  _BSAssistant_LinkChangeCallbackStopWithResult(wait.get(), kMXPStatus_Cancelled);
  // Only a good link is followed by the IPv6 wait, and its outcome does not change the status.
  if (status == kMXPStatus_NoError) _BSAssistant_WaitForIPv6Flags(context);
  return status;
}

}  // namespace

MXPStatus BSAssistant_JoinNetworkWithPasswordPrompt(AssistantContextRef context, const Dictionary* scanRecord,
                                                    const String* password, bool remember, bool prompt) {
  return BSAssistant_JoinNetworkWithPasswordPromptCopyingPassword(context, scanRecord, password, remember, prompt,
                                                                  nullptr);
}

MXPStatus BSAssistant_JoinNetworkWithPasswordPromptCopyingPassword(AssistantContextRef context,
                                                                   const Dictionary* scanRecord,
                                                                   const String* password, bool remember,
                                                                   bool prompt, Ref<String>* outPassword) {
  const char* what = "BSAssistant_JoinNetworkWithPasswordPrompt";
  WB_LOG(assistant_private, kLogLevelTrace, "%s\n", what);
  if (!_BSAssistant_IsGoodContext(context)) return _BSAssistant_Fail(what, kMXPStatus_NotInitialized);
  if (!scanRecord) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  const String* name = _Text(scanRecord, "SSID_STR");
  if (!name) {
    // A record without a name still gives a complete report, though no start report came before
    // it.
    BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_JoinComplete, 0, scanRecord);
    return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  }
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_JoinStart, 0, scanRecord);
  const int32_t choice = remember ? kJoinNetworkRememberChoice_Remember : 1;
  // Holds the password of the current attempt: the caller's at first, then whatever the user typed
  // last. It may be null.
  Ref<String> used = Ref<String>::retain(const_cast<String*>(password));
  MXPStatus status = _JoinNetworkAndWait(context, scanRecord, name, used.get(), choice);
  // There is no limit on the number of attempts. The loop ends when a join gives something other
  // than kMXPStatus_AuthRequired or when the question to the user fails. Without prompt, a refused
  // password is returned to the caller right away.
  while (status == kMXPStatus_AuthRequired && prompt) {
    WB_LOG(assistant_private, kLogLevelNotice, "the network %@ refused the password; asking\n", name);
    Ref<String> typed;
    status = BSAssistant_CopyAskUserForPassword(context, kBSAssistant_KeychainNetworkType, name, &typed);
    // The question's own failure replaces kMXPStatus_AuthRequired, so the caller learns that
    // asking ended the join.
    if (status != kMXPStatus_NoError) break;
    used = typed;
    status = _JoinNetworkAndWait(context, scanRecord, name, used.get(), choice);
  }
  // Read after the loop, because the user's answer in BSAssistant_CopyAskUserForPassword may have
  // changed the preference.
  bool save = false;
  BSAssistant_GetSaveWiFiPasswordToKeychain(context, &save);
  // Stores only a password that worked and that the caller did not already have. If the caller
  // passed one text and the user typed another, the typed one is stored; if the caller's own
  // password was accepted, nothing is written. A failure to store is not passed on, since the join
  // itself succeeded.
  if (status == kMXPStatus_NoError && used && save && (!password || used->str() != password->str())) {
    BSAssistant_SetKeychainPassword(context, kBSAssistant_KeychainNetworkType, name, nullptr, used.get());
  }
  if (status == kMXPStatus_NoError && outPassword) *outPassword = used;
  // The report carries status 0 even after a failed join. The outcome is found in the return
  // value.
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_JoinComplete, 0, scanRecord);
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_JoinNetworkNameWithPasswordPrompt(AssistantContextRef context, const String* name,
                                                        const String* password, bool waitForNetwork, bool prompt) {
  const char* what = "BSAssistant_JoinNetworkNameWithPasswordPrompt";
  WB_LOG(assistant_private, kLogLevelTrace, "%s\n", what);
  if (!name) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  const int attempts = waitForNetwork ? kJoinAttemptsWaitingForNetwork : kJoinAttempts;
  MXPStatus status = kMXPStatus_NotFound;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // No pause before the first attempt. A pause that does not run to its end stops the whole
    // join, and the caller gets kMXPStatus_Cancelled in place of the last attempt's error.
    if (attempt > 0 &&
        _BSAssistant_Pause(context, "waiting err: %#m pauseSecs: %d\n", status, kJoinRetryPauseSeconds) !=
            kMXPStatus_NoError) {
      return _BSAssistant_Fail(what, kMXPStatus_Cancelled);
    }
    Ref<Dictionary> record;
    status = BSAssistant_CopyDirectedScanForNetwork(context, name, nullptr, 1, kWiFiType_Both, &record);
    // Only a caller that waits for the network scans again when it is absent. Otherwise a first
    // scan without a match ends the function, and the 3 attempts serve joins that fail.
    if (status == kMXPStatus_NotFound && waitForNetwork) continue;
    if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
    // waitForNetwork is also passed on as the remember argument.
    status = BSAssistant_JoinNetworkWithPasswordPrompt(context, record.get(), password, waitForNetwork, prompt);
    // Two outcomes are worth a new scan and join: a failed join, and a network that was not found.
    // Success and other errors go back at once, without a second log line, as the inner function
    // has logged its failure.
    if (status != wb::kWiFiServiceError_JoinFailed && status != kMXPStatus_NotFound) return status;
  }
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_JoinNetworkAndBrowseForTheBaseStation(AssistantContextRef context, const Dictionary* scanRecord,
                                                            bool, Ref<Dictionary>* outRecord) {
  const char* what = "BSAssistant_JoinNetworkAndBrowseForTheBaseStation";
  if (!outRecord) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  // A null scan record ends here as well, because _Text gives null for it.
  const String* name = _Text(scanRecord, "SSID_STR");
  if (!name) return _BSAssistant_Fail(what, kMXPStatus_NotFound);
  MXPStatus status = kMXPStatus_NoError;
  // The join is skipped when the host is already on the named network. Otherwise it runs without a
  // password and without a prompt, so a network that demands one fails here.
  if (!BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(context, name, nullptr))
    status = BSAssistant_JoinNetworkWithPasswordPrompt(context, scanRecord, nullptr, false, false);
  if (status != kMXPStatus_NoError) return status;
  Ref<String> bssid;
  status = BSAssistant_CopyCurrentNetworkAssociationInfo(context, nullptr, &bssid);
  if (status == kMXPStatus_NoError && !bssid) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  // The BSSID of the network just joined serves as the MAC address to look for. The 60 s limit
  // becomes 3 browse rounds of 20 s.
  return BSAssistant_CopyBrowsedDeviceWithMACAddress(context, bssid.get(), kLinkWaitSeconds, outRecord);
}

MXPStatus BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(AssistantContextRef context,
                                                                     const Dictionary* record,
                                                                     bool changedSeedRequired, bool longSearch,
                                                                     bool prompt, Ref<String>* outCurrentName,
                                                                     Ref<Dictionary>* outRecord) {
  const char* what = "BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded";
  WB_LOG(assistant_private, kLogLevelTrace, "%s\n", what);
  if (!outRecord) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  // Cleared first because the function can succeed without a record. The caller must check for
  // null even after kMXPStatus_NoError.
  outRecord->reset();
  const bool hasConnectionTypes = BSUtilities_HasConnectionTypes(record);
  // A record with neither connection types nor a Wi-Fi service gives nothing to join, which is
  // success without a record.
  if (!hasConnectionTypes && !BSUtilities_HasWiFiService(record)) return kMXPStatus_NoError;
  const Value* nameValue = BSUtilities_GetNetworkName(record);
  const String* name = nameValue ? nameValue->asString() : nullptr;
  if (!name) return _BSAssistant_Fail(what, kMXPStatus_NotFound);
  Ref<String> current;
  if (!BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(context, name, &current)) {
    const MXPStatus status = BSAssistant_JoinNetworkNameWithPasswordPrompt(context, name, nullptr, longSearch, prompt);
    if (status != kMXPStatus_NoError) return status;
    // After a join the host is on the requested network, so its name is taken from the request
    // without another query.
    current = Ref<String>::retain(const_cast<String*>(name));
  } else if (!hasConnectionTypes) {
    // Already on the network, and the record has no connection types: no browse is made and
    // outRecord stays null. The same record does lead to a browse when a join was needed first.
    if (outCurrentName) *outCurrentName = current;
    return kMXPStatus_NoError;
  }
  if (outCurrentName) *outCurrentName = current;
  // The limit is split into 3 rounds later, so a long search browses 40 s at a time and a short
  // one 20 s.
  return BSAssistant_CopyBrowseInfoForBase(context, nullptr, record, changedSeedRequired, longSearch ? 120 : 60,
                                           outRecord);
}

MXPStatus BSAssistant_CopyBrowseInfoForBase(AssistantContextRef context, const String* displayName,
                                            const Dictionary* browseTemplate, bool changedSeedRequired,
                                            int32_t limitSeconds, Ref<Dictionary>* outRecord) {
  const char* what = "BSAssistant_CopyBrowseInfoForBase";
  WB_LOG(assistant_private, kLogLevelTrace, "%s\n", what);
  if (outRecord) outRecord->reset();
  // From here on the status guards each step instead of returning early, so that control always
  // reaches the complete report at the end, even after a failed argument check.
  MXPStatus status = kMXPStatus_NoError;
  Ref<Dictionary> found;
  if (!_BSAssistant_IsGoodContext(context)) {
    status = kMXPStatus_NotInitialized;
  } else if (!outRecord || !browseTemplate || limitSeconds <= 0) {
    status = kMXPStatus_BadArgument;
  }
  const Value* mac = nullptr;
  const Value* seed = nullptr;
  if (status == kMXPStatus_NoError) status = CFDictionaryGetTypedValue(browseTemplate, &mac, "txt.raMA");
  // The MAC address is what the search looks for, so a template whose entry is not a string cannot
  // be used.
  if (status == kMXPStatus_NoError && (!mac || !mac->asString())) status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError && changedSeedRequired) {
    status = CFDictionaryGetTypedValue(browseTemplate, &seed, "txt.hlSd");
    // A template without a seed is no error. The seed stays null, is left out of the browse, and a
    // match on the MAC address is then enough.
    if (status == kMXPStatus_NotFound) status = kMXPStatus_NoError;
  }
  if (status == kMXPStatus_NoError) {
    if (displayName) {
      BSAssistant_ProgressWithString(context, eBSConfigurationProgressSelector_WaitForBaseStart, 0, displayName);
    } else {
      BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_WaitForBaseStart, 0, browseTemplate);
    }
    Ref<Array> records;
    status = _CopyBrowsedDevicesWithTimeout(context, mac->asString(), seed, BSUtilities_IsWideAreaOnly(browseTemplate),
                                            limitSeconds, &records);
    // The caller sees one status for a base station that did not show up, whether the last round
    // timed out or ended without it.
    if (status == kMXPStatus_TimedOut) status = kMXPStatus_NotFound;
    if (status == kMXPStatus_NoError && !records) status = kMXPStatus_NoMemory;
    if (status == kMXPStatus_NoError) {
      // The browse hands back the whole list it collected, which can hold other devices, so the
      // wanted record is picked out here.
      const int32_t index = BSUtilities_IndexOfRecordWithMACAddress(records.get(), mac->asString()->str().c_str());
      const Dictionary* record = index >= 0 ? records->at(static_cast<size_t>(index))->asDictionary() : nullptr;
      if (record) {
        found = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
      } else {
        status = kMXPStatus_NotFound;
      }
    }
  }
  // found is set only after the argument checks have passed, so outRecord is known to be non-null
  // in this branch.
  if (found) {
    BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_WaitForBaseComplete, status, found.get());
    *outRecord = found;
  } else if (browseTemplate) {
    BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_WaitForBaseComplete, status,
                                       browseTemplate);
  } else {
    // The temporary string lives until the end of the full expression, and so for the whole call.
    BSAssistant_ProgressWithString(context, eBSConfigurationProgressSelector_WaitForBaseComplete, status,
                                   displayName ? displayName : wb::MakeString("").get());
  }
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_CopyBrowsedDevices(AssistantContextRef context, int32_t limitSeconds, Ref<Array>* outRecords) {
  const char* what = "BSAssistant_CopyBrowsedDevices";
  if (!outRecords || limitSeconds < 1) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_BrowseStart, 0, nullptr);
  Ref<Array> records;
  // Without a MAC address there is one round as long as the limit: 30 s asked for means a single
  // browse of 30 s.
  MXPStatus status = _CopyBrowsedDevicesWithTimeout(context, nullptr, nullptr, false, limitSeconds, &records);
  // Sent with status 0 before the result is looked at, so each start report gets its complete
  // report even when the browse failed.
  BSAssistant_ProgressWithDictionary(context, eBSConfigurationProgressSelector_BrowseComplete, 0, nullptr);
  if (status == kMXPStatus_TimedOut) status = kMXPStatus_NotFound;
  if (status == kMXPStatus_NoError && !records) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  *outRecords = records;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CopyBrowsedDeviceWithMACAddress(AssistantContextRef context, const String* macAddress,
                                                      int32_t limitSeconds, Ref<Dictionary>* outRecord) {
  const char* what = "BSAssistant_CopyBrowsedDeviceWithMACAddress";
  if (!outRecord || !macAddress || limitSeconds <= 0) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  Ref<Array> records;
  MXPStatus status = _CopyBrowsedDevicesWithTimeout(context, macAddress, nullptr, false, limitSeconds, &records);
  if (status == kMXPStatus_TimedOut) status = kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  // The browse may have collected other devices as well, so the record is looked up again by its
  // address.
  const int32_t index = records ? BSUtilities_IndexOfRecordWithMACAddress(records.get(), macAddress->str().c_str()) : -1;
  const Dictionary* record = index >= 0 ? records->at(static_cast<size_t>(index))->asDictionary() : nullptr;
  if (!record) return _BSAssistant_Fail(what, kMXPStatus_NotFound);
  *outRecord = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
  return kMXPStatus_NoError;
}

MXPStatus _CopyBrowsedDevicesWithTimeout(AssistantContextRef context, const String* stopMAC, const Value* seed,
                                         bool everyDomain, int32_t limitSeconds, Ref<Array>* outRecords) {
  const char* what = "_CopyBrowsedDevicesWithTimeout";
  if (!_BSAssistant_IsGoodContext(context)) return _BSAssistant_Fail(what, kMXPStatus_NotInitialized);
  if (!outRecords) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  // Looking for one address is split into 3 rounds, each with a newly started browse; collecting
  // whatever is there takes one. A limit below the number of rounds is refused, which keeps
  // roundSeconds at 1 or more: with an address, 2 s is an error and 3 s gives rounds of 1 s. The
  // division drops the rest, so 100 s gives rounds of 33 s.
  const int32_t rounds = stopMAC ? 3 : 1;
  if (rounds > limitSeconds) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  const int32_t roundSeconds = limitSeconds / rounds;
  const MonotonicTime deadline = Clock_DeadlineAfter(std::chrono::seconds(limitSeconds));
  WB_LOG(assistant_private, kLogLevelTrace, "retries into: %dx\n", static_cast<int>(rounds));
  MXPStatus status = kMXPStatus_NoError;
  int duplicates = 0;
  // The limit decides whether a round may start, not how many there are, so rounds that end early
  // leave time for more than 3. With 60 s, rounds that run their full 20 s start at about 0, 25
  // and 50 s because of the 5 s pauses, and the last one may end after the limit.
  for (int round = 0; Clock_MonotonicNow() < deadline; ++round) {
    if (round > 0 &&
        _BSAssistant_Pause(context, "waiting in retries err: %#m pauseSecs: %d duplicateErrors: %d\n", status,
                           kBrowseRoundPauseSeconds, duplicates) != kMXPStatus_NoError) {
      return _BSAssistant_Fail(what, kMXPStatus_Cancelled);
    }
    if (Clock_MonotonicNow() >= deadline) break;  // no round starts once the limit is used up
    QuestionScope wait;
    // Each round gets an empty array of its own, which the browse fills while this thread waits.
    // Records from a failed round thus cannot make a later one look successful.
    Ref<Array> records = Array::create();
    status = wait.create(context);
    if (status == kMXPStatus_NoError) status = wait.set(kBSAssistantCallback_String, stopMAC);
    // The seed goes along while fewer than 5 rounds have ended in a duplicate. From then on the
    // key is left out, and a record with the unchanged seed can end the search.
    if (status == kMXPStatus_NoError && duplicates < kDuplicateRoundsBeforeSeedDropped)
      status = wait.set(kBSAssistantCallback_HailnetSeed, seed);
    if (status == kMXPStatus_NoError) status = wait.setInt(kBSAssistantCallback_Number, roundSeconds);
    if (status == kMXPStatus_NoError) status = wait.set(kBSAssistantCallback_Boolean, wb::MakeBoolean(everyDomain).get());
    if (status == kMXPStatus_NoError) status = wait.set(kBSAssistantCallback_BrowseRecords, records.get());
    if (status == kMXPStatus_NoError) status = _BSAssistant_HailnetBrowseCallbackStart(wait.get());
    if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
    status = BSAssistant_Wait(wait.get());
    // The browse is stopped before its result and the array are read, and before the scope
    // releases the wait. This also holds when the wait itself failed.
    _BSAssistant_HailnetBrowseCallbackStopWithResult(wait.get(), kMXPStatus_Cancelled);
    if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
    status = BSAssistant_CallbackGetFinalResult(wait.get());
    // With no address to stop at, running out of time is how the round normally ends, so the
    // devices collected by then decide the outcome.
    if (!stopMAC && status == kMXPStatus_TimedOut) status = kMXPStatus_NoError;
    if (status == kMXPStatus_NoError) {
      if (records->empty()) {
        status = kMXPStatus_NotFound;
      } else if (stopMAC && BSUtilities_IndexOfRecordWithMACAddress(records.get(), stopMAC->str().c_str()) < 0) {
        // A browse that ended well must still have the wanted address in its list. Otherwise the
        // round counts as not found and may be repeated.
        status = kMXPStatus_NotFound;
      } else {
        *outRecords = records;
        return kMXPStatus_NoError;
      }
    }
    if (status == kMXPStatus_DuplicateSeed) ++duplicates;
    // Only a search for an address is repeated, and only for outcomes that more time can change.
    // Any other error ends it at once.
    const bool again = stopMAC && (status == kMXPStatus_DuplicateSeed || status == kMXPStatus_NotFound ||
                                   status == kMXPStatus_TimedOut);
    if (!again) return _BSAssistant_Fail(what, status);
  }
  // Reached when the limit is used up. The status is that of the last finished round, such as
  // kMXPStatus_NotFound or kMXPStatus_DuplicateSeed.
  return _BSAssistant_Fail(what, status);
}

MXPStatus BSAssistant_ScanForNetworkUntilBaseNOTFound(AssistantContextRef context, const String* name,
                                                      const Dictionary* browseRecord) {
  const char* what = "BSAssistant_ScanForNetworkUntilBaseNOTFound";
  if (!name || !browseRecord) return _BSAssistant_Fail(what, kMXPStatus_BadArgument);
  MXPStatus status = kMXPStatus_NoError;
  // Up to 21 scans with 6 s between them, so the pauses alone span 120 s.
  for (int round = 0; round < kScanUntilGoneRounds; ++round) {
    if (round > 0 && _BSAssistant_Pause(context, "waiting err: %#m pauseSecs: %d\n", status, kJoinRetryPauseSeconds) !=
                         kMXPStatus_NoError) {
      return _BSAssistant_Fail(what, kMXPStatus_Cancelled);
    }
    Ref<Dictionary> record;
    // The browse record makes the scan match that base station and not just the name. Another
    // station with the same network name therefore does not keep the loop going.
    status = BSAssistant_CopyDirectedScanForNetwork(context, name, browseRecord, 1, kWiFiType_Both, &record);
    if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;  // the network is gone
    if (status != kMXPStatus_NoError) return _BSAssistant_Fail(what, status);
  }
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CopyRadioSummary(const Dictionary* wifi, uint32_t* outMode, Ref<String>* outName, bool* outGuest,
                                       bool* outWDS) {
  if (!outMode && !outName && !outGuest && !outWDS) return kMXPStatus_BadArgument;
  const Value* radiosValue = nullptr;
  MXPStatus status = CFDictionaryGetTypedValue(wifi, &radiosValue, "radios");
  if (status != kMXPStatus_NoError) return status;
  const Array* radios = radiosValue ? radiosValue->asArray() : nullptr;
  const Dictionary* first = radios ? _As<Dictionary>(radios->at(0)) : nullptr;
  if (!first) return kMXPStatus_NoMemory;
  // With exactly two radios the second one supplies the state, and the first stands in if the
  // second is not a dictionary. With any other count the first radio is used. The name, the guest
  // flag and the WDS flag come from the first radio in each case.
  const Dictionary* stateRadio = radios->count() == 2 ? _As<Dictionary>(radios->at(1)) : first;
  if (!stateRadio) stateRadio = first;
  // The statuses of the three reads are ignored and the variables start at 0, since a radio need
  // not carry each of these entries.
  int32_t state = 0, wdsFlags = 0, dynamicWDS = 0;
  CFDictionaryGetTypedValue(stateRadio, &state, "raSt:int");
  CFDictionaryGetTypedValue(stateRadio, &wdsFlags, "wdFl:int");
  CFDictionaryGetTypedValue(stateRadio, &dynamicWDS, "dWDS:int");
  uint32_t mode = static_cast<uint32_t>(state);
  // The raw state is passed on except in two cases. State 1 with a nonzero dWDS becomes 20. State
  // 0 becomes 10 when the low two bits of wdFl are 1 or 2, and stays 0 otherwise: wdFl 5 has low
  // bits 1 and gives 10, while 7 has low bits 3 and gives 0.
  if (state == 1 && dynamicWDS != 0) {
    mode = 20;
  } else if (state == 0) {
    mode = (wdsFlags & 3) == 1 || (wdsFlags & 3) == 2 ? 10 : 0;
  }
  if (outMode) *outMode = mode;
  if (outName) {
    const String* name = _Text(first, "raNm");
    *outName = mode == 3 ? wb::MakeString("") : Ref<String>::retain(const_cast<String*>(name));
  }
  if (outGuest) {
    *outGuest = false;
    const Value* vapsValue = first->get("vaps");
    // A missing or mistyped list becomes an empty span, so the loop body does not run and the
    // guest flag stays false.
    for (const wb::ValuePtr& item : vapsValue && vapsValue->asArray() ? vapsValue->asArray()->items()
                                                                      : std::span<const wb::ValuePtr>()) {
      int32_t vapMode = 0;
      // The first entry with Mode 6 settles the answer, and later ones are not looked at. Entries
      // whose mode cannot be read are passed over.
      if (CFDictionaryGetTypedValue(item.get(), &vapMode, "Mode:int") != kMXPStatus_NoError || vapMode != 6) continue;
      CFDictionaryGetTypedValue(item.get(), outGuest, "Enabled:bool");
      break;
    }
  }
  if (outWDS) {
    // Read again from the first radio, because dynamicWDS above may have come from the second.
    int32_t firstWDS = 0;
    CFDictionaryGetTypedValue(first, &firstWDS, "dWDS:int");
    *outWDS = firstWDS != 0;
  }
  return kMXPStatus_NoError;
}

bool BSAssistant_CodeListContainsCode(const wb::Data* list, uint32_t code) {
  // Code 0 is never reported as contained, even if the list holds four zero bytes.
  if (!list || code == 0 || list->size() < 4) return false;
  const uint8_t* bytes = list->bytes();
  // The list is a row of 4-byte big-endian codes: the bytes 00 00 00 1D match code 29. The bound
  // leaves out an incomplete code at the end, so a list of 10 bytes is compared at offsets 0 and 4
  // and its last 2 bytes are ignored.
  for (size_t offset = 0; offset + 4 <= list->size(); offset += 4) {
    if (ByteOrder_ReadBig32(bytes + offset) == code) return true;
  }
  return false;
}
