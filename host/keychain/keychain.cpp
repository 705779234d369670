/*
 * Checks the arguments of keychain calls, forwards them to the back end in force, and hands the
 * back end's lock and unlock events to registered callbacks. An event travels from the back end's
 * thread through _PostEvent to the main loop, where _DeliverEvent runs the callbacks. The back end
 * is asked to watch at the first registration and to stop at the last removal. The secret buffer
 * that carries passwords through these calls wipes itself here too.
 */
#include "host/keychain/keychain.h"

#include "host/crypto/secure_zero.h"
#include "host/keychain/keychain_backend.h"
#include "host/runtime/main_loop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace wb {

KeychainSecret::KeychainSecret(const void* bytes, size_t size) {
  // Copying an empty secret passes a pointer that may be null, which memcpy must not get even for
  // zero bytes.
  if (size == 0) return;
  m_bytes.resize(size);
  std::memcpy(m_bytes.data(), bytes, size);
}

KeychainSecret::KeychainSecret(KeychainSecret&& other) noexcept : m_bytes(std::move(other.m_bytes)) {
  other.m_bytes.clear();
}

KeychainSecret& KeychainSecret::operator=(KeychainSecret&& other) noexcept {
  // Moving a secret onto itself would otherwise wipe it. The old bytes are cleared before the
  // move, since the vector would release its buffer without zeroing it.
  if (this != &other) {
    clear();
    m_bytes = std::move(other.m_bytes);
    other.m_bytes.clear();
  }
  return *this;
}

KeychainSecret::~KeychainSecret() { clear(); }

void KeychainSecret::clear() {
  // Zeroing comes first: after clear() the size is 0, and shrink_to_fit() may give the memory
  // back.
  if (!m_bytes.empty()) HostSecureZero(m_bytes.data(), m_bytes.size());
  m_bytes.clear();
  m_bytes.shrink_to_fit();
}

// Null selects the Secret Service. The release store pairs with the acquire load, so a thread that
// sees an installed back end also sees it fully constructed.
static std::atomic<KeychainBackend*> gInstalledBackend{nullptr};

KeychainBackend* KeychainBackend_Get() {
  KeychainBackend* installed = gInstalledBackend.load(std::memory_order_acquire);
  return installed ? installed : KeychainBackend_SecretService();
}

void KeychainBackend_Install(KeychainBackend* backend) { gInstalledBackend.store(backend, std::memory_order_release); }

// An unset wanted value matches anything; a set one needs an equal value, so a query for account
// "a" does not match an item without an account.
template <class T>
static bool _Matches(const std::optional<T>& wanted, const std::optional<T>& have) {
  return !wanted || (have && *wanted == *have);
}

bool KeychainAttributes_Match(const KeychainAttributes& query, const KeychainAttributes& item) {
  return query.itemClass == item.itemClass && _Matches(query.account, item.account) &&
         _Matches(query.service, item.service) && _Matches(query.server, item.server) &&
         _Matches(query.protocol, item.protocol) && _Matches(query.label, item.label) &&
         _Matches(query.description, item.description);
}

std::string KeychainAttributes_Describe(const KeychainAttributes& attributes) {
  std::string text = attributes.itemClass == KeychainItemClass::GenericPassword ? "{class: genp" : "{class: inet";
  auto add = [&](const char* name, const std::optional<std::string>& value) {
    if (value) text += std::string(", ") + name + ": \"" + *value + "\"";
  };
  add("acct", attributes.account);
  add("svce", attributes.service);
  add("srvr", attributes.server);
  if (attributes.protocol) {
    char code[32];
    const uint32_t p = *attributes.protocol;
    // Prints the code's bytes from the highest down: 0x68747470 shows as 'http'.
    std::snprintf(code, sizeof(code), ", ptcl: '%c%c%c%c'", char(p >> 24), char(p >> 16), char(p >> 8), char(p));
    text += code;
  }
  add("labl", attributes.label);
  add("desc", attributes.description);
  return text + "}";
}

// The match is reset before the search, which also wipes a secret left from an earlier one, so a
// failed search does not leave an old result behind.
MXPStatus Keychain_Search(const KeychainAttributes& query, uint32_t returnFlags, KeychainMatch* outMatch) {
  if (!outMatch) return kKeychainStatus_Param;
  *outMatch = KeychainMatch();
  return KeychainBackend_Get()->search(query, returnFlags, outMatch);
}

