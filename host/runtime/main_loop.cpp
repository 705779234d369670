#include "host/runtime/main_loop.h"

#include "host/runtime/completion.h"
#include "host/runtime/executor.h"
#include "host/hostlog/host_log.h"
#include "host/runtime/work_item.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <deque>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

bool MainLoop_IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {

// Work posted to the main thread waits in this mailbox; an event descriptor
// watched by the main loop says that there is some. Only the mailbox's own
// mutex hands work across threads, so ThreadSanitizer sees every hand-over
// (Qt's event queue locks in ways it cannot follow), and a burst of posts
// costs one wake of the loop.
struct MainMailbox {
  std::mutex mutex;
  std::deque<std::function<void()>> work;   // guarded by mutex
  bool wakePending = false;                 // guarded by mutex
  int wakeFd = -1;                          // guarded by mutex; an eventfd, once made never closed
};

MainMailbox& _MainLoop_Mailbox() {
  static MainMailbox* mailbox = new MainMailbox;  // never freed: posts may come at exit
  return *mailbox;
}

// Called with the mailbox's mutex held.
void _MainLoop_Wake(MainMailbox& mailbox) {
  if (mailbox.wakePending) return;
  mailbox.wakePending = true;
  uint64_t one = 1;
  if (write(mailbox.wakeFd, &one, sizeof one) != sizeof one) {
    HostLog_Failure("main loop: cannot wake the main loop: errno %d", errno);
  }
}

// Main thread. Takes one item at a time, so that a nested loop run by an
// item (a modal dialog) goes on with the items after it, in order; the
// items posted meanwhile wait for the next pass, so the loop's other
// events are not starved.
void __MainLoop_Drain() {
  MainMailbox& mailbox = _MainLoop_Mailbox();
  size_t budget;
  {
    std::lock_guard<std::mutex> lock(mailbox.mutex);
    uint64_t wakes;
    (void)!read(mailbox.wakeFd, &wakes, sizeof wakes);  // consumed while no poster can write
    mailbox.wakePending = false;
    budget = mailbox.work.size();
  }
  for (; budget > 0; --budget) {
    std::function<void()> item;
    {
      std::lock_guard<std::mutex> lock(mailbox.mutex);
      if (mailbox.work.empty()) return;  // a nested pass ran the rest
      item = std::move(mailbox.work.front());
      mailbox.work.pop_front();
      if (!mailbox.work.empty()) _MainLoop_Wake(mailbox);  // for a nested loop in this item
    }
    WorkItem_Run("main loop", item);
  }
}

// Runs on the main thread as each application object is constructed.
void _MainLoop_WatchMailbox() {
  MainMailbox& mailbox = _MainLoop_Mailbox();
  int fd;
  {
    std::lock_guard<std::mutex> lock(mailbox.mutex);
    if (mailbox.wakeFd < 0) mailbox.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fd = mailbox.wakeFd;
    if (fd < 0) {
      HostLog_Failure("main loop: eventfd failed: errno %d", errno);
      return;
    }
    mailbox.wakePending = false;  // a wake of an earlier application object is gone with it
    if (!mailbox.work.empty()) _MainLoop_Wake(mailbox);
  }
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, &__MainLoop_Drain);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(_MainLoop_WatchMailbox)

MXPStatus MainLoop_Post(std::function<void()> work) {
  if (!work) {
    HostLog_Failure("main loop post: no work");
    return kMXPStatus_BadArgument;
  }
  MainMailbox& mailbox = _MainLoop_Mailbox();
  std::lock_guard<std::mutex> lock(mailbox.mutex);
  if (!QCoreApplication::instance() || mailbox.wakeFd < 0) {
    HostLog_Failure("main loop post: no application object");
    return kMXPStatus_NotInitialized;
  }
  mailbox.work.push_back(std::move(work));
  _MainLoop_Wake(mailbox);
  return kMXPStatus_NoError;
}

MXPStatus MainLoop_RunAndWait(std::function<void()> work) {
  if (!work) {
    HostLog_Failure("main loop run and wait: no work");
    return kMXPStatus_BadArgument;
  }
  if (MainLoop_IsMainThread()) {
    HostLog_Failure("main loop run and wait: called on the main thread");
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
