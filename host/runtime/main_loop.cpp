#include "host/runtime/main_loop.h"

#include "host/runtime/completion.h"
#include "host/runtime/executor.h"
#include "host/runtime/work_item.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>


bool MainLoop_IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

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
  // A queued call on the application object is run by the main thread's loop.
  QMetaObject::invokeMethod(
      app, [work = std::move(work)] { WorkItem_Run("main loop", work); }, Qt::QueuedConnection);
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