MXPStatus Keychain_Add(const KeychainAttributes& attributes, const KeychainSecret& data, const KeychainAccess* access) {
  if (!attributes.account) return kKeychainStatus_Param;
  return KeychainBackend_Get()->add(attributes, data, access);
}

MXPStatus Keychain_Update(const KeychainItemRef& item, const KeychainAttributes& changes, const KeychainSecret* data) {
  if (!item) return kKeychainStatus_Param;
  return KeychainBackend_Get()->update(item, changes, data);
}

MXPStatus Keychain_Delete(const KeychainItemRef& item) {
  if (!item) return kKeychainStatus_Param;
  return KeychainBackend_Get()->remove(item);
}

// Event callbacks. Registration and delivery both go through gCallbackMutex;
// a callback runs without it, so that it may register or remove callbacks.
namespace {
struct CallbackEntry {
  KeychainEventCallback callback;
  uint32_t mask;
  void* context;
};
// Taken before gCallbackMutex and held across watchEvents, so that another registration cannot
// slip in between finding the list empty and starting or stopping the watch.
std::mutex gRegistrationMutex;           // serialises registrations and the back end's watch
std::mutex gCallbackMutex;
std::vector<CallbackEntry> gCallbacks;  // guarded by gCallbackMutex
}  // namespace

// Copies the entry out so that the callback can run after the lock is released. The mask is tested
// by event number: kKeychainEvent_Unlock is 2 and tests bit value 4.
static bool _CallbackEntry(KeychainEventCallback callback, uint32_t event, CallbackEntry* out) {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  for (const CallbackEntry& entry : gCallbacks) {
    if (entry.callback == callback && (entry.mask & (1u << event))) {
      *out = entry;
      return true;
    }
  }
  return false;
}

// On the main thread: each callback registered for the event at the moment
// it is its turn runs once.
static void _DeliverEvent(uint32_t event) {
  // Callbacks may change gCallbacks while they run, so the loop goes over a snapshot. One removed
  // by an earlier callback is no longer found at its turn; one added meanwhile waits for the next
  // event.
  std::vector<KeychainEventCallback> callbacks;
  {
    std::lock_guard<std::mutex> lock(gCallbackMutex);
    for (const CallbackEntry& entry : gCallbacks) callbacks.push_back(entry.callback);
  }
  for (KeychainEventCallback callback : callbacks) {
    CallbackEntry entry;
    if (_CallbackEntry(callback, event, &entry)) entry.callback(event, entry.context);
  }
}

static void _PostEvent(uint32_t event) {
  MainLoop_Post([event] { _DeliverEvent(event); });
}

MXPStatus Keychain_AddCallback(KeychainEventCallback callback, uint32_t mask, void* context) {
  if (!callback || !mask) return kKeychainStatus_Param;
  std::lock_guard<std::mutex> registration(gRegistrationMutex);
  bool first;
  {
    std::lock_guard<std::mutex> lock(gCallbackMutex);
    for (const CallbackEntry& entry : gCallbacks) {
      if (entry.callback == callback) return kKeychainStatus_DuplicateCallback;
    }
    first = gCallbacks.empty();
  }
  // Outside gCallbackMutex: the back end may wait for the main thread, which delivers under it.
  if (first) {
    // The watch starts before the entry is stored, so a failure here leaves nothing to undo.
    if (MXPStatus status = KeychainBackend_Get()->watchEvents(_PostEvent)) return status;
  }
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  gCallbacks.push_back({callback, mask, context});
  return kMXPStatus_NoError;
}

MXPStatus Keychain_RemoveCallback(KeychainEventCallback callback) {
  std::lock_guard<std::mutex> registration(gRegistrationMutex);
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(gCallbackMutex);
    auto it = std::find_if(gCallbacks.begin(), gCallbacks.end(),
                           [&](const CallbackEntry& entry) { return entry.callback == callback; });
    if (it == gCallbacks.end()) return kKeychainStatus_InvalidCallback;
    gCallbacks.erase(it);
    last = gCallbacks.empty();
  }
  // An event already queued on the main loop can still arrive after this; _CallbackEntry then
  // finds no entry for the removed callback.
  if (last) KeychainBackend_Get()->watchEvents(nullptr);
  return kMXPStatus_NoError;
}

}  // namespace wb
