#pragma once
// The contract between the keychain front end (keychain.cpp) and its back
// ends (the Secret Service, the in-memory fake). Item calls come from any
// thread; a back end reports events from any thread through its sink, and
// the front end carries them to the main thread.
#include "host/keychain/keychain.h"

#include <functional>

namespace wb {

using KeychainEventSink = std::function<void(uint32_t event)>;

class KeychainBackend {
 public:
  virtual ~KeychainBackend() = default;
  virtual MXPStatus search(const KeychainAttributes& query, uint32_t returnFlags, KeychainMatch* outMatch) = 0;
  virtual MXPStatus add(const KeychainAttributes& attributes, const KeychainSecret& data,
                        const KeychainAccess* access) = 0;
  virtual MXPStatus update(const KeychainItemRef& item, const KeychainAttributes& changes,
                           const KeychainSecret* data) = 0;
  virtual MXPStatus remove(const KeychainItemRef& item) = 0;
  // Starts reporting lock and unlock events through `sink`; an empty sink
  // stops. No event goes through a sink once the call that replaced it has
  // returned.
  virtual MXPStatus watchEvents(KeychainEventSink sink) = 0;
};

// The back end every call uses: the installed one, else the Secret Service's.
KeychainBackend* KeychainBackend_Get();
// Installs `backend` (not owned) for as long as it is set; nullptr restores
// the Secret Service. Only while no event callback is registered.
void KeychainBackend_Install(KeychainBackend* backend);
KeychainBackend* KeychainBackend_SecretService();

// True when `item` has every attribute `query` sets (the classes must match).
bool KeychainAttributes_Match(const KeychainAttributes& query, const KeychainAttributes& item);

}  // namespace wb
