/*
 * Encodes a value tree as a stream of tagged bytes. _AppendObject recurses through the tree,
 * writing leaves as a tag with their content and containers as a start tag, their items and an end
 * tag. Both public object functions reach it through _AppendObjectOrRestore, which cuts the buffer
 * back if encoding fails midway. CFLBinary_AppendObject adds a bare object to a caller's buffer,
 * while CFLBinary_CreateData puts the magic and trailer around one and returns it as data.
 */
#include "core/values/cfl_binary.h"

#include "core/values/cfl_binary_internal.h"

#include <cmath>
#include <ctime>
#include <new>
#include <string_view>

WB_LOG_CATEGORY_DEFINE(cfl_binary, "CFLBinary", kLogLevelOff, 0);

using namespace cfl_binary;
using wb::Value;
using wb::ValuePtr;

// The largest year that fits the 14 bits a packed date has for it: 16383.
constexpr int kMaxYear = (1 << 14) - 1;

// The calendar fields of the date in the current time zone, whole seconds
// (floored, so a moment just before a minute keeps that minute's fields).
static MXPStatus _AppendDate(std::vector<uint8_t>* out, const wb::Date& date) {
  double seconds = std::floor(date.unixSeconds());
  // Must come before the cast, since converting a NaN or a double outside time_t's range is
  // undefined.
  if (!std::isfinite(seconds) || seconds < -9.0e15 || seconds > 9.0e15) return kMXPStatus_Unsupported;
  time_t t = static_cast<time_t>(seconds);
  struct tm fields;
  if (!localtime_r(&t, &fields)) return kMXPStatus_Unsupported;
  // Widened before the addition so that a large tm_year doesn't overflow int where long is wider.
  long year = static_cast<long>(fields.tm_year) + 1900;
  if (year < 0 || year > kMaxYear) return kMXPStatus_Unsupported;
  unsigned y = static_cast<unsigned>(year), mo = static_cast<unsigned>(fields.tm_mon + 1),
           d = static_cast<unsigned>(fields.tm_mday), h = static_cast<unsigned>(fields.tm_hour),
           mi = static_cast<unsigned>(fields.tm_min), s = static_cast<unsigned>(fields.tm_sec);
  // Forty bits, highest first: year 14, month 4, day 5, hour 5, minute 6, second 6. Midnight on 1
  // January 2020 becomes 1F 90 42 00 00: 2020 >> 6 is 1F, its low six bits (36) shifted by two
  // give 90, and month 1 with day 1 gives 42.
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
static uint64_t _NumberBits(const wb::Number& number) {
  if (number.representation() == wb::Number::Representation::Unsigned) return number.uint64Value();
  // A negative number becomes a large unsigned value, so it takes the full eight bytes when
  // written.
  return static_cast<uint64_t>(number.int64Value());
}

// Leaves return from inside the switch, and only containers go on to the depth check. A failure
// can leave part of the object in the buffer, which the caller must cut off.
static MXPStatus _AppendObject(std::vector<uint8_t>* out, const Value& value, int depth) {
  switch (value.kind()) {
    case wb::ValueKind::Number:
      CFLBinary_AppendInteger(out, _NumberBits(*value.asNumber()));
      return kMXPStatus_NoError;
    case wb::ValueKind::Boolean:
      out->push_back(value.asBoolean()->value() ? kTag_True : kTag_False);
      return kMXPStatus_NoError;
    case wb::ValueKind::Data: {
      const wb::Data& data = *value.asData();
      // A short length shares the byte with the tag; a longer one follows its tag as an encoded
      // integer.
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
  // The root has depth 0, so at most kCFLBinaryMaxDepth containers can be nested, though a leaf
  // may sit inside the innermost. This also ends the recursion for a container that holds itself.
  if (depth >= kCFLBinaryMaxDepth) return kMXPStatus_Malformed;
  if (const wb::Array* array = value.asArray()) {
    out->push_back(kTag_Array);
    for (const ValuePtr& item : *array) {
      if (MXPStatus status = _AppendObject(out, *item, depth + 1)) return status;
    }
  } else {
    out->push_back(kTag_Dictionary);
    // Keys and values simply alternate, with no count; the end tag marks where the pairs stop.
    for (const wb::Dictionary::Entry& entry : *value.asDictionary()) {
      if (MXPStatus status = _AppendObject(out, *entry.key, depth + 1)) return status;
      if (MXPStatus status = _AppendObject(out, *entry.value, depth + 1)) return status;
    }
  }
  out->push_back(kTag_End);
  return kMXPStatus_NoError;
}

static MXPStatus _AppendObjectOrRestore(std::vector<uint8_t>* out, const Value& value) {
  size_t oldSize = out->size();
  MXPStatus status;
  try {
    status = _AppendObject(out, value, 0);
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  // Shrinking needs no allocation, so the restore works even after running out of memory, and what
  // the buffer held before stays intact.
  if (status != kMXPStatus_NoError) out->resize(oldSize);
  return status;
}

void CFLBinary_AppendInteger(std::vector<uint8_t>* buffer, uint64_t value) {
  // Picks the smallest of 1, 2, 4 or 8 bytes: 255 takes one, 256 two, 65536 four.
  unsigned sizeLog2 = value < 0x100ull ? 0 : value < 0x10000ull ? 1 : value <= 0xFFFFFFFFull ? 2 : 3;
  size_t size = size_t{1} << sizeLog2;
  uint8_t bytes[9];
  bytes[0] = static_cast<uint8_t>(kTag_Integer | sizeLog2);
  // Fills from the end so that the highest byte comes first: 300 is 0x12C and gives 01 2C after a
  // tag with 1 in its low bits.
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
  // Covers the magic, the trailer and the data object as well, whose allocations lie outside the
  // inner handler. *outData is assigned only once the encoding has succeeded.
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
