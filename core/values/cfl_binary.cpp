#include "core/values/cfl_binary.h"

#include "core/log/log.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

WB_LOG_CATEGORY_DEFINE(cfl_binary, "CFLBinary", kLogLevelOff, 0);

using wb::Value;
using wb::ValuePtr;

namespace {

enum : uint8_t {
  kTag_End = 0x00,
  kTag_False = 0x08,
  kTag_True = 0x09,
  kTag_Integer = 0x10,
  kTag_Date = 0x30,
  kTag_Data = 0x40,
  kTag_LongData = 0x4F,
  kTag_String = 0x70,
  kTag_Array = 0xA0,
  kTag_Dictionary = 0xD0,
};

constexpr uint8_t kMagic[4] = {'C', 'F', 'B', '0'};
constexpr uint8_t kTrailer[4] = {'E', 'N', 'D', '!'};
constexpr size_t kDateSize = 5;
constexpr size_t kShortDataMax = 14;
constexpr int kMaxYear = (1 << 14) - 1;

// Writing

// The calendar fields of the date in the current time zone, whole seconds
// (floored, so a moment just before a minute keeps that minute's fields).
MXPStatus _AppendDate(std::vector<uint8_t>* out, const wb::Date& date) {
  double seconds = std::floor(date.unixSeconds());
  if (!std::isfinite(seconds) || seconds < -9.0e15 || seconds > 9.0e15) return kMXPStatus_Unsupported;
  time_t t = static_cast<time_t>(seconds);
  struct tm fields;
  if (!localtime_r(&t, &fields)) return kMXPStatus_Unsupported;
  long year = static_cast<long>(fields.tm_year) + 1900;
  if (year < 0 || year > kMaxYear) return kMXPStatus_Unsupported;
  unsigned y = static_cast<unsigned>(year), mo = static_cast<unsigned>(fields.tm_mon + 1),
           d = static_cast<unsigned>(fields.tm_mday), h = static_cast<unsigned>(fields.tm_hour),
           mi = static_cast<unsigned>(fields.tm_min), s = static_cast<unsigned>(fields.tm_sec);
  const uint8_t packed[kDateSize] = {
      static_cast<uint8_t>(y >> 6),
      static_cast<uint8_t>(((y & 0x3F) << 2) | ((mo >> 2) & 0x03)),
      static_cast<uint8_t>(((mo & 0x03) << 6) | ((d & 0x1F) << 1) | ((h >> 4) & 0x01)),
      static_cast<uint8_t>(((h & 0x0F) << 4) | ((mi >> 2) & 0x0F)),
      static_cast<uint8_t>(((mi & 0x03) << 6) | (s & 0x3F)),
  };
  out->push_back(kTag_Date);
  out->insert(out->end(), packed, packed + kDateSize);
  return kMXPStatus_NoError;
}

// A number goes out as its signed 64-bit value; an unsigned one beyond that
// range keeps its bits, so the device reads the same unsigned value.
uint64_t _NumberBits(const wb::Number& number) {
  if (number.representation() == wb::Number::Representation::Unsigned) return number.uint64Value();
  return static_cast<uint64_t>(number.int64Value());
}

MXPStatus _AppendObject(std::vector<uint8_t>* out, const Value& value, int depth) {
  switch (value.kind()) {
    case wb::ValueKind::Number:
      CFLBinary_AppendInteger(out, _NumberBits(*value.asNumber()));
      return kMXPStatus_NoError;
    case wb::ValueKind::Boolean:
      out->push_back(value.asBoolean()->value() ? kTag_True : kTag_False);
      return kMXPStatus_NoError;
    case wb::ValueKind::Data: {
      const wb::Data& data = *value.asData();
      if (data.size() <= kShortDataMax) {
        out->push_back(static_cast<uint8_t>(kTag_Data | data.size()));
      } else {
        out->push_back(kTag_LongData);
        CFLBinary_AppendInteger(out, data.size());
      }
      out->insert(out->end(), data.bytes(), data.bytes() + data.size());
      return kMXPStatus_NoError;
    }
    case wb::ValueKind::Date:
      return _AppendDate(out, *value.asDate());
    case wb::ValueKind::String: {
      // The terminator ends a string on reading, so an embedded NUL cuts it
      // here: the rest would otherwise be parsed as tags.
      std::string_view text = value.asString()->view();
      text = text.substr(0, text.find('\0'));
      out->push_back(kTag_String);
      out->insert(out->end(), text.begin(), text.end());
      out->push_back(0x00);
      return kMXPStatus_NoError;
    }
    case wb::ValueKind::Array:
    case wb::ValueKind::Dictionary:
      break;
  }
  if (depth >= kCFLBinaryMaxDepth) return kMXPStatus_Malformed;
  if (const wb::Array* array = value.asArray()) {
    out->push_back(kTag_Array);
    for (const ValuePtr& item : *array) {
      if (MXPStatus status = _AppendObject(out, *item, depth + 1)) return status;
    }
  } else {
    out->push_back(kTag_Dictionary);
    for (const wb::Dictionary::Entry& entry : *value.asDictionary()) {
      if (MXPStatus status = _AppendObject(out, *entry.key, depth + 1)) return status;
      if (MXPStatus status = _AppendObject(out, *entry.value, depth + 1)) return status;
    }
  }
  out->push_back(kTag_End);
  return kMXPStatus_NoError;
}

MXPStatus _AppendObjectOrRestore(std::vector<uint8_t>* out, const Value& value) {
  size_t oldSize = out->size();
  MXPStatus status;
  try {
    status = _AppendObject(out, value, 0);
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) out->resize(oldSize);
  return status;
}

// Reading

bool _IsValidUTF8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t min;
    uint32_t code;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void _AppendUTF8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Windows Latin-1 between 0x80 and 0x9F; 0 marks the five undefined bytes,
// which make the conversion fail.
constexpr uint16_t kWindowsLatin1High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool _WindowsLatin1ToUTF8(const uint8_t* p, size_t n, std::string* out) {
  out->clear();
  out->reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    uint32_t code = p[i];
    if (code >= 0x80 && code < 0xA0) {
      code = kWindowsLatin1High[code - 0x80];
      if (code == 0) return false;
    }
    _AppendUTF8(out, code);
  }
  return true;
}

