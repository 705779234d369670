/*
 * Loads a property-list dictionary from a file and replaces such a file whole, with stat data
 * marking which version was seen. A save goes from bytes in memory through a synced temporary file
 * and a rename to a sync of the folder; a load takes identity and contents from one open
 * descriptor. Writers must hold PreferencesFolderLock from before their read until after their
 * save: a save first deletes the temporary files of its target, and without the lock it could
 * delete one that another process is still writing.
 */
#include "host/prefs/preferences_file.h"

#include "host/hostlog/host_log.h"
#include "host/values/xml_plist.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb {

static std::mutex gHookLock;
static std::function<MXPStatus(const std::string&)> gBeforeRenameHook;  // guarded by gHookLock

// Gives "/a" for "/a/b.plist", "/" for "/b.plist" and "." for a bare "b.plist", so a temporary
// file lands in the folder of its target.
static std::string _FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

static std::string _NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are hidden names made from the file's name, so that a
// folder listing finds the leftovers of one file's interrupted saves.
static std::string _TempPrefix(const std::string& path) { return "." + _NameOf(path) + ".tmp-"; }

static PreferencesFileIdentity _IdentityOf(const struct stat& info) {
  PreferencesFileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = info.st_mtim;
  return identity;
}

static bool _WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

static MXPStatus _ReadAll(int fd, std::vector<uint8_t>* bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  // Refuses a file over 16 << 20 = 16,777,216 bytes before reading any of it; the test in the loop
  // catches one that grows afterwards.
  if (info.st_size > kPreferencesFile_MaxBytes) return kMXPStatus_TooLarge;
  bytes->clear();
  uint8_t buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kMXPStatus_NoError;
    if (bytes->size() + size_t(n) > size_t(kPreferencesFile_MaxBytes)) return kMXPStatus_TooLarge;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
}

// Best effort: a folder that cannot be listed or a leftover that cannot be deleted does not stop
// the save.
static void _RemoveLeftoverTempFiles(const std::string& path, const std::string& keep) {
  const std::string folder = _FolderOf(path);
  const std::string prefix = _TempPrefix(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const std::string leftover = folder + "/" + entry->d_name;
    if (leftover != keep) ::unlink(leftover.c_str());
  }
  ::closedir(dir);
}

// Writes the bytes to a new temporary file beside `path` and syncs it.
static MXPStatus _WriteTemp(const std::string& path, const std::vector<uint8_t>& bytes, std::string* outTempPath,
                     PreferencesFileIdentity* outIdentity) {
  // Beside the target, because rename cannot cross file systems. mkostemp overwrites the six X in
  // place and creates the file with mode 0600, which the saved file then has.
  std::string temp = _FolderOf(path) + "/" + _TempPrefix(path) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  MXPStatus status = kMXPStatus_NoError;
  struct stat info {};
  // The order matters: fstat comes after the last write, so size and modification time are final,
  // and the first failure ends the chain before a later call can change errno.
  if (!_WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0 || ::fstat(fd, &info) != 0) status = errno;
  if (::close(fd) != 0 && status == kMXPStatus_NoError) status = errno;
  if (status != kMXPStatus_NoError) {
    ::unlink(temp.c_str());
    return status;
  }
  *outTempPath = std::move(temp);
  *outIdentity = _IdentityOf(info);  // rename keeps the inode and its times
  return kMXPStatus_NoError;
}

static MXPStatus _SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  MXPStatus status = ::fsync(fd) == 0 ? kMXPStatus_NoError : errno;
  ::close(fd);
  return status;
}

bool PreferencesFileIdentity::operator==(const PreferencesFileIdentity& other) const {
  // The old file still exists while its successor is written, so the two differ in inode even when
  // size and time agree.
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

PreferencesFileIdentity PreferencesFile_Identity(const std::string& path) {
  struct stat info {};
  // Any failure of stat gives the empty identity, whose size of -1 keeps it apart from a real file
  // of 0 bytes.
  if (::stat(path.c_str(), &info) != 0) return {};
  return _IdentityOf(info);
}

MXPStatus PreferencesFile_Read(const std::string& path, Ref<Dictionary>* outValues,
                               PreferencesFileIdentity* outIdentity) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return errno;
    *outValues = Dictionary::create(false);
    *outIdentity = {};
    return kMXPStatus_NoError;
  }
  std::vector<uint8_t> bytes;
  struct stat info {};
  // The identity is taken before the bytes, so a file changed during the read is recorded with its
  // older identity and the next comparison reads it again.
  MXPStatus status = ::fstat(fd, &info) == 0 ? _ReadAll(fd, &bytes) : errno;
  ::close(fd);
  if (status != kMXPStatus_NoError) return status;
  ValuePtr root;
  status = PropertyList_ReadXML(bytes, Mutability::Immutable, &root);
  if (status != kMXPStatus_NoError) return status;
  if (!root || !root->isDictionary()) return kMXPStatus_WrongKind;
  *outValues = Ref<Dictionary>::retain(root->asDictionary());
  *outIdentity = _IdentityOf(info);
  return kMXPStatus_NoError;
}

MXPStatus PreferencesFile_Write(const std::string& path, const Dictionary& values,
                                PreferencesFileIdentity* outIdentity) {
  std::vector<uint8_t> bytes;
  // Made in memory first, so a value that XML cannot hold fails before anything in the folder is
  // touched.
  MXPStatus status = PropertyList_WriteXML(values, &bytes);
  if (status != kMXPStatus_NoError) return status;
  _RemoveLeftoverTempFiles(path, std::string());
  std::string temp;
  PreferencesFileIdentity identity;
  status = _WriteTemp(path, bytes, &temp, &identity);
  if (status != kMXPStatus_NoError) return status;
  {
    std::lock_guard<std::mutex> lock(gHookLock);
    // Runs with gHookLock held, so a hook must not set or remove the hook itself.
    if (gBeforeRenameHook) status = gBeforeRenameHook(temp);
  }
  if (status == kMXPStatus_NoError && ::rename(temp.c_str(), path.c_str()) != 0) status = errno;
  if (status != kMXPStatus_NoError) {
    ::unlink(temp.c_str());
    return status;
  }
  // The rename is durable only once the folder is synced. The new file is in
  // place either way, and readers already see it: the save stands.
  status = _SyncFolder(_FolderOf(path));
  if (status != kMXPStatus_NoError) HostLog_Failure("preferences: cannot sync the folder of %s: %d", path.c_str(), status);
  *outIdentity = identity;
  return kMXPStatus_NoError;
}

PreferencesFolderLock::PreferencesFolderLock(const std::string& folder) {
  m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;  // the save that follows fails and reports why
  // Waits until the present holder closes its descriptor or ends. The lock belongs to this one
  // open of the folder, so two Preferences objects in one process exclude each other too.
  while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

PreferencesFolderLock::~PreferencesFolderLock() {
  if (m_fd >= 0) ::close(m_fd);
}

void PreferencesFile_SetBeforeRenameHookForTesting(std::function<MXPStatus(const std::string& tempPath)> hook) {
  std::lock_guard<std::mutex> lock(gHookLock);
  gBeforeRenameHook = std::move(hook);
}

}  // namespace wb
