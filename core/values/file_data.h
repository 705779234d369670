#pragma once
// Reads whole files into Data values the caller owns. Any thread may call;
// the calls block on the file system.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdio>

// Opens `path` for binary reading and reads it whole. Statuses: the system
// error number of the failing open or read (ENOENT for a missing file), or
// kMXPStatus_ConversionFailed when there is none; kMXPStatus_BadPath for no
// path; kMXPStatus_NoMemory.
MXPStatus CFDataCreateWithFilePath(const char* path, wb::ValuePtr* outData);

// Reads `stream` to its end in 128 KiB chunks into new Data; the stream stays
// open. Statuses as CFDataCreateWithFilePath.
MXPStatus CFDataCreateWithFile(FILE* stream, wb::ValuePtr* outData);
