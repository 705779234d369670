#pragma once
// Distributed notifications: a name and a user-info dictionary that every
// process of the same user sees, carried as a signal on the D-Bus session
// bus. A process's own posts reach its own observers too. Without a session
// bus (DBUS_SESSION_BUS_ADDRESS unset or unreachable) a center delivers in
// this process only and says so in one line to the system log.
//
// Thread-safe: any thread may post, add or remove. Observers have the removal
// guarantees of NotificationCenter. An observer with an empty executor is
// called on the center's own bus thread (on the posting thread when the
// center delivers locally); it must not block for long there.
#include "host/notify/notification_center.h"
#include "host/status.h"

#include <memory>
#include <string>
#include <string_view>

namespace wb {

class DistributedNotificationCenter {
 public:
  // The process-wide center on the session bus of the environment. It lives
  // until the process ends. Needs a QCoreApplication.
  static DistributedNotificationCenter& Default();

  // A center of its own on the bus at `busAddress` (a D-Bus address such as
  // "unix:path=/run/user/1000/bus"); an empty address means the session bus
  // of the environment.
  static std::unique_ptr<DistributedNotificationCenter> Create(const std::string& busAddress);

  ~DistributedNotificationCenter();
  DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
  DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

  // False when the center fell back to delivering in this process only.
  bool isDistributed() const;

  // Observes notifications named `name` (every name when empty).
  NotificationObserverToken addObserver(std::string_view name, Executor executor, NotificationCallback callback);
  void removeObserver(NotificationObserverToken token);

  // Sends the notification to every process of the user, this one included;
  // observers get an immutable copy of the user info (also when delivering
  // locally). kMXPStatus_BadArgument for an empty name; the XML writer's
  // status for user info it cannot write; kMXPStatus_TooLarge for user info
  // over kUserInfoPayload_MaxBytes; kMXPStatus_ConnectionFailed when the bus
  // refuses the message.
  MXPStatus post(std::string_view name, const Dictionary* userInfo);

 private:
  struct Impl;
  explicit DistributedNotificationCenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace wb