// Devices send UTF-8, but older firmware stored names as Windows Latin-1.
// What neither reads keeps its ASCII bytes, which are always valid UTF-8.
ValuePtr _MakeString(const uint8_t* p, size_t n) {
  if (_IsValidUTF8(p, n)) return wb::String::create(std::string_view(reinterpret_cast<const char*>(p), n));
  std::string text;
  if (!_WindowsLatin1ToUTF8(p, n, &text)) {
    text.clear();
    for (size_t i = 0; i < n; ++i) {
      if (p[i] < 0x80) text.push_back(static_cast<char>(p[i]));
    }
  }
  return wb::String::create(text);
}

MXPStatus _ReadIntegerBody(uint8_t tag, const uint8_t** position, const uint8_t* end, uint64_t* out) {
  unsigned sizeLog2 = tag & 0x0F;
  if (sizeLog2 > 3) return kMXPStatus_Malformed;
  size_t size = size_t{1} << sizeLog2;
  const uint8_t* p = *position;
  if (static_cast<size_t>(end - p) < size) return kMXPStatus_WrongSize;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
  *position = p + size;
  *out = value;
  return kMXPStatus_NoError;
}

// Reading composes the fields in the current time zone; mktime normalises
// fields out of their ranges as the calendar does.
MXPStatus _ReadDateBody(const uint8_t** position, const uint8_t* end, ValuePtr* out) {
  const uint8_t* p = *position;
  if (static_cast<size_t>(end - p) < kDateSize) return kMXPStatus_WrongSize;
  struct tm fields = {};
  fields.tm_year = ((p[0] << 6) | (p[1] >> 2)) - 1900;
  fields.tm_mon = (((p[1] & 0x03) << 2) | (p[2] >> 6)) - 1;
  fields.tm_mday = (p[2] >> 1) & 0x1F;
  fields.tm_hour = ((p[2] & 0x01) << 4) | (p[3] >> 4);
  fields.tm_min = ((p[3] & 0x0F) << 2) | (p[4] >> 6);
  fields.tm_sec = p[4] & 0x3F;
  fields.tm_isdst = -1;
  time_t t = mktime(&fields);
  if (t == static_cast<time_t>(-1)) {
    // -1 is also one second before 1970 UTC; mktime leaves no other sign.
    struct tm check;
    time_t minusOne = -1;
    if (!localtime_r(&minusOne, &check) || check.tm_year != fields.tm_year || check.tm_yday != fields.tm_yday ||
        check.tm_hour != fields.tm_hour || check.tm_min != fields.tm_min || check.tm_sec != fields.tm_sec) {
      return kMXPStatus_Malformed;
    }
  }
  *position = p + kDateSize;
  *out = wb::Date::createFromUnix(static_cast<double>(t));
  return kMXPStatus_NoError;
}

