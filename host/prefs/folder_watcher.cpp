// inotify on a thread of its own: the watch, the wake-up descriptor and the
// thread are made before the thread starts and joined before they are freed,
// so every hand-over between the threads is a thread start or join.
#include "host/prefs/folder_watcher.h"

#include "host/runtime/clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace wb {

struct FolderWatcher::Thread {
  int inotifyFd = -1;
  int stopFd = -1;
  std::thread thread;
};

static void __FolderWatcher_Run(int inotifyFd, int stopFd, const std::function<void()>& onChange) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = Clock_Poll(fds, 2, kClockDistantFuture);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[1].revents) return;
    const ssize_t length = read(inotifyFd, buffer, sizeof(buffer));
    if (length < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (length <= 0) return;
    onChange();  // one call for every batch of events read together
  }
}

FolderWatcher::FolderWatcher(const std::string& folder, std::function<void()> onChange)
    : m_thread(std::make_unique<Thread>()) {
  Thread* t = m_thread.get();
  t->inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  t->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (t->inotifyFd < 0 || t->stopFd < 0) return;
  const uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                          IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (inotify_add_watch(t->inotifyFd, folder.c_str(), events) < 0) return;
  t->thread = std::thread(__FolderWatcher_Run, t->inotifyFd, t->stopFd, std::move(onChange));
  m_watching = true;
}

FolderWatcher::~FolderWatcher() {
  Thread* t = m_thread.get();
  if (t->thread.joinable()) {
    const uint64_t one = 1;
    while (write(t->stopFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    t->thread.join();
  }
  if (t->inotifyFd >= 0) close(t->inotifyFd);
  if (t->stopFd >= 0) close(t->stopFd);
}

}  // namespace wb
