#pragma once
// Watches one folder and calls a function, on the watcher's own thread,
// whenever an entry of the folder is created, removed, renamed or changed.
// Several changes may come as one call. The function is never called once the
// destructor has returned.
#include <functional>
#include <memory>
#include <string>

namespace wb {

class FolderWatcher {
 public:
  FolderWatcher(const std::string& folder, std::function<void()> onChange);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // False when the folder could not be watched (it is missing, or the system
  // watch limit is reached).
  bool isWatching() const { return m_watching; }

 private:
  struct Thread;
  std::unique_ptr<Thread> m_thread;
  bool m_watching = false;
};

}  // namespace wb
