#pragma once
// The launch-time check for a newer program: on a thread of its own it asks
// the update feed (synchronously, writing the cache files) whether a newer
// version runs on this system, or whether the newest one needs a newer
// system, and hands the answer to the main thread, which offers it in a
// sheet on the main window. Accepting opens the download location (http or
// https only, through the desktop seam) and quits; an offer without such a
// location names where to get the program and keeps it running. With no
// feed source set (the default) the check reaches nothing and offers nothing.
#include "host/values/value.h"
#include "update/software_update_feed.h"

#include <QString>

#include <functional>

class QWidget;
class WBAlert;

// The program key the feed lists this program under.
inline constexpr char kLaunchUpdateCheck_BundleID[] = "com.vanto.wavebox.waveboxutility";

// The feed's answer (SoftwareUpdateUtilities_CopyNewestAppUpdateInfo by
// default); tests install their own. An empty function restores the default.
using LaunchUpdateCheckFunction = std::function<bool(SUUFlags flags, wb::Dictionary* info)>;
void LaunchUpdateCheck_SetCheckFunction(LaunchUpdateCheckFunction check);
// Where the offers go (the default hosting window of sheets when unset or null).
void LaunchUpdateCheck_SetHostingWindowLookup(std::function<QWidget*()> lookup);

// The thread's body: builds {"currentVersion", "bundleID", "currentOSVersion"},
// asks the feed and posts the offer to the main thread. Any thread.
void LaunchUpdateCheck_CheckForWBUpdate();
// The two offers, main thread; each shows its sheet and answers it.
WBAlert* LaunchUpdateCheck_InformDeskelWBUpdate(const wb::Dictionary* info);
WBAlert* LaunchUpdateCheck_SuggestDeskelSysUpdate(const wb::Dictionary* info);
// The end of an offer's sheet: the first button opens `location` and quits.
void LaunchUpdateCheck_SoftwareUpdateSheetDidEnd(int returnCode, const QString& location);
// What quitting does (QCoreApplication::quit by default); tests record it.
void LaunchUpdateCheck_SetQuitFunction(std::function<void()> quit);
// The offer last shown (tests answer it); null when none is up.
WBAlert* LaunchUpdateCheck_CurrentOffer();
