#pragma once
// The program's leaving the active state as a notification of the local
// center, so that popovers and hover windows close when the user switches
// to another program. Main thread only.

// Posted (no sender, no user info) each time the program stops being the
// active one, once ApplicationActivity_Watch ran.
inline constexpr char kWBApplicationWillResignActiveNotification[] =
    "WBApplicationWillResignActiveNotification";

// Starts posting the notification for the running application; later calls,
// and calls without a graphical application, do nothing.
void ApplicationActivity_Watch();
