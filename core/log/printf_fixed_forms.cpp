// Conversions of the printf engine with one fixed text form: "%U" (UUID),
// "%v" (packed version), "%N" (current local time), "%m" (status) and
// "%{dur}" (a duration in seconds).
#include "core/log/printf_internal.h"

#include "core/text/hex_text.h"
#include "host/runtime/clock.h"
#include "host/status.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Appends printf output to work[length, size); returns the new length.
template <class... Args>
size_t _Append(char* work, size_t size, size_t length, const char* format, Args... values) {
  // Without this test size - length would wrap around to a huge value and snprintf could write
  // past the buffer.
  if (length >= size) return length;
  int n = std::snprintf(work + length, size - length, format, values...);
  if (n < 0) return length;
  // snprintf reports the length it wanted, not what it stored. Wanting 10 more at length 60 of 64
  // gives 63, the place of the NUL, so later appends stay in bounds.
  return std::min(size - 1, length + static_cast<size_t>(n));
}

}  // namespace

int32_t PrintFConvert_UUID(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const uint8_t* bytes = va_arg(args->list, const uint8_t*);
  // The marker takes the same route as a real UUID, so width and quotes apply to it too.
  if (!bytes) return PrintFWriteText(context, format, "<<NULL>>", 8);
  // Without '#' the first three groups are little-endian fields.
  char work[kUUIDTextSize];
  UUIDToCString(bytes, format->hashCount == 0, work);
  const size_t length = std::strlen(work);
  return PrintFWriteText(context, format, work, length);
}

int32_t PrintFConvert_NumVersion(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const uint32_t version = va_arg(args->list, uint32_t);
  // From the top the fields are 8 bits major, 4 minor, 4 bug fix, 8 stage and 8 build. 0x01238005
  // splits into 1, 2, 3, 0x80 and 5 and prints "1.2.3f5". The major byte is read as plain binary,
  // so 0x10 prints as 16.
  const unsigned major = version >> 24, minor = (version >> 20) & 0xF, bugFix = (version >> 16) & 0xF;
  const unsigned stage = (version >> 8) & 0xFF, build = version & 0xFF;
  char work[kPrintFWorkBufferSize];
  size_t length = _Append(work, sizeof(work), 0, "%u.%u", major, minor);
  if (bugFix) length = _Append(work, sizeof(work), length, ".%u", bugFix);
  switch (stage) {
    case 0x20: length = _Append(work, sizeof(work), length, "d%u", build); break;
    case 0x40: length = _Append(work, sizeof(work), length, "a%u", build); break;
    case 0x60: length = _Append(work, sizeof(work), length, "b%u", build); break;
    case 0x80:
      // This stage drops a zero build, so 0x01208000 is just "1.2"; the other known stages keep
      // it, as in "1.0a0" for 0x01004000.
      if (build) length = _Append(work, sizeof(work), length, "f%u", build);
      break;
    default:
      // The marker is appended after the numbers, so the readable part of a bad version is still
      // shown.
      length = _Append(work, sizeof(work), length, "<< ERROR: invalid NumVersion stage: 0x%02X >>", stage);
      break;
  }
  return PrintFWriteText(context, format, work, length);
}

int32_t PrintFConvert_Now(PrintFContext* context, PrintFFormat* format) {
  // The clock is read once and then split, so the seconds and the fraction belong to the same
  // instant.
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(Clock_WallNow().time_since_epoch());
  const time_t when = static_cast<time_t>(sinceEpoch.count() / 1000000);
  const int microseconds = static_cast<int>(sinceEpoch.count() % 1000000);
  struct tm local = {};
  // localtime_r fills the caller's struct; localtime would use shared static storage and break
  // formatting on several threads at once.
  localtime_r(&when, &local);
  char work[64];
  // "%I" is the 12-hour clock, which needs the AM or PM added below: five past midnight prints as
  // "12:05:00.000000 AM".
  size_t length = std::strftime(work, sizeof(work), "%Y-%m-%d %I:%M:%S", &local);
  length = _Append(work, sizeof(work), length, ".%06d %s", static_cast<int>(microseconds),
                   local.tm_hour < 12 ? "AM" : "PM");
  return PrintFWriteText(context, format, work, length);
}

int32_t PrintFConvert_Status(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const int32_t status = va_arg(args->list, int32_t);
  char work[kPrintFWorkBufferSize];
  size_t length = _Append(work, sizeof(work), 0, "%d", status);
  if (format->hashCount) {
    // The program's own names come first; the system's error text is asked for only when there is
    // none and the status lies in 1 to 4095. A status that matches neither prints as the bare
    // number.
    if (const char* name = MXPStatus_Name(status)) {
      length = _Append(work, sizeof(work), length, " (%s)", name);
    } else if (status > 0 && status < 4096) {
      char message[128];
      // This form of strerror_r returns the text, which need not be in the message buffer, so the
      // return value is what gets printed.
      length = _Append(work, sizeof(work), length, " (%s)", strerror_r(status, message, sizeof(message)));
    }
  }
  return PrintFWriteText(context, format, work, length);
}

int32_t PrintFConvert_Duration(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  // The type read must match what the caller passed: short and char arguments arrive promoted to
  // int size, so they are read as unsigned and narrowed afterwards. With one 'h', 65537 becomes 1
  // and prints "1s".
  uint64_t seconds = format->lCount ? va_arg(args->list, unsigned long long) : va_arg(args->list, unsigned);
  if (format->hCount == 1) seconds = static_cast<uint16_t>(seconds);
  if (format->hCount == 2) seconds = static_cast<uint8_t>(seconds);
  char work[96];
  size_t length = 0;
  const char* separator = "";
  struct {
    uint64_t unit;
    char suffix;
  } parts[] = {{86400, 'd'}, {3600, 'h'}, {60, 'm'}};
  // Takes out the largest unit first and carries the remainder on: 90061 becomes "1d 1h 1m 1s".
  // Units that come to zero are skipped, so 86460 is "1d 1m".
  for (const auto& part : parts) {
    if (seconds < part.unit) continue;
    length = _Append(work, sizeof(work), length, "%s%llu%c", separator,
                     static_cast<unsigned long long>(seconds / part.unit), part.suffix);
    seconds %= part.unit;
    separator = " ";
  }
  // Zero seconds are printed only when nothing else was, which gives "0s" for 0 but "2m" for 120.
  if (seconds || length == 0) {
    length = _Append(work, sizeof(work), length, "%s%llus", separator, static_cast<unsigned long long>(seconds));
  }
  return PrintFWriteText(context, format, work, length);
}
