#pragma once
// Posting a local notification from any thread so that it is delivered on the
// main thread: observers registered without an executor then run there.
#include "host/notify/notification_center.h"
#include "host/status.h"

#include <string>

// Posts `name` with `sender` and `userInfo` (either may be null) through
// `center` on the main thread. With `waitUntilDone` the caller blocks until
// the post has run (on the main thread it runs at once); otherwise the post
// runs in a later pass of the main loop. Returns the main loop's status.
MXPStatus postNotificationNameOnMainThread(wb::NotificationCenter& center, std::string name, const void* sender,
                                           wb::Ref<wb::Dictionary> userInfo, bool waitUntilDone);
