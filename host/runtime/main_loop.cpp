#include "host/runtime/main_loop.h"

#include "host/runtime/completion.h"
#include "host/runtime/executor.h"
#include "host/runtime/work_item.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>
#include <vector>


bool MainLoop_IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {

// Work posted to the main thread waits here; one queued call on the
// application object runs every item present when it starts. The mailbox's
// own mutex orders each post before its run in a way ThreadSanitizer sees,
// and a burst of posts costs one event of the loop.
struct MainMailbox {
  std::mutex mutex;
  std::vector<std::function<void()>> work;  // guarded by mutex
  bool drainPosted = false;                 // guarded by mutex
};

MainMailbox& _MainLoop_Mailbox() {
  static MainMailbox* mailbox = new MainMailbox;  // never freed: posts may come at exit
  return *mailbox;
}

void __MainLoop_Drain() {
  MainMailbox& mailbox = _MainLoop_Mailbox();
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(mailbox.mutex);
    work.swap(mailbox.work);
    mailbox.drainPosted = false;
  }
  for (std::function<void()>& item : work) {
    WorkItem_Run("main loop", item);
    item = nullptr;  // captured state dies in order, on the main thread
  }
}

}  // namespace

MXPStatus MainLoop_Post(std::function<void()> work) {
  if (!work) {
    qWarning("### main loop post: no work");
    return kMXPStatus_BadArgument;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    qWarning("### main loop post: no application object");
    return kMXPStatus_NotInitialized;
  }
  MainMailbox& mailbox = _MainLoop_Mailbox();
  std::lock_guard<std::mutex> lock(mailbox.mutex);
  mailbox.work.push_back(std::move(work));
  if (!mailbox.drainPosted) {
    mailbox.drainPosted = true;
    // A queued call on the application object is run by the main thread's loop.
    QMetaObject::invokeMethod(app, &__MainLoop_Drain, Qt::QueuedConnection);
  }
  return kMXPStatus_NoError;
}

MXPStatus MainLoop_RunAndWait(std::function<void()> work) {
  if (!work) {
    qWarning("### main loop run and wait: no work");
    return kMXPStatus_BadArgument;
  }
  if (MainLoop_IsMainThread()) {
    qWarning("### main loop run and wait: called on the main thread");
    return kMXPStatus_OnMainThread;
  }
  Completion completion;
  MXPStatus status = MainLoop_Post([&] {
    CompletionOnExit signalOnExit{completion};
    work();
  });
  if (status != kMXPStatus_NoError) return status;
  completion.waitUntil(kClockDistantFuture);
  return kMXPStatus_NoError;
}

DispatchTimerRef MainLoop_CreateTimer(ClockDuration delay, ClockDuration interval,
                                      std::function<void()> handler) {
  return DispatchTimer_Create(MainThreadExecutor(), delay, interval, std::move(handler));
}

Executor MainThreadExecutor() {
  return [](std::function<void()> work) { MainLoop_Post(std::move(work)); };
}