MXPStatus _ReadObject(const uint8_t** position, const uint8_t* end, int depth, ValuePtr* out);

MXPStatus _ReadLongDataLength(const uint8_t** position, const uint8_t* end, uint64_t* length) {
  const uint8_t* p = *position;
  if (p == end) return kMXPStatus_Underrun;
  uint8_t tag = *p++;
  if ((tag & 0xF0) != kTag_Integer) return kMXPStatus_WrongKind;
  if (MXPStatus status = _ReadIntegerBody(tag, &p, end, length)) return status;
  *position = p;
  return kMXPStatus_NoError;
}

MXPStatus _ReadData(uint8_t tag, const uint8_t** position, const uint8_t* end, ValuePtr* out) {
  const uint8_t* p = *position;
  uint64_t length = tag & 0x0F;
  if (tag == kTag_LongData) {
    if (MXPStatus status = _ReadLongDataLength(&p, end, &length)) return status;
  }
  // Unsigned against what is left: a negative length is a huge one here.
  if (length > static_cast<uint64_t>(end - p)) return kMXPStatus_Underrun;
  *out = wb::Data::create(p, static_cast<size_t>(length));
  *position = p + length;
  return kMXPStatus_NoError;
}

MXPStatus _ReadString(const uint8_t** position, const uint8_t* end, ValuePtr* out) {
  const uint8_t* p = *position;
  const void* terminator = std::memchr(p, 0, static_cast<size_t>(end - p));
  if (!terminator) return kMXPStatus_NotFound;
  size_t n = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - p);
  *out = _MakeString(p, n);
  *position = p + n + 1;
  return kMXPStatus_NoError;
}

MXPStatus _ReadArray(const uint8_t** position, const uint8_t* end, int depth, ValuePtr* out) {
  auto array = wb::Array::create(true);
  for (;;) {
    ValuePtr item;
    if (MXPStatus status = _ReadObject(position, end, depth, &item)) return status;
    if (!item) break;
    array->append(std::move(item));
  }
  *out = std::move(array);
  return kMXPStatus_NoError;
}

MXPStatus _ReadDictionary(const uint8_t** position, const uint8_t* end, int depth, ValuePtr* out) {
  auto dictionary = wb::Dictionary::create(true);
  for (;;) {
    ValuePtr key, value;
    if (MXPStatus status = _ReadObject(position, end, depth, &key)) return status;
    if (!key) break;
    if (MXPStatus status = _ReadObject(position, end, depth, &value)) return status;
    if (!value) return kMXPStatus_Underrun;
    dictionary->set(std::move(key), std::move(value));
  }
  *out = std::move(dictionary);
  return kMXPStatus_NoError;
}

// `depth` counts the containers around this object. *position moves only
// on success.
MXPStatus _ReadObject(const uint8_t** position, const uint8_t* end, int depth, ValuePtr* out) {
  const uint8_t* p = *position;
  if (p == end) return kMXPStatus_Underrun;
  uint8_t tag = *p++;
  ValuePtr value;
  MXPStatus status = kMXPStatus_NoError;
  switch (tag & 0xF0) {
    case 0x00:
      if (tag == kTag_End) break;
      if (tag != kTag_False && tag != kTag_True) return kMXPStatus_Unsupported;
      value = wb::Boolean::get(tag == kTag_True);
      break;
    case kTag_Integer: {
      uint64_t bits;
      status = _ReadIntegerBody(tag, &p, end, &bits);
      if (status == kMXPStatus_NoError) value = wb::Number::create(static_cast<int64_t>(bits));
      break;
    }
    case kTag_Date:
      status = _ReadDateBody(&p, end, &value);
      break;
    case kTag_Data:
      status = _ReadData(tag, &p, end, &value);
      break;
    case kTag_String:
      status = _ReadString(&p, end, &value);
      break;
    case kTag_Array:
    case kTag_Dictionary:
      if (depth >= kCFLBinaryMaxDepth) return kMXPStatus_Malformed;
      status = (tag & 0xF0) == kTag_Array ? _ReadArray(&p, end, depth + 1, &value)
                                          : _ReadDictionary(&p, end, depth + 1, &value);
      break;
    default:
      return kMXPStatus_Unsupported;
  }
  if (status != kMXPStatus_NoError) return status;
  *position = p;
  *out = std::move(value);
  return kMXPStatus_NoError;
}

