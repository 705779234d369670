// The sources of control strings from outside the program: the configuration
// notifications, observed on the process's distributed notification center,
// and the application's preferences. Both need a QCoreApplication: without
// one the observers wait for it and preferences read as absent.
#include "core/log/log_config_sources.h"

#include "host/notify/distributed_notifications.h"
#include "host/prefs/preferences.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace {

struct PendingObservation {
  std::vector<std::string> names;
  std::function<void(const wb::Dictionary*)> handler;
};

PendingObservation* gPending = nullptr;  // set once, before any app exists

// The observers run on the center's own thread, without an executor, so a
// change applies as soon as it arrives.
void _AddObservers(const std::vector<std::string>& names, const std::function<void(const wb::Dictionary*)>& handler) {
  wb::DistributedNotificationCenter& center = wb::DistributedNotificationCenter::Default();
  for (const std::string& name : names) {
    center.addObserver(name, Executor(), [handler](const wb::Notification& note) { handler(note.userInfo.get()); });
  }
}

// Runs from the QCoreApplication constructor: the center is made once the
// main loop runs, on the main thread.
void _ObserveWhenTheAppRuns() {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
    if (gPending) _AddObservers(gPending->names, gPending->handler);
  }, Qt::QueuedConnection);
}

}  // namespace

void LogConfigSources_Observe(const std::vector<std::string>& names,
                              std::function<void(const wb::Dictionary* userInfo)> handler) {
  static std::once_flag once;
  std::call_once(once, [&] {
    if (QCoreApplication::instance()) {
      _AddObservers(names, handler);
      return;
    }
    gPending = new PendingObservation{names, std::move(handler)};  // lives for the whole process
    qAddPreRoutine(_ObserveWhenTheAppRuns);
  });
}

wb::ValuePtr LogConfigSources_CopyPreference(std::string_view key) {
  if (!QCoreApplication::instance()) return nullptr;
  return wb::Preferences::Standard().copyValue(key);
}

void LogConfigSources_StorePreference(std::string_view key, wb::ValuePtr value) {
  if (!QCoreApplication::instance()) return;
  wb::Preferences::Standard().setValue(key, value.get());  // a failure is logged by the preferences
}
