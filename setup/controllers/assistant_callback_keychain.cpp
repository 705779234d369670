// The keychain side of AssistantCallbackController: the class operations
// over base-station and Wi-Fi passwords, and questions 14 and 15, whose
// keychain work runs on the shared concurrent queue and whose answers come
// back to the main thread. Passwords appear in no log line.
#include "setup/controllers/assistant_callback_controller.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_shim.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_keychain.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/assistant_callback_internal.h"

#include <atomic>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// True means the caller must stop: keychain calls can block, so the synchronous operations turn
// this into kMXPStatus_OnMainThread or an empty result.
bool _RefuseMainThread(const char* what) {
  if (!MainLoop_IsMainThread()) return false;
  WB_LOG(assistant_callback, kLogLevelError, "### %s refused on the main thread\n", what);
  return true;
}

// Atomic because it goes up on the thread that queues the work and down on the worker that ran it.
std::atomic<size_t> gKeychainWorkInFlight{0};  // see AssistantCallback_RunKeychainWork

// Runs `work` on the concurrent queue and hands its status to `completion`
// on the main thread.
MXPStatus _RunInBackground(std::function<MXPStatus()> work, AssistantCallbackController::Completion completion) {
  // The returned status says only whether the work was queued. The status of the work itself
  // reaches nobody but `completion`.
  return AssistantCallback_RunKeychainWork([work = std::move(work), completion] {
    const MXPStatus status = work();
    // An empty completion is allowed and the posted block then does nothing. If the post fails,
    // the completion is not called and the log line is the only trace of the result.
    if (MainLoop_Post([completion, status] {
          if (completion) completion(status);
        }) != kMXPStatus_NoError) {
      WB_LOG(assistant_callback, kLogLevelError, "### keychain result %#m not delivered: no main loop\n", status);
    }
  });
}

// The checks of a base-station store: the address normalized, or -6705.
MXPStatus _BaseStoreArguments(const String* password, const String* macAddress, const String* baseName,
                              Ref<String>* outAddress) {
  // An empty password or base name passes; only the address must have text, since it becomes the
  // account.
  if (!password || !macAddress || !baseName || macAddress->empty()) return kMXPStatus_BadArgument;
  // The placeholder stands in for the address of a device opened by address, so a password must
  // not be filed under it.
  if (BSUtilities_IsPlaceholderMACAddress(macAddress)) return kMXPStatus_BadArgument;
  *outAddress = MACAddressString_Normalize(macAddress->str().c_str(), false);
  // Normalizing gives null for text that is no MAC address, such as "Office". "02:10:00:00:0A:BC"
  // becomes "02:10:00:00:0a:bc", so both spellings lead to one account.
  return *outAddress ? kMXPStatus_NoError : kMXPStatus_BadArgument;
}

// Blocks on the keychain, so it belongs on a worker. The arguments must have passed
// _BaseStoreArguments: all three are dereferenced unchecked.
MXPStatus _BaseStore(const String* password, const String* address, const String* baseName) {
  std::unique_ptr<KeychainWrapper> wrapper = KeychainWrapper::keychainWrapperWithMACAddress(address->str().c_str());
  if (!wrapper) return kMXPStatus_BadArgument;
  const Ref<String> description = LocString_FromTable("keychainBaseStationDescription", kStringTable_WaveboxSettings);
  const MXPStatus status =
      wrapper->addGenericPasswordWithLabelAndDescription(password->view(), baseName->str(), description->str());
  if (status != kMXPStatus_NoError) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### base-station password not stored: %#m\n", status);
  }
  return status;
}

// A null or empty password means deletion, so one operation both sets and clears a network's
// password. Blocks like _BaseStore.
MXPStatus _NetworkStore(const String* password, const String* networkName) {
  const MXPStatus status = password && !password->empty() ? WiFiShim_KeychainPasswordSet(networkName, password)
                                                          : WiFiShim_KeychainPasswordDelete(networkName);
  if (status != kMXPStatus_NoError) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### Wi-Fi password not %s: %#m\n",
           password && !password->empty() ? "stored" : "deleted", status);
  }
  return status;
}

// Goes on after a failure so that one bad account does not keep the others from being removed, and
// returns the first failure. If the second of three accounts fails, the third is still tried and
// the second's status is returned. An entry that is no string counts as kMXPStatus_WrongKind; an
// empty list succeeds.
MXPStatus _RemoveAll(const Array* accounts) {
  MXPStatus first = kMXPStatus_NoError;
  for (const wb::ValuePtr& account : *accounts) {
    const String* address = account->asString();
    const MXPStatus status = address ? KeychainWrapper::removeKeychainPasswordForMACAddress(address->str().c_str())
                                     : kMXPStatus_WrongKind;
    if (status != kMXPStatus_NoError && first == kMXPStatus_NoError) first = status;
  }
  if (first != kMXPStatus_NoError) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### base-station password not removed: %#m\n", first);
  }
  return first;
}

