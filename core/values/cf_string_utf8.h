#pragma once
// NUL-terminated UTF-8 text of a string value, for C interfaces. Copies
// belong to the caller; borrowed text is valid while the string lives and is
// not changed. Any thread may call.
#include "host/status.h"
#include "host/values/value.h"

#include <memory>

// *outText gets the string's own text when it can be lent (no copy; *outCopy
// is reset), else a new copy that *outCopy owns. Text with an embedded NUL
// ends there for C callers. Statuses: kMXPStatus_NoMemory.
MXPStatus CFStringGetCStringPtrOrCopy(const wb::String& string, const char** outText,
                                      std::unique_ptr<char[]>* outCopy);

// Always a new NUL-terminated copy. Statuses: kMXPStatus_NoMemory.
MXPStatus CFStringCopyUTF8CString(const wb::String& string, std::unique_ptr<char[]>* outText);
