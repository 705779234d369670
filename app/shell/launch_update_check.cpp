/*
 * Asks the feed for a newer program off the main thread and turns the answer into a sheet. One
 * dictionary carries the question in and the answer out, then moves to the main thread with the
 * posted call. There an offer is built with its download location kept beside it, and the sheet's
 * end either opens that location and quits, or explains that there is no web address and stays
 * running. The check function is shared between threads under a lock, while the other globals
 * belong to the main thread alone.
 */
#include "app/shell/launch_update_check.h"

#include "app/uikit/desktop_seams.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/system_version.h"
#include "document/sheets/sheet_document.h"
#include "host/runtime/main_loop.h"
#include "update/software_update_utilities.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <mutex>

WB_LOG_CATEGORY_DEFINE(launch_update, "launch_update", kLogLevelNotice, 0);

namespace {

std::mutex gCheckLock;
LaunchUpdateCheckFunction gCheck;                // guarded by gCheckLock
std::function<QWidget*()> gHostingWindowLookup;  // main thread
// A QPointer turns null by itself once the alert is deleted, so an answered offer leaves no
// dangling pointer here.
QPointer<WBAlert> gCurrentOffer;                 // main thread
std::function<void()> gQuit;                     // main thread

QString _Text(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str());
}

QString _Fill(const char* key, const wb::Value* argument) {
  // A missing or non-string argument becomes empty text. If filling the format yields nothing, the
  // bare argument is returned, so a version such as 9.0 still shows.
  const std::string text = argument && argument->asString() ? argument->asString()->str() : std::string();
  wb::Ref<wb::String> filled = LocString_FillFormat(LocString_FromTable(key, "WaveboxUtilityDeskel")->str(), {text});
  return QString::fromStdString(filled ? filled->str() : text);
}

// A missing or non-string location gives an empty string, which the sheet's end treats as no web
// address.
QString _Location(const wb::Dictionary* info) {
  const wb::Value* location = info ? info->get("location") : nullptr;
  return location && location->asString() ? QString::fromStdString(location->asString()->str()) : QString();
}

// The receiver of an offer's end: it keeps the location with the sheet.
class OfferEnd : public QObject {
 public:
  OfferEnd(QObject* parent, QString location) : QObject(parent), m_location(std::move(location)) {}
  void sheetDidEnd(QWidget* sheet, int returnCode, void*) {
    // The offer is hidden before the answer is handled, because handling it may put up another
    // alert. Deletion is deferred because the sheet owns this object: deleting it at once would
    // destroy this object and m_location while the method is still running.
    if (sheet) sheet->hide();
    LaunchUpdateCheck_SoftwareUpdateSheetDidEnd(returnCode, m_location);
    if (sheet) sheet->deleteLater();
  }

 private:
  QString m_location;
};

WBAlert* _ShowOffer(const QString& message, const QString& informative, const QString& location) {
  QWidget* host = gHostingWindowLookup ? gHostingWindowLookup() : nullptr;
  if (!host) host = SheetDocument_DefaultHostingWindow();
  auto* alert = new WBAlert(host);
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  // The order of the buttons matters: the first one added answers kAlertFirstButtonReturn, which
  // the end handler takes as acceptance.
  alert->addButtonWithTitle(_Text("SoftwareUpdateButton"));
  alert->addButtonWithTitle(_Text("kCancel"));
  // Parented to the alert, so the receiver and its location live exactly as long as the sheet that
  // reports to it.
  auto* end = new OfferEnd(alert, location);
  gCurrentOffer = alert;
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      host, SheetDidEnd::make(end, &OfferEnd::sheetDidEnd), nullptr);
  return alert;
}

}  // namespace

void LaunchUpdateCheck_SetCheckFunction(LaunchUpdateCheckFunction check) {
  std::lock_guard<std::mutex> hold(gCheckLock);
  gCheck = std::move(check);
}

void LaunchUpdateCheck_SetHostingWindowLookup(std::function<QWidget*()> lookup) {
  gHostingWindowLookup = std::move(lookup);
}

void LaunchUpdateCheck_SetQuitFunction(std::function<void()> quit) { gQuit = std::move(quit); }

WBAlert* LaunchUpdateCheck_CurrentOffer() { return gCurrentOffer.data(); }