// A missing secret becomes a null string, which the look-up of handleGetKeychainPassword reports
// as kMXPStatus_NotFound.
Ref<String> _SecretText(const std::optional<wb::KeychainSecret>& secret) {
  return secret ? wb::MakeString(secret->text()) : nullptr;
}

// An immutable copy another thread may read.
Ref<Dictionary> _FrozenCopy(const Dictionary* record) {
  // The copy is deep, so the caller may go on changing its record, nested values included, while a
  // worker reads this one. The result is null when no copy could be made.
  wb::ValuePtr copy = wb::ValueDeepCopy(record, wb::Mutability::Immutable);
  return Ref<Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
}

}  // namespace

// --- Class operations ---

std::optional<wb::KeychainSecret> AssistantCallbackController::keychainPasswordForBaseStation(
    const Dictionary* browseRecord) {
  // An empty result has several meanings the caller cannot tell apart: no record, a call on the
  // main thread, or no password found.
  if (!browseRecord || _RefuseMainThread("keychain look-up")) return std::nullopt;
  // The leading :: picks the free function; without it the name would resolve to this member,
  // which would call itself without end.
  return ::keychainPasswordForBaseStation(browseRecord);
}

void AssistantCallbackController::keychainPasswordForBaseStationDelegate(
    const Dictionary* browseRecord, std::weak_ptr<AssistantCallbackKeychainResponse> delegate) {
  // The accounts serve only as a check that the record has addresses to look up; the look-up
  // itself works from the record.
  Ref<Array> accounts;
  if (!browseRecord || delegate.expired() ||
      BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(browseRecord, &accounts) != kMXPStatus_NoError) {
    return;
  }
  // The receiver is handed this copy too, not the caller's own dictionary.
  Ref<Dictionary> record = _FrozenCopy(browseRecord);
  if (!record) return;
  AssistantCallback_RunKeychainWork([record, delegate] {
    // Shared, so that copies of the posted block refer to one secret instead of each holding its
    // own.
    auto password = std::make_shared<std::optional<wb::KeychainSecret>>(::keychainPasswordForBaseStation(record.get()));
    MainLoop_Post([record, delegate, password] {
      // Locked only here, on the main thread: the look-up does not keep the receiver alive, and
      // one released in the meantime is skipped.
      std::shared_ptr<AssistantCallbackKeychainResponse> receiver = delegate.lock();
      if (!receiver || !receiver->implementsKeychainPassword()) return;
      // The password points into the block's shared optional, so it is valid only during this
      // call; a receiver that needs it later must copy it.
      receiver->assistantCallbackKeychainPasswordForBaseStation(*password ? &**password : nullptr, record.get());
    });
  });
}

MXPStatus AssistantCallbackController::updateKeychainBasePasswordForMACAddressWithBaseName(const String* password,
                                                                                          const String* macAddress,
                                                                                          const String* baseName) {
  Ref<String> address;
  const MXPStatus status = _BaseStoreArguments(password, macAddress, baseName, &address);
  if (status != kMXPStatus_NoError) return status;
  // Comes after the argument checks, so a bad argument is reported as such on any thread.
  if (_RefuseMainThread("base-station password store")) return kMXPStatus_OnMainThread;
  return _BaseStore(password, address.get(), baseName);
}

MXPStatus AssistantCallbackController::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(
    const String* password, const String* macAddress, const String* baseName, Completion completion) {
  Ref<String> address;
  // Checked on the calling thread, so bad arguments are reported at once. When this function
  // returns a failure, the completion is not called; the caller has to act on the returned status.
  const MXPStatus status = _BaseStoreArguments(password, macAddress, baseName, &address);
  if (status != kMXPStatus_NoError) return status;
  // The caller may drop its references before the worker runs, so the block holds its own. The
  // const_cast is there for the reference count; _BaseStore takes the strings as const.
  Ref<String> secret = Ref<String>::retain(const_cast<String*>(password));
  Ref<String> name = Ref<String>::retain(const_cast<String*>(baseName));
  return _RunInBackground([secret, address, name] { return _BaseStore(secret.get(), address.get(), name.get()); },
                          std::move(completion));
}

