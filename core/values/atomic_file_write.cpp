/*
 * Fills a temporary file beside the target and renames it into place. AtomicFile_Write resolves a
 * link, sweeps the folder, then has _WriteAndReplace run create, chmod, write, sync, close and
 * rename in that order, with `step` naming the failing one for the log. Writer and sweeper work
 * together through the file name, which carries the writer's process id, and through the lock on
 * the open descriptor.
 */
#include "core/values/atomic_file_write.h"

#include "core/log/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(atomic_file, "AtomicFile", kLogLevelOff, 0);

// A name that already exists costs one try; when all are used up the write fails at the create
// step.
constexpr int kNameTries = 100;

// Call it straight after the failing call, before anything else can change errno.
static MXPStatus _ErrnoStatus() { return errno > 0 ? errno : kMXPStatus_ConversionFailed; }

// The file a rename must replace: the final target of a symbolic link.
static std::string _ResolveTarget(const char* path) {
  struct stat st;
  // rename does not follow a link at its destination, so without this step the link itself would
  // be replaced by a regular file.
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return path;
}

// Used both to build names and to recognise them; after a change here, temporaries with the former
// infix are no longer swept.
static constexpr char kTemporaryInfix[] = ".tmp-";

// A new file beside the target, locked until its descriptor closes; the
// kernel applies the umask to `mode`.
static int _CreateTemporary(const std::string& target, mode_t mode, std::string* tempPath) {
  // Shared by all threads, so two writers in one process get different names; the process id
  // separates processes.
  static std::atomic<unsigned> counter{0};
  for (int i = 0; i < kNameTries; ++i) {
    *tempPath = target + kTemporaryInfix + std::to_string(getpid()) + "-" +
                std::to_string(counter.fetch_add(1));
    int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    // A new file's lock is free; it only tells a sweeper that the writer lives.
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    return fd;
  }
  return -1;
}

// The writer's process id when `name` is "<name>.tmp-<pid>-<n>", else 0.
static pid_t _TemporaryWriter(std::string_view name) {
  // The last infix counts, because the target's own name may contain one: "a.tmp-b.tmp-12-0" gives
  // 12.
  const size_t infix = name.rfind(kTemporaryInfix);
  if (infix == std::string_view::npos || infix == 0) return 0;
  std::string_view rest = name.substr(infix + sizeof(kTemporaryInfix) - 1);
  const size_t dash = rest.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
    return 0;
  // At most ten digits reach this point, which a 64-bit unsigned long holds, so stoul does not
  // throw.
  const unsigned long pid = std::stoul(std::string(rest.substr(0, dash)));
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but belongs
// to another user.
static bool _ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

size_t AtomicFile_RemoveStaleTemporaries(const char* folder) {
  DIR* dir = folder && *folder ? opendir(folder) : nullptr;
  if (!dir) return 0;
  // Belongs to dir and is closed by closedir, so it must not be closed separately.
  const int dirFd = dirfd(dir);
  size_t removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const pid_t writer = _TemporaryWriter(entry->d_name);
    // Files with our own id are skipped because another thread may be writing one right now. If a
    // dead writer's id has been reused, its file stays until a later sweep.
    if (writer == 0 || writer == getpid() || _ProcessRuns(writer)) continue;
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    // A writer in another process-id space may carry a pid that does not run
    // here; the lock it holds while writing still tells that it lives.
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (unlocked && unlinkat(dirFd, entry->d_name, 0) == 0) {
      ++removed;
      WB_LOG(atomic_file, kLogLevelNotice, "removed '%s/%s' of a writer that is gone\n", folder,
             entry->d_name);
    } else if (unlocked) {
      WB_LOG(atomic_file, kLogLevelError, "### cannot remove stale '%s/%s': %d\n", folder,
             entry->d_name, errno);
    }
    close(fd);
  }
  closedir(dir);
  return removed;
}

static MXPStatus _WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted call wrote nothing and is repeated. A short write continues at done: if 4 of
    // 10 bytes were taken, the next call offers the other 6.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return _ErrnoStatus();
    done += static_cast<size_t>(n);
  }
  return kMXPStatus_NoError;
}

static std::string _FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", "x/a" gives "x" and a bare "a" gives ".".
  return slash == 0 ? "/" : path.substr(0, slash);
}

static MXPStatus _WriteAndReplace(const std::string& target, std::span<const uint8_t> bytes, int mode,
                                  const char** step) {
  // The temporary file is never more open than the file it becomes.
  struct stat old;
  const bool replaces = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A named mode wins, then the mode of the regular file being replaced; -1 leaves a new file to
  // the umask.
  int finalMode = mode != kAtomicFile_KeepMode ? mode & 07777 : replaces ? old.st_mode & 07777 : -1;
  std::string tempPath;
  *step = "create";
  int fd = _CreateTemporary(target, finalMode >= 0 ? finalMode & 0777 : 0666, &tempPath);
  if (fd < 0) return _ErrnoStatus();
  MXPStatus status = kMXPStatus_NoError;
  // Restores bits that the umask took at creation: 0640 under umask 077 is created as 0600 and
  // becomes 0640 here.
  if (finalMode >= 0 && fchmod(fd, static_cast<mode_t>(finalMode)) != 0) {
    *step = "chmod", status = _ErrnoStatus();
  }
  if (status == kMXPStatus_NoError && (status = _WriteAll(fd, bytes)) != kMXPStatus_NoError) *step = "write";
  // Has to come before the rename, or a crash could leave the target's name on a file whose data
  // never reached the disk.
  if (status == kMXPStatus_NoError && fsync(fd) != 0) *step = "sync", status = _ErrnoStatus();
  // Closes after a failure too, but an earlier error keeps its status and step.
  if (close(fd) != 0 && status == kMXPStatus_NoError) *step = "close", status = _ErrnoStatus();
  if (status == kMXPStatus_NoError && rename(tempPath.c_str(), target.c_str()) != 0) {
    *step = "rename", status = _ErrnoStatus();
  }
  if (status != kMXPStatus_NoError) unlink(tempPath.c_str());
  return status;
}

MXPStatus AtomicFile_Write(const char* path, std::span<const uint8_t> bytes, int mode) {
  if (!path || !*path) {
    WB_LOG(atomic_file, kLogLevelError, "### write: no path\n");
    return kMXPStatus_BadPath;
  }
  const std::string target = _ResolveTarget(path);
  // The count is ignored: a sweep that removes nothing does not stop the write.
  AtomicFile_RemoveStaleTemporaries(_FolderOf(target).c_str());
  const char* step = "";
  MXPStatus status = _WriteAndReplace(target, bytes, mode, &step);
  if (status != kMXPStatus_NoError) {
    WB_LOG(atomic_file, kLogLevelError, "### write of %zu bytes to '%s' failed at %s: %d\n", bytes.size(), path,
           step, status);
  }
  return status;
}
