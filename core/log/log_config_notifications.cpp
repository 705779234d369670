// The configuration notifications of logging, observed on the process's
// distributed notification center. The observers run on the center's own
// thread, without an executor, so a change applies as soon as it arrives.
#include "core/log/log_config_sources.h"

#include "host/notify/distributed_notifications.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace {

struct PendingObservation {
  std::vector<std::string> names;
  std::function<void(const wb::Dictionary*)> handler;
};

PendingObservation* gPending = nullptr;  // set once, before any app exists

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
