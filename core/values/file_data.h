#pragma once
// Reads whole files into Data values the caller owns. Any thread may call;
// the calls block on the file system.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdio>

// The most a read takes: far beyond any file the program reads this way.
inline constexpr size_t kFileDataMaxSize = size_t{64} << 20;

// Opens `path` for binary reading and reads it whole. Statuses: the system
// error number of the failing open or read (ENOENT for a missing file), or
// kMXPStatus_ConversionFailed when there is none; kMXPStatus_BadPath for no
// path; kMXPStatus_NoMemory; kMXPStatus_TooLarge for a file of more than
// kFileDataMaxSize bytes.
MXPStatus CFDataCreateWithFilePath(const char* path, wb::ValuePtr* outData);

// Reads `stream` to its end in 128 KiB chunks into new Data; the stream stays
// open. Statuses as CFDataCreateWithFilePath: kMXPStatus_TooLarge when more
// than kFileDataMaxSize bytes follow the stream's position, of which at most
// one more than that limit are read.
MXPStatus CFDataCreateWithFile(FILE* stream, wb::ValuePtr* outData);
