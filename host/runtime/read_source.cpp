#include "host/runtime/read_source.h"

#include "host/runtime/call_gate.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"
#include "host/hostlog/host_log.h"
#include "host/runtime/work_item.h"

#include <QSocketNotifier>

#include <cerrno>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

struct ReadCore {
  int fd = -1;
  short events = POLLIN;
  std::function<void()> handler;
  CallGate gate;

  // Queue sources: the reader thread hands one call at a time to the queue.
  DispatchQueueRef queue;
  int cancelFd = -1;  // an eventfd; readable once cancelled
  std::thread reader;
  std::mutex mutex;
  ClockCondition handled;
  bool callPending = false;  // guarded by mutex
  bool cancelled = false;    // guarded by mutex

  // Main-thread sources; touched on the main thread only. Owned.
  QSocketNotifier* notifier = nullptr;

  ~ReadCore() {
    if (cancelFd >= 0) close(cancelFd);
  }

  void call() {
    gate.run([this] { WorkItem_Run("read source", handler); });
  }
};

// Blocks until the descriptor is readable or the source is cancelled; false
// for cancelled or a descriptor that cannot be watched.
bool _ReadSource_WaitReadable(ReadCore* core) {
  struct pollfd fds[2] = {{core->fd, core->events, 0}, {core->cancelFd, POLLIN, 0}};
  if (Clock_Poll(fds, 2, kClockDistantFuture) < 0) {
    HostLog_Failure("read source %d: poll failed: errno %d", core->fd, errno);
    return false;
  }
  if (fds[1].revents) return false;
  if (fds[0].revents & POLLNVAL) {
    HostLog_Failure("read source %d: not an open descriptor", core->fd);
    return false;
  }
  return true;
}

void __ReadSource_ReaderThread(std::shared_ptr<ReadCore> core) {
  pthread_setname_np(pthread_self(), "read source");
  while (_ReadSource_WaitReadable(core.get())) {
    {
      std::lock_guard<std::mutex> lock(core->mutex);
      core->callPending = true;
    }
    DispatchQueue_Async(core->queue, [core] {
      core->call();
      std::lock_guard<std::mutex> lock(core->mutex);
      core->callPending = false;
      core->handled.notifyAll();
    });
    // Level-triggered: look again only once the handler had its chance to read.
    std::unique_lock<std::mutex> lock(core->mutex);
    core->handled.waitUntil(lock, kClockDistantFuture, [&] { return !core->callPending || core->cancelled; });
    if (core->cancelled) return;
  }
}

// Main thread.
void _ReadSource_StartNotifier(const std::shared_ptr<ReadCore>& core) {
  if (core->gate.isClosed()) return;
  core->notifier = new QSocketNotifier(core->fd, QSocketNotifier::Read);
  std::weak_ptr<ReadCore> weak = core;  // the core owns the notifier, not the other way round
  QObject::connect(core->notifier, &QSocketNotifier::activated, [weak] {
    std::shared_ptr<ReadCore> live = weak.lock();
    if (!live) return;
    // Off while the handler runs, so that a nested loop in it (a modal
    // dialog) does not call it again before it has read.
    QSocketNotifier* notifier = live->notifier;
    notifier->setEnabled(false);
    live->call();
    if (live->notifier == notifier) notifier->setEnabled(true);  // not cancelled meanwhile
  });
}

// Main thread. The notifier may be emitting right now (a handler that
// cancels its own source), so it is disabled at once and deleted later.
void _ReadSource_StopNotifier(ReadCore* core) {
  if (!core->notifier) return;
  core->notifier->setEnabled(false);
  core->notifier->deleteLater();
  core->notifier = nullptr;
}

MXPStatus _ReadSource_Cancel(const std::shared_ptr<ReadCore>& core) {
  if (!core->gate.close()) return kMXPStatus_AlreadyStopped;
  if (!core->queue) {
    if (MainLoop_IsMainThread()) {
      _ReadSource_StopNotifier(core.get());
    } else {
      MainLoop_RunAndWait([core] { _ReadSource_StopNotifier(core.get()); });
    }
    return kMXPStatus_NoError;
  }
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    core->cancelled = true;
    core->handled.notifyAll();
  }
  uint64_t one = 1;
  if (write(core->cancelFd, &one, sizeof one) != sizeof one) {
    HostLog_Failure("read source %d: cannot wake its reader: errno %d", core->fd, errno);
  }
  if (core->reader.joinable()) core->reader.join();
  return kMXPStatus_NoError;
}

bool _ReadSource_CheckArguments(int fd, const std::function<void()>& handler) {
  if (fd >= 0 && handler) return true;
  HostLog_Failure("read source create: bad descriptor %d or no handler", fd);
  return false;
}

}  // namespace

struct ReadSource {
  std::shared_ptr<ReadCore> core;
  ~ReadSource() { _ReadSource_Cancel(core); }
};

ReadSourceRef ReadSource_CreateOnMainThread(int fd, std::function<void()> handler) {
  if (!_ReadSource_CheckArguments(fd, handler)) return nullptr;
  auto core = std::make_shared<ReadCore>();
  core->fd = fd;
  core->handler = std::move(handler);
  if (MainLoop_IsMainThread()) {
    _ReadSource_StartNotifier(core);
  } else if (MainLoop_Post([core] { _ReadSource_StartNotifier(core); }) != kMXPStatus_NoError) {
    return nullptr;
  }
  auto source = std::make_shared<ReadSource>();
  source->core = std::move(core);
  return source;
}

static ReadSourceRef _ReadSource_CreateOnQueue(int fd, short events, DispatchQueueRef queue,
                                               std::function<void()> handler) {
  if (!_ReadSource_CheckArguments(fd, handler)) return nullptr;
  if (!queue) {
    HostLog_Failure("read source create: no queue");
    return nullptr;
  }
  auto core = std::make_shared<ReadCore>();
  core->fd = fd;
  core->events = events;
  core->handler = std::move(handler);
  core->queue = std::move(queue);
  core->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (core->cancelFd < 0) {
    HostLog_Failure("read source create: eventfd failed: errno %d", errno);
    return nullptr;
  }
  core->reader = std::thread(__ReadSource_ReaderThread, core);
  auto source = std::make_shared<ReadSource>();
  source->core = std::move(core);
  return source;
}

ReadSourceRef ReadSource_CreateOnQueue(int fd, DispatchQueueRef queue, std::function<void()> handler) {
  return _ReadSource_CreateOnQueue(fd, POLLIN, std::move(queue), std::move(handler));
}

ReadSourceRef ReadSource_CreateWritableOnQueue(int fd, DispatchQueueRef queue, std::function<void()> handler) {
  return _ReadSource_CreateOnQueue(fd, POLLOUT, std::move(queue), std::move(handler));
}

MXPStatus ReadSource_Cancel(const ReadSourceRef& source) {
  if (!source) {
    HostLog_Failure("read source cancel: no source");
    return kMXPStatus_BadArgument;
  }
  return _ReadSource_Cancel(source->core);
}
