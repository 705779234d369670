/*
 * Keeps a table from string keys to immutable dictionaries and tells watchers which keys a batch
 * changed. A batch enters through commit(), which compares it with the table under m_lock, applies
 * the differences and passes the changed keys to notify(); replaceAll() works out the removals and
 * then takes the same path. notify() gives each matching watcher one task through its executor,
 * after m_lock is released. A watcher's own callLock orders those tasks against removeWatcher().
 */
#include "host/netconfig/netconfig_store.h"

#include <algorithm>

namespace wb {

namespace {

std::string _Key(std::string_view domain, std::string_view kind, std::string_view item,
                 std::string_view entity) {
  std::string key;
  // The 12 covers ":/Network/" (10 characters) and the two slashes, so the appends need no
  // regrowth: "State", "Service", "A", "IPv4" give 17 + 12 = 29.
  key.reserve(domain.size() + kind.size() + item.size() + entity.size() + 12);
  key.append(domain)
      .append(":/Network/")
      .append(kind)
      .append("/")
      .append(item)
      .append("/")
      .append(entity);
  return key;
}

// "[^/]+" stands for exactly one non-empty component, so the pattern covers every service or
// interface but no key with more slashes. The entity goes in as regular expression text,
// unescaped.
std::string _Pattern(std::string_view domain, std::string_view kind, std::string_view entity) {
  return std::string(domain) + ":/Network/" + std::string(kind) + "/[^/]+/" + std::string(entity);
}

std::mutex gSharedLock;
std::shared_ptr<NetConfigStore> gShared;  // guarded by gSharedLock

}  // namespace

std::string NetConfigKey_ServiceState(std::string_view serviceID, std::string_view entity) {
  return _Key("State", "Service", serviceID, entity);
}
std::string NetConfigKey_InterfaceState(std::string_view ifName, std::string_view entity) {
  return _Key("State", "Interface", ifName, entity);
}
std::string NetConfigKey_ServiceSetup(std::string_view serviceID, std::string_view entity) {
  return _Key("Setup", "Service", serviceID, entity);
}
std::string NetConfigKey_GlobalState(std::string_view entity) {
  return "State:/Network/Global/" + std::string(entity);
}
std::string NetConfigPattern_ServiceState(std::string_view entity) {
  return _Pattern("State", "Service", entity);
}
std::string NetConfigPattern_InterfaceState(std::string_view entity) {
  return _Pattern("State", "Interface", entity);
}
std::string NetConfigPattern_ServiceSetup(std::string_view entity) {
  return _Pattern("Setup", "Service", entity);
}

struct NetConfigStore::Watcher {
  NetConfigWatchToken token = 0;
  std::vector<std::regex> patterns;
  Executor executor;
  NetConfigChangeCallback callback;
  // Recursive so that a callback may remove its own watcher: removeWatcher() then locks it again
  // on the same thread.
  std::recursive_mutex callLock;  // held while the callback runs; removal takes it
  bool alive = true;              // guarded by callLock
};

Ref<Dictionary> NetConfigStore::copyValue(std::string_view key) const {
  std::lock_guard<std::mutex> lock(m_lock);
  // The table's std::less<> comparator lets a string_view be looked up without building a string.
  auto it = m_table.find(key);
  return it == m_table.end() ? Ref<Dictionary>() : it->second;
}

std::vector<std::string> NetConfigStore::copyKeyList(std::string_view pattern) const {
  std::vector<std::string> keys;
  std::regex re;
  try {
    // Compiled before the lock is taken; a pattern that does not compile gives an empty list.
    re = std::regex(std::string(pattern));
  } catch (const std::regex_error&) {
    return keys;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [key, value] : m_table) {
    if (std::regex_match(key, re)) keys.push_back(key);
  }
  return keys;
}

NetConfigWatchToken NetConfigStore::addWatcher(const std::vector<std::string>& patterns,
                                               Executor executor,
                                               NetConfigChangeCallback callback) {
  if (!executor || !callback) return 0;
  auto watcher = std::make_shared<Watcher>();
  try {
    // Patterns compile before the watcher is listed, so a bad one leaves the list and the token
    // counter untouched.
    for (const auto& pattern : patterns) watcher->patterns.emplace_back(pattern);
  } catch (const std::regex_error&) {
    return 0;
  }
  watcher->executor = std::move(executor);
  watcher->callback = std::move(callback);
  std::lock_guard<std::mutex> lock(m_lock);
  // Counting up before use makes the first token 1 and keeps 0 for failure.
  watcher->token = ++m_lastToken;
  m_watchers.push_back(watcher);
  return watcher->token;
}

void NetConfigStore::removeWatcher(NetConfigWatchToken token) {
  std::shared_ptr<Watcher> watcher;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find_if(m_watchers.begin(), m_watchers.end(),
                           [&](const auto& w) { return w->token == token; });
    if (it == m_watchers.end()) return;
    watcher = *it;
    m_watchers.erase(it);
  }
  // Taken only after m_lock is released: a running callback holds callLock and may need m_lock,
  // for instance in copyValue(), so holding both here could deadlock.
  std::lock_guard<std::recursive_mutex> call(watcher->callLock);
  // Tasks still queued in the executor own a reference to the watcher; they find this false and do
  // nothing.
  watcher->alive = false;
}

