#pragma once
// One preference domain's file: an XML property list whose root is a
// dictionary, read whole and written atomically (a temporary file in the same
// folder, fsync, rename, fsync of the folder), so that a crash during a save
// leaves the previous file as it was. Shared by the preferences module and
// its tests; callers serialise writers of one folder (see
// PreferencesFile_LockFolder).
#include "host/status.h"
#include "host/values/value.h"

#include <ctime>
#include <functional>
#include <string>

#include <sys/types.h>

namespace wb {

// Which file a path named when it was last read or written: a replaced or
// rewritten file has another identity. A missing file has the empty one.
struct PreferencesFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};

  bool operator==(const PreferencesFileIdentity& other) const;
};

// Files over this size are not read.
inline constexpr off_t kPreferencesFile_MaxBytes = 16 << 20;

// The identity of the file at `path` now (the empty one when there is none).
PreferencesFileIdentity PreferencesFile_Identity(const std::string& path);

// Reads the dictionary at `path`, immutable, with the identity of the file
// read. A missing file gives an empty dictionary and kMXPStatus_NoError.
// kMXPStatus_TooLarge, kMXPStatus_WrongKind (a root that is not a
// dictionary), the reader's status for a malformed file, or the system's
// error number.
MXPStatus PreferencesFile_Read(const std::string& path, Ref<Dictionary>* outValues,
                               PreferencesFileIdentity* outIdentity);

// Replaces the file at `path` with `values`, atomically, and gives the new
// file's identity. Leftover temporary files of earlier, interrupted saves of
// the same file are removed. On failure the previous file is untouched.
MXPStatus PreferencesFile_Write(const std::string& path, const Dictionary& values,
                                PreferencesFileIdentity* outIdentity);

// Holds an exclusive advisory lock on a folder while it lives, so that the
// read-modify-write of a domain by one process does not lose another's.
class PreferencesFolderLock {
 public:
  explicit PreferencesFolderLock(const std::string& folder);
  ~PreferencesFolderLock();
  PreferencesFolderLock(const PreferencesFolderLock&) = delete;
  PreferencesFolderLock& operator=(const PreferencesFolderLock&) = delete;

 private:
  int m_fd = -1;
};

// Tests only: called after the temporary file is written and synced and
// before it is renamed over the file. A status other than kMXPStatus_NoError
// aborts the save as a failed rename would; the hook may also end the
// process to simulate a crash. An empty function removes the hook.
void PreferencesFile_SetBeforeRenameHookForTesting(std::function<MXPStatus(const std::string& tempPath)> hook);

}  // namespace wb
