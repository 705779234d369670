#pragma once
// Property-list values as files: read in any format the program knows (CFB0,
// XML, binary) and written in a named one. The values read belong to the
// caller. Any thread may call; the calls block on the file system.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdio>

// Reads the file at `path` and decodes it as CFB0 (mutable containers) or,
// failing that, as an XML or binary property list made with `mutability`.
// Statuses: kMXPStatus_UnsupportedFormat when it is none of them; the file
// errors of CFDataCreateWithFilePath (ENOENT for a missing file).
MXPStatus CFPropertyListReadFromFile(const char* path, wb::Mutability mutability, wb::ValuePtr* outValue);

// CFPropertyListWriteToFileOrStream with no stream.
MXPStatus CFPropertyListWriteToFile(const wb::Value& value, const char* format, const char* path);

// Writes `value` in `format`: "xml1" or "xml" (XML property list), "binary1"
// (binary property list), "cflbinary" (CFB0); "raw-" before one of them
// writes a string's UTF-8 text or a data value's bytes alone, and any other
// value in the format after the prefix. The bytes go to `stream` when given
// (left open) or else replace the file at `path` atomically: a failed write
// leaves the old file as it was. Statuses: kMXPStatus_Unsupported for an
// unknown format (nothing is written); the encoder's status for a value the
// format cannot hold (nothing is written); kMXPStatus_BadPath for neither
// stream nor path; the system error number of a failed write, or
// kMXPStatus_ConversionFailed when there is none.
MXPStatus CFPropertyListWriteToFileOrStream(const wb::Value& value, const char* format, const char* path,
                                            FILE* stream);
