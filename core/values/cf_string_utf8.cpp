/*
 * Hands out a string value's text either by lending the string's own storage or by making a heap
 * copy.
 */
#include "core/values/cf_string_utf8.h"

#include "core/log/log.h"

#include <cstring>
#include <new>

WB_LOG_CATEGORY_DEFINE(cf_string_utf8, "CFStringUTF8", kLogLevelOff, 0);

MXPStatus CFStringGetCStringPtrOrCopy(const wb::String& string, const char** outText,
                                      std::unique_ptr<char[]>* outCopy) {
  // Strings hold their text as NUL-terminated UTF-8, so it is always lent.
  *outText = string.str().c_str();
  if (outCopy) outCopy->reset();
  return kMXPStatus_NoError;
}

MXPStatus CFStringCopyUTF8CString(const wb::String& string, std::unique_ptr<char[]>* outText) {
  // The nothrow form gives null on failure, so the caller gets a status instead of an exception
  // and *outText keeps its old content.
  char* copy = new (std::nothrow) char[string.size() + 1];
  if (!copy) {
    WB_LOG(cf_string_utf8, kLogLevelError, "### copy of %zu bytes: no memory\n", string.size());
    return kMXPStatus_NoMemory;
  }
  // The extra byte brings the terminating NUL along.
  std::memcpy(copy, string.str().c_str(), string.size() + 1);
  outText->reset(copy);
  return kMXPStatus_NoError;
}
