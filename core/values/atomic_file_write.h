#pragma once
// Replaces a file the user keeps in one step: the bytes go to a temporary
// file beside it, which is flushed to disk and renamed over the target, so
// that a failed write leaves the previous copy as it was. A writer holds a
// lock on its temporary file until it is done, so that one killed midway can
// be told from one still writing. Any thread may call; concurrent writers of
// one path each leave a whole file.
#include "host/status.h"

#include <cstdint>
#include <span>

// What AtomicFile_Write gives the file when no mode is named.
inline constexpr int kAtomicFile_KeepMode = -1;

// Writes `bytes` as the whole file at `path`. A symbolic link is followed
// and its target replaced. With `mode` (permission bits such as 0600) the
// file gets exactly that mode, the umask aside, whatever it had before;
// without, an existing file keeps its permissions and a new one gets 0666
// less the umask. No folder is created (a missing one is ENOENT). Before
// writing, the temporary files that killed writers left in the target's
// folder are removed (see AtomicFile_RemoveStaleTemporaries).
// Statuses: the system error number of the failing step, or
// kMXPStatus_ConversionFailed when there is none; kMXPStatus_BadPath for no
// path.
MXPStatus AtomicFile_Write(const char* path, std::span<const uint8_t> bytes,
                           int mode = kAtomicFile_KeepMode);

// Removes from `folder` the temporary files of this writer ("<name>.tmp-<pid>-<n>",
// regular files of this user) whose writer is gone: its process no longer
// runs and no one holds the file's lock. Files of running writers, and every
// other file, stay. Returns how many it removed; a folder it cannot read
// gives 0.
size_t AtomicFile_RemoveStaleTemporaries(const char* folder);