void LaunchUpdateCheck_CheckForWBUpdate() {
  WB_LOG(launch_update, kLogLevelTrace, "%s\n", __func__);
  // The feed writes its answer, such as version, location and minimumOSVersion, into this same
  // dictionary. A program or system version that cannot be had is left out and not stored as
  // empty.
  wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
  if (const char* version = SoftwareUpdateUtilities_ProgramVersion()) info->set("currentVersion", wb::MakeString(version));
  info->set("bundleID", wb::MakeString(kLaunchUpdateCheck_BundleID));
  if (const std::string* system = SystemVersion_CopyCachedProductVersion()) {
    info->set("currentOSVersion", wb::MakeString(*system));
  }
  LaunchUpdateCheckFunction check;
  {
    // The function is copied under the lock and called outside it, so a slow feed request does not
    // block the setter, and replacing the function does not disturb a check in progress.
    std::lock_guard<std::mutex> hold(gCheckLock);
    check = gCheck;
  }
  const SUUFlags flags = SoftwareUpdateUtilities_GetFeedFlags(true);
  // True means a newer program can be offered. False with minimumOSVersion present, say 13, leads
  // to the system sheet, and false without it ends silently.
  const bool newer = check ? check(flags, info.get()) : SoftwareUpdateUtilities_CopyNewestAppUpdateInfo(flags, info.get());
  // From here the dictionary belongs to the main thread.
  if (newer) {
    // The lambda holds its own reference, which keeps the dictionary alive after this function
    // returns and until the main loop runs the call.
    MainLoop_Post([info] { LaunchUpdateCheck_InformDeskelWBUpdate(info.get()); });
  } else if (info->get("minimumOSVersion")) {
    MainLoop_Post([info] { LaunchUpdateCheck_SuggestDeskelSysUpdate(info.get()); });
  }
}

// The dictionary must not be null. When the feed names a minimum system, that sentence goes first,
// then a blank line, then the usual explanation.
WBAlert* LaunchUpdateCheck_InformDeskelWBUpdate(const wb::Dictionary* info) {
  WB_LOG(launch_update, kLogLevelNotice, "a newer program is offered\n");
  const QString message = _Fill("SoftwareUpdateNewer", info->get("version"));
  QString informative = _Text("SoftwareUpdateExplain");
  if (const wb::Value* minimum = info->get("minimumOSVersion")) {
    informative = _Fill("MinimumDeskelOSVersion", minimum) + QStringLiteral("\n\n") + informative;
  }
  return _ShowOffer(message, informative, _Location(info));
}

WBAlert* LaunchUpdateCheck_SuggestDeskelSysUpdate(const wb::Dictionary* info) {
  WB_LOG(launch_update, kLogLevelNotice, "the newest program needs a newer system\n");
  return _ShowOffer(_Fill("MinimumDeskelOSVersion", info->get("minimumOSVersion")), _Text("SoftwareUpdateExplain"),
                    _Location(info));
}

void LaunchUpdateCheck_SoftwareUpdateSheetDidEnd(int returnCode, const QString& location) {
  // Any answer but the first button, Cancel included, leaves the program running and opens
  // nothing.
  if (returnCode != kAlertFirstButtonReturn) return;
  const QUrl address(location);
  const QString scheme = address.scheme().toLower();
  // The location comes from the feed, so its scheme is checked before it reaches the desktop. An
  // empty string has no scheme and a file address has the wrong one; both end in the alert below.
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    // Nothing to open here: say where the program comes from and keep the session.
    WB_LOG(launch_update, kLogLevelNotice, "### program update: no web address to open\n");
    auto* alert = new WBAlert(SheetDocument_DefaultHostingWindow());
    // This alert has no end receiver to delete it, unlike an offer, so it deletes itself on
    // closing.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setMessageText(_Text("SoftwareUpdateNoLocation"));
    alert->addButtonWithTitle(_Text("OK"));
    gCurrentOffer = alert;
    alert->beginSheetModalForHostingWindow(SheetDocument_DefaultHostingWindow());
    return;
  }
  // The address is handed over before quitting, while the application is still there to do it.
  UI_OpenAddress(address);
  if (gQuit) {
    gQuit();
  } else {
    QCoreApplication::quit();
  }
}
