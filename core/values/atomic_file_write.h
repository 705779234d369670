#pragma once
// Replaces a file the user keeps in one step: the bytes go to a temporary
// file beside it, which is flushed to disk and renamed over the target, so
// that a failed write leaves the previous copy as it was. Any thread may
// call; concurrent writers of one path each leave a whole file.
#include "host/status.h"

#include <cstdint>
#include <span>

// Writes `bytes` as the whole file at `path`. A symbolic link is followed
// and its target replaced; an existing file keeps its permissions, a new one
// gets 0666 less the umask. No folder is created (a missing one is ENOENT).
// Statuses: the system error number of the failing step, or
// kMXPStatus_ConversionFailed when there is none; kMXPStatus_BadPath for no
// path.
MXPStatus AtomicFile_Write(const char* path, std::span<const uint8_t> bytes);