void NetConfigStore::commit(const std::map<std::string, Ref<Dictionary>>& changes) {
  std::vector<std::string> changed;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [key, value] : changes) {
      auto it = m_table.find(key);
      if (!value) {
        // Removing a key that is not there is no change.
        if (it == m_table.end()) continue;
        m_table.erase(it);
      } else {
        // A mutable value is deep-copied so that the caller's later edits cannot reach the table;
        // an immutable one is shared as it is.
        Ref<Dictionary> frozen =
            value->isMutable()
                ? Ref<Dictionary>::retain(
                      ValueDeepCopy(value.get(), Mutability::Immutable)->asDictionary())
                : value;
        if (it != m_table.end() && it->second->equals(*frozen)) continue;
        m_table[key] = frozen;
      }
      changed.push_back(key);
    }
  }
  // Outside the block because notify() locks m_lock again, and that mutex is not recursive.
  if (!changed.empty()) notify(changed);
}

void NetConfigStore::replaceAll(const std::map<std::string, Ref<Dictionary>>& table) {
  std::map<std::string, Ref<Dictionary>> changes = table;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [key, value] : m_table) {
      // With a table of a and b and a new one of b and c, the batch is a = null, b and c; commit()
      // then drops b if its value is equal.
      if (!table.count(key)) changes[key] = nullptr;
    }
  }
  commit(changes);
}

void NetConfigStore::notify(const std::vector<std::string>& changed) {
  std::vector<std::shared_ptr<Watcher>> watchers;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Working on a copy lets an executor that runs its task at once reach callbacks that add or
    // remove watchers.
    watchers = m_watchers;
  }
  for (const auto& watcher : watchers) {
    std::vector<std::string> matching;
    for (const auto& key : changed) {
      for (const auto& re : watcher->patterns) {
        if (std::regex_match(key, re)) {
          matching.push_back(key);
          // A key that matches several patterns is listed once.
          break;
        }
      }
    }
    if (matching.empty()) continue;
    watcher->executor([watcher, matching = std::move(matching)] {
      std::lock_guard<std::recursive_mutex> call(watcher->callLock);
      if (watcher->alive) watcher->callback(matching);
    });
  }
}

std::shared_ptr<NetConfigStore> NetConfigStore_Shared() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  // The caller gets its own reference, so the store outlives a later NetConfigStore_SetShared()
  // for as long as it is held.
  return gShared;
}

void NetConfigStore_SetShared(std::shared_ptr<NetConfigStore> store) {
  std::lock_guard<std::mutex> lock(gSharedLock);
  gShared = std::move(store);
}

}  // namespace wb
