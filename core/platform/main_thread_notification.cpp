/*
 * Wraps a notification in a closure and either queues it, runs it in place or hands it over and
 * blocks, depending on the wait flag and the calling thread.
 */
#include "core/platform/main_thread_notification.h"

#include "core/log/log.h"
#include "host/runtime/main_loop.h"

WB_LOG_CATEGORY_DEFINE(main_thread_notification, "main_thread_notification", kLogLevelOff, 0);

MXPStatus postNotificationNameOnMainThread(wb::NotificationCenter& center, std::string name, const void* sender,
                                           wb::Ref<wb::Dictionary> userInfo, bool waitUntilDone) {
  // The closure owns the name and holds a reference to userInfo, but center and sender are
  // captured unowned, so with waitUntilDone false the center must outlive the queued post.
  auto post = [&center, name = std::move(name), sender, userInfo = std::move(userInfo)] {
    center.post(name, sender, userInfo);
  };
  MXPStatus status = kMXPStatus_NoError;
  if (!waitUntilDone) {
    status = MainLoop_Post(std::move(post));
  } else if (MainLoop_IsMainThread()) {
    post();
  } else {
    status = MainLoop_RunAndWait(std::move(post));
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(main_thread_notification, kLogLevelError, "### post notification on the main thread: %d\n", (int)status);
  }
  return status;
}
