#include "testing/test_run_folder.h"

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wb::testing_support {

namespace fs = std::filesystem;

static constexpr char kPrefix[] = "wb-test-";
// The lock file: it appears under this name only once its lock is held, so a
// folder that has it and whose lock is free belongs to an ended run.
static constexpr char kLockName[] = "run.lock";
static constexpr char kNewLockName[] = "run.lock.new";
// A folder without a lock file is one being made, or one of a run that
// locked none (an older build, or one killed between making and locking it):
// it stays, since nothing tells whether its run goes on.

bool TestRunFolder_Create(const std::string& parent, TestRunFolder* out) {
  *out = {};
  std::string path = parent + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(path.data())) return false;
  const std::string fresh = path + "/" + kNewLockName;
  const int lock = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0 || rename(fresh.c_str(), (path + "/" + kLockName).c_str()) != 0) {
    if (lock >= 0) close(lock);
    std::error_code ignored;
    fs::remove_all(path, ignored);
    return false;
  }
  out->path = path;
  out->lock = lock;
  return true;
}

void TestRunFolder_Remove(TestRunFolder* folder) {
  std::error_code ignored;
  if (!folder->path.empty()) fs::remove_all(folder->path, ignored);
  if (folder->lock >= 0) close(folder->lock);
  *folder = {};
}

void TestRunFolder_RemoveEnded(const std::string& parent) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0 || !entry.is_directory(error) || entry.is_symlink(error)) continue;
    const std::string lockPath = entry.path().string() + "/" + kLockName;
    const int lock = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lock < 0) continue;
    std::error_code ignored;
    // Removed while holding its lock, so that no run takes it over meanwhile.
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), ignored);
    close(lock);
  }
}

}  // namespace wb::testing_support
