#include "core/values/atomic_file_write.h"

#include "core/log/log.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(atomic_file, "AtomicFile", kLogLevelOff, 0);

constexpr int kNameTries = 100;

static MXPStatus _ErrnoStatus() { return errno > 0 ? errno : kMXPStatus_ConversionFailed; }

// The file a rename must replace: the final target of a symbolic link.
static std::string _ResolveTarget(const char* path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return path;
}

// A new file beside the target; the kernel applies the umask to 0666.
static int _CreateTemporary(const std::string& target, std::string* tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int i = 0; i < kNameTries; ++i) {
    *tempPath = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

static MXPStatus _WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return _ErrnoStatus();
    done += static_cast<size_t>(n);
  }
  return kMXPStatus_NoError;
}

static MXPStatus _WriteAndReplace(const std::string& target, std::span<const uint8_t> bytes, const char** step) {
  std::string tempPath;
  *step = "create";
  int fd = _CreateTemporary(target, &tempPath);
  if (fd < 0) return _ErrnoStatus();
  MXPStatus status = kMXPStatus_NoError;
  struct stat old;
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0) {
    *step = "chmod", status = _ErrnoStatus();
  }
  if (status == kMXPStatus_NoError && (status = _WriteAll(fd, bytes)) != kMXPStatus_NoError) *step = "write";
  if (status == kMXPStatus_NoError && fsync(fd) != 0) *step = "sync", status = _ErrnoStatus();
  if (close(fd) != 0 && status == kMXPStatus_NoError) *step = "close", status = _ErrnoStatus();
  if (status == kMXPStatus_NoError && rename(tempPath.c_str(), target.c_str()) != 0) {
    *step = "rename", status = _ErrnoStatus();
  }
  if (status != kMXPStatus_NoError) unlink(tempPath.c_str());
  return status;
}

MXPStatus AtomicFile_Write(const char* path, std::span<const uint8_t> bytes) {
  if (!path || !*path) {
    WB_LOG(atomic_file, kLogLevelError, "### write: no path\n");
    return kMXPStatus_BadPath;
  }
  const char* step = "";
  MXPStatus status = _WriteAndReplace(_ResolveTarget(path), bytes, &step);
  if (status != kMXPStatus_NoError) {
    WB_LOG(atomic_file, kLogLevelError, "### write of %zu bytes to '%s' failed at %s: %d\n", bytes.size(), path,
           step, status);
  }
  return status;
}