MXPStatus AssistantCallbackController::updateKeychainNetworkPasswordForNetworkNamed(const String* password,
                                                                                   const String* networkName) {
  // Only the name is required: a null password is a valid request to delete the entry.
  if (!networkName) return kMXPStatus_BadArgument;
  if (_RefuseMainThread("Wi-Fi password store")) return kMXPStatus_OnMainThread;
  return _NetworkStore(password, networkName);
}

MXPStatus AssistantCallbackController::updateKeychainNetworkPasswordForNetworkNamedAsync(const String* password,
                                                                                        const String* networkName,
                                                                                        Completion completion) {
  if (!networkName) return kMXPStatus_BadArgument;
  // May hold null, which _NetworkStore takes as deletion.
  Ref<String> secret = Ref<String>::retain(const_cast<String*>(password));
  Ref<String> name = Ref<String>::retain(const_cast<String*>(networkName));
  return _RunInBackground([secret, name] { return _NetworkStore(secret.get(), name.get()); }, std::move(completion));
}

MXPStatus AssistantCallbackController::removeKeychainPasswordForBaseStation(const Dictionary* browseRecord) {
  if (!browseRecord) return kMXPStatus_BadArgument;
  Ref<Array> accounts;
  const MXPStatus status = BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(browseRecord, &accounts);
  if (status != kMXPStatus_NoError) return status;
  // The accounts are collected first, so a record without addresses gives kMXPStatus_NotFound even
  // on the main thread.
  if (_RefuseMainThread("base-station password removal")) return kMXPStatus_OnMainThread;
  return _RemoveAll(accounts.get());
}

MXPStatus AssistantCallback_RunKeychainWork(std::function<void()> work) {
  // Counted before queueing, because the worker may finish before DispatchQueue_Async returns.
  // Counting afterwards could take the unsigned counter from 0 down to its largest value.
  gKeychainWorkInFlight.fetch_add(1);
  const MXPStatus queued = DispatchQueue_Async(DispatchQueue_GetConcurrent(), [work = std::move(work)] {
    work();
    // Lowered only after `work` has returned, so a piece counts until it has also tried to post
    // its result.
    gKeychainWorkInFlight.fetch_sub(1);
  });
  // The block will not run, so its count is taken back here.
  if (queued != kMXPStatus_NoError) gKeychainWorkInFlight.fetch_sub(1);
  return queued;
}

// A momentary value. At zero no work is running, but posted results may still be waiting in the
// main loop.
size_t AssistantCallbackController::keychainWorkInFlight() { return gKeychainWorkInFlight.load(); }

MXPStatus AssistantCallbackController::removeKeychainPasswordForBaseStationAsync(const Dictionary* browseRecord,
                                                                                Completion completion) {
  if (!browseRecord) return kMXPStatus_BadArgument;
  Ref<Array> accounts;
  const MXPStatus status = BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(browseRecord, &accounts);
  if (status != kMXPStatus_NoError) return status;
  // The worker needs only the account list, so the browse record is neither copied nor kept.
  return _RunInBackground([accounts] { return _RemoveAll(accounts.get()); }, std::move(completion));
}

// --- Questions 14 and 15 ---

void AssistantCallbackController::answerLater(std::weak_ptr<AssistantCallbackController> controller,
                                              AssistantCallbackContextRef question, eAssistantCallback selector,
                                              MXPStatus status, Ref<String> answer) {
  std::shared_ptr<AssistantCallbackController> self = controller.lock();
  if (!self) return;  // released: the engine's cancel wakes its worker
  // The engine may have withdrawn the question while the worker was busy; such a question must be
  // neither written to nor answered.
  if (!BSAssistant_CallbackIsPending(question)) {
    WB_LOG(assistant_callback, kLogLevelNotice, "### answer %#m to withdrawn question %d dropped\n", status,
           static_cast<int>(selector));
    return;
  }
  // The password goes into the question before the answer, since answering lets the asking side
  // read it. If it cannot be set, that failure becomes the answer. Stores pass no answer string
  // and skip this step.
  if (status == kMXPStatus_NoError && answer) {
    status = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, answer.get());
  }
  if (status != kMXPStatus_NoError) AssistantCallback_LogFailure(selector, status);
  self->answerQuestion(question, status);
}

