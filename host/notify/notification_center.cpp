/*
 * Keeps a list of observers and calls the matching ones for each post. post copies the matches out
 * under m_lock, then passes each to Deliver, directly or through its executor, with no lock held
 * during the callback. Deliver and removeObserver meet at the observer's own stateLock: a call
 * either registers in `running` first or finds `removed` set and is dropped. m_lock is released
 * before stateLock is taken, so the two are never nested.
 */
#include "host/notify/notification_center.h"

#include "host/runtime/clock.h"

#include <algorithm>
#include <thread>

namespace wb {

// Shared by the center's list, a post in progress and queued work, so it outlives its removal
// while a delivery may still check `removed`. Name and sender are set before it enters the list
// and then stay unchanged, so matches reads them without stateLock.
struct NotificationCenter::Observer {
  NotificationObserverToken token = 0;
  std::string name;  // empty: every name
  const void* sender = nullptr;
  Executor executor;
  NotificationCallback callback;  // read by Deliver only while registered in `running`

  std::mutex stateLock;
  ClockCondition idle;                    // signalled when a call ends
  bool removed = false;                   // guarded by stateLock
  std::vector<std::thread::id> running;   // guarded by stateLock; one entry per call in progress

  bool matches(std::string_view postedName, const void* postedSender) const {
    return (name.empty() || name == postedName) && (!sender || sender == postedSender);
  }
};

// An immutable dictionary can still hold a mutable array, so keys and values are checked all the
// way down; one mutable value makes post copy the whole tree.
static bool _IsDeeplyImmutable(const Value& value) {
  if (value.isMutable()) return false;
  if (const Dictionary* dictionary = value.asDictionary()) {
    for (const Dictionary::Entry& entry : *dictionary) {
      if (!_IsDeeplyImmutable(*entry.key) || !_IsDeeplyImmutable(*entry.value)) return false;
    }
  } else if (const Array* array = value.asArray()) {
    for (const ValuePtr& item : *array) {
      if (!_IsDeeplyImmutable(*item)) return false;
    }
  }
  return true;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::Default() {
  // Never destroyed: observers registered by static objects may outlive main().
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationObserverToken NotificationCenter::addObserver(std::string_view name, const void* sender,
                                                          Executor executor, NotificationCallback callback) {
  if (!callback) return 0;
  auto observer = std::make_shared<Observer>();
  observer->name = name;
  observer->sender = sender;
  observer->executor = std::move(executor);
  observer->callback = std::move(callback);
  std::lock_guard<std::mutex> lock(m_lock);
  // The first token is 1, which leaves 0 free to mean refusal.
  observer->token = ++m_lastToken;
  m_observers.push_back(observer);
  return observer->token;
}

void NotificationCenter::removeObserver(NotificationObserverToken token) {
  std::shared_ptr<Observer> observer;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find_if(m_observers.begin(), m_observers.end(),
                           [token](const std::shared_ptr<Observer>& o) { return o->token == token; });
    if (it == m_observers.end()) return;
    observer = std::move(*it);
    m_observers.erase(it);
  }
  // Declared outside the locked block so that the captures' destructors run after stateLock is
  // released.
  NotificationCallback released;
  {
    std::unique_lock<std::mutex> lock(observer->stateLock);
    observer->removed = true;
    const std::thread::id self = std::this_thread::get_id();
    // This thread's own entries don't count, or removal from inside the callback would wait for
    // itself. With `running` = {T1, T2} and T1 removing, the wait ends once T2's entry is gone.
    observer->idle.waitUntil(lock, kClockDistantFuture, [&] {
      return std::all_of(observer->running.begin(), observer->running.end(),
                         [self](std::thread::id id) { return id == self; });
    });
    // The captures are freed now, unless this thread is inside the callback.
    if (observer->running.empty()) released = std::move(observer->callback);
  }
}

void NotificationCenter::Deliver(const std::shared_ptr<Observer>& observer,
                                 const std::shared_ptr<const Notification>& note) {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(observer->stateLock);
    if (observer->removed) return;
    observer->running.push_back(self);
  }
  // A destructor unregisters the call on a throw too; a leftover entry would block a remover on
  // another thread. Nested calls on one thread leave equal entries, and each call erases one.
  struct CallEnd {
    Observer& observer;
    std::thread::id self;
    ~CallEnd() {
      std::lock_guard<std::mutex> lock(observer.stateLock);
      observer.running.erase(std::find(observer.running.begin(), observer.running.end(), self));
      observer.idle.notifyAll();
    }
  } callEnd{*observer, self};
  observer->callback(*note);
}

void NotificationCenter::post(std::string_view name, const void* sender, Ref<Dictionary> userInfo) {
  if (userInfo && !_IsDeeplyImmutable(*userInfo)) {
    ValuePtr copy = ValueDeepCopy(userInfo.get(), Mutability::Immutable);
    userInfo = Ref<Dictionary>::retain(copy->asDictionary());
  }
  auto note = std::make_shared<const Notification>(Notification{std::string(name), sender, std::move(userInfo)});
  // A snapshot: an observer added by a callback misses this post, and one removed meanwhile is
  // stopped in Deliver.
  std::vector<std::shared_ptr<Observer>> matching;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::shared_ptr<Observer>& observer : m_observers) {
      if (observer->matches(name, sender)) matching.push_back(observer);
    }
  }
  for (const std::shared_ptr<Observer>& observer : matching) {
    if (observer->executor) {
      observer->executor([observer, note] { Deliver(observer, note); });
    } else {
      Deliver(observer, note);
    }
  }
}

}  // namespace wb
