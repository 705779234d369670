// "%{txt}": a DNS-SD TXT record, one line per string. The base station's
// single-string record ("waMA=...,key=value,...") prints one line per item.
#include "core/log/printf_internal.h"

#include <cstring>

namespace {

// A negative step is an error code and replaces the count, so callers add up output and then need
// only one test for `< 0`.
int32_t _Add(int32_t count, int32_t step) { return step < 0 ? step : count + step; }

// The items of one comma-separated string; a backslash takes the next byte
// literally.
int32_t _WriteItems(PrintFContext* context, int indent, const uint8_t* text, size_t length) {
  int32_t count = 0;
  // 256 bytes hold the longest item, since the caller passes the string of a one-byte length, at
  // most 255 bytes, and an escape only shortens it.
  char item[256];
  for (size_t i = 0; i < length;) {
    size_t itemLength = 0;
    for (; i < length && text[i] != ','; ++i) {
      if (text[i] == '\\') {
        if (++i == length) {
          return _Add(count, PrintFToContext(context, "%*s### bad TXT escape: %.*s\n", indent, "",
                                             static_cast<int>(length), reinterpret_cast<const char*>(text)));
        }
      }
      item[itemLength++] = static_cast<char>(text[i]);
    }
    // An empty item between two commas still prints a line, while a comma at the very end adds
    // none: "a,,b," gives "a", "" and "b".
    ++i;  // past the ','
    if ((count = _Add(count, PrintFToContext(context, "%*s%.*s\n", indent, "", static_cast<int>(itemLength), item))) < 0) {
      return count;
    }
  }
  return count;
}

}  // namespace

int32_t PrintFConvert_TXTRecord(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const uint8_t* record = va_arg(args->list, const uint8_t*);
  const size_t length = va_arg(args->list, size_t);
  const int indent = static_cast<int>(format->fieldWidth) * 4;
  // Tested before the null check, so a null record of length 0 prints just a newline.
  if (length == 0) return PrintFWriteRaw(context, "\n", 1);
  if (!record) return PrintFWriteText(context, format, "<<NULL>>", 8);
  // Byte 0 is the length byte; the key sits in bytes 1 to 5, hence at least 6 bytes.
  if (length >= 6 && std::memcmp(record + 1, "waMA=", 5) == 0) {
    if (record[0] != length - 1) {
      return PrintFToContext(context, "%*s### bad TXT record length byte (%zu, %zu expected)\n", indent, "",
                             static_cast<size_t>(record[0]), length - 1);
    }
    return _WriteItems(context, indent, record + 1, length - 1);
  }
  int32_t count = 0;
  for (size_t offset = 0; offset < length;) {
    const size_t stringLength = record[offset];
    // Bytes after this length byte. With length 4 and a first byte of 3, 3 are left and the string
    // fits; a first byte of 4 is reported and ends the walk.
    const size_t left = length - offset - 1;
    if (stringLength > left) {
      return _Add(count, PrintFToContext(context, "%*s### TXT record length byte too big (%zu, %zu max)\n", indent,
                                         "", stringLength, left));
    }
    count = _Add(count, PrintFToContext(context, "%*s%.*s\n", indent, "", static_cast<int>(stringLength),
                                        reinterpret_cast<const char*>(record + offset + 1)));
    if (count < 0) return count;
    // A record that opens with an empty string gets one extra newline.
    if (offset == 0 && stringLength == 0 && (count = _Add(count, PrintFWriteRaw(context, "\n", 1))) < 0) return count;
    offset += 1 + stringLength;
  }
  return count;
}