MXPStatus _ReadObjectCatching(const uint8_t** position, const uint8_t* end, ValuePtr* out) {
  try {
    return _ReadObject(position, end, 0, out);
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
}

MXPStatus _CreateObject(const uint8_t* bytes, size_t length, ValuePtr* out) {
  if (length < sizeof(kMagic) + 1) return kMXPStatus_WrongSize;
  if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return kMXPStatus_BadMagic;
  const uint8_t* p = bytes + sizeof(kMagic);
  const uint8_t* end = bytes + length;
  ValuePtr value;
  if (MXPStatus status = _ReadObjectCatching(&p, end, &value)) return status;
  if (!value) return kMXPStatus_Malformed;
  if (static_cast<size_t>(end - p) < sizeof(kTrailer)) return kMXPStatus_WrongSize;
  if (std::memcmp(p, kTrailer, sizeof(kTrailer)) != 0) return kMXPStatus_BadMagic;
  *out = std::move(value);
  return kMXPStatus_NoError;
}

}  // namespace

void CFLBinary_AppendInteger(std::vector<uint8_t>* buffer, uint64_t value) {
  unsigned sizeLog2 = value < 0x100ull ? 0 : value < 0x10000ull ? 1 : value <= 0xFFFFFFFFull ? 2 : 3;
  size_t size = size_t{1} << sizeLog2;
  uint8_t bytes[9];
  bytes[0] = static_cast<uint8_t>(kTag_Integer | sizeLog2);
  for (size_t i = 0; i < size; ++i) bytes[size - i] = static_cast<uint8_t>(value >> (8 * i));
  buffer->insert(buffer->end(), bytes, bytes + size + 1);
}

MXPStatus CFLBinary_AppendObject(std::vector<uint8_t>* buffer, const Value& value) {
  MXPStatus status = _AppendObjectOrRestore(buffer, value);
  if (status != kMXPStatus_NoError) {
    WB_LOG(cfl_binary, kLogLevelError, "### append %s object failed: %d\n", wb::ValueKindName(value.kind()), status);
  }
  return status;
}

MXPStatus CFLBinary_CreateData(const Value& value, ValuePtr* outData) {
  std::vector<uint8_t> bytes;
  MXPStatus status;
  try {
    bytes.assign(kMagic, kMagic + sizeof(kMagic));
    status = _AppendObjectOrRestore(&bytes, value);
    if (status == kMXPStatus_NoError) {
      bytes.insert(bytes.end(), kTrailer, kTrailer + sizeof(kTrailer));
      *outData = wb::Data::create(std::move(bytes));
    }
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(cfl_binary, kLogLevelError, "### encode %s failed: %d\n", wb::ValueKindName(value.kind()), status);
  }
  return status;
}

MXPStatus CFLBinary_CreateObject(const uint8_t* bytes, size_t length, ValuePtr* outValue) {
  MXPStatus status = bytes || length == 0 ? _CreateObject(bytes, length, outValue) : kMXPStatus_BadArgument;
  if (status != kMXPStatus_NoError) {
    WB_LOG(cfl_binary, kLogLevelError, "### decode of %zu bytes failed: %d\n", length, status);
  }
  return status;
}

MXPStatus CFLBinary_ReadObject(const uint8_t** position, const uint8_t* end, ValuePtr* outValue) {
  if (!position || !*position || end < *position) {
    WB_LOG(cfl_binary, kLogLevelError, "### read object: bad range\n");
    return kMXPStatus_BadArgument;
  }
  ValuePtr value;
  MXPStatus status = _ReadObjectCatching(position, end, &value);
  if (status != kMXPStatus_NoError) {
    WB_LOG(cfl_binary, kLogLevelError, "### read object failed: %d\n", status);
    return status;
  }
  *outValue = std::move(value);
  return kMXPStatus_NoError;
}