// Reads all parameters on the main thread and packs them into `lookUp`, so the worker only runs
// that function and hands the question on to answerLater. Parameter errors are answered at once,
// without a worker.
void AssistantCallbackController::handleGetKeychainPassword(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_GetKeychainPassword;
  Ref<String> serviceType;
  MXPStatus status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_KeychainServiceType, &serviceType);
  std::function<Ref<String>()> lookUp;
  // Any other service type is treated as a network look-up and needs the scan record; a missing
  // type fails the question with kMXPStatus_NotFound.
  if (status == kMXPStatus_NoError && serviceType->view() == kBSAssistant_KeychainBaseStationType) {
    wb::ValuePtr accounts;
    status = AssistantCallback_CopyParam(question, kBSAssistantCallback_KeychainAccounts, &accounts);
    if (status == kMXPStatus_NoError && !accounts->asArray()) status = kMXPStatus_WrongKind;
    if (status == kMXPStatus_NoError) {
      std::vector<std::string> addresses;
      for (const wb::ValuePtr& account : *accounts->asArray()) {
        // Entries that are not strings are skipped. If none remain, the look-up still runs and
        // finds nothing.
        if (const String* address = account->asString()) addresses.push_back(address->str());
      }
      lookUp = [addresses] {
        for (const std::string& address : addresses) {
          // Order decides: the first account with a password wins. If the first of two holds none
          // and the second does, the second's is returned.
          if (std::optional<wb::KeychainSecret> secret = KeychainWrapper::keychainPasswordForMACAddress(address.c_str()))
            return _SecretText(secret);
          // Once access is refused the remaining accounts are not tried, and the answer is the
          // same kMXPStatus_NotFound as when none is stored.
          if (KeychainWrapper::accessRefused()) break;
        }
        return Ref<String>();
      };
    }
  } else if (status == kMXPStatus_NoError) {
    Ref<Dictionary> record;
    status = AssistantCallback_CopyDictionaryParam(question, kBSAssistantCallback_ScanInfo, &record);
    if (status == kMXPStatus_NoError) {
      record = _FrozenCopy(record.get());
      lookUp = [record] { return WiFiUtils::getNetworkPassword(record.get()); };
    }
  }
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  // Weak, so that a slow look-up does not keep the controller alive; answerLater checks whether it
  // still exists.
  std::weak_ptr<AssistantCallbackController> weak = weak_from_this();
  status = AssistantCallback_RunKeychainWork([weak, question, lookUp] {
    Ref<String> password = lookUp();
    const MXPStatus found = password ? kMXPStatus_NoError : kMXPStatus_NotFound;
    MainLoop_Post([weak, question, found, password] {
      answerLater(weak, question, eAssistantCallback_GetKeychainPassword, found, password);
    });
  });
  // Reached with a failure only when the queue refused the work. The look-up then never runs, so
  // the question is not answered twice.
  if (status != kMXPStatus_NoError) failQuestion(question, selector, status);
}

void AssistantCallbackController::handleSetKeychainPassword(AssistantCallbackContextRef question) {
  const eAssistantCallback selector = eAssistantCallback_SetKeychainPassword;
  Ref<String> account, serviceType, password, deviceName;
  MXPStatus status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_KeychainAccount, &account);
  if (status == kMXPStatus_NoError)
    status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_KeychainServiceType, &serviceType);
  if (status == kMXPStatus_NoError)
    status = AssistantCallback_CopyStringParam(question, kBSAssistantCallback_String, &password);
  if (status != kMXPStatus_NoError) return failQuestion(question, selector, status);
  std::weak_ptr<AssistantCallbackController> weak = weak_from_this();
  // Runs on the main thread with the store's status. The null answer means nothing is written into
  // the question.
  Completion done = [weak, question](MXPStatus stored) {
    answerLater(weak, question, selector, stored, nullptr);
  };
  if (serviceType->view() == kBSAssistant_KeychainBaseStationType) {
    // An account that is no MAC address is refused before the device name is looked at. The name
    // is required for base stations only.
    Ref<String> address = MACAddressString_Normalize(account->str().c_str(), false);
    status = address ? AssistantCallback_CopyStringParam(question, kBSAssistantCallback_KeychainDeviceName, &deviceName)
                     : kMXPStatus_BadArgument;
    if (status == kMXPStatus_NoError) {
      status = updateKeychainBasePasswordForMACAddressWithBaseNameAsync(password.get(), address.get(), deviceName.get(),
                                                                        std::move(done));
    }
  } else if (serviceType->view() == kBSAssistant_KeychainNetworkType) {
    // An empty password string passes the checks above and deletes the network's entry.
    status = updateKeychainNetworkPasswordForNetworkNamedAsync(password.get(), account.get(), std::move(done));
  } else {
    // Unlike the look-up, a store does not take an unknown service type for a network.
    status = kMXPStatus_BadArgument;
  }
  // A failure here means nothing was queued and `done` will not run, so the question gets its one
  // answer from this line.
  if (status != kMXPStatus_NoError) failQuestion(question, selector, status);
}
