/*
 * Turns a value into text by switching on its kind and handing the buffer to one small writer per
 * kind. CFObjectGetCString answers a size of 0 before anything else, and the writers rely on that:
 * they compute size - 1 and always have room for the NUL. CFDictionaryGetCString only adds the
 * lookup and its status, then renders the entry the same way.
 */
#include "core/values/cf_object_text.h"

#include "core/log/log.h"
#include "core/text/hex_text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

WB_LOG_CATEGORY_DEFINE(cf_object_text, "CFObjectText", kLogLevelOff, 0);

static void _CopyText(std::string_view text, char* buffer, size_t size) {
  size_t length = text.size();
  if (length >= size) {
    // One byte is kept for the NUL. "Gäste" in 3 bytes starts at length 2, where text[2] is the
    // second byte of "ä"; stepping back to 1 leaves "G".
    length = size - 1;
    // Never leave half a character at the cut.
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

static void _WriteNumber(const wb::Number& number, char* buffer, size_t size) {
  switch (number.representation()) {
    case wb::Number::Representation::Real:
      std::snprintf(buffer, size, "%f", number.doubleValue());
      break;
    case wb::Number::Representation::Unsigned:
      std::snprintf(buffer, size, "%" PRIu64, number.uint64Value());
      break;
    case wb::Number::Representation::Signed:
      std::snprintf(buffer, size, "%" PRId64, number.int64Value());
      break;
  }
}

static void _WriteData(const wb::Data& data, char* buffer, size_t size) {
  // A pair takes two characters and the NUL one more: size 4 gives (4 - 1) / 2 = 1 pair, size 2
  // gives none.
  const size_t pairs = std::min(data.size(), (size - 1) / 2);
  BytesToHexCString(data.bytes(), pairs, buffer);
}

static void _WriteDate(const wb::Date& date, char* buffer, size_t size) {
  struct tm fields = {};
  // Rounds down rather than toward zero, so a moment 0.25 s before 1970 falls in second -1, not 0.
  const double seconds = std::floor(date.unixSeconds());
  bool haveCalendar = false;
  // NaN, infinities and huge values must not reach the cast, whose result is undefined when time_t
  // cannot hold the number.
  if (std::isfinite(seconds) && std::fabs(seconds) < 9.0e15) {
    const time_t t = static_cast<time_t>(seconds);
    haveCalendar = localtime_r(&t, &fields) != nullptr;
  }
  if (!haveCalendar) fields = {};
  const long year = haveCalendar ? static_cast<long>(fields.tm_year) + 1900 : 0;
  const int month = haveCalendar ? fields.tm_mon + 1 : 0;
  // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM below tells them apart.
  const int hour12 = fields.tm_hour % 12 == 0 ? 12 : fields.tm_hour % 12;
  std::snprintf(buffer, size, "%04ld-%02d-%02d %02d:%02d:%02d.%06d %s", year, month, fields.tm_mday, hour12,
                fields.tm_min, fields.tm_sec, 0, fields.tm_hour < 12 ? "AM" : "PM");
}

const char* CFObjectGetCString(const wb::Value* value, char* buffer, size_t size) {
  if (size == 0) return "";
  if (!value) {
    buffer[0] = '\0';
    return buffer;
  }
  switch (value->kind()) {
    case wb::ValueKind::String: _CopyText(value->asString()->view(), buffer, size); break;
    case wb::ValueKind::Number: _WriteNumber(*value->asNumber(), buffer, size); break;
    case wb::ValueKind::Boolean: _CopyText(value->asBoolean()->value() ? "true" : "false", buffer, size); break;
    case wb::ValueKind::Data: _WriteData(*value->asData(), buffer, size); break;
    case wb::ValueKind::Date: _WriteDate(*value->asDate(), buffer, size); break;
    case wb::ValueKind::Dictionary: _CopyText("{}", buffer, size); break;
    case wb::ValueKind::Array: _CopyText("[]", buffer, size); break;
  }
  return buffer;
}

const char* CFDictionaryGetCString(const wb::Value* dictionary, std::string_view key, char* buffer, size_t size,
                                   MXPStatus* outStatus) {
  const wb::Value* entry = nullptr;
  if (dictionary && dictionary->isDictionary()) entry = dictionary->asDictionary()->get(key);
  if (outStatus) *outStatus = entry ? kMXPStatus_NoError : kMXPStatus_NotFound;
  if (!entry) {
    WB_LOG(cf_object_text, kLogLevelVerbose, "### text of '%.*s': not found\n", (int)key.size(), key.data());
    // The buffer is returned unwritten, so a caller that uses the result without checking the
    // status must have put terminated text there first.
    return size ? buffer : "";
  }
  return CFObjectGetCString(entry, buffer, size);
}
