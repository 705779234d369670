#pragma once
// An in-memory keychain for tests and for machines without a Secret Service:
// items live in this object, a locked fake refuses every call as a dismissed
// prompt would, and lock() and unlock() send the keychain's events. Any
// thread may call; install it with KeychainBackend_Install.
#include "host/keychain/keychain_backend.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace wb {

class KeychainFake final : public KeychainBackend {
 public:
  struct Item {
    KeychainAttributes attributes;
    KeychainAccess access;
    KeychainSecret data;
  };
  // How many item calls of each kind reached the fake.
  struct CallCounts {
    int searches = 0;
    int adds = 0;
    int updates = 0;
    int deletes = 0;
  };

  MXPStatus search(const KeychainAttributes& query, uint32_t returnFlags, KeychainMatch* outMatch) override;
  MXPStatus add(const KeychainAttributes& attributes, const KeychainSecret& data,
                const KeychainAccess* access) override;
  MXPStatus update(const KeychainItemRef& item, const KeychainAttributes& changes,
                   const KeychainSecret* data) override;
  MXPStatus remove(const KeychainItemRef& item) override;
  MXPStatus watchEvents(KeychainEventSink sink) override;

  // Locking sends kKeychainEvent_Lock; while locked every item call fails
  // with `refusal` (the user dismissed the prompt, by default).
  void lock(MXPStatus refusal = kKeychainStatus_UserCanceled);
  void unlock();
  enum class Call { Search, Add, Update, Delete };
  // The next call of that kind fails with `status` instead.
  void failNext(Call call, MXPStatus status);

  std::vector<Item> copyItems() const;  // in the order added
  CallCounts callCounts() const;

 private:
  struct StoredItem {
    uint64_t id;
    Item item;
  };
  // Under m_mutex: the status the call must fail with, or 0.
  MXPStatus _refusal(Call call);
  StoredItem* _find(const KeychainItemRef& item);
  void _send(uint32_t event);

  mutable std::mutex m_mutex;
  std::vector<StoredItem> m_items;  // guarded by m_mutex
  uint64_t m_nextID = 1;            // guarded by m_mutex
  bool m_locked = false;            // guarded by m_mutex
  MXPStatus m_refusal = 0;          // guarded by m_mutex
  MXPStatus m_nextFailure[4] = {};  // by Call; guarded by m_mutex
  CallCounts m_counts;              // guarded by m_mutex
  std::mutex m_sinkMutex;           // held while an event goes out, so a replaced sink is never called
  KeychainEventSink m_sink;         // guarded by m_sinkMutex
};

}  // namespace wb
