/*
 * Hands work to the QCoreApplication object through Qt's queued invocation, so that it runs in the
 * event loop of the thread the object lives in.
 */
#include "core/platform/main_loop_interim.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QThread>

WB_LOG_CATEGORY_DEFINE(main_loop_interim, "main_loop_interim", kLogLevelOff, 0);

bool MainLoopInterim_IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void MainLoopInterim_Post(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    WB_LOG(main_loop_interim, kLogLevelError, "### post: no application\n");
    return;
  }
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool MainLoopInterim_RunAndWait(std::function<void()> work) {
  // A blocking queued call to an object of the calling thread would deadlock, so the main thread
  // has to run the work directly.
  if (MainLoopInterim_IsMainThread()) {
    work();
    return true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    WB_LOG(main_loop_interim, kLogLevelError, "### run and wait: no application\n");
    return false;
  }
  return QMetaObject::invokeMethod(app, std::move(work), Qt::BlockingQueuedConnection);
}
