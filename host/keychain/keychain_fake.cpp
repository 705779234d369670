/*
 * Keeps keychain items in a vector and answers the back-end calls from it. Each item call takes
 * m_mutex, counts itself and asks _refusal whether it must fail before it looks at the items.
 * Locking and unlocking change the state under that mutex, then send the event under a separate
 * one, so a sink can make item calls without deadlock.
 */
#include "host/keychain/keychain_fake.h"

#include <utility>

namespace wb {

namespace {
// Carries an id instead of a pointer because stored items move when the vector grows or erases.
// Ids are not reused, so a handle to a deleted item is simply not found.
struct FakeItemHandle final : KeychainItemHandle {
  explicit FakeItemHandle(uint64_t id) : id(id) {}
  uint64_t id;
};
}  // namespace

// Label and description do not count towards identity. An unset field equals only another unset
// field.
static bool _SameIdentity(const KeychainAttributes& a, const KeychainAttributes& b) {
  return a.itemClass == b.itemClass && a.account == b.account && a.service == b.service && a.server == b.server &&
         a.protocol == b.protocol;
}

// An unset change keeps the old value, so an update can replace an attribute but not remove it.
template <class T>
static void _Overlay(std::optional<T>* target, const std::optional<T>& change) {
  if (change) *target = change;
}

// A status set by failNext wins over the lock and is used up: after failNext(Call::Add, -50) on a
// locked fake, the next add returns -50 and the one after it m_refusal.
MXPStatus KeychainFake::_refusal(Call call) {
  MXPStatus& failure = m_nextFailure[static_cast<int>(call)];
  if (failure != 0) return std::exchange(failure, 0);
  return m_locked ? m_refusal : kMXPStatus_NoError;
}

// A null reference or another back end's handle fails the cast and counts as not found. The result
// points into m_items, so it holds only under m_mutex and until the vector changes.
KeychainFake::StoredItem* KeychainFake::_find(const KeychainItemRef& item) {
  const auto* handle = dynamic_cast<const FakeItemHandle*>(item.get());
  if (!handle) return nullptr;
  for (StoredItem& stored : m_items) {
    if (stored.id == handle->id) return &stored;
  }
  return nullptr;
}

MXPStatus KeychainFake::search(const KeychainAttributes& query, uint32_t returnFlags, KeychainMatch* outMatch) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Counted before the refusal check, so refused calls show up in callCounts() as well.
  ++m_counts.searches;
  if (MXPStatus refusal = _refusal(Call::Search)) return refusal;
  // Items stand in the order added, so the oldest match wins.
  for (const StoredItem& stored : m_items) {
    if (!KeychainAttributes_Match(query, stored.item.attributes)) continue;
    if (returnFlags & kKeychainReturn_Attributes) {
      outMatch->attributes = stored.item.attributes;
      outMatch->access = stored.item.access;
    }
    if (returnFlags & kKeychainReturn_Data) outMatch->data = stored.item.data.copy();
    if (returnFlags & kKeychainReturn_Ref) outMatch->item = std::make_shared<FakeItemHandle>(stored.id);
    return kMXPStatus_NoError;
  }
  return kKeychainStatus_ItemNotFound;
}

MXPStatus KeychainFake::add(const KeychainAttributes& attributes, const KeychainSecret& data,
                            const KeychainAccess* access) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_counts.adds;
  if (MXPStatus refusal = _refusal(Call::Add)) return refusal;
  for (const StoredItem& stored : m_items) {
    if (_SameIdentity(stored.item.attributes, attributes)) return kKeychainStatus_DuplicateItem;
  }
  m_items.push_back({m_nextID++, {attributes, access ? *access : KeychainAccess(), data.copy()}});
  return kMXPStatus_NoError;
}

MXPStatus KeychainFake::update(const KeychainItemRef& item, const KeychainAttributes& changes,
                               const KeychainSecret* data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_counts.updates;
  if (MXPStatus refusal = _refusal(Call::Update)) return refusal;
  StoredItem* stored = _find(item);
  if (!stored) return kKeychainStatus_ItemNotFound;
  // Changes go into a copy first, so a duplicate leaves the stored item untouched.
  KeychainAttributes changed = stored->item.attributes;
  _Overlay(&changed.account, changes.account);
  _Overlay(&changed.service, changes.service);
  _Overlay(&changed.server, changes.server);
  _Overlay(&changed.protocol, changes.protocol);
  _Overlay(&changed.label, changes.label);
  _Overlay(&changed.description, changes.description);
  for (const StoredItem& other : m_items) {
    // The item itself is skipped; otherwise an update of the label alone would clash with its own
    // identity.
    if (&other != stored && _SameIdentity(other.item.attributes, changed)) return kKeychainStatus_DuplicateItem;
  }
  stored->item.attributes = std::move(changed);
  if (data) stored->item.data = data->copy();
  return kMXPStatus_NoError;
}

MXPStatus KeychainFake::remove(const KeychainItemRef& item) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_counts.deletes;
  if (MXPStatus refusal = _refusal(Call::Delete)) return refusal;
  StoredItem* stored = _find(item);
  if (!stored) return kKeychainStatus_ItemNotFound;
  // The pointer's distance from the start is the index: a match at data() + 2 erases begin() + 2.
  m_items.erase(m_items.begin() + (stored - m_items.data()));
  return kMXPStatus_NoError;
}

MXPStatus KeychainFake::watchEvents(KeychainEventSink sink) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_sink = std::move(sink);
  return kMXPStatus_NoError;
}

void KeychainFake::_send(uint32_t event) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  // Runs with m_sinkMutex held, so the sink must not call lock(), unlock() or watchEvents() on
  // this fake, which need the same mutex.
  if (m_sink) m_sink(event);
}

void KeychainFake::lock(MXPStatus refusal) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_locked = true;
    m_refusal = refusal;
  }
  // Sent after the state is set, so an item call made in response is already refused.
  _send(kKeychainEvent_Lock);
}

void KeychainFake::unlock() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_locked = false;
  }
  _send(kKeychainEvent_Unlock);
}

void KeychainFake::failNext(Call call, MXPStatus status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces a failure still pending for that kind of call; a status of 0 withdraws it.
  m_nextFailure[static_cast<int>(call)] = status;
}

std::vector<KeychainFake::Item> KeychainFake::copyItems() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Item> items;
  for (const StoredItem& stored : m_items) {
    // Secrets cannot be copied implicitly, so each item is rebuilt with copy(), and the list stays
    // independent of later changes.
    items.push_back({stored.item.attributes, stored.item.access, stored.item.data.copy()});
  }
  return items;
}

KeychainFake::CallCounts KeychainFake::callCounts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_counts;
}

}  // namespace wb
