#pragma once
// A local notification center: a poster names a notification, optionally
// gives a sender pointer and a user-info dictionary, and every matching
// observer is called through the executor it registered with. Thread-safe:
// any thread may post, add or remove. No lock of the center is held while an
// observer runs, so an observer may post, add or remove from its callback.
//
// Removal: once removeObserver returns, the observer is never called again,
// also not for notifications posted earlier and still queued on its executor.
// A call already running on another thread is waited for; a call running on
// the removing thread (removal from inside the callback) is not. So a thread
// must not remove an observer while holding what that observer's callback
// waits for.
#include "host/runtime/executor.h"
#include "host/values/value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

struct Notification {
  std::string name;
  const void* sender = nullptr;  // an identity only, never dereferenced
  Ref<Dictionary> userInfo;      // immutable, or null
};

using NotificationCallback = std::function<void(const Notification&)>;

// 0 is never a valid token.
using NotificationObserverToken = uint64_t;

class NotificationCenter {
 public:
  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide center. It lives until the process ends.
  static NotificationCenter& Default();

  // Observes notifications named `name` (every name when empty) from `sender`
  // (any sender when null). Observers are called in the order they were
  // added; each through its executor (synchronously on the posting thread
  // when the executor is empty). Returns 0 for an empty callback.
  NotificationObserverToken addObserver(std::string_view name, const void* sender, Executor executor,
                                        NotificationCallback callback);

  // Safe at any time, also from inside any observer's callback; removing an
  // unknown or already removed token does nothing.
  void removeObserver(NotificationObserverToken token);

  // Delivers to the observers present now. A mutable user-info dictionary is
  // copied to an immutable one first, so observers on other threads never see
  // it change.
  void post(std::string_view name, const void* sender, Ref<Dictionary> userInfo);

 private:
  struct Observer;
  static void Deliver(const std::shared_ptr<Observer>& observer, const std::shared_ptr<const Notification>& note);

  std::mutex m_lock;
  std::vector<std::shared_ptr<Observer>> m_observers;  // guarded by m_lock; in order of addition
  NotificationObserverToken m_lastToken = 0;           // guarded by m_lock
};

}  // namespace wb
